// No lost update, on a real store: every write that starts from a copy the
// user saw puts what the user changed onto the card as it is on disk when it
// writes. Another program (a sync tool) rewrites the card either while the
// copy is shown or between the write's own read and its write (landed there by
// the address book's test hook, not by timing). Each case ends with an exact
// card and an exact Trash: what only the other program changed is on the card,
// the user's change is on the card, nothing either replaced is left beside it,
// and where both changed one entry the card's version is the one Trash entry.
// A card the other program deleted stays deleted.
#include "tests/kit/PeopleList/EditsFixture.h"

#include <QRegularExpression>
#include <QSaveFile>
#include <atomic>
#include <functional>

using namespace sol;
using namespace sol::test;

namespace {

// The write the user makes, from the copy of the card it was shown.
enum class Path { editor, pageField, note, mirror };
// What the other program does to the card the write goes to.
enum class Other { otherField, otherEntry, sameEntryReformatted, sameEntry, removedByUserChangedByOther, reserialized,
                   deleted };
// When it does it.
enum class When { whileShown, betweenReadAndWrite };

const char* name(Path p)
{
    switch (p) {
    case Path::editor: return "editor";
    case Path::pageField: return "pageField";
    case Path::note: return "note";
    case Path::mirror: return "mirror";
    }
    return "";
}
const char* name(Other o)
{
    switch (o) {
    case Other::otherField: return "otherField";
    case Other::otherEntry: return "otherEntry";
    case Other::sameEntryReformatted: return "sameEntryReformatted";
    case Other::sameEntry: return "sameEntry";
    case Other::removedByUserChangedByOther: return "removedByUserChangedByOther";
    case Other::reserialized: return "reserialized";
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
const QString workEmail = QStringLiteral("EMAIL;TYPE=WORK:ann@work.test");

// What a case must end with: the target card's managed details and note as
// `details` gives them, and the Trash's cards the same way (none: no entry).
struct Expected
{
    QStringList card;
    QStringList trash;
};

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
        const qsizetype phone = lines.indexOf(homePhone);
        switch (what) {
        case Other::otherField: lines << QStringLiteral("NICKNAME:Annie"); break;
        case Other::otherEntry: lines << QStringLiteral("TEL;TYPE=CELL:555-0177"); break;
        case Other::sameEntryReformatted: lines[phone] = QStringLiteral("TEL;TYPE=HOME:555 0100"); break;
        case Other::sameEntry:
        case Other::removedByUserChangedByOther:
            if (path == Path::note)
                lines << QStringLiteral("NOTE:synced note");
            else
                lines[phone] = QStringLiteral("TEL;TYPE=HOME:555-0199");
            break;
        case Other::reserialized:
            // The card as another device saves it: entries in another order,
            // parameters in lower case, the number written its own way.
            lines[phone] = QStringLiteral("TEL;type=home:(555) 0100");
            lines[lines.indexOf(workEmail)] = QStringLiteral("EMAIL;type=work:ann@work.test");
            std::reverse(lines.begin(), lines.end());
            break;
        case Other::deleted: break;
        }
        putCard(targetFile, lines);
    }

    // A card's managed details and note, one line each: "TEL home:555-0100",
    // "EMAIL work:ann@work.test", "NICKNAME Nan", "NOTE text".
    QStringList details(const QString& cardID) const
    {
        if (!exists(cardID))
            return {QStringLiteral("(deleted)")};
        const ContactDraft d = run(real->draft(cardID)).value();
        QStringList out;
        for (const ContactDraft::Field& f : d.phones)
            out << QStringLiteral("TEL %1:%2").arg(ContactDraft::labelName(f.label).toLower(), f.value);
        for (const ContactDraft::Field& f : d.emails)
            out << QStringLiteral("EMAIL %1:%2").arg(ContactDraft::labelName(f.label).toLower(), f.value);
        if (!d.nickname.isEmpty())
            out << QStringLiteral("NICKNAME ") + d.nickname;
        if (const QString note = noteOf(cardID); !note.isEmpty())
            out << QStringLiteral("NOTE ") + note;
        return out;
    }
    // Every card kept in the Trash, its phones, nickname and note, one line each.
    QStringList inTrash() const
    {
        static const QRegularExpression line(QStringLiteral("^(?:item\\d+\\.)?(TEL|NICKNAME)[^:]*:(.*)$"),
                                             QRegularExpression::MultilineOption);
        QStringList out;
        for (const TrashItem& item : run(trash->items()))
            for (const TrashFile::Card& c : run(trash->file(item.id)).cards) {
                auto it = line.globalMatch(QString::fromUtf8(c.vcard).remove(QLatin1Char('\r')));
                while (it.hasNext()) {
                    const auto m = it.next();
                    out << m.captured(1) + QLatin1Char(' ') + m.captured(2);
                }
                if (c.note && !c.note->isEmpty())
                    out << QStringLiteral("NOTE ") + *c.note;
            }
        return out;
    }

    // Sets up the target card (and, for the mirror, the card the user saves),
    // runs the path's write with the other program's write landing as the
    // case says; returns whether the write failed.
    bool runCase(Path path, Other what, When when)
    {
        targetLines = {QStringLiteral("N:Lee;Ann;;;"), QStringLiteral("FN:Ann Lee"), homePhone, workEmail};
        QString saved;
        if (path == Path::mirror) {
            // Two cards of one person; the target is the second.
            const QString id = SolID::generate();
            saved = addAt(QStringLiteral("local/primary.vcf"),
                          targetLines + QStringList{QStringLiteral("item90.URL:") + anchor(id, true).urlString()});
            targetLines << QStringLiteral("item90.URL:") + anchor(id).urlString();
        }
        targetFile = QStringLiteral("work/target.vcf");
        target = addAt(targetFile, targetLines);
        if (saved.isEmpty())
            saved = target;
        load();

        std::atomic<bool> fired = false;
        if (when == When::betweenReadAndWrite)
            SystemAddressBook::setBeforeWriteHookForTesting([this, what, &fired](const QString& cardID) {
                if (cardID == target && !fired.exchange(true))
                    otherWrite(what);
            });
        // The copy the user sees is read before the other program writes.
        const std::optional<ContactDraft> shown = run(list->edits().draft(saved));
        const std::optional<QString> shownNote = run(list->edits().note(target));
        if (when == When::whileShown)
            otherWrite(what);
        try {
            if (path == Path::note) {
                run(list->edits().setNote(QStringLiteral("user note"), target, shownNote));
            } else if (path == Path::pageField) {
                // The page carries the phones as it showed them and names
                // the entry it changes among them.
                const QList<ContactDraft::Field> phones = shown->phones;
                const QString homeID = phones.value(0).id;
                const bool removed = what == Other::removedByUserChangedByOther;
                run(list->edits().update(
                    target, [phones](ContactDraft& d) { d.phones = phones; },
                    [homeID, removed](ContactDraft& d) {
                        for (ContactDraft::Field& f : d.phones)
                            if (f.id == homeID)
                                f.value = QStringLiteral("555-0111");
                        if (removed)
                            d.phones.removeIf([&homeID](const ContactDraft::Field& f) { return f.id == homeID; });
                    }));
            } else {
                ContactDraft edited = *shown;
                if (what == Other::removedByUserChangedByOther)
                    edited.phones.removeIf([](const ContactDraft::Field& f) { return f.value == "555-0100"; });
                for (ContactDraft::Field& f : edited.phones)
                    if (f.value == QStringLiteral("555-0100"))
                        f.value = QStringLiteral("555-0111");
                run(list->edits().save(edited, shown));
            }
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
            return true;
        }
        return false;
    }

    // The exact end of each case.
    static Expected expected(Path path, Other what)
    {
        const QString email = QStringLiteral("EMAIL work:ann@work.test");
        if (path == Path::note) {
            const QStringList card{QStringLiteral("TEL home:555-0100"), email};
            switch (what) {
            case Other::otherField:
                return {card + QStringList{"NICKNAME Annie", "NOTE user note"}, {}};
            case Other::sameEntry:
                return {card + QStringList{"NOTE user note"}, {"TEL 555-0100", "NOTE synced note"}};
            case Other::reserialized:
                return {{QStringLiteral("TEL home:(555) 0100"), email, "NOTE user note"}, {}};
            default: return {};
            }
        }
        const QString mine = QStringLiteral("TEL home:555-0111");
        switch (what) {
        case Other::otherField: return {{mine, email, "NICKNAME Annie"}, {}};
        case Other::otherEntry: return {{mine, "TEL mobile:555-0177", email}, {}};
        case Other::sameEntryReformatted: return {{mine, email}, {}};
        case Other::sameEntry: return {{mine, email}, {"TEL 555-0199"}};
        case Other::removedByUserChangedByOther: return {{email}, {"TEL 555-0199"}};
        case Other::reserialized: return {{mine, email}, {}};
        case Other::deleted: return {{"(deleted)"}, {}};
        }
        return {};
    }

    std::shared_ptr<ContactTrash> trash;
    QStringList targetLines;
    QString targetFile;
    QString target;
    QString failure;
};

TEST_P(NoLostUpdate, TheCardAndTheTrashAreExactlyWhatBothWrote)
{
    const auto [path, what, when] = GetParam();
    const bool failed = runCase(path, what, when);

    if (what == Other::deleted) {
        // Deleted stays deleted; a write aimed at that card alone says so.
        EXPECT_FALSE(exists(target));
        EXPECT_EQ(failed, path != Path::mirror) << failure.toStdString();
        if (path != Path::mirror) {
            EXPECT_EQ(failure, QStringLiteral("That contact no longer exists."));
        }
        EXPECT_EQ(inTrash(), QStringList{});
        return;
    }
    ASSERT_FALSE(failed) << failure.toStdString();
    const Expected want = expected(path, what);
    EXPECT_EQ(details(target), want.card);
    EXPECT_EQ(inTrash(), want.trash);
}

std::vector<Case> cases()
{
    std::vector<Case> out;
    for (Path p : {Path::editor, Path::pageField, Path::note, Path::mirror})
        for (Other o : {Other::otherField, Other::otherEntry, Other::sameEntryReformatted, Other::sameEntry,
                        Other::removedByUserChangedByOther, Other::reserialized, Other::deleted})
            for (When w : {When::whileShown, When::betweenReadAndWrite}) {
                // A note is one text: only another field, the same text, the
                // whole card and its deletion apply to it.
                if (p == Path::note && o != Other::otherField && o != Other::sameEntry && o != Other::reserialized
                    && o != Other::deleted)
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
    run(real->saveChange(*shown, theirs));

    const auto refused = failureOf<Error>(list->edits().save(edited, shown));
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->message().contains(QStringLiteral("phone"))) << refused->message().toStdString();
    EXPECT_TRUE(refused->message().contains(QStringLiteral("Nothing was saved")));
    EXPECT_EQ(phonesOf(id), QStringList{"555-0199"});
    EXPECT_TRUE(read(id).nickname().isEmpty());
}

} // namespace
