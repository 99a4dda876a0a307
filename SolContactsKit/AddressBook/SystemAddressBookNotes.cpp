// The notes of cards, read and written only through the Contacts scripting
// peer, and the write-back of notes left in the notes-in-flight journal.
#include "SolContactsKit/AddressBook/SystemAddressBook.h"

#include "SolContactsKit/AddressBook/ContactsAppScript.h"
#include "SolContactsKit/AddressBook/NoteGuard.h"
#include "SolContactsKit/AddressBook/SystemAddressBookWriteSupport.h"
#include "SolContactsKit/Tasks.h"

namespace sol {

namespace writes {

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

QCoro::Task<int> SystemAddressBook::restoreHeldNotes()
{
    auto reading = tasks::run(tasks::userInitiated(), [] { return NoteGuard::held(); });
    const QHash<QString, QString> held = co_await std::move(reading);
    if (held.isEmpty())
        co_return 0;
    QStringList restored;
    for (auto it = held.cbegin(); it != held.cend(); ++it) {
        try {
            auto write = writes::setNoteOn(it.value(), {it.key()}, m_rootPath);
            co_await std::move(write);
            restored << it.key();
        } catch (const std::exception& e) {
            writes::log().error(QStringLiteral("couldn't restore a held note: ") + writes::describe(e));
        }
    }
    auto removing = tasks::run(tasks::userInitiated(), [restored] { NoteGuard::remove(restored); });
    co_await std::move(removing);
    writes::log().log(QStringLiteral("restored %1 held notes").arg(restored.size()));
    co_return int(restored.size());
}

} // namespace sol
