// The merge photo check: the contact photos of one name's cards in two
// accounts are found through the list; a merge of three cards, each with its
// own coloured photo, leaves the chosen (green) one at full size on every
// card of the merged person; the three pictures can be kept in the merged
// person's sidecar folder; and a merged card's note survives.
#include "SolContacts/SelfChecks/CheckSteps.h"
#include "SolContacts/SelfChecks/Checks.h"
#include "SolContacts/SelfChecks/TestPictures.h"

#include "Platform/ContactStore/Labels.h"
#include "SolContacts/Page/PhotoDrop.h"
#include "SolContactsKit/Model/ContactCard.h"
#include "SolContactsKit/PeopleList/PeopleList.h"
#include "SolContactsKit/Sidecar/ContactPhotos.h"

#include <QDateTime>

using namespace std::chrono_literals;

namespace sol {

using namespace checks;

namespace {

const QString noteText = QStringLiteral("Has a note");

// Red, green and blue squares of 300 pixels, as the person page stores them.
QList<QByteArray> mergePictures()
{
    const QColor colours[] = {QColor::fromRgbF(0.9f, 0.1f, 0.1f), QColor::fromRgbF(0.1f, 0.9f, 0.1f),
                              QColor::fromRgbF(0.1f, 0.1f, 0.9f)};
    QList<QByteArray> out;
    for (const QColor& colour : colours)
        out << PhotoDrop::jpegData(solidPicture({300, 300}, colour), 300).value_or(QByteArray());
    return out;
}

QCoro::Task<ContactDraft> draftOf(PeopleList& list, const QString& id)
{
    std::optional<ContactDraft> draft = co_await list.edits().draft(id);
    if (!draft)
        throw std::runtime_error("a card that was just saved could not be read back");
    co_return *draft;
}

// The steps that stop at the first thrown error.
QCoro::Task<void> mergePhotoSteps(PeopleList& list, const std::shared_ptr<ContactPhotos>& photos, const Account& iCloud,
                                  const Account& second, CheckReport& run)
{
    const QList<QByteArray> pictures = mergePictures();
    const QStringList accounts{iCloud.id, iCloud.id, second.id};
    QStringList ids;
    for (int i = 0; i < 3; ++i) {
        ContactDraft card = testCard(accounts[i], QStringLiteral("Test Photo%1").arg(i));
        card.emails = {newField(labels::home, testEmail(QStringLiteral("zz-photo%1").arg(i)))};
        const QString id = co_await list.edits().save(card);
        ids << id;
        const QStringList one{id};
        co_await list.refetch(one);
        co_await list.edits().setContactPhoto(pictures.at(i), id);
    }
    co_await list.edits().setNote(noteText, ids.at(0));

    const QString linked = co_await list.edits().save(testCard(iCloud.id, QStringLiteral("Test Linked")));
    co_await list.edits().setContactPhoto(pictures.at(0), linked);
    const QString unlinked = co_await list.edits().save(testCard(second.id, QStringLiteral("Test Unlinked")));
    co_await list.edits().setContactPhoto(pictures.at(2), unlinked);
    const ContactDraft shownUnlinked = co_await draftOf(list, unlinked);
    ContactDraft renamed = shownUnlinked;
    renamed.familyName = QStringLiteral("Test Linked");
    co_await list.edits().save(renamed, shownUnlinked);
    const QStringList both{linked, unlinked};
    co_await list.refetch(both);

    qsizetype total = 0;
    qsizetype entries = 0;
    for (const Person& p : QList<Person>(list.people()))
        if (p.familyName() == QLatin1String("Test Linked")) {
            ++entries;
            total += (co_await list.edits().cardPhotos(p.id())).size();
        }
    run.verdict(total == 2,
                QStringLiteral("both linked cards' photos found (%1 across %2 list entries)").arg(total).arg(entries));

    const ContactDraft kept = co_await draftOf(list, ids.at(0));
    const QList<ContactDraft> one{kept};
    ContactDraft merged = ContactDraft::merged(one);
    merged.familyName = QStringLiteral("Test PhotoMerged");
    const PeopleList::MergeResult result = co_await list.edits().merge(ids, ids.at(0), merged, std::nullopt,
                                                                       pictures.at(1));

    if (photos) {
        const QString name = QStringLiteral("ZZ SolContacts Test PhotoMerged");
        for (const QByteArray& picture : pictures) {
            try {
                co_await photos->addPhoto(picture, result.solID, name, QDateTime::currentDateTime());
            } catch (...) {
                // the count below shows what was kept
            }
        }
        const QList<PhotoItem> stored = co_await photos->photos(result.solID);
        run.verdict(stored.size() == 3,
                    QStringLiteral("all three photos kept in their photos (%1)").arg(stored.size()));
        try {
            co_await photos->removeFolder(result.solID);
        } catch (...) {
        }
    }

    const std::optional<Person> person = list.person(result.id);
    if (!person) {
        run.fail(QStringLiteral("merged person"));
        co_return;
    }
    for (const QString& member : person->memberIDs()) {
        const std::optional<ContactCard> card = co_await list.card(member);
        const std::optional<QByteArray> image = card ? card->image : std::nullopt;
        run.verdict(centerGreen(image) >= 201,
                    QStringLiteral("kept card %1 has the chosen (green) photo, full size (%2 bytes)")
                        .arg(member.left(8))
                        .arg(image ? image->size() : 0));
    }
    const std::optional<QString> note = co_await list.edits().note(result.id);
    run.verdict(note == noteText, QStringLiteral("the note survived"));
}

} // namespace

QCoro::Task<void> runMergePhotoTest(PeopleList& list, std::shared_ptr<ContactPhotos> photos)
{
    CheckReport run(QStringLiteral("mergephoto"));
    const QDateTime started = QDateTime::currentDateTimeUtc();
    co_await waitForPeople(list, false);
    run.line(QStringLiteral("merge photo test: start"));

    const std::optional<Account> iCloud = iCloudAccount(list);
    const std::optional<Account> second = secondTestAccount(list);
    if (!iCloud || !second) {
        run.fail(QStringLiteral("accounts"));
        run.done(QStringLiteral("merge photo"));
        co_return;
    }

    auto steps = mergePhotoSteps(list, photos, *iCloud, *second, run);
    auto running = runSteps(run, std::move(steps));
    co_await std::move(running);
    // Also after a merged person that cannot be found: its cards are still
    // in the address book and would otherwise stay there.
    co_await cleanUpTests(list, nullptr);
    // The merge kept the cards it removed in the Trash; those entries go too.
    co_await deleteTrashEntriesSince(list, started);
    run.done(QStringLiteral("merge photo"));
}

} // namespace sol
