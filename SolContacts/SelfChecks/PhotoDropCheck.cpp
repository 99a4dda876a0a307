// The photo drop check: a picture put on a card that carries a note reaches
// the address book at the size it was written, while the note is lifted and
// put back around the write and nothing stays in the notes-in-flight
// journal; a note left in that journal, as after a crash in the middle of
// such a write, is written back by the start-up recovery; the sidecar keeps
// one copy of a picture added twice; and a dropped link gives a picture when
// it points at one and a message for the user when it points at a web page.
//
// The two web addresses are settings: $SOLCONTACTS_PHOTO_DROP_PICTURE (a
// small picture) and $SOLCONTACTS_PHOTO_DROP_PAGE (a web page that is not a
// picture). A step whose address is not set fails and says so.
#include "SolContacts/SelfChecks/CheckSteps.h"
#include "SolContacts/SelfChecks/Checks.h"
#include "SolContacts/SelfChecks/TestPictures.h"

#include "Platform/ContactStore/ContactStore.h"
#include "Platform/Pictures/Pictures.h"
#include "SolContacts/Page/PhotoDrop.h"
#include "SolContactsKit/AddressBook/ContactsAppScript.h"
#include "SolContactsKit/AddressBook/NoteGuard.h"
#include "SolContactsKit/AddressBook/SystemAddressBook.h"
#include "SolContactsKit/PeopleList/PeopleList.h"
#include "SolContactsKit/Sidecar/ContactPhotos.h"
#include "SolContactsKit/Tasks.h"

#include <QDateTime>
#include <QMutex>
#include <QMutexLocker>
#include <QUrl>

#include <chrono>

using namespace std::chrono_literals;

