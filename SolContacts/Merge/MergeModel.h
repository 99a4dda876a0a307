#pragma once
// The state of one merge sheet and its three flows: choosing the primary
// card, loading what the result is built from, and the merge itself.
//
// The model belongs to whoever presents the sheet, not to the sheet: a merge
// that goes on after Cancel writes its outcome here and never into a
// destroyed widget. The presenter hands it to release() when the sheet
// closes; it deletes itself once no merge runs any more. A merge also ends
// whole when the model goes with its owner's window: the cards, the people's
// cloud folders and any failure (in the list's alert) are seen to without it.
// Were that window the last, the app quits only once the merge has ended.
//
// Every load carries a generation number: a load started for an earlier
// primary card stops writing as soon as a newer one has begun.
#include "SolContactsKit/Model/ContactDraft.h"
#include "SolContactsKit/Model/Duplicates.h"
#include "SolContactsKit/Sidecar/ContactPhotos.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace sol {

class PeopleList;

class MergeModel : public QObject
{
    Q_OBJECT

public:
    using PhotoStore = std::function<std::shared_ptr<ContactPhotos>()>;
    // Shows the merged person in the owner's views: it runs only while the
    // model is there, as they may have gone with it.
    using OnMerged = std::function<void(const QString&)>;
    // The four labelled lists of the result the user can reorder.
    enum class EntryList { phones, emails, addresses, urls };

    MergeModel(PeopleList& list, PhotoStore store, DuplicateGroup group, OnMerged onMerged, QObject* parent = nullptr);
    // What the model holds over thousands of people goes on a worker thread.
    ~MergeModel() override;

    PeopleList& list() const;
    const DuplicateGroup& group() const { return m_group; }
    // The sidecar store as it is now (absent until the cloud folder is ready).
    std::shared_ptr<ContactPhotos> store() const { return m_store ? m_store() : nullptr; }

