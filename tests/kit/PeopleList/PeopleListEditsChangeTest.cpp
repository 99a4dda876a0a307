// No lost update, on a real store: every write that starts from a copy the
// user saw puts what the user changed onto the card as it is on disk when it
// writes. Another program (a sync tool) rewrites the card either while the
// copy is shown or between the write's own read and its write (landed there by
// the address book's test hook, not by timing); whatever it wrote is still on
// the card afterwards, or, where it changed the same entry as the user, in the
// Trash, and the user's change is on the card. A card the other program
// deleted stays deleted.
#include "tests/kit/PeopleList/EditsFixture.h"

#include <QSaveFile>
#include <atomic>
#include <functional>

using namespace sol;
using namespace sol::test;

namespace {

// The write the user makes, from the copy of the card it was shown.
enum class Path { editor, pageField, note, mirror, syncFromPrimary, mergeKept };
// What the other program does to the card the write goes to.
enum class Other { otherField, otherEntry, sameEntry, deleted };
// When it does it.
enum class When { whileShown, betweenReadAndWrite };

const char* name(Path p)
{
    switch (p) {
    case Path::editor: return "editor";
    case Path::pageField: return "pageField";
    case Path::note: return "note";
    case Path::mirror: return "mirror";
    case Path::syncFromPrimary: return "syncFromPrimary";
    case Path::mergeKept: return "mergeKept";
    }
    return "";
}
const char* name(Other o)
{
    switch (o) {
    case Other::otherField: return "otherField";
    case Other::otherEntry: return "otherEntry";
    case Other::sameEntry: return "sameEntry";
    case Other::deleted: return "deleted";
    }
    return "";
}
const char* name(When w)
{
    return w == When::whileShown ? "whileShown" : "betweenReadAndWrite";
}

using Case = std::tuple<Path, Other, When>;

const QString homePhone = QStringLiteral("TEL;TYPE=HOME:555-0100");

class NoLostUpdate : public EditsFixture, public ::testing::WithParamInterface<Case>
{
protected:
    NoLostUpdate()
    {
        trash = makeTrash();
        list->edits().setTrash(trash);
    }
    ~NoLostUpdate() override { SystemAddressBook::setBeforeWriteHookForTesting({}); }

    // Writes the card file as a sync tool does: a new file renamed over the old one.
    void putCard(const QString& relative, const QStringList& lines) const
    {
        QByteArray bytes = "BEGIN:VCARD\r\nVERSION:3.0\r\n";
        for (const QString& l : lines)
            bytes += l.toUtf8() + "\r\n";
        bytes += "END:VCARD\r\n";
        QSaveFile f(root + QLatin1Char('/') + relative);
        if (f.open(QIODevice::WriteOnly)) {
            f.write(bytes);
            f.commit();
        }
    }
    QString addAt(const QString& relative, const QStringList& lines)
    {
        const QString account = relative.section(QLatin1Char('/'), 0, 0);
        const QSet<QString> before = idsIn(account);
        putCard(relative, lines);
        const QSet<QString> added = idsIn(account) - before;
        EXPECT_EQ(added.size(), 1);
        return added.isEmpty() ? QString() : *added.cbegin();
    }

    // The other program's write to the target card.
    void otherWrite(Other what) const
    {
        const Path path = std::get<0>(GetParam());
        if (what == Other::deleted) {
            QFile::remove(root + QLatin1Char('/') + targetFile);
            return;
        }
        QStringList lines = targetLines;
        switch (what) {
        case Other::otherField: lines << QStringLiteral("EMAIL;TYPE=INTERNET:ann@sync.test"); break;
        case Other::otherEntry: lines << QStringLiteral("TEL;TYPE=CELL:555-0177"); break;
        case Other::sameEntry:
            if (path == Path::note)
                lines << QStringLiteral("NOTE:synced note");
            else
                lines.replace(lines.indexOf(homePhone), QStringLiteral("TEL;TYPE=HOME:555-0199"));
            break;
        case Other::deleted: break;
        }
        putCard(targetFile, lines);
    }
    // What the other program wrote, to be found on the card or in the Trash.
    static QString written(Path path, Other what)
    {
        switch (what) {
        case Other::otherField: return QStringLiteral("ann@sync.test");
        case Other::otherEntry: return QStringLiteral("555-0177");
        case Other::sameEntry: return path == Path::note ? QStringLiteral("synced note") : QStringLiteral("555-0199");
        case Other::deleted: return {};
        }
        return {};
    }

