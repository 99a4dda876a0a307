#include "SolContacts/Merge/MergeModel.h"

#include "SolContacts/Widgets/CardText.h"

#include "Platform/ContactStore/ContactStoreError.h"
#include "Platform/Error.h"
#include "SolContacts/Merge/MergeForm.h"
#include "SolContactsKit/AddressBook/ContactsAppScript.h"
#include "SolContactsKit/FreedMemory.h"
#include "SolContactsKit/Model/SolID.h"
#include "SolContactsKit/PeopleList/PeopleList.h"
#include "SolContactsKit/Tasks.h"

#include <QDateTime>
#include <QEvent>
#include <QTimer>
#include <algorithm>
#include <chrono>

namespace sol {

namespace {

// Spaces and tabs, not line breaks.
QString trimSpaces(const QString& text)
{
    qsizetype start = 0, end = text.size();
    const auto blank = [](QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; };
    while (start < end && blank(text.at(start)))
        ++start;
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

template<typename T>
void dropIDs(QList<T>& entries, const QSet<QString>& dropped)
{
    entries.removeIf([&dropped](const T& e) { return dropped.contains(e.id); });
}

template<typename T>
void swapEntries(QList<T>& entries, qsizetype i, qsizetype j)
{
    if (i < 0 || i >= entries.size() || j < 0 || j >= entries.size())
        return;
    entries.swapItemsAt(i, j);
}

template<typename T>
void moveOffsets(QList<T>& entries, const QList<qsizetype>& offsets, qsizetype to)
{
    QList<qsizetype> sorted = offsets;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    QList<T> moving;
    QList<T> rest;
    qsizetype insertAt = 0;
    for (qsizetype k = 0; k < entries.size(); ++k) {
        if (k == to)
            insertAt = rest.size();
        if (std::binary_search(sorted.cbegin(), sorted.cend(), k))
            moving.append(entries[k]);
        else
            rest.append(entries[k]);
    }
    if (to >= entries.size())
        insertAt = rest.size();
    for (qsizetype k = 0; k < moving.size(); ++k)
        rest.insert(insertAt + k, moving[k]);
    entries = rest;
}

// How long the result stays unchanged before its fit is checked.
constexpr std::chrono::milliseconds fitCheckDelay{300};

} // namespace

MergeModel::MergeModel(PeopleList& list, PhotoStore store, DuplicateGroup group, OnMerged onMerged, QObject* parent)
    : QObject(parent), m_list(&list), m_store(std::move(store)), m_group(std::move(group)),
      m_onMerged(std::move(onMerged))
{
    // A check over thousands of people builds the whole merged card for
    // every card kept (hundreds of milliseconds, tens of megabytes): it waits
    // for the edits to pause, and one the sheet closes before is never made.
    m_fitDelay.setSingleShot(true);
    m_fitDelay.setInterval(fitCheckDelay);
    connect(&m_fitDelay, &QTimer::timeout, this, &MergeModel::checkFit);
    for (auto changed : {&MergeModel::draftsChanged, &MergeModel::resultChanged, &MergeModel::fieldChanged,
                         &MergeModel::droppedChanged, &MergeModel::noteChanged, &MergeModel::photosChanged,
                         &MergeModel::photoPickChanged})
        connect(this, changed, this, &MergeModel::scheduleFitCheck);
}

MergeModel::~MergeModel()
{
    m_fitStop.request_stop();
    // The cards' drafts, the result and the pictures of a merge over
    // thousands of people are hundreds of thousands of small blocks: freed
    // here, they would hold the window after every closed sheet. Once freed
    // they go back to the system, while the window is quiet after the sheet.
    struct Held
    {
        DuplicateGroup group;
        QList<ContactDraft> drafts;
        ContactDraft result;
        QList<QByteArray> photos;
    };
    auto held = std::make_unique<Held>(
        Held{std::move(m_group), std::move(m_drafts), std::move(m_result), std::move(m_photos)});
    tasks::utility().start([held = std::shared_ptr<Held>(std::move(held))]() mutable {
        held.reset();
        returnFreedMemory();
    });
}

bool MergeModel::event(QEvent* event)
{
    if (event->type() == QEvent::DeferredDelete) {
        const mergeform::Activity closing;
        return QObject::event(event);
    }
    return QObject::event(event);
}

PeopleList& MergeModel::list() const
{
    return *m_list;
}

void MergeModel::choosePrimary()
{
    if (m_primary || m_group.people.isEmpty())
        return;
    const Person* best = &m_group.people.first();
    for (const Person& p : std::as_const(m_group.people))
        if (p.filledCount() > best->filledCount())
            best = &p;
    m_primary = best->id();
    emit primaryChanged();
    load();
}

void MergeModel::setPrimary(const QString& id)
{
    if (m_primary == id)
        return;
    m_primary = id;
    emit primaryChanged();
    load();
}

QStringList MergeModel::orderedIDs() const
{
    QStringList ids;
    if (!m_primary)
        return ids;
    ids << *m_primary;
    for (const Person& p : m_group.people)
        if (p.id() != *m_primary)
            ids << p.id();
    return ids;
}

QStringList MergeModel::peopleIDs() const
{
    QStringList ids;
    for (const Person& p : m_group.people)
        ids << p.id();
    return ids;
}

std::optional<QByteArray> MergeModel::pickedPhoto() const
{
    if (m_photos.size() >= 2 && m_photoPick >= 0 && m_photoPick < m_photos.size())
        return m_photos[m_photoPick];
    return std::nullopt;
}

QCoro::Task<void> MergeModel::load()
{
    QPointer<MergeModel> self(this);
    const quint64 generation = ++m_loadGeneration;
    if (!m_primary || !m_list)
        co_return;
    const auto current = [&] { return self && self->m_list && self->m_loadGeneration == generation; };
    const QStringList ids = orderedIDs();
    m_loading = true;

    // Every card of every person: a person's other cards may hold entries
    // its first card lacks, and the result is written over all of them.
    QStringList cards;
    QSet<QString> seenCards;
    for (const QString& id : ids) {
        const QStringList members = m_list->cardIDs(id);
        for (const QString& card : members.isEmpty() ? QStringList{id} : members)
            if (!seenCards.contains(card)) {
                seenCards.insert(card);
                cards << card;
            }
    }
    QList<ContactDraft> drafts;
    std::optional<QString> failure;
    for (const QString& card : std::as_const(cards)) {
        try {
            auto read = self->m_list->edits().draft(card, PeopleListEdits::DraftRead::alone);
            std::optional<ContactDraft> draft = co_await std::move(read);
            if (draft)
                drafts.append(std::move(*draft));
            else if (!failure)
                failure = QStringLiteral("One of the cards no longer exists.");
        } catch (const std::exception& e) {
            if (!failure)
                failure = describe(e);
        }
        if (!current())
            co_return;
    }
    // The turns that write what was read, and redraw the sheet with it.
    std::optional<mergeform::Activity> writing(std::in_place);
    m_drafts = drafts;
    m_result = ContactDraft::merged(drafts);
    m_dropped.clear();
    const std::optional<QString> loadError = failure ? std::optional<QString>(
                                                 QStringLiteral("Couldn't read every card: ") + *failure)
                                                     : std::nullopt;
    if (m_loadError != loadError) {
        m_loadError = loadError;
        emit errorChanged();
    }
    emit draftsChanged();
    writing.reset();

    QList<QByteArray> photos;
    QSet<QByteArray> seenPhotos;
    for (const QString& id : ids) {
        auto read = self->m_list->edits().cardPhotos(id);
        const QList<QByteArray> pictures = co_await std::move(read);
        if (!current())
            co_return;
        for (const QByteArray& p : pictures)
            if (!seenPhotos.contains(p)) {
                seenPhotos.insert(p);
                photos << p;
            }
    }
    writing.emplace();
    m_photos = photos;
    m_photoPick = 0;
    emit photosChanged();
    writing.reset();

    QStringList notes;
    for (const QString& id : ids) {
        try {
            auto read = self->m_list->edits().note(id);
            const std::optional<QString> note = co_await std::move(read);
            if (!current())
                co_return;
            if (note)
                notes << *note;
        } catch (const std::exception& e) {
            if (!current())
                co_return;
            // A note from an earlier load would hide the failure and be
            // written over this primary's cards: it goes, and the merge then
            // joins the cards' own notes.
            writing.emplace();
            m_note.reset();
            m_readNote.reset();
            m_noteError = noteReadError(describe(e));
            m_loading = false;
            emit noteChanged();
            co_return;
        }
    }
    writing.emplace();
    m_note = ContactsAppScript::mergedNote(notes);
    m_readNote = m_note;
    m_noteError.reset();
    m_loading = false;
    emit noteChanged();
}

QList<ContactDraft::Field>& MergeModel::fields(EntryList list)
{
    switch (list) {
    case EntryList::phones: return m_result.phones;
    case EntryList::emails: return m_result.emails;
    case EntryList::urls: return m_result.urls;
    case EntryList::addresses: break;
    }
    Q_UNREACHABLE();
}

void MergeModel::setResult(const ContactDraft& result)
{
    m_result = result;
    emit resultChanged();
}

void MergeModel::setField(QString ContactDraft::*field, const QString& value)
{
    if (m_result.*field == value)
        return;
    m_result.*field = value;
    emit fieldChanged();
}

void MergeModel::setKept(bool keep, const QString& id)
{
    if (keep == !m_dropped.contains(id))
        return;
    if (keep)
        m_dropped.remove(id);
    else
        m_dropped.insert(id);
    emit droppedChanged();
}

void MergeModel::moveEntry(EntryList list, qsizetype i, qsizetype j)
{
    if (list == EntryList::addresses)
        swapEntries(m_result.addresses, i, j);
    else
        swapEntries(fields(list), i, j);
    emit resultChanged();
}

void MergeModel::moveEntries(EntryList list, const QList<qsizetype>& offsets, qsizetype to)
{
    if (list == EntryList::addresses)
        moveOffsets(m_result.addresses, offsets, to);
    else
        moveOffsets(fields(list), offsets, to);
    emit resultChanged();
}

void MergeModel::setLabel(EntryList list, qsizetype index, const QString& label)
{
    if (list == EntryList::addresses) {
        if (index < 0 || index >= m_result.addresses.size())
            return;
        m_result.addresses[index].label = label;
    } else {
        QList<ContactDraft::Field>& entries = fields(list);
        if (index < 0 || index >= entries.size())
            return;
        entries[index].label = label;
    }
    emit resultChanged();
}

void MergeModel::setNote(const QString& note)
{
    if (m_note == note)
        return;
    m_note = note;
    scheduleFitCheck();
}

void MergeModel::setPhotoPick(qint64 index)
{
    const qint64 bounded = std::clamp<qint64>(index, 0, std::max<qint64>(0, m_photos.size() - 1));
    if (bounded == m_photoPick)
        return;
    m_photoPick = bounded;
    emit photoPickChanged();
}

ContactDraft MergeModel::finalDraft() const
{
    ContactDraft draft = m_result;
    dropIDs(draft.phones, m_dropped);
    dropIDs(draft.emails, m_dropped);
    dropIDs(draft.addresses, m_dropped);
    dropIDs(draft.urls, m_dropped);
    dropIDs(draft.links, m_dropped);
    return draft;
}

void MergeModel::scheduleFitCheck()
{
    if (m_released)
        return;
    if (m_fitChecking) {
        m_fitStale = true;
        return;
    }
    m_fitDelay.start();
}

QCoro::Task<void> MergeModel::checkFit()
{
    if (m_released)
        co_return;
    // A load in progress ends with a change that checks again.
    if (!m_primary || !m_list || m_loading || m_loadError || m_drafts.isEmpty()) {
        if (m_fitError) {
            m_fitError.reset();
            emit errorChanged();
        }
        co_return;
    }
    QPointer<MergeModel> self(this);
    m_fitChecking = true;
    m_fitStale = false;
    // What the check is given shares the result's lists. Once the sheet has
    // closed, the check is what holds the merged card last: it lets go of it
    // on a worker, and hands back what it and its work freed from there.
    struct Given
    {
        ContactDraft draft;
        std::optional<QString> note;
        std::optional<QByteArray> photo;
    };
    auto given = std::make_shared<Given>(Given{finalDraft(), m_note, pickedPhoto()});
    std::optional<QString> fitError;
    try {
        std::optional<QCoro::Task<void>> checking;
        {
            const mergeform::Activity preparing;
            checking.emplace(
                m_list->edits().checkMerge(peopleIDs(), *m_primary, given->draft, given->note, given->photo,
                                           m_fitStop.get_token()));
        }
        co_await std::move(*checking);
    } catch (const AddressBookError& e) {
        if (e.code() == AddressBookError::Code::tooLarge)
            fitError = tooLargeText();
    } catch (const std::exception&) {
        // Any other failure is the merge's to meet and tell.
    }
    if (!self || m_released) {
        tasks::utility().start([given = std::move(given)]() mutable {
            given.reset();
            returnFreedMemory();
        });
        if (self)
            m_fitChecking = false;
        co_return;
    }
    m_fitChecking = false;
    // An answer for a result since changed is not shown: the newer one's
    // check follows.
    if (std::exchange(m_fitStale, false)) {
        m_fitDelay.start();
        co_return;
    }
    if (m_fitError != fitError) {
        m_fitError = fitError;
        emit errorChanged();
    }
}

void MergeModel::merge()
{
    runMerge();
}

QString MergeModel::photoFolderID()
{
    for (const QString& id : orderedIDs()) {
        std::optional<Person> person = m_list->person(id);
        if (!person) {
            const auto known = std::find_if(m_group.people.cbegin(), m_group.people.cend(),
                                            [&id](const Person& p) { return p.id() == id; });
            if (known != m_group.people.cend())
                person = *known;
        }
        if (person && person->solID() && !person->solID()->isEmpty())
            return *person->solID();
    }
    if (!m_newPhotoFolderID)
        m_newPhotoFolderID = SolID::generate();
    return *m_newPhotoFolderID;
}

void MergeModel::endMerge(const QString& error)
{
    m_errorMessage = error;
    m_working = false;
    emit errorChanged();
    emit workingChanged();
    emit mergeEnded();
}

QCoro::Task<void> MergeModel::runMerge()
{
    QPointer<MergeModel> self(this);
    if (!m_primary || m_working || m_loadError || !m_list)
        co_return;
    // The app's account of the work under way holds the merge from its
    // first picture copy to its last folded folder: Quit and the last
    // window's close wait for it.
    WorkUnderWay::Job job = m_list->work().begin(QStringLiteral("the merge"));
    m_working = true;
    emit workingChanged();

    // A merge once begun ends whole, whatever view goes meanwhile: the sheet
    // on Cancel, or this model with the window that owns it. All it needs is
    // taken here, before its first wait; after that it touches the model
    // (and through it the owner's views) only while the model is still there.
    const std::optional<QByteArray> photo = pickedPhoto();
    const QStringList ids = peopleIDs();
    const QString primary = *m_primary;
    const std::optional<ContactDraft> draft = m_drafts.isEmpty() ? std::nullopt : std::optional(finalDraft());
    // The cards and the note as the sheet read them: the merge writes the
    // choices made here as a change of those, onto the cards and notes as
    // they are when it writes, so what another program wrote while the
    // sheet was open stays.
    const QList<ContactDraft> bases = m_drafts;
    const std::optional<QString> note = m_note;
    const std::optional<QString> readNote = m_readNote;
    const QList<QByteArray> photos = m_photos;
    QPointer<PeopleList> list = m_list;
    const std::shared_ptr<ContactPhotos> photoStore = store();
    const std::optional<QString> photoFolder = photoStore && photos.size() >= 2 ? std::optional(photoFolderID())
                                                                                : std::nullopt;

    // A failure shows in the sheet while one shows this model; after Cancel,
    // or once the model has gone, only the list's alert can still tell it.
    // Either way the merge counts as failed for whoever waits on it.
    const auto fail = [&self, &list, &job](const QString& inSheet, const QString& alone) {
        const bool shown = self && !self->m_released;
        if (self)
            self->endMerge(inSheet);
        if (!shown && list)
            list->setActionError(alone);
        job.fail();
    };

    // A result too large to read back is refused before anything is done,
    // the pictures' copies into the cloud folder included (the sheet says so
    // too, but its check may not have ended when Merge was pressed).
    if (draft) {
        try {
            auto checking = list->edits().checkMerge(ids, primary, *draft, note, photo);
            co_await std::move(checking);
        } catch (const std::exception& e) {
            fail(describe(e), QStringLiteral("The contacts were not merged: ") + describe(e));
            co_return;
        }
        if (!list)
            co_return;
    }

    // Every card's picture is in the cloud folder before the merge replaces
    // any card's own: a picture that cannot be kept there stops the merge
    // while each card still holds its picture. The pictures go to a folder
    // of one of the merged people (or a new one); the merge folds it into
    // the kept person's with the others. The copies go on when the model
    // goes: stopping half-way would leave some cards' pictures in another
    // person's folder with nothing merged.
    if (photoFolder) {
        const std::optional<Person> primaryPerson = list->person(primary);
        const QString primaryName = primaryPerson ? primaryPerson->displayName() : QString();
        std::optional<QString> failure;
        for (const QByteArray& picture : photos) {
            try {
                auto adding = photoStore->addPhoto(picture, *photoFolder, primaryName, QDateTime::currentDateTime());
                co_await std::move(adding);
            } catch (const std::exception& e) {
                failure = describe(e);
                break;
            }
        }
        if (failure) {
            const QString message =
                QStringLiteral("Nothing was merged, as the cards' photos could not be kept in the cloud folder: ")
                + *failure;
            fail(message, message);
            co_return;
        }
        if (!list)
            co_return;
    }

    PeopleList::MergeResult result;
    try {
        auto merging = list->edits().merge(ids, primary, draft, note, photo, bases, readNote);
        result = co_await std::move(merging);
    } catch (const std::exception& e) {
        fail(describe(e), QStringLiteral("The contacts were not merged: ") + describe(e));
        co_return;
    }
    if (!list)
        co_return;

    const std::optional<Person> merged = list->person(result.id);
    const QString name = merged ? merged->displayName() : QString();
    // The cards are merged whatever the sidecar does; what it could not
    // keep is told, not passed over.
    QStringList folders = result.absorbed;
    if (photoFolder && *photoFolder != result.solID && !folders.contains(*photoFolder))
        folders << *photoFolder;
    if (photoStore && !folders.isEmpty()) {
        try {
            auto folding = photoStore->mergeFolders(folders, result.solID, name);
            co_await std::move(folding);
        } catch (const std::exception& e) {
            if (list)
                list->setActionError(QStringLiteral("The contacts were merged, but their photos and folders could not "
                                                    "all be kept in the cloud folder: ")
                                     + describe(e));
            job.fail();
        }
    }
    // What follows shows the outcome in the owner's views, gone with the model.
    if (!self || !list)
        co_return;

    const std::optional<Person> after = list->person(result.id);
    if (m_onMerged)
        m_onMerged(after ? after->id() : result.id);
    if (!self)
        co_return;
    emit dismissRequested();
    m_working = false;
    emit workingChanged();
    emit mergeEnded();
}

void MergeModel::release()
{
    if (m_released)
        return;
    m_released = true;
    m_fitStop.request_stop();
    if (!m_working) {
        deleteLater();
        return;
    }
    connect(this, &MergeModel::mergeEnded, this, [this] {
        if (!m_working)
            deleteLater();
    });
}

// ---- Texts ------------------------------------------------------------------

QString MergeModel::title(qsizetype people)
{
    return people == 1 ? QStringLiteral("Merge 1 Card") : QStringLiteral("Merge %1 Cards").arg(people);
}

QString MergeModel::accountLine(const PeopleList& list, const Person& person)
{
    QStringList accounts;
    for (const QString& account : list.accountNames(person))
        accounts << cardtext::shown(account);
    return cardtext::shown(person.displayName()) + QStringLiteral("  \u00B7  ") + accounts.join(QStringLiteral(", "));
}

QString MergeModel::cardSummary(const Person& person)
{
    // Each value is an isolated run of its own: one cannot reorder the others.
    QStringList parts;
    if (!person.organization().isEmpty())
        parts << cardtext::shown(person.organization());
    for (const QString& value : person.phoneNumbers().mid(0, 2) + person.emailAddresses().mid(0, 2))
        parts << cardtext::shown(value, cardtext::Kind::address);
    if (!parts.isEmpty())
        return parts.join(QStringLiteral(" \u00B7 "));
    return person.filledCount() == 1 ? QStringLiteral("1 field")
                                     : QStringLiteral("%1 fields").arg(person.filledCount());
}

QString MergeModel::extraCardsText(qsizetype extra)
{
    if (extra == 1)
        return QStringLiteral("1 extra card is in an account that already has one. Their details are copied into the "
                              "kept card, then they are deleted:");
    return QStringLiteral("%1 extra cards are in an account that already has one. Their details are copied into the "
                          "kept card, then they are deleted:")
        .arg(extra);
}

QString MergeModel::addressSummary(const ContactDraft::Address& address)
{
    QStringList parts;
    for (const QString& part : {address.street, address.city, address.state, address.postalCode})
        if (!part.isEmpty())
            parts << part;
    return parts.join(QStringLiteral(", "));
}

QStringList MergeModel::choices(const QList<ContactDraft>& drafts, QString ContactDraft::*field)
{
    QStringList out;
    QSet<QString> seen;
    for (const ContactDraft& d : drafts) {
        const QString value = trimSpaces(d.*field);
        if (!value.isEmpty() && !seen.contains(value)) {
            seen.insert(value);
            out << value;
        }
    }
    return out;
}

QString MergeModel::photoFooter(qsizetype photos, bool hasStore)
{
    if (photos == 1)
        return QStringLiteral("The cards' photo stays their contact photo.");
    if (!hasStore)
        return QStringLiteral("The middle one becomes the contact photo. The others are not kept: the cloud folder "
                              "isn't ready.");
    return QStringLiteral("The middle one becomes the contact photo. All %1 are kept in their photos.").arg(photos);
}

std::optional<QString> MergeModel::mainEntryNote(qsizetype entries)
{
    if (entries >= 2)
        return QStringLiteral("The first is the main one other apps use.");
    return std::nullopt;
}

QString MergeModel::noteReadError(const QString& description)
{
    return QStringLiteral("Couldn't read the notes: ") + description;
}

QString MergeModel::tooLargeText()
{
    return QStringLiteral("The merged card would be too large for the address book to read back (")
           + ContactStoreError::cardLimitsText() + QStringLiteral("). Untick some entries, or merge fewer cards.");
}

} // namespace sol