    const std::optional<QString>& primary() const { return m_primary; }
    bool working() const { return m_working; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    // Set when a card of the group could not be read: the result would miss
    // its entries, so no merge is offered until a load reads every card.
    const std::optional<QString>& loadError() const { return m_loadError; }
    const QList<ContactDraft>& drafts() const { return m_drafts; }
    const ContactDraft& result() const { return m_result; }
    const QSet<QString>& dropped() const { return m_dropped; }
    const std::optional<QString>& note() const { return m_note; }
    const std::optional<QString>& noteError() const { return m_noteError; }
    const QList<QByteArray>& photos() const { return m_photos; }
    qint64 photoPick() const { return m_photoPick; }
    bool loading() const { return m_loading; }
    // Set when the merged card would be too large for the address book to
    // read back: the merge would fail before writing, so none is offered.
    // Worked out off the GUI thread once the result has stayed as it is for
    // a moment after a change; a sheet that has closed checks no more.
    const std::optional<QString>& fitError() const { return m_fitError; }
    // Whether a check of the result's fit is under way.
    bool fitChecking() const { return m_fitChecking; }
    bool canMerge() const { return m_primary && !m_working && !m_loadError && !m_fitError; }

    // Sets the primary card when none is set: the person with the most
    // filled fields, the first among equals. Starts the load.
    void choosePrimary();
    // Another primary card; reloads, dropping the user's edits.
    void setPrimary(const QString& id);
    // Loads the drafts, the photos and the notes for the current primary.
    QCoro::Task<void> load();

    // ---- The user's edits -------------------------------------------------
    // Replaces the whole working copy (the next load replaces it again).
    void setResult(const ContactDraft& result);
    void setField(QString ContactDraft::*field, const QString& value);
    void setKept(bool keep, const QString& id);
    // Exchanges the entries at i and j; nothing when j lies outside the list.
    void moveEntry(EntryList list, qsizetype i, qsizetype j);
    // Moves the entries at the offsets, in their order, before the entry at `to`.
    void moveEntries(EntryList list, const QList<qsizetype>& offsets, qsizetype to);
    void setLabel(EntryList list, qsizetype index, const QString& label);
    void setNote(const QString& note);
    void setPhotoPick(qint64 index);

    // The draft the merge writes: the result without the unticked entries.
    ContactDraft finalDraft() const;

    // Starts the merge and returns at once. A failure shows in errorMessage;
    // after release(), or once the model has gone, in the list's actionError.
    void merge();
    QCoro::Task<void> runMerge();

    // The sheet has closed: the model goes once no merge runs.
    void release();

    // ---- Texts and values the sheet shows ----------------------------------
    static QString title(qsizetype people);
    static QString cardSummary(const Person& person);
    // "Name  ·  Account, Account": the person's name and accounts, each
    // shown as the card has it, isolated so that none reorders the line.
    static QString accountLine(const PeopleList& list, const Person& person);
    static QString extraCardsText(qsizetype extra);
    static QString addressSummary(const ContactDraft::Address& address);
    // The distinct trimmed values of one name or work field over the drafts.
    static QStringList choices(const QList<ContactDraft>& drafts, QString ContactDraft::*field);
    static QString photoFooter(qsizetype photos, bool hasStore);
    static std::optional<QString> mainEntryNote(qsizetype entries);
    static QString noteReadError(const QString& description);
    static QString tooLargeText();

protected:
    bool event(QEvent* event) override;

signals:
    void primaryChanged();
    void draftsChanged();
    void photosChanged();
    void noteChanged();
    void resultChanged();
    void fieldChanged();
    void droppedChanged();
    void photoPickChanged();
    void workingChanged();
    void errorChanged();
    // The sheet is to close (after a successful merge).
    void dismissRequested();
    // A merge has ended, successfully or not.
    void mergeEnded();

private:
    QStringList orderedIDs() const;
    // The merged people's IDs, in the group's order.
    QStringList peopleIDs() const;
    // The picture chosen for the result, when there was a choice.
    std::optional<QByteArray> pickedPhoto() const;
    // The SolID whose folder takes the cards' pictures before the merge: the
    // first of the merged people's, else one made for this sheet and kept
    // for its next attempt.
    QString photoFolderID();
    // A merge that failed: the message, and the sheet ready for another try.
    void endMerge(const QString& error);
    QList<ContactDraft::Field>& fields(EntryList list);
    // Checks again whether the result fits, once it has stayed as it is for
    // a moment: edits in a row make one check, and a change during a check
    // makes another after it.
    void scheduleFitCheck();
    // Checks the result as it is now and sets fitError, unless the result
    // changed meanwhile.
    QCoro::Task<void> checkFit();

    QPointer<PeopleList> m_list;
    PhotoStore m_store;
    DuplicateGroup m_group;
    OnMerged m_onMerged;

    std::optional<QString> m_primary;
    bool m_working = false;
    std::optional<QString> m_errorMessage;
    std::optional<QString> m_loadError;
    QList<ContactDraft> m_drafts;
    ContactDraft m_result{std::nullopt, std::nullopt};
    QSet<QString> m_dropped;
    std::optional<QString> m_note;
    // The note as the sheet read it: the merge writes the user's change of
    // it onto the notes as they are then.
    std::optional<QString> m_readNote;
    std::optional<QString> m_noteError;
    QList<QByteArray> m_photos;
    qint64 m_photoPick = 0;
    bool m_loading = false;
    quint64 m_loadGeneration = 0;
    bool m_released = false;
    std::optional<QString> m_newPhotoFolderID;
    std::optional<QString> m_fitError;
    QTimer m_fitDelay;
    bool m_fitChecking = false;
    bool m_fitStale = false;
    // A check still running when the sheet closes is told to stop: over
    // thousands of people it builds the whole merged card, for an answer
    // nobody reads, and ends during whatever the user does next.
    std::stop_source m_fitStop;
};

} // namespace sol