    // The card's content as text: its vCard with its note.
    QString onCard(const QString& cardID) const
    {
        if (!exists(cardID))
            return {};
        return QString::fromUtf8(run(real->vCards({cardID})).value(0)) + noteOf(cardID);
    }
    // Every card kept in the Trash, as text.
    QString inTrash() const
    {
        QString out;
        for (const TrashItem& item : run(trash->items()))
            for (const TrashFile::Card& c : run(trash->file(item.id)).cards)
                out += QString::fromUtf8(c.vcard) + c.note.value_or(QString());
        return out;
    }

    // Sets up the target card (and its companion), runs the path's write with
    // the other program's write landing as the case says; returns whether the
    // write failed.
    bool runCase(Path path, Other what, When when)
    {
        targetLines = {QStringLiteral("N:Lee;Ann;;;"), QStringLiteral("FN:Ann Lee"), homePhone};
        const QString id = SolID::generate();
        QString companion;
        switch (path) {
        case Path::mirror:
        case Path::syncFromPrimary: {
            // Two cards of one person; the target is the second.
            companion = addAt(
                QStringLiteral("local/primary.vcf"),
                targetLines + QStringList{QStringLiteral("item90.URL:") + anchor(id, true).urlString()}
                    + (path == Path::syncFromPrimary ? QStringList{QStringLiteral("NICKNAME:Nan")} : QStringList{}));
            targetLines << QStringLiteral("item90.URL:") + anchor(id).urlString();
            break;
        }
        case Path::mergeKept:
            companion = addAt(
                QStringLiteral("home/other.vcf"),
                {QStringLiteral("N:Lee;Ann;;;"), QStringLiteral("FN:Ann Lee"), QStringLiteral("EMAIL:ann@home.test")});
            break;
        default: break;
        }
        targetFile = QStringLiteral("work/target.vcf");
        target = addAt(targetFile, targetLines);
        load();

        std::atomic<bool> fired = false;
        if (when == When::betweenReadAndWrite)
            SystemAddressBook::setBeforeWriteHookForTesting([this, what, &fired](const QString& cardID) {
                if (cardID == target && !fired.exchange(true))
                    otherWrite(what);
            });
        // The copy the user sees is read before the other program writes.
        const auto userPhone = [](ContactDraft& d) {
            for (ContactDraft::Field& f : d.phones)
                if (f.value == QStringLiteral("555-0100"))
                    f.value = QStringLiteral("555-0111");
        };
        std::optional<ContactDraft> shown = run(list->edits().draft(path == Path::mirror ? companion : target));
        QList<ContactDraft> bases;
        if (path == Path::mergeKept)
            bases = {*shown, *run(list->edits().draft(companion))};
        const std::optional<QString> shownNote = run(list->edits().note(target));
        if (when == When::whileShown)
            otherWrite(what);
        try {
            switch (path) {
            case Path::editor:
            case Path::mirror: {
                ContactDraft edited = *shown;
                userPhone(edited);
                run(list->edits().save(edited, shown));
                break;
            }
            case Path::pageField: {
                // The page names the entry as it showed it.
                const ContactDraft::Field field = shown->phones.value(0);
                ContactDraft::Field changed = field;
                changed.value = QStringLiteral("555-0111");
                run(list->edits().update(target, &ContactDraft::phones, field, changed));
                break;
            }
            case Path::note: run(list->edits().setNote(QStringLiteral("user note"), target, shownNote)); break;
            case Path::syncFromPrimary: run(list->edits().mirrorCards(companion, companion)); break;
            case Path::mergeKept: {
                ContactDraft combined = ContactDraft::merged(bases);
                combined.nickname = QStringLiteral("Nan");
                run(list->edits().merge({target, companion}, target, combined, std::nullopt, std::nullopt, bases));
                break;
            }
            }
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
            return true;
        }
        return false;
    }

