/*
 * Carries one card through editing, saving, moving to the Trash and closing. The frames change the
 * draft in place and report it, while whole replacements also raise draftReplaced so that the form
 * is built again. loadOriginal() and loadNote() record what was there at the start, and
 * hasChanges() and save() compare the edited state with those records. A save request passes
 * through askOrSave(), which may first raise the question about the old company; its answers come
 * back through keepPreviousJob() or dontKeep(). save() then writes card, note and former jobs in
 * that order, because the later two need the identifier the first returns.
 */
#include "SolContacts/Editor/ContactEditor.h"

#include "Platform/ContactStore/Labels.h"
#include "Platform/Error.h"
#include "SolContacts/Widgets/CardText.h"
#include "SolContactsKit/FreedMemory.h"
#include "SolContactsKit/Model/ExLabel.h"
#include "SolContactsKit/Model/UnicodeText.h"
#include "SolContactsKit/PeopleList/PeopleList.h"
#include "SolContactsKit/Sidecar/ContactPhotos.h"
#include "SolContactsKit/Tasks.h"

#include <QCoreApplication>
#include <QTimer>
#include <QUuid>

namespace sol {

namespace {

const SolLog& editorLog()
{
    static const SolLog log(QString::fromLatin1(SolLog::subsystem), QStringLiteral("editor"));
    return log;
}

// Spaces and tabs at both ends; a line break is content.
QString trimBlanks(const QString& text)
{
    // Both ends move inwards until they meet a character that is neither space nor tab. " Acme\t"
    // gives begin 1 and end 5, so "Acme"; a text of blanks alone ends with begin equal to end and
    // gives an empty string, which askOrSave() treats as no company.
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && blank(text.at(begin)))
        ++begin;
    while (end > begin && blank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// The status line's word on former jobs another device changed too.
QString jobsKeptNotice(const PastJobsChange& change)
{
    QStringList jobs;
    for (const PastJob& job : change.clashes)
        jobs << QStringLiteral("\u201C%1\u201D").arg(text::isolatedIfSteering(job.summary()));
    // Both values go into one arg() call, which fills the places in a single pass, so a job text
    // that itself contains "%2" is not filled in again. One clash reads "the former job “A”", two
    // read "the former jobs “A”, “B”".
    return QStringLiteral("Another device changed %1 too. Its version of the former jobs is kept beside them in "
                          "the cloud folder, as \u201C%2\u201D.")
        .arg(jobs.size() == 1 ? QStringLiteral("the former job ") + jobs.first()
                              : QStringLiteral("the former jobs ") + jobs.join(QStringLiteral(", ")),
             change.keptAside);
}

QString messageOf(std::exception_ptr error)
{
    // Throwing the stored exception again is the way to get its type back. The pointer must hold
    // an exception, so call this from a catch block with std::current_exception().
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return describe(e);
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

} // namespace

std::shared_ptr<ContactEditor> ContactEditor::make(PeopleList& list, ContactDraft draft, bool inlineEditor,
                                                   std::shared_ptr<ContactPhotos> store)
{
    // The constructor is private, which std::make_shared cannot reach, hence the plain new. The
    // editor has to be owned by a shared_ptr from the start, since save() and moveToTrash() call
    // shared_from_this().
    return std::shared_ptr<ContactEditor>(new ContactEditor(list, std::move(draft), inlineEditor, std::move(store)));
}

ContactEditor::ContactEditor(PeopleList& list, ContactDraft draft, bool inlineEditor,
                             std::shared_ptr<ContactPhotos> store)
    : m_list(list), m_draft(std::move(draft)), m_inline(inlineEditor), m_store(std::move(store))
{
}

ContactEditor::~ContactEditor()
{
    // The editor goes with the last of its frame's widgets; once they and the
    // draft are freed, a card of thousands of entries leaves nothing behind.
    if (QCoreApplication* app = QCoreApplication::instance())
        QTimer::singleShot(0, app, [] { returnFreedMemory(); });
}

void ContactEditor::draftEdited()
{
    // Only draftChanged goes out here. draftReplaced would make the form rebuild and delete the
    // very field the user is typing in.
    emit draftChanged();
}

void ContactEditor::setDraft(const ContactDraft& draft)
{
    m_draft = draft;
    emit draftChanged();
    emit draftReplaced();
}

void ContactEditor::setErrorMessage(const std::optional<QString>& message)
{
    if (m_errorMessage == message)
        return;
    m_errorMessage = message;
    emit errorMessageChanged();
}

void ContactEditor::setConfirmDelete(bool on)
{
    if (m_confirmDelete == on)
        return;
    m_confirmDelete = on;
    emit confirmDeleteChanged();
}

void ContactEditor::setAskAboutJob(bool on)
{
    if (m_askAboutJob == on)
        return;
    m_askAboutJob = on;
    emit askAboutJobChanged();
}

void ContactEditor::setSaving(bool on)
{
    if (m_saving == on)
        return;
    m_saving = on;
    emit savingChanged();
}

void ContactEditor::setNote(const QString& note)
{
    // No signal is sent: the text comes from the note field itself, and save() finds the change by
    // comparing it with m_loadedNote.
    m_note = note;
}

QString ContactEditor::name() const
{
    QStringList parts;
    if (!m_draft.givenName.isEmpty())
        parts << m_draft.givenName;
    if (!m_draft.familyName.isEmpty())
        parts << m_draft.familyName;
    return parts.join(QLatin1Char(' '));
}

QString ContactEditor::title() const
{
    // The draft's own identifier decides. A new card whose first save got only part of the way
    // keeps its identifier in m_savedID, so the title stays "New Contact" for the retry.
    return m_draft.id ? QStringLiteral("Edit Contact") : QStringLiteral("New Contact");
}

QList<PastJob> ContactEditor::keptJobs() const
{
    QList<PastJob> kept;
    for (const PastJob& job : m_jobs)
        if (!job.isEmpty())
            kept << job;
    return kept;
}

bool ContactEditor::hasChanges() const
{
    // Until loadOriginal() has run there is nothing to compare with, and the answer is yes. A note
    // that was not read, or former jobs without a store, do not count, because save() would not
    // write them either.
    if (!m_original || m_draft != *m_original)
        return true;
    if (m_loadedNote && m_note != *m_loadedNote)
        return true;
    return m_store && keptJobs() != m_loadedJobs;
}

bool ContactEditor::canSave() const
{
    return !m_saving && !m_draft.isEmpty();
}

QList<ContactDraft::Field> ContactEditor::workEntries() const
{
    QList<ContactDraft::Field> out;
    // Entries added in this editor are left out, as they may belong to the new job.
    // keepPreviousJob() uses the same test, so the entries listed here are the ones it relabels.
    for (const QList<ContactDraft::Field>* list : {&m_draft.phones, &m_draft.emails})
        for (const ContactDraft::Field& f : *list)
            if (!f.isNew && f.label == labels::work)
                out << f;
    return out;
}

QString ContactEditor::jobQuestion() const
{
    return QStringLiteral("Keep %1 as a previous job?")
        .arg(cardtext::shown(m_original ? m_original->organization : QString()));
}

void ContactEditor::askOrSave()
{
    if (m_saving)
        return;
    // Both names are compared without outer blanks, so turning "Acme " into "Acme" asks nothing,
    // while changing "Acme" to "Birch" or clearing it does. Without a store the answer could not
    // be kept, so the save starts at once.
    const QString old = m_original ? trimBlanks(m_original->organization) : QString();
    const QString now = trimBlanks(m_draft.organization);
    if (old.isEmpty() || old == now || !m_store) {
        startSave();
        return;
    }
    // A former job already listed under the old company makes the question pointless.
    for (const PastJob& job : std::as_const(m_jobs)) {
        if (job.company == old) {
            startSave();
            return;
        }
    }
    setAskAboutJob(true);
}

void ContactEditor::keepPreviousJob(bool markEx)
{
    setAskAboutJob(false);
    if (m_original) {
        // The job is built from the original card, because the draft already holds the new company
        // and title.
        PastJob job(m_original->organization, m_original->jobTitle, QString());
        m_jobs.prepend(job);
        emit jobsChanged();
    }
    if (markEx) {
        for (QList<ContactDraft::Field>* list : {&m_draft.phones, &m_draft.emails})
            for (ContactDraft::Field& f : *list)
                if (!f.isNew && f.label == labels::work)
                    f.label = ExLabel::former(labels::work);
        // The labels were changed behind the form's back, so draftReplaced is needed to make its
        // rows show them.
        emit draftChanged();
        emit draftReplaced();
    }
    startSave();
}

void ContactEditor::dontKeep()
{
    setAskAboutJob(false);
    startSave();
}

void ContactEditor::startSave()
{
    tasks::detach(save(), editorLog(), QStringLiteral("editor save"));
}

QCoro::Task<void> ContactEditor::save()
{
    // The save is not tied to the frame that started it: the editor lives
    // until the sequence ends.
    const std::shared_ptr<ContactEditor> self = shared_from_this();
    // This check comes before the first await and before the job is opened, so a second start
    // during a running save leaves without a trace.
    if (m_saving)
        co_return;
    // The card, its note and its former jobs are one save to the user.
    WorkUnderWay::Job job = m_list.work().begin(QStringLiteral("the save"));
    setSaving(true);
    try {
        // The card is written from a copy, so typing during the awaits does not alter it. The note
        // and the former jobs are read from the members later, when their turn comes.
        ContactDraft toSave = m_draft;
        if (!toSave.id && m_savedID)
            toSave.id = m_savedID;
        // Only what the user changed from the card as the editor read it is
        // written: what a sync tool or another window wrote meanwhile stays.
        // A new card saved once already (its note or jobs then failed) is
        // saved again as a change from what that first save wrote.
        std::optional<ContactDraft> base;
        // The base must describe the same card that is being written. For a new contact both tests
        // fail at first and the base stays empty; if that save returns "A" and the note then
        // fails, the retry has toSave.id "A" and takes m_savedDraft as its base.
        if (m_original && m_original->id && m_original->id == toSave.id)
            base = m_original;
        else if (m_savedDraft && m_savedDraft->id == toSave.id)
            base = m_savedDraft;
        auto write = m_list.edits().save(toSave, base);
        const QString id = co_await std::move(write);
        // This is recorded before the note and the jobs are tried. If either throws, the retry
        // knows which card to update; without it a second card would be added.
        if (!m_draft.id) {
            m_savedID = id;
            m_savedDraft = toSave;
            m_savedDraft->id = id;
        }

        // An unread note has no m_loadedNote and is left alone, so a failed read cannot overwrite
        // the text on the card.
        if (m_loadedNote && m_note != *m_loadedNote) {
            auto writeNote = m_list.edits().setNote(m_note.trimmed(), id, m_loadedNote);
            co_await std::move(writeNote);
        }

        if (m_store) {
            const QList<PastJob> kept = keptJobs();
            if (kept != m_loadedJobs) {
                QString anchor;
                // Former jobs are stored under the person's sol identifier, not under the card's.
                // A person without one gets it here, which is why the card has to exist before
                // this step.
                const std::optional<Person> person = m_list.person(id);
                if (person && person->solID()) {
                    anchor = *person->solID();
                } else {
                    auto ensure = m_list.edits().ensureSolID(id);
                    anchor = co_await std::move(ensure);
                    // The list learns the new anchor only from a re-read; the
                    // former jobs' search text is keyed by it.
                    auto reread = m_list.refetch({id});
                    co_await std::move(reread);
                }
                // The user's change goes onto the file as it is now: a job
                // another device added to the cloud folder meanwhile stays.
                auto writeJobs = m_store->changePastJobs(m_loadedJobs, kept, anchor, name());
                const PastJobsChange stored = co_await std::move(writeJobs);
                // The list receives the jobs as the store returned them, not as the editor held
                // them, since the file may contain more than the user saw.
                m_list.setPastJobs(stored.jobs, anchor);
                // Another device changed a job this save changed too: its
                // version was kept, and the user is told where.
                if (!stored.keptAside.isEmpty())
                    m_list.setStatusNotice(jobsKeptNotice(stored));
            }
        }

        if (onSaved)
            onSaved(id);
        // close() may let the frame drop its reference to the editor. The local self still holds
        // one, so setSaving(false) below works on a living object.
        close();
    } catch (...) {
        // The editor stays open with the message. Steps that succeeded before the failure are not
        // undone.
        setErrorMessage(messageOf(std::current_exception()));
        job.fail();
    }
    setSaving(false);
}

QCoro::Task<void> ContactEditor::moveToTrash()
{
    const std::shared_ptr<ContactEditor> self = shared_from_this();
    setConfirmDelete(false);
    if (!m_draft.id)
        co_return;
    // busy() reports the move through this flag. It is cleared before close(), so whoever is told
    // of the closing no longer sees a move under way.
    m_trashing = true;
    try {
        auto move = m_list.edits().moveToTrash({*m_draft.id});
        co_await std::move(move);
        m_trashing = false;
        close();
    } catch (...) {
        m_trashing = false;
        setErrorMessage(messageOf(std::current_exception()));
    }
}

void ContactEditor::cancel()
{
    close();
}

void ContactEditor::close()
{
    if (m_inline) {
        if (onClose)
            onClose();
    } else if (dismiss) {
        dismiss();
    }
    // The signal follows the callback and is sent whether or not one was set.
    emit closed();
}

QCoro::Task<void> ContactEditor::loadOriginal()
{
    // Unlike save(), a read holds only a weak reference, so it does not keep a closed editor
    // alive. After the await no member may be touched until lock() has succeeded.
    const std::weak_ptr<ContactEditor> weak = weak_from_this();
    if (m_original)
        co_return;
    // Setting this before the await makes a second call return at once, and it must happen before
    // the user edits the draft, or those edits would count as the original.
    m_original = m_draft;
    if (!m_store || !m_draft.id)
        co_return;
    const std::optional<Person> person = m_list.person(*m_draft.id);
    if (!person || !person->solID())
        co_return;
    // The local reference keeps the store alive for the read even if the editor goes meanwhile.
    const std::shared_ptr<ContactPhotos> store = m_store;
    auto read = store->pastJobs(*person->solID());
    QList<PastJob> jobs = co_await std::move(read);
    const std::shared_ptr<ContactEditor> self = weak.lock();
    if (!self)
        co_return;
    m_jobs = jobs;
    m_loadedJobs = jobs;
    emit jobsChanged();
}

QCoro::Task<void> ContactEditor::loadNote()
{
    const std::weak_ptr<ContactEditor> weak = weak_from_this();
    if (m_loadedNote || m_noteError || m_noteLoading)
        co_return;
    // A card not yet written has no note to read. An empty loaded note lets the user start typing
    // at once.
    if (!m_draft.id) {
        m_loadedNote = QString();
        emit noteStateChanged();
        co_return;
    }
    m_noteLoading = true;
    PeopleList* list = &m_list;
    std::optional<QString> text;
    std::optional<QString> failure;
    try {
        auto read = list->edits().note(*m_draft.id);
        text = co_await std::move(read);
    } catch (...) {
        // The failure is kept as a local text, because the editor may already be gone and its
        // members are off limits until the lock below.
        failure = messageOf(std::current_exception());
    }
    const std::shared_ptr<ContactEditor> self = weak.lock();
    if (!self)
        co_return;
    m_noteLoading = false;
    if (failure) {
        // m_loadedNote stays unset, so save() skips the note, and the error itself stops any
        // further read by this editor.
        m_noteError = QStringLiteral("Couldn't read the note: ") + *failure;
    } else {
        m_note = text.value_or(QString());
        m_loadedNote = m_note;
    }
    emit noteStateChanged();
}

QString ContactEditor::newID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

void ContactEditor::addField(QList<ContactDraft::Field>& list, const QStringList& labels)
{
    // value(0) gives an empty label when the list has none. The final true marks the entry as new,
    // which keeps it out of the work entries.
    list.append(ContactDraft::Field{newID(), labels.value(0), QString(), true});
}

void ContactEditor::removeField(QList<ContactDraft::Field>& list, const QString& id)
{
    list.removeIf([&](const ContactDraft::Field& f) { return f.id == id; });
}

ContactDraft::Address ContactEditor::newAddress()
{
    ContactDraft::Address a;
    a.id = newID();
    a.label = ContactDraft::addressLabels().value(0);
    a.isNew = true;
    return a;
}

} // namespace sol
