// The notes of cards, read and written only through the Contacts scripting
// peer, and the write-back of notes left in the notes-in-flight journal.
#include "SolContactsKit/AddressBook/SystemAddressBook.h"

#include "SolContactsKit/AddressBook/ContactsAppScript.h"
#include "SolContactsKit/AddressBook/NoteGuard.h"
#include "SolContactsKit/AddressBook/SystemAddressBookWriteSupport.h"
#include "SolContactsKit/Tasks.h"

namespace sol {

namespace writes {

// The arguments are taken by value because they must outlive the suspension. A script failure
// propagates from the await, so the log line is written only after the script succeeded.
QCoro::Task<void> setNoteOn(QString note, QStringList ids, QString root)
{
    const qsizetype n = ids.size();
    auto run = runScript(ContactsAppScript::script(ContactsAppScript::noteLine(note), ids), std::move(root));
    co_await std::move(run);
    log().log(QStringLiteral("note set on %1 cards through the Contacts scripting peer").arg(n));
}

} // namespace writes

QCoro::Task<std::optional<QStringList>> SystemAddressBook::notes(QStringList cardIDs)
{
    // A null result means notes cannot be read at all, which callers can tell apart from an empty
    // list.
    if (!ContactsAppScript::isEnabled)
        co_return std::nullopt;
    auto task = ContactsAppScript::notes(std::move(cardIDs), m_rootPath);
    co_return co_await std::move(task);
}

QCoro::Task<void> SystemAddressBook::setNote(QString note, QStringList cardIDs)
{
    if (cardIDs.isEmpty())
        co_return;
    auto task = writes::setNoteOn(std::move(note), std::move(cardIDs), m_rootPath);
    co_await std::move(task);
}

// Starts no restore itself. It returns true only when a keeper is now set and the last finished
// pass left a note waiting for one, so the caller knows that restoreHeldNotes is worth running
// again.
bool SystemAddressBook::setNoteKeeper(NoteKeeper keeper)
{
    m_noteKeeper = std::move(keeper);
    return m_noteKeeper && m_notesAwaitKeeper;
}

// Only one run is active at a time. A call made meanwhile returns 0 at once and makes the active
// run do another pass, whose count goes to the first caller.
QCoro::Task<int> SystemAddressBook::restoreHeldNotes()
{
    if (m_restoring) {
        m_restoreAgain = true;
        co_return 0;
    }
    m_restoring = true;
    int restored = 0;
    std::exception_ptr error;
    try {
        do {
            // Cleared before the pass, not after it, so a request arriving during the await still
            // causes another round.
            m_restoreAgain = false;
            auto once = restoreHeldNotesOnce();
            restored += co_await std::move(once);
        } while (m_restoreAgain);
    } catch (...) {
        // Held until m_restoring is reset; otherwise every later call would return 0 without
        // restoring anything.
        error = std::current_exception();
    }
    m_restoring = false;
    if (error)
        std::rethrow_exception(error);
    co_return restored;
}

// A failure on one card is logged and its id stays out of the restored list, so its journal entry
// remains for a later pass. With three held notes, one written, one waiting and one failed, this
// returns 1 and keeps two entries.
QCoro::Task<int> SystemAddressBook::restoreHeldNotesOnce()
{
    auto reading = tasks::run(tasks::userInitiated(), [] { return NoteGuard::held(); });
    const QHash<QString, QString> held = co_await std::move(reading);
    if (held.isEmpty())
        co_return 0;
    const QString root = m_rootPath;
    QStringList restored;
    bool waiting = false;
    for (auto it = held.cbegin(); it != held.cend(); ++it) {
        const QString id = it.key();
        const QString note = it.value();
        try {
            auto noteRead = ContactsAppScript::notes({id}, root);
            const QString now = (co_await std::move(noteRead)).value(0);
            if (now.trimmed() == note.trimmed()) {
                // Put back before the journal was cleared: nothing to write.
                restored << id;
                continue;
            }
            if (!now.trimmed().isEmpty()) {
                // Another device wrote a note since this one was lifted: it is kept first, so
                // that neither note is lost.
                if (!m_noteKeeper) {
                    waiting = true;
                    writes::log().log(QStringLiteral("a held note waits: the card has a newer note, which nothing "
                                                     "can keep yet"));
                    continue;
                }
                // A local copy, since setNoteKeeper may replace the member while this coroutine is
                // suspended.
                const NoteKeeper keep = m_noteKeeper;
                auto keeping = keep(id, now);
                // If keeping throws, the write below is skipped and the card's newer note stays in
                // place.
                co_await std::move(keeping);
                writes::log().log(QStringLiteral("held note: the card's newer note kept in the Trash first"));
            }
            auto write = writes::setNoteOn(note, {id}, root);
            co_await std::move(write);
            restored << id;
        } catch (const std::exception& e) {
            writes::log().error(QStringLiteral("couldn't restore a held note: ") + writes::describe(e));
        }
    }
    m_notesAwaitKeeper = waiting;
    // The journal is cleared last: if the process stops after a write, the next pass finds equal
    // notes and just drops the entry.
    auto removing = tasks::run(tasks::userInitiated(), [restored] { NoteGuard::remove(restored); });
    co_await std::move(removing);
    writes::log().log(QStringLiteral("restored %1 held notes").arg(restored.size()));
    co_return int(restored.size());
}

} // namespace sol
