// The photo check: on one new test card, the identity anchor (written once,
// read back, kept out of the editor and the card), the person's sidecar
// folder (photos, thumbnail, folder name, poster), hiding and unhiding, and
// a head-cropped contact photo; at its end everything it made is removed.
#include "SolContacts/SelfChecks/CheckSteps.h"
#include "SolContacts/SelfChecks/Checks.h"
#include "SolContacts/SelfChecks/TestPictures.h"

#include "SolContacts/Page/PhotoDrop.h"
#include "SolContactsKit/Model/ContactCard.h"
#include "SolContactsKit/PeopleList/PeopleList.h"
#include "SolContactsKit/Sidecar/ContactPhotos.h"
#include "SolContactsKit/Sidecar/HeadCrop.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

using namespace std::chrono_literals;

namespace sol {

using namespace checks;

namespace {

// Handed to each call that adds a photo or sets a poster, so all of them work with the same person
// name.
const QString sidecarName = QStringLiteral("ZZ SolContacts Test");

// "FAIL <what>: <description>", counted.
void failWith(CheckReport& run, const QString& what, const std::exception_ptr& error)
{
    // Both values go into one arg call, so a "%1" inside an error description is left as it is and
    // not taken for a placeholder.
    run.fail(QStringLiteral("%1: %2").arg(what, errorDescription(error)));
}

// The value, or the empty text when the call throws.
QCoro::Task<std::optional<QString>> solIDOrNothing(PeopleList& list, const QString& id)
{
    // Callers compare the result with the first SolID. An empty optional equals no text, not even
    // an empty one, so a call that throws fails the verdict just as a changed id does.
    try {
        co_return co_await list.edits().ensureSolID(id);
    } catch (...) {
        co_return std::nullopt;
    }
}

// The person's folder: the photo's file without its name and "photos".
QString personFolder(const QUrl& photo)
{
    // Each path() drops the last part: X/photos/a.heic becomes X/photos and then X.
    return QFileInfo(QFileInfo(photo.toLocalFile()).path()).path();
}

// Asks for the SolID again and again rather than trusting the first answer. Each step goes on
// after a failure of the one before, so the log shows every verdict that can still be reached.
QCoro::Task<void> anchorSteps(PeopleList& list, const QString& id, const QString& solID, CheckReport& run)
{
    run.verdict(solID.size() == 8, QStringLiteral("SolID written (%1)").arg(solID));
    std::optional<QString> again = co_await solIDOrNothing(list, id);
    run.verdict(again == solID, QStringLiteral("SolID read back, not rewritten"));

    std::optional<ContactDraft> draft;
    try {
        // A failed read leaves the draft empty; the editor verdict and the edit are then skipped,
        // and the steps after them still run.
        draft = co_await list.edits().draft(id);
    } catch (...) {
    }
    if (draft) {
        // Expects no address at all, so the test card must be made without one of its own.
        run.verdict(draft->urls.isEmpty(), QStringLiteral("anchor URL hidden from editor"));
        // Copied before the change, because save takes the edited draft together with the one that
        // was read.
        const ContactDraft shown = *draft;
        draft->jobTitle = QStringLiteral("Tester");
        try {
            co_await list.edits().save(*draft, shown);
        } catch (...) {
            // the next verdict shows whether the edit kept the anchor
        }
    }
    again = co_await solIDOrNothing(list, id);
    run.verdict(again == solID, QStringLiteral("SolID survives an edit"));

    std::optional<ContactCard> card = co_await list.card(id);
    run.verdict(card && card->solID == solID, QStringLiteral("card sees SolID"));
    card = co_await list.card(id);
    run.verdict(card && card->urls.isEmpty(), QStringLiteral("anchor URL hidden from card"));
}

// Returns the listing because the later steps need it: the poster is made from its first photo,
// and the photos are deleted one by one from it.
QCoro::Task<QList<PhotoItem>> photoSteps(ContactPhotos& photos, const QString& solID, CheckReport& run)
{
    std::exception_ptr error;
    try {
        const QByteArray heic = testPicture(PictureType::heic);
        // Caught just below, so the second photo is skipped and the message appears as the failure
        // to add photos.
        if (heic.isEmpty())
            throw std::runtime_error("the HEIC test picture could not be encoded");
        co_await photos.addPhoto(heic, solID, sidecarName, QDateTime::currentDateTime());
        // Photo files are named by their time to the second.
        co_await pause(1100ms);
        co_await photos.addPhoto(testPicture(PictureType::jpeg), solID, sidecarName, QDateTime::currentDateTime());
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        failWith(run, QStringLiteral("add photos"), error);
    else
        run.pass(QStringLiteral("two photos added"));

    // Read even when adding failed, so that a single photo that did arrive is still listed and
    // later deleted.
    const QList<PhotoItem> listing = co_await photos.photos(solID);
    run.verdict(listing.size() == 2, QStringLiteral("listed 2 photos"));
    // The test for an empty listing must come first, since first() needs an element; the lines
    // below guard it the same way.
    run.verdict(!listing.isEmpty() && ContactPhotos::thumbnail(listing.first().url, 32).has_value(),
                QStringLiteral("thumbnail renders"));
    const QString folder = listing.isEmpty() ? QString() : QFileInfo(personFolder(listing.first().url)).fileName();
    run.verdict(folder == testFolderPrefix + solID, QStringLiteral("folder named %1").arg(folder));
    // Logs the folder that holds the photo files, one level below the person's folder named in the
    // verdict above.
    run.line(QStringLiteral("photo folder: %1")
                 .arg(listing.isEmpty() ? QStringLiteral("-") : QFileInfo(listing.first().url.toLocalFile()).path()));
    co_return listing;
}

// Judges the hidden count against its value at the start, so other hidden people do no harm: with
// 2 before, hiding must give 3 and unhiding 2 again.
QCoro::Task<void> hidingSteps(PeopleList& list, const QString& id, const QString& solID, CheckReport& run)
{
    const qint64 before = list.hiddenCount();
    std::exception_ptr error;
    try {
        co_await list.edits().setHidden(true, id);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        failWith(run, QStringLiteral("hidden"), error);
        co_return;
    }
    std::optional<Person> person = list.person(id);
    run.verdict(person && person->hidden(), QStringLiteral("hidden flag read back"));
    run.verdict(list.hiddenCount() == before + 1, QStringLiteral("hidden count went up"));
    // The search text and the Hidden view are state of the shared list, so both are set back below
    // before anything else uses it.
    list.setSearchText(testGivenName);
    // Expects no match at all, so a visible test card left from another run would fail this. In
    // the Hidden view the same search must find exactly one.
    run.verdict(list.matchCount() == 0, QStringLiteral("hidden contact left out of search"));
    list.setShowingHidden(true);
    run.verdict(list.matchCount() == 1, QStringLiteral("hidden contact found in Hidden"));
    list.setShowingHidden(false);
    list.setSearchText(QString());
    const std::optional<QString> kept = co_await solIDOrNothing(list, id);
    run.verdict(kept == solID, QStringLiteral("hiding kept the same SolID"));

    try {
        co_await list.edits().setHidden(false, id);
    } catch (...) {
        error = std::current_exception();
    }
    // Still empty unless the second call threw, because a failure of the first call has already
    // ended the steps.
    if (error) {
        failWith(run, QStringLiteral("hidden"), error);
        co_return;
    }
    person = list.person(id);
    run.verdict(person && !person->hidden() && list.hiddenCount() == before, QStringLiteral("unhidden"));
}

QCoro::Task<void> contactPhotoSteps(PeopleList& list, const QString& id, CheckReport& run)
{
    const std::optional<QImage> crop = HeadCrop::crop(largeTestPicture(), 2048);
    const std::optional<QByteArray> jpeg = crop ? PhotoDrop::jpegData(*crop, 1024) : std::nullopt;
    // Without a cropped and encoded picture there is nothing to save, and the steps end with no
    // verdict written.
    if (!jpeg)
        co_return;
    std::exception_ptr error;
    try {
        co_await list.edits().setContactPhoto(*jpeg, id);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        failWith(run, QStringLiteral("contact photo"), error);
        co_return;
    }
    const std::optional<ContactCard> card = co_await list.card(id);
    // Used in the message; the verdict itself asks just that the card has an image.
    const qsizetype bytes = card && card->image ? card->image->size() : 0;
    run.verdict(card && card->image, QStringLiteral("contact photo saved (%1 bytes)").arg(bytes));
    // The row's thumbnail is asked for only when the list holds the person, since no row exists
    // otherwise.
    if (list.person(id)) {
        const std::optional<QByteArray> thumb = co_await list.thumbnail(id);
        run.verdict(thumb.has_value(), QStringLiteral("list row gets a thumbnail"));
    }
}

// Needs a listed photo whose file still exists, so it has to run before the photos are deleted. A
// call that throws ends the steps, because each later one builds on the poster state before it.
QCoro::Task<void> posterSteps(ContactPhotos& photos, const PhotoItem& first, const QString& solID, CheckReport& run)
{
    std::exception_ptr error;
    try {
        co_await photos.setPosterFromPhoto(first.url, solID, sidecarName);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        failWith(run, QStringLiteral("poster"), error);
        co_return;
    }
    std::optional<Poster> poster = co_await photos.poster(solID);
    run.verdict(poster && poster->isLocal, QStringLiteral("poster set from photo"));

    QFile json(personFolder(first.url) + QStringLiteral("/poster.json"));
    // A file that cannot be opened gives an empty text, which fails the verdict below.
    const QString text = json.open(QIODevice::ReadOnly) ? QString::fromUtf8(json.readAll()) : QString();
    // Searches the raw text instead of parsing it: for a photo file a.heic it must contain
    // "photo:a.heic".
    run.verdict(text.contains(QStringLiteral("photo:") + QFileInfo(first.url.toLocalFile()).fileName()),
                QStringLiteral("poster.json records its source"));

    try {
        // Sets a second poster over the first, this time from picture data and with "import" as
        // the source.
        co_await photos.setPoster(testPicture(PictureType::jpeg), solID, sidecarName, QStringLiteral("import"));
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        failWith(run, QStringLiteral("poster"), error);
        co_return;
    }
    const QList<PhotoItem> after = co_await photos.photos(solID);
    // The 2 stands for the photos added in photoSteps, so this also fails when one of them was not
    // added.
    run.verdict(after.size() == 2, QStringLiteral("replacing poster leaves photos alone"));

    try {
        co_await photos.removePoster(solID);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        failWith(run, QStringLiteral("poster"), error);
        co_return;
    }
    poster = co_await photos.poster(solID);
    run.verdict(!poster, QStringLiteral("poster removed"));
}

} // namespace

// Takes the shared pointer by value, so the photo store lives until this coroutine ends, while the
// step functions borrow it by reference. The list is a plain reference and must outlive the whole
// check.
QCoro::Task<void> runPhotoTest(PeopleList& list, std::shared_ptr<ContactPhotos> photos)
{
    CheckReport run(QStringLiteral("phototest"));
    co_await pause(2s);
    run.line(QStringLiteral("photo test: start"));
    // An early end still writes the count, so that a reader of the log sees
    // that the check ran and failed rather than that it never finished.
    if (!photos) {
        run.fail(QStringLiteral("iCloud Drive available"));
        run.done(QStringLiteral("photo"));
        co_return;
    }

    QString id;
    try {
        // A save that throws leaves id empty, and the test below treats both cases as a card that
        // was not created.
        id = co_await list.edits().save(testCard(std::nullopt, QStringLiteral("Test")));
    } catch (...) {
    }
    if (id.isEmpty()) {
        run.fail(QStringLiteral("create contact"));
        run.done(QStringLiteral("photo"));
        co_return;
    }

    // Becomes empty when the SolID could not be written. The steps still run with it, and the
    // first verdict on its length reports the failure.
    const QString solID = (co_await solIDOrNothing(list, id)).value_or(QString());
    co_await anchorSteps(list, id, solID, run);
    const QList<PhotoItem> listing = co_await photoSteps(*photos, solID, run);
    co_await hidingSteps(list, id, solID, run);
    co_await contactPhotoSteps(list, id, run);

    if (!listing.isEmpty()) {
        co_await posterSteps(*photos, listing.first(), solID, run);
        // Each deletion has its own try, so one that fails does not keep the others from being
        // tried.
        for (const PhotoItem& item : listing) {
            try {
                co_await photos->deletePhoto(item.url);
            } catch (...) {
                // the verdict below shows what was left
            }
        }
    }

    // Read before the folder is removed, so the verdict shows what deletePhoto did and not what
    // removeFolder swept away.
    const QList<PhotoItem> left = co_await photos->photos(solID);
    run.verdict(left.isEmpty(), QStringLiteral("photos deleted"));
    // Without an anchor there is no folder of this person to remove; an
    // empty id must never name another person's folder.
    if (!solID.isEmpty()) {
        try {
            co_await photos->removeFolder(solID);
        } catch (...) {
        }
    }
    // Comes last because the steps above need the card. An error is dropped here, and the verdict
    // below shows whether the person is still in the list.
    try {
        co_await list.edits().deleteContact(id);
    } catch (...) {
    }
    run.verdict(!list.person(id).has_value(), QStringLiteral("contact deleted"));
    run.done(QStringLiteral("photo"));
}

} // namespace sol
