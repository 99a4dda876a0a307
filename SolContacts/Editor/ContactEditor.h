#pragma once
// The state and the save sequence of the full contact editor: one working
// copy of a card (the draft), the person's former jobs and note as they were
// read and as edited, and the flags the frames show (saving, the questions,
// the last error). The sheet and the inline editor only show this object and
// call its operations; it outlives them, so a save that has started runs to
// its end even when the frame that started it is gone.
//
// Everything runs on the GUI thread; every list and store call is awaited.
// A save writes the card first, then the note (only when it was read and
// changed), then the former jobs (only when they changed and a store is
// there), and calls onSaved and closes only after all of them succeeded.
#include "SolContactsKit/Model/ContactDraft.h"
#include "SolContactsKit/Model/PastJob.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace sol {

class ContactPhotos;
class PeopleList;

class ContactEditor : public QObject, public std::enable_shared_from_this<ContactEditor>
{
    Q_OBJECT

public:
    // inlineEditor: on the person page (closes through onClose) rather than
    // in a sheet (closes through dismiss). The store is absent while the
    // cloud folder is not ready: former jobs are then neither read nor written.
    static std::shared_ptr<ContactEditor> make(PeopleList& list, ContactDraft draft, bool inlineEditor,
                                               std::shared_ptr<ContactPhotos> store);
    ~ContactEditor() override;

    // Set by the builder; each may be empty.
    std::function<void(QString)> onSaved;
    std::function<void()> onClose;
    std::function<void()> dismiss;

    PeopleList& list() const { return m_list; }
    const std::shared_ptr<ContactPhotos>& store() const { return m_store; }

    // The working copy. Widgets edit it in place through draft() and then
    // call draftEdited(); replacing it whole goes through setDraft().
    const ContactDraft& draft() const { return m_draft; }
    ContactDraft& draft() { return m_draft; }
    void draftEdited();
    void setDraft(const ContactDraft& draft);

    bool saving() const { return m_saving; }
    // A save, the previous-job question before one, or a move to the Trash
    // is under way: it ends by closing the editor, or leaves it open (a
    // failure, with its alert; the question cancelled).
    bool busy() const { return m_saving || m_askAboutJob || m_trashing; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    void setErrorMessage(const std::optional<QString>& message);
    bool confirmDelete() const { return m_confirmDelete; }
    void setConfirmDelete(bool on);
    bool askAboutJob() const { return m_askAboutJob; }
    void setAskAboutJob(bool on);
    const std::optional<ContactDraft>& original() const { return m_original; }

    const QList<PastJob>& jobs() const { return m_jobs; }
    QList<PastJob>& jobs() { return m_jobs; }
    const QList<PastJob>& loadedJobs() const { return m_loadedJobs; }

    const std::optional<QString>& loadedNote() const { return m_loadedNote; }
    const QString& note() const { return m_note; }
    void setNote(const QString& note);
    const std::optional<QString>& noteError() const { return m_noteError; }

    // Given and family name, the empty one left out, joined by a space.
    QString name() const;
    // "New Contact" or "Edit Contact".
    QString title() const;
    // Save is offered while no save runs and the draft holds something.
    bool canSave() const;
    // Whether a save would write anything: the card's fields, the note once
    // it was read, the former jobs when there is a store to keep them.
    bool hasChanges() const;
    // The card's phones, then its e-mail addresses, that are labelled work
    // and were not added in this editor.
    QList<ContactDraft::Field> workEntries() const;
    // "Keep <company> as a previous job?"
    QString jobQuestion() const;

    // Save and its shortcut: asks about the old company when that changed
    // and may be kept, otherwise saves at once.
    void askOrSave();
    // The first two answers to the question: the old company goes to the
    // front of the former jobs (and, with markEx, the card's work phones and
    // e-mail addresses become former), then the save starts.
    void keepPreviousJob(bool markEx);
    // "Don't Keep": saves without adding a job.
    void dontKeep();
    // The save sequence. Failures end in errorMessage; nothing is thrown.
    QCoro::Task<void> save();
    // After the Trash confirmation. Failures end in errorMessage.
    QCoro::Task<void> moveToTrash();
    void cancel();

    // When the editor comes into view: remembers the draft as it was and
    // reads the former jobs (once).
    QCoro::Task<void> loadOriginal();
    // When the Note section comes into view: reads the note (once).
    QCoro::Task<void> loadNote();

    // A new entry at the end of the list: a fresh UUID, the first label.
    static void addField(QList<ContactDraft::Field>& list, const QStringList& labels);
    // Every entry with that id goes; the others keep their order.
    static void removeField(QList<ContactDraft::Field>& list, const QString& id);
    static ContactDraft::Address newAddress();
    static QString newID();

signals:
    // The draft changed in place or was replaced.
    void draftChanged();
    // The draft was changed by the editor itself (not through the form): the
    // form rebuilds what it shows.
    void draftReplaced();
    void jobsChanged();
    void noteStateChanged();
    void savingChanged();
    void errorMessageChanged();
    void confirmDeleteChanged();
    void askAboutJobChanged();
    // The editor closed itself (after a save, a move to the Trash, Cancel).
    void closed();

private:
    // The former jobs a save keeps: the empty rows left out.
    QList<PastJob> keptJobs() const;

    ContactEditor(PeopleList& list, ContactDraft draft, bool inlineEditor, std::shared_ptr<ContactPhotos> store);
    void setSaving(bool on);
    void close();
    void startSave();

    PeopleList& m_list;
    ContactDraft m_draft;
    bool m_inline;
    std::shared_ptr<ContactPhotos> m_store;
    bool m_saving = false;
    bool m_trashing = false;
    std::optional<QString> m_errorMessage;
    bool m_confirmDelete = false;
    std::optional<ContactDraft> m_original;
    QList<PastJob> m_jobs;
    QList<PastJob> m_loadedJobs;
    bool m_askAboutJob = false;
    std::optional<QString> m_loadedNote;
    QString m_note;
    std::optional<QString> m_noteError;
    // The identifier of the card the first of several tries wrote, for a
    // draft that had none: a retry updates that card instead of adding another.
    std::optional<QString> m_savedID;
    // What the first save of a new card wrote, the base of saving it again.
    std::optional<ContactDraft> m_savedDraft;
    bool m_noteLoading = false;
};

} // namespace sol