namespace sol {

using namespace checks;

namespace {

const QString category = QStringLiteral("photodrop");
const QString familyName = QStringLiteral("Test Photo");
const QString cardNote = QStringLiteral("Has a note, so the photo must go through the scripting peer");
const QString journalNote = QStringLiteral("Restored after a crash");
const QString sidecarName = QStringLiteral("ZZ SolContacts Test Photo");
const char* const pictureSetting = "SOLCONTACTS_PHOTO_DROP_PICTURE";
const char* const pageSetting = "SOLCONTACTS_PHOTO_DROP_PAGE";

// The side of the square test picture, and so of the picture that must come
// back from the address book.
constexpr int pictureSide = 400;

// The last summary of the test card's stored picture; empty until a read
// finds the card, and left as it was by a read that does not.
QMutex summaryMutex;
QString lastSummary;

QString summaryText()
{
    QMutexLocker lock(&summaryMutex);
    return lastSummary;
}

// What the address book holds as the card's full picture.
struct StoredPhoto
{
    // Byte count of the full picture; -1 when the card has none, -2 when the
    // card cannot be read.
    qsizetype bytes = -2;
    // The size it decodes to; invalid when it does not decode.
    QSize pixels;
};

// Reads the card straight from the store at `root`, on a store object of its
// own, and updates the summary. Blocking: never on the GUI thread.
StoredPhoto photoSummary(const QString& root, const QString& cardID)
{
    Contact contact;
    try {
        const ContactStore store(root);
        contact = store.unifiedContact(
            cardID, ContactKeys{ContactKey::imageData, ContactKey::imageDataAvailable, ContactKey::thumbnailImageData});
    } catch (const std::exception&) {
        return {};
    }
    const std::optional<QByteArray> full = contact.imageData();
    const std::optional<QByteArray> thumb = contact.thumbnailImageData();
    const auto size = [](const std::optional<QByteArray>& data) { return data ? data->size() : qsizetype(-1); };
    {
        QMutexLocker lock(&summaryMutex);
        lastSummary = QStringLiteral("available %1, full %2, thumb %3")
                          .arg(contact.imageDataAvailable() ? QStringLiteral("true") : QStringLiteral("false"))
                          .arg(size(full))
                          .arg(size(thumb));
    }
    StoredPhoto stored;
    stored.bytes = size(full);
    if (full && !full->isEmpty())
        if (const std::optional<QImage> image = pictures::read(*full))
            stored.pixels = image->size();
    return stored;
}

// The one-line question to the scripting peer whether the card has a picture.
QString imageScript(const QString& cardID)
{
    return QStringLiteral("tell application \"Contacts\" to return (image of person id ")
           + ContactsAppScript::quoted(cardID) + QStringLiteral(") is not missing value");
}

// The peer's answer, or nothing when the script failed.
QCoro::Task<std::optional<bool>> askForImage(QString cardID)
{
    try {
        auto script = ContactsAppScript::run(imageScript(cardID), storeRoot());
        const ScriptResult answer = co_await std::move(script);
        co_return answer.booleanValue();
    } catch (...) {
        co_return std::nullopt;
    }
}

QString seconds(std::chrono::steady_clock::duration elapsed)
{
    return QStringLiteral("%1 seconds").arg(std::chrono::duration<double>(elapsed).count());
}

QCoro::Task<QHash<QString, QString>> heldNotes()
{
    auto reading = tasks::run(tasks::userInitiated(), [] { return NoteGuard::held(); });
    co_return co_await std::move(reading);
}

QCoro::Task<void> sidecarSteps(PeopleList& list, ContactPhotos& photos, const QString& cardID, const QByteArray& jpeg,
                               CheckReport& run)
{
    const QString solID = co_await list.edits().ensureSolID(cardID);
    // The second time is taken anew, as a second drop of the same picture would be.
    const QDateTime first = QDateTime::currentDateTime();
    co_await photos.addPhoto(jpeg, solID, sidecarName, first);
    const QDateTime second = QDateTime::currentDateTime();
    co_await photos.addPhoto(jpeg, solID, sidecarName, second);
    const QList<PhotoItem> listed = co_await photos.photos(solID);
    run.verdict(listed.size() == 1, QStringLiteral("same picture twice keeps one copy (%1)").arg(listed.size()));
    try {
        co_await photos.removeFolder(solID);
    } catch (...) {
        // the clean-up of a later run removes what is left
    }
}

// The steps on the noted card; the first thrown error ends them.
QCoro::Task<void> notedCardSteps(PeopleList& list, const std::shared_ptr<ContactPhotos>& photos, const Account& iCloud,
                                 const QByteArray& jpeg, CheckReport& run)
{
    const ContactDraft card = testCard(iCloud.id, familyName);
    const QString cardID = co_await list.edits().save(card);
    const QStringList one{cardID};
    co_await list.refetch(one);
    co_await list.edits().setNote(cardNote, cardID);

    const auto started = std::chrono::steady_clock::now();
    co_await list.edits().setContactPhoto(jpeg, cardID);
    run.line(QStringLiteral("photo set in ") + seconds(std::chrono::steady_clock::now() - started));
    co_await pause(3s);

    auto reading = tasks::run(tasks::userInitiated(),
                              [root = storeRoot(), cardID] { return photoSummary(root, cardID); });
    const StoredPhoto stored = co_await std::move(reading);
    const QString summary = summaryText();
    run.line(QStringLiteral("store: ") + summary);
    run.line(
        stored.pixels.isValid()
            ? QStringLiteral("store: full image %1 x %2 pixels").arg(stored.pixels.width()).arg(stored.pixels.height())
            : QStringLiteral("store: full image does not decode"));

    const std::optional<bool> answer = co_await askForImage(cardID);
    run.line(QStringLiteral("the scripting peer says it has an image: %1; card id %2")
                 .arg(answer ? (*answer ? QStringLiteral("true") : QStringLiteral("false")) : QStringLiteral("nil"),
                      cardID));
    // Full size is the size that was written, not merely some picture: an
    // address book that kept only a thumbnail fails here.
    run.verdict(stored.bytes >= 1 && stored.pixels == QSize(pictureSide, pictureSide),
                QStringLiteral("noted card has the full-size photo in the address book (%1)").arg(summary));

    std::optional<QString> note = co_await list.edits().note(cardID);
    run.verdict(note == cardNote, QStringLiteral("note put back"));
    const QHash<QString, QString> left = co_await heldNotes();
    run.verdict(left.isEmpty(), QStringLiteral("no notes left in flight"));

    // A note in flight, as when the app ends between lifting a note and
    // putting it back: the journal holds it, the card has lost it.
    const QHash<QString, QString> planted{{cardID, journalNote}};
    auto holding = tasks::run(tasks::userInitiated(), [planted] { NoteGuard::hold(planted); });
    co_await std::move(holding);
    co_await list.edits().setNote(QString(), cardID);

    SystemAddressBook book(storeRoot());
    const int restored = co_await book.restoreHeldNotes();
    note = co_await list.edits().note(cardID);
    const QHash<QString, QString> after = co_await heldNotes();
    run.verdict(restored == 1 && note == journalNote && after.isEmpty(),
                QStringLiteral("crash recovery puts the note back (%1, %2)")
                    .arg(restored)
                    .arg(note.value_or(QStringLiteral("nil"))));

    if (photos)
        co_await sidecarSteps(list, *photos, cardID, jpeg, run);
}

// The drop of one web address, or nothing when its setting is not set.
QCoro::Task<std::optional<PhotoDrop::Result>> dropAddress(const char* setting)
{
    const QString address = qEnvironmentVariable(setting).trimmed();
    if (address.isEmpty())
        co_return std::nullopt;
    PhotoDrop::Item item;
    item.url = QUrl(address);
    const QList<PhotoDrop::Item> items{item};
    auto loading = PhotoDrop::load(items);
    co_return co_await std::move(loading);
}

QString notSet(const char* setting)
{
    return QStringLiteral(": the address is not set ($%1)").arg(QLatin1String(setting));
}

QCoro::Task<void> dropSteps(CheckReport& run)
{
    const std::optional<PhotoDrop::Result> picture = co_await dropAddress(pictureSetting);
    const qsizetype bytes = picture && !picture->pictures.isEmpty() ? picture->pictures.first().size() : 0;
    run.verdict(picture && picture->pictures.size() == 1, QStringLiteral("image URL downloaded (%1 bytes)").arg(bytes)
                                                              + (picture ? QString() : notSet(pictureSetting)));

    const std::optional<PhotoDrop::Result> page = co_await dropAddress(pageSetting);
    const std::optional<QString> message = page ? page->message : std::nullopt;
    run.verdict(page && page->pictures.isEmpty() && message && message->contains(QStringLiteral("link")),
                QStringLiteral("page URL explains itself (%1)").arg(message.value_or(QStringLiteral("nil")))
                    + (page ? QString() : notSet(pageSetting)));
}

} // namespace

QCoro::Task<void> runPhotoDropTest(PeopleList& list, std::shared_ptr<ContactPhotos> photos)
{
    CheckReport run(category);
    co_await waitForPeople(list, false);
    run.line(QStringLiteral("photo drop test: start"));

    const std::optional<Account> iCloud = iCloudAccount(list);
    if (!iCloud) {
        run.fail(iCloudName);
        run.done(QStringLiteral("photo drop"));
        co_return;
    }
    const QByteArray jpeg = PhotoDrop::jpegData(
                                solidPicture({pictureSide, pictureSide}, QColor::fromRgbF(0.8f, 0.3f, 0.4f)),
                                pictureSide)
                                .value_or(QByteArray());

    auto steps = notedCardSteps(list, photos, *iCloud, jpeg, run);
    auto running = runSteps(run, std::move(steps));
    co_await std::move(running);

    co_await dropSteps(run);
    co_await cleanUpTests(list, nullptr);
    run.done(QStringLiteral("photo drop"));
}

} // namespace sol