    // The user's change, as it shows on the target card.
    static QString usersChange(Path path)
    {
        switch (path) {
        case Path::note: return QStringLiteral("user note");
        case Path::syncFromPrimary:
        case Path::mergeKept: return QStringLiteral("NICKNAME:Nan");
        default: return QStringLiteral("555-0111");
        }
    }

    std::shared_ptr<ContactTrash> trash;
    QStringList targetLines;
    QString targetFile;
    QString target;
    QString failure;
};

TEST_P(NoLostUpdate, NothingAnyoneWroteIsLost)
{
    const auto [path, what, when] = GetParam();
    const bool failed = runCase(path, what, when);
    const QString card = onCard(target);
    const QString trashed = inTrash();

    if (what == Other::deleted) {
        // Deleted stays deleted; a write aimed at that card alone says so.
        EXPECT_FALSE(exists(target));
        if (path == Path::editor || path == Path::pageField || path == Path::note) {
            EXPECT_TRUE(failed);
        }
        return;
    }
    ASSERT_FALSE(failed) << failure.toStdString();
    EXPECT_TRUE(card.contains(usersChange(path))) << card.toStdString();
    const QString theirs = written(path, what);
    EXPECT_TRUE(card.contains(theirs) || trashed.contains(theirs)) << card.toStdString();
    // Another field or another entry of the same field is kept on the card
    // itself; only Sync from Primary keeps a card's own entries in the Trash
    // instead, as it always has.
    if (what != Other::sameEntry && path != Path::syncFromPrimary) {
        EXPECT_TRUE(card.contains(theirs)) << card.toStdString();
    }
    // The user's write met the other's change of that very entry: the card's
    // version went to the Trash first.
    if (what == Other::sameEntry && !card.contains(theirs)) {
        EXPECT_TRUE(trashed.contains(theirs));
    }
    EXPECT_TRUE(card.contains(QStringLiteral("Ann"))) << card.toStdString();
}

std::vector<Case> cases()
{
    std::vector<Case> out;
    for (Path p : {Path::editor, Path::pageField, Path::note, Path::mirror, Path::syncFromPrimary, Path::mergeKept})
        for (Other o : {Other::otherField, Other::otherEntry, Other::sameEntry, Other::deleted})
            for (When w : {When::whileShown, When::betweenReadAndWrite}) {
                // A note is one text: "another entry" of it is the same entry.
                if (p == Path::note && o == Other::otherEntry)
                    continue;
                // A note is written through the scripting peer, whose write
                // sets the whole note; there is no read of the app's own to
                // land a change after.
                if (p == Path::note && w == When::betweenReadAndWrite)
                    continue;
                out.emplace_back(p, o, w);
            }
    return out;
}

INSTANTIATE_TEST_SUITE_P(EveryPath, NoLostUpdate, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(name(std::get<0>(info.param))) + "_" + name(std::get<1>(info.param))
                                    + "_" + name(std::get<2>(info.param));
                         });

// Without a Trash the card's version could not be kept: a save that meets
// another program's change of the same entry writes nothing and says why.
class NoTrashChange : public EditsFixture
{
};

TEST_F(NoTrashChange, ASaveThatMeetsAnotherProgramsChangeOfTheSameEntryIsRefused)
{
    const QString id = addPerson("work", "Ann", "Lee", std::nullopt, {QStringLiteral("TEL;TYPE=HOME:555-0100")});
    load();
    const std::optional<ContactDraft> shown = run(list->edits().draft(id));
    ContactDraft edited = *shown;
    edited.phones[0].value = QStringLiteral("555-0111");
    edited.nickname = QStringLiteral("Nan");
    // Another program changes that phone.
    ContactDraft theirs = *shown;
    theirs.phones[0].value = QStringLiteral("555-0199");
    run(real->save(theirs));

    const auto refused = failureOf<Error>(list->edits().save(edited, shown));
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->message().contains(QStringLiteral("phone"))) << refused->message().toStdString();
    EXPECT_TRUE(refused->message().contains(QStringLiteral("Nothing was saved")));
    EXPECT_EQ(phonesOf(id), QStringList{"555-0199"});
    EXPECT_TRUE(read(id).nickname().isEmpty());
}

} // namespace
