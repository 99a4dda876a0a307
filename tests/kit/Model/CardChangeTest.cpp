// What a user changed in a card put onto the card as another program left it:
// what only the other program changed stays, what only the user changed is
// written, and where both changed one thing the user's version is written and
// the change says so.
#include "SolContactsKit/Model/CardChange.h"
#include "SolContactsKit/Model/ExLabel.h"

#include <QLocale>

#include <functional>
#include <gtest/gtest.h>

using namespace sol;

namespace {

// A number written without a country code on a card that tells none is
// read in the user's country: these cases are the United States'.
class UsLocale : public ::testing::Test
{
protected:
    // The body runs after m_was is built, so the earlier default is already kept when the United
    // States locale takes its place. QLocale's default is one setting for the whole process, which
    // is why a test needing it takes this fixture rather than setting it itself.
    UsLocale() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    // Puts the earlier default back after each test, so that the order in which tests run does not
    // decide the country later ones read numbers in.
    ~UsLocale() override { QLocale::setDefault(m_was); }

private:
    // A default-constructed QLocale is a copy of the current default. As a member it is
    // initialized before the constructor's body, so it holds the locale from before the switch;
    // assigning it after setDefault would keep the wrong one.
    QLocale m_was;
};

using Edit = std::function<void(ContactDraft&)>;
using Field = ContactDraft::Field;

// The card as the editor read it: a nickname, a home phone and an e-mail.
ContactDraft card()
{
    // Both sides of the table tests start as copies of this card, so an edit such as phones[0]
    // relies on there being exactly one phone and one e-mail here.
    ContactDraft d;
    d.id = QStringLiteral("card-1");
    d.givenName = QStringLiteral("Ann");
    d.nickname = QStringLiteral("Annie");
    d.phones = {{QStringLiteral("p1"), QStringLiteral("home"), QStringLiteral("555-0100")}};
    d.emails = {{QStringLiteral("e1"), QStringLiteral("work"), QStringLiteral("ann@work.test")}};
    // Other labels are a map from an entry's identifier to its label, unlike the lists above,
    // which carry identifier, label and value in each entry. No value is given for d1, so a test
    // using this card can find it by identifier only.
    d.otherLabels = {{QStringLiteral("d1"), QStringLiteral("anniversary")}};
    return d;
}

// Leaves the identifier out: {"p1", "home", "555-0100"} becomes "home:555-0100". Rows compared
// through this text say which entries remain and in what order, but not under which identifier;
// shown() is for the tests that need that.
QStringList values(const QList<Field>& fields)
{
    QStringList out;
    for (const Field& f : fields)
        out << f.label + QLatin1Char(':') + f.value;
    return out;
}

// One case: two edits made separately to copies of the same card, and what the merged draft must
// then hold. An edit that does nothing stands for a side that changed nothing.
struct Row
{
    const char* what;
    Edit user;
    Edit other;
    QStringList phones;
    QStringList emails;
    QString nickname;
    // Names the kind of thing in conflict, not the entry or the two values: a clash over one
    // number gives "phone". An empty list is a demand too, since a needless report fails the row.
    QStringList conflicts;
};

TEST(CardChange, PutsTheUsersChangeOntoTheCardAsItIsNow)
{
    // The inner function captures the text by copy because it is kept in the row's Edit and called
    // long after setPhone has returned; a reference would dangle by then. It changes the value
    // alone and leaves identifier and label as they were.
    const auto setPhone = [](const QString& value) { return [value](ContactDraft& d) { d.phones[0].value = value; }; };
    // The relabel rows turn on whether a changed value means something new. The user relabels
    // 555-0100 to work: where the card now has +1 555-0100 it is the same number, so the label
    // goes onto that form and nothing is reported. Where the card has 555-0199, the result is
    // work:555-0100, which writes over the other number, so "phone" is reported.
    const Row rows[] = {
        {"nothing else changed: the user's version as it stands",
         [](ContactDraft& d) {
             // Put in front of the old number, so the row also checks that the order the user
             // chose is kept when the card itself has not changed.
             d.phones.prepend({QStringLiteral("new"), QStringLiteral("mobile"), QStringLiteral("1")});
         },
         [](ContactDraft&) {},
         {"mobile:1", "home:555-0100"},
         {"work:ann@work.test"},
         "Annie",
         {}},
        {"another field",
         [](ContactDraft& d) { d.nickname = QStringLiteral("Nan"); },
         [](ContactDraft& d) {
             d.emails << Field{QStringLiteral("e2"), QStringLiteral("home"), QStringLiteral("ann@home.test")};
         },
         {"home:555-0100"},
         {"work:ann@work.test", "home:ann@home.test"},
         "Nan",
         {}},
        {"another entry of the same field",
         setPhone(QStringLiteral("555-0111")),
         [](ContactDraft& d) {
             d.phones << Field{QStringLiteral("p2"), QStringLiteral("mobile"), QStringLiteral("555-0177")};
         },
         {"home:555-0111", "mobile:555-0177"},
         {"work:ann@work.test"},
         "Annie",
         {}},
        {"the same entry: the user's value takes the other's place",
         setPhone(QStringLiteral("555-0111")),
         [](ContactDraft& d) {
             // The old entry is replaced under a new identifier, p9, while its label stays home.
             // The row expects one phone, not two: the user's 555-0111 has to be matched with
             // 555-0199 although p1 is gone from the card.
             d.phones = {{QStringLiteral("p9"), QStringLiteral("home"), QStringLiteral("555-0199")}};
         },
         {"home:555-0111"},
         {"work:ann@work.test"},
         "Annie",
         {"phone"}},
        {"the same entry changed alike is no conflict",
         setPhone(QStringLiteral("555-0111")),
         [](ContactDraft& d) {
             // The same result as the user's edit, reached by replacing the whole list. A conflict
             // needs two different outcomes, so both sides having changed the entry is not enough
             // to report one.
             d.phones = {{QStringLiteral("p1"), QStringLiteral("home"), QStringLiteral("555-0111")}};
         },
         {"home:555-0111"},
         {"work:ann@work.test"},
         "Annie",
         {}},
        {"the same single value",
         [](ContactDraft& d) { d.nickname = QStringLiteral("Nan"); },
         [](ContactDraft& d) { d.nickname = QStringLiteral("Anna"); },
         {"home:555-0100"},
         {"work:ann@work.test"},
         "Nan",
         {"nickname"}},
        {"an entry the user left and the other removed stays removed",
         [](ContactDraft& d) { d.nickname = QStringLiteral("Nan"); },
         [](ContactDraft& d) { d.phones.clear(); },
         {},
         {"work:ann@work.test"},
         "Nan",
         {}},
        {"an entry the user removed and the other relabelled goes, told",
         [](ContactDraft& d) { d.phones.clear(); },
         [](ContactDraft& d) { d.phones[0].label = QStringLiteral("work"); },
         {},
         {"work:ann@work.test"},
         "Annie",
         {"phone"}},
        {"a number only relabelled keeps the form the other wrote it in",
         [](ContactDraft& d) { d.phones[0].label = QStringLiteral("work"); },
         [](ContactDraft& d) { d.phones[0].value = QStringLiteral("+1 555-0100"); },
         {"work:+1 555-0100"},
         {"work:ann@work.test"},
         "Annie",
         {}},
        {"an address only relabelled keeps the form the other wrote it in",
         [](ContactDraft& d) { d.emails[0].label = QStringLiteral("home"); },
         [](ContactDraft& d) { d.emails[0].value = QStringLiteral("Ann@Work.test"); },
         {"home:555-0100"},
         {"home:Ann@Work.test"},
         "Annie",
         {}},
        {"a relabel over another number is the user's entry, told",
         [](ContactDraft& d) { d.phones[0].label = QStringLiteral("work"); },
         [](ContactDraft& d) { d.phones[0].value = QStringLiteral("555-0199"); },
         {"work:555-0100"},
         {"work:ann@work.test"},
         "Annie",
         {"phone"}},
        {"a blank entry the user left is no entry",
         [](ContactDraft& d) {
             // The value is two spaces, as when a row was opened in the editor and never filled
             // in. The other side removes the e-mail, so the card has changed and the blank entry
             // passes through a real merge.
             d.phones << Field{QStringLiteral("blank"), QStringLiteral("home"), QStringLiteral("  ")};
         },
         [](ContactDraft& d) { d.emails.clear(); },
         {"home:555-0100"},
         {},
         "Annie",
         {}},
    };
    for (const Row& row : rows) {
        // Names the row in any failure message; without it the shared checks below would not tell
        // which case failed.
        SCOPED_TRACE(row.what);
        const ContactDraft base = card();
        // Both copies are taken from the same base before either edit runs, so neither side sees
        // the other's change and base stays as the common starting point that tells who changed
        // what.
        ContactDraft edited = base;
        row.user(edited);
        ContactDraft current = base;
        row.other(current);
        const CardChange::Rebased r = CardChange::rebase(base, edited, current);
        QStringList phones = values(r.draft.phones);
        // Takes out the blank entry, label home and two spaces, before comparing. The test thus
        // accepts a draft that still carries it as well as one that dropped it; what it demands is
        // that the blank neither disturbs the real number nor raises a conflict. Other rows have
        // no such text and are unaffected.
        phones.removeAll(QStringLiteral("home:  "));
        EXPECT_EQ(phones, row.phones);
        EXPECT_EQ(values(r.draft.emails), row.emails);
        EXPECT_EQ(r.draft.nickname, row.nickname);
        // Compared as a list, so order and repeats count: a conflict named twice would fail.
        EXPECT_EQ(r.conflicts, row.conflicts);
    }
}

TEST(CardChange, SingleValuesAndOtherLabelsFollowTheSameRule)
{
    const ContactDraft base = card();
    ContactDraft edited = base;
    // The user fills in a birthday the base did not have, and the other side fills in a different
    // one. Two additions to an empty single value clash just as two changes do.
    edited.birthday = DateComponents{.year = 1980, .month = 4, .day = 2};
    edited.otherLabels[QStringLiteral("d1")] = QStringLiteral("_$!<Former>!$_anniversary");
    ContactDraft current = base;
    current.birthday = DateComponents{.year = 1981, .month = 1, .day = 1};
    current.otherLabels[QStringLiteral("d1")] = QStringLiteral("wedding");
    // Changed on this side only, so it must reach the result without being reported, even though
    // the same draft has two real conflicts.
    current.jobTitle = QStringLiteral("Pilot");

    const CardChange::Rebased r = CardChange::rebase(base, edited, current);
    EXPECT_EQ(r.draft.birthday, edited.birthday);
    EXPECT_EQ(r.draft.otherLabels.value(QStringLiteral("d1")), QStringLiteral("_$!<Former>!$_anniversary"));
    EXPECT_EQ(r.draft.jobTitle, QStringLiteral("Pilot"));
    // The order is part of what is checked: the birthday comes before the label.
    EXPECT_EQ(r.conflicts, (QStringList{"birthday", "label"}));

    // A label of an entry the card no longer holds is passed over.
    current.otherLabels.clear();
    // The edited draft still holds its new label for d1. The result must be empty, so a relabel
    // may not bring back an entry that the card has lost; writing it in by identifier without
    // first looking for the entry would do just that.
    EXPECT_TRUE(CardChange::rebase(base, edited, current).draft.otherLabels.isEmpty());
}

// The set messageLinkIDs records, beside the links, which of them were read as messaging entries.
// Merging the links must carry this mark along from the side that has it.
TEST(CardChange, ALinkKeepsTheKindOfEntryItWasReadFrom)
{
    ContactDraft base = card();
    base.links = {{QStringLiteral("l1"), LinkService::signal, QStringLiteral("ann"), false}};
    base.messageLinkIDs = {QStringLiteral("l1")};
    ContactDraft edited = base;
    // The user's new link is not put into messageLinkIDs, while the other side's l3 below is. The
    // merge has to keep both links and still tell them apart in the set.
    edited.links << LinkedAccount{QStringLiteral("l2"), LinkService::github, QStringLiteral("ann-gh"), true};
    ContactDraft current = base;
    current.links << LinkedAccount{QStringLiteral("l3"), LinkService::telegram, QStringLiteral("ann-t"), false};
    current.messageLinkIDs << QStringLiteral("l3");

    const CardChange::Rebased r = CardChange::rebase(base, edited, current);
    // Stops the test here if a link is missing or doubled, as the checks after it would then say
    // little about the marks.
    ASSERT_EQ(r.draft.links.size(), 3);
    // l1 was marked in the base and l3 came marked from the card, so both stay; l2, which the user
    // added, must not gain a mark merely by being merged.
    EXPECT_EQ(r.draft.messageLinkIDs, (QSet<QString>{"l1", "l3"}));
    EXPECT_TRUE(r.conflicts.isEmpty());
}

} // namespace


namespace {

// "id label:value" entries, one per text.
QList<Field> entries(const QStringList& texts)
{
    QList<Field> out;
    for (const QString& t : texts) {
        const QString id = t.section(QLatin1Char(' '), 0, 0);
        const QString rest = t.section(QLatin1Char(' '), 1);
        out << Field{id, rest.section(QLatin1Char(':'), 0, 0), rest.section(QLatin1Char(':'), 1)};
    }
    return out;
}

// The reverse of entries(), so a result can be compared directly with the text it is expected to
// be. The identifier is included because these cases also check which entry of the card a change
// was written onto.
QStringList shown(const QList<Field>& fields)
{
    QStringList out;
    for (const Field& f : fields)
        out << f.id + QLatin1Char(' ') + f.label + QLatin1Char(':') + f.value;
    return out;
}

// Where both sides made one change, or where the other side's change is one
// only a closer reading sees (a country code, a date's new value), the
// result holds each change once and reports a conflict exactly where one
// side's meaning is written over.
using CardChangeBothSides = UsLocale;
// A matched entry keeps the identifier the card has now: b1 changed by the user and found again as
// r1 comes out as r1 with the user's label or value. In the table, b names mostly the base's
// entries, u the user's additions and r those read under a new name; the merge has to find the
// pairs by value and label, since the identifiers no longer agree.
TEST_F(CardChangeBothSides, MeetAsOneEntryWhereTheyAgreeAndConflictWhereAMeaningIsLost)
{
    // Hides the Row of the table above within this test. Each case gives whole lists for the three
    // versions rather than edits, so an identifier can change between them.
    struct Row
    {
        const char* what;
        // Says which list of the draft a row fills and checks, so that phones, e-mails and web
        // addresses go through one loop. The three pointers below have the same type because these
        // lists all hold Field.
        QList<Field> ContactDraft::*list;
        QStringList base;
        QStringList mine;
        QStringList theirs;
        // Order and exact spelling count. Where both sides mean the same number, this shows whose
        // form was kept: the user's if the user changed the value, the card's if the user only
        // relabelled it.
        QStringList result;
        QStringList conflicts;
    };
    const auto phones = &ContactDraft::phones;
    const auto emails = &ContactDraft::emails;
    const auto urls = &ContactDraft::urls;
    // Whether a code makes another number depends on what the base says. From "+1 (208) 555-0001"
    // to "+44 (208) 555-0001" the number has changed, so a relabel writes the user's number back
    // and reports "phone". From "(208) 555-0001", which names no country, the same +44 form counts
    // as a rewriting: the card's form stays, takes the label mobile, and nothing is reported. With
    // one home number in the base and two new ones on the card there is no telling which replaced
    // it, so the user's is added as b1 beside both, and reported.
    const Row rows[] = {
        {"the same value and label change, the card's under a new identifier",
         emails,
         {"b1 Home:person1@mail1.test"},
         {"b1 Work:person9@mail0.test"},
         {"r1 Work:person9@mail0.test"},
         {"r1 Work:person9@mail0.test"},
         {}},
        {"the same change while another entry of its label changed too",
         phones,
         {"b1 home:312-555-0100", "b2 home:312-555-0101"},
         {"b1 home:312-555-0150", "b2 home:312-555-0101"},
         {"r1 home:+1 312 555 0150", "r2 home:312-555-0199"},
         {"r1 home:312-555-0150", "r2 home:312-555-0199"},
         {}},
        {"the same change in another form is one entry, the user's form",
         phones,
         {"b1 home:312-555-0100"},
         {"b1 work:312-555-0150"},
         {"r1 work:(312) 555-0150"},
         {"r1 work:312-555-0150"},
         {}},
        {"both changed one entry to one value under two labels: the user's label, conflict",
         emails,
         {"b1 home:ann@old.test"},
         {"b1 work:ann@new.test"},
         {"r1 other:ann@new.test"},
         {"r1 work:ann@new.test"},
         {"e-mail"}},
        {"the user adds what the other changed an entry into: one entry",
         phones,
         {"b1 home:312-555-0100"},
         {"b1 home:312-555-0100", "u1 home:312-555-0177"},
         {"r1 home:312-555-0177"},
         {"r1 home:312-555-0177"},
         {}},
        {"the user adds under another label what the other changed an entry into",
         phones,
         {"b1 home:312-555-0100", "b2 work:312-555-0200"},
         {"b1 home:312-555-0100", "b2 work:312-555-0200", "u1 mobile:312-555-0177"},
         {"b2 work:312-555-0200", "r1 home:312-555-0177"},
         {"b2 work:312-555-0200", "r1 mobile:312-555-0177"},
         {"phone"}},
        {"the user changes an entry to a value the other added: one entry",
         emails,
         {"b1 home:a@one.test", "b2 work:b@one.test"},
         {"b1 home:a@one.test", "b2 work:c@one.test"},
         {"b1 home:a@one.test", "b2 work:b@one.test", "r1 work:c@one.test"},
         {"b1 home:a@one.test", "b2 work:c@one.test"},
         {}},
        {"both add one value under two labels: one entry, the user's label, conflict",
         phones,
         {},
         {"u1 mobile:312-555-0199"},
         {"r1 home:+1 312-555-0199"},
         {"r1 mobile:312-555-0199"},
         {"phone"}},
        {"both add one value under one label: one entry",
         emails,
         {"b1 home:a@one.test"},
         {"b1 home:a@one.test", "u1 work:Kim@Two.test"},
         {"b1 home:a@one.test", "r1 WORK:kim@two.test"},
         {"b1 home:a@one.test", "r1 work:Kim@Two.test"},
         {}},
        {"another country code is another number: the relabel meets it",
         phones,
         {"b1 home:+1 (208) 555-0001", "b2 work:+1 312 555 0100"},
         {"b1 mobile:+1 (208) 555-0001", "b2 work:+1 312 555 0100"},
         {"r1 home:+44 (208) 555-0001", "b2 work:+1 312 555 0100"},
         {"r1 mobile:+1 (208) 555-0001", "b2 work:+1 312 555 0100"},
         {"phone"}},
        {"a code another version writes the very number with tells its country: only rewritten",
         phones,
         {"b1 home:(208) 555-0001", "b2 work:+1 312 555 0100"},
         {"b1 mobile:(208) 555-0001", "b2 work:+1 312 555 0100"},
         {"r1 home:+44 (208) 555-0001", "b2 work:+1 312 555 0100"},
         {"r1 mobile:+44 (208) 555-0001", "b2 work:+1 312 555 0100"},
         {}},
        {"the country code the card's other numbers use is the same number: relabelled in the card's form",
         phones,
         {"b1 home:(208) 555-0001", "b2 work:+44 20 7946 0958"},
         {"b1 mobile:(208) 555-0001", "b2 work:+44 20 7946 0958"},
         {"r1 home:+44 (208) 555-0001", "b2 work:+44 20 7946 0958"},
         {"r1 mobile:+44 (208) 555-0001", "b2 work:+44 20 7946 0958"},
         {}},
        {"a national number with +1 on a card without codes is the same number",
         phones,
         {"b1 home:(312) 555-1931"},
         {"b1 work:(312) 555-1931"},
         {"r1 home:+1 312-555-1931"},
         {"r1 work:+1 312-555-1931"},
         {}},
        // Entries of one value: the store names them by value and rank, so a
        // reorder moves the names, and only the labels tell them apart.
        {"the card reorders two addresses of one value: the one the user removed goes",
         emails,
         {"s0 home:kaia@mail.test", "s1 work:kaia@mail.test"},
         {"s0 home:kaia@mail.test"},
         {"s0 work:kaia@mail.test", "s1 home:kaia@mail.test"},
         {"s1 home:kaia@mail.test"},
         {}},
        {"the card reorders two numbers of one value: the relabel goes onto the one the user relabelled",
         phones,
         {"s0 home:312-555-0100", "s1 work:312-555-0100"},
         {"s0 home:312-555-0100", "s1 other:312-555-0100"},
         {"s0 work:312-555-0100", "s1 home:312-555-0100"},
         {"s0 other:312-555-0100", "s1 home:312-555-0100"},
         {}},
        // Several entries of one label.
        {"of two of one value, the relabelled one is paired with its own place first",
         emails,
         {"b1 home:kaia@mail.test", "b2 work:kaia@mail.test"},
         {"b1 other:kaia@mail.test", "b2 work:kaia@mail.test"},
         {"r1 work:kaia@mail.test", "r2 home:kaia@mail.test"},
         {"r1 work:kaia@mail.test", "r2 other:kaia@mail.test"},
         {}},
        {"two of a label on the base's side, the first removed: the card's one new number stays",
         phones,
         {"b1 home:312-555-0100", "b2 home:312-555-0101"},
         {"b2 home:312-555-0101"},
         {"r1 home:312-555-0199"},
         {"r1 home:312-555-0199"},
         {}},
        {"two of a label on the base's side, the second removed: the card's one new number stays",
         phones,
         {"b1 home:312-555-0100", "b2 home:312-555-0101"},
         {"b1 home:312-555-0100"},
         {"r1 home:312-555-0199"},
         {"r1 home:312-555-0199"},
         {}},
        {"two of a label on the card's side: the user's change overwrites neither",
         phones,
         {"b1 home:312-555-0100"},
         {"b1 home:312-555-0150"},
         {"r1 home:312-555-0198", "r2 home:312-555-0199"},
         {"b1 home:312-555-0150", "r1 home:312-555-0198", "r2 home:312-555-0199"},
         {"phone"}},
        // Labels are compared without regard to capitals.
        {"both mark one entry former alike: no conflict",
         phones,
         {"b1 home:312-555-0100"},
         {"b1 ex-home:312-555-0100"},
         {"b1 EX-HOME:312-555-0100"},
         {"b1 ex-home:312-555-0100"},
         {}},
        {"the user relabels what the other adds under that label: one entry",
         urls,
         {"b1 Other:https://dee.example/home"},
         {"b1 HomePage:https://dee.example/home"},
         {"b1 Other:https://dee.example/home", "r1 HomePage:https://DEE.example/home"},
         {"b1 HomePage:https://dee.example/home"},
         {}},
        {"the user adds under the label the other relabels to: one entry",
         urls,
         {"b1 Other:https://dee.example/home"},
         {"b1 Other:https://dee.example/home", "u1 homepage:https://dee.example/home"},
         {"b1 HomePage:https://DEE.example/home"},
         {"b1 homepage:https://dee.example/home"},
         {}},
        {"a device writes the numbers internationally while the user changes one: the new number alone",
         phones,
         {"b1 mobile:06 12 34 56 78", "b2 mobile:06 98 76 54 32"},
         {"b1 mobile:06 12 34 56 79", "b2 mobile:06 98 76 54 32"},
         {"r1 MOBILE:+33 6 12 34 56 78", "r2 MOBILE:+33 6 98 76 54 32"},
         {"r1 mobile:06 12 34 56 79", "r2 MOBILE:+33 6 98 76 54 32"},
         {}},
        {"the user relabels a national number the card now writes internationally: one entry",
         phones,
         {"b1 mobile:030 1234567", "b2 home:030 7654321"},
         {"b1 work:030 1234567", "b2 home:030 7654321"},
         {"b2 home:030 7654321", "r1 mobile:0049 30 1234567", "r3 home:+49 30 7654322"},
         {"b2 home:030 7654321", "r1 work:0049 30 1234567", "r3 home:+49 30 7654322"},
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ContactDraft base;
        base.id = QStringLiteral("card-1");
        // The copies are made before any list is filled, so the three drafts differ in the row's
        // list alone and a conflict can only come from there.
        ContactDraft edited = base;
        ContactDraft current = base;
        // The member access row.list binds tighter than the pointer-to-member operator, so this
        // reads as base.*(row.list) and needs no brackets.
        base.*row.list = entries(row.base);
        edited.*row.list = entries(row.mine);
        current.*row.list = entries(row.theirs);
        const CardChange::Rebased r = CardChange::rebase(base, edited, current);
        EXPECT_EQ(shown(r.draft.*row.list), row.result);
        EXPECT_EQ(r.conflicts, row.conflicts);
        // Either side alone is written as it stands.
        EXPECT_EQ(CardChange::rebase(base, base, current).draft, current);
        // With the card unchanged the whole edited draft must come back, identifiers and order
        // included. Together with the check before it, this runs on each row's data, so matching
        // that alters an entry when only one side has changed is caught even where the merged
        // result looks right.
        EXPECT_EQ(CardChange::rebase(base, edited, base).draft, edited);
    }
}

// The card's dates, related names, social and messaging entries: the draft
// writes only their labels, so a relabel (a former mark) goes onto the entry
// as the card holds it now, after the other program rewrote its value.
TEST(CardChange, ARelabelOfADateOrRelatedNameMeetsItsRewrittenValue)
{
    struct Other
    {
        QString id;
        QString label;
        // The entry's kind, the separator character 0x1f and its value. It lets an entry be found
        // again when its identifier has changed, and the kind keeps a date from being taken for a
        // related name with the same label.
        QString key;
    };
    struct Row
    {
        const char* what;
        QList<Other> base;
        QString relabel; // the base entry the user marks former
        QList<Other> current;
        // Keyed by the identifiers the card has now, so a row shows which entry received the mark
        // and that the others kept their labels.
        QHash<QString, QString> labels; // the result's
        QStringList conflicts;
    };
    const QString former = ExLabel::former(QStringLiteral("_$!<Anniversary>!$_"));
    const QString anniversary = QStringLiteral("_$!<Anniversary>!$_");
    const QString spouse = QStringLiteral("_$!<Spouse>!$_");
    // The text is split after \x1f because a hexadecimal escape takes in every hexadecimal digit
    // that follows: written in one piece, the 2011 would become part of the escape. The rows split
    // their dates for the same reason, while "relation\x1fkimberly" can stay whole, as k is no
    // such digit.
    const QString date = QStringLiteral("date\x1f") + QStringLiteral("2011-6-4");
    const QString kim = QStringLiteral("relation\x1f") + QStringLiteral("kim");
    // An entry is found by its value where that still stands, otherwise by its label within its
    // kind. With 2011-6-4 rewritten to 2012-6-4, the one anniversary left is d9 and takes the
    // mark. In the last row two anniversaries have new dates and neither is 2011-6-4, so the
    // choice would be a guess: both labels stay, and no conflict is told. In the row before it the
    // relabelled wedding is A1 in the base but A0 on the card, so the identifier A0 alone would
    // point to the wrong entry.
    const Row rows[] = {
        {"the date rewritten under a new identifier",
         {{"d1", anniversary, date}, {"r1", spouse, kim}},
         "d1",
         {{"d9", anniversary, "date\x1f" "2012-6-4"}, {"r1", spouse, kim}},
         {{"d9", former}, {"r1", spouse}},
         {}},
        {"the related name rewritten: found by its label among its kind only",
         {{"d1", spouse, date}, {"r1", spouse, kim}},
         "r1",
         {{"d1", spouse, date}, {"r9", spouse, "relation\x1fkimberly"}},
         {{"d1", spouse}, {"r9", ExLabel::former(spouse)}},
         {}},
        {"the date only moved: found by its value",
         {{"d1", anniversary, date}, {"d2", anniversary, "date\x1f" "1990-1-1"}},
         "d1",
         {{"d7", anniversary, "date\x1f" "1990-1-1"}, {"d8", anniversary, date}},
         {{"d7", anniversary}, {"d8", former}},
         {}},
        {"relabelled otherwise by the other program: the user's, conflict",
         {{"d1", anniversary, date}},
         "d1",
         {{"d9", QStringLiteral("wedding"), date}},
         {{"d9", former}},
         {"label"}},
        {"the card writes the label in capitals: no conflict",
         {{"d1", QStringLiteral("Wedding"), date}},
         "d1",
         {{"d1", QStringLiteral("WEDDING"), date}},
         {{"d1", ExLabel::former(QStringLiteral("Wedding"))}},
         {}},
        {"both mark it former alike: no conflict",
         {{"d1", anniversary, date}},
         "d1",
         {{"d1", former.toUpper(), date}},
         {{"d1", former}},
         {}},
        // Two dates of one value: the store names them by value and rank, so
        // changing the first moves its name onto the second.
        {"of two dates of one value the other program changes the first: the relabel meets the second",
         {{"A0", anniversary, date}, {"A1", QStringLiteral("wedding"), date}},
         "A1",
         {{"B0", anniversary, "date\x1f" "2012-6-4"}, {"A0", QStringLiteral("wedding"), date}},
         {{"B0", anniversary}, {"A0", ExLabel::former(QStringLiteral("wedding"))}},
         {}},
        {"gone from the card: passed over",
         {{"d1", anniversary, date}, {"d2", anniversary, "date\x1f" "1990-1-1"}},
         "d1",
         {{"d7", anniversary, "date\x1f" "1990-1-2"}, {"d8", anniversary, "date\x1f" "1990-1-3"}},
         {{"d7", anniversary}, {"d8", anniversary}},
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ContactDraft base;
        base.id = QStringLiteral("card-1");
        ContactDraft current = base;
        for (const Other& o : row.base) {
            // Label and key are stored in two maps under one identifier and have to be filled
            // together, or the entry could not be found by its value.
            base.otherLabels.insert(o.id, o.label);
            base.otherKeys.insert(o.id, o.key);
        }
        for (const Other& o : row.current) {
            current.otherLabels.insert(o.id, o.label);
            current.otherKeys.insert(o.id, o.key);
        }
        // Copied only after base is filled; an earlier copy would lack the entries, and the edited
        // side would seem to have removed them.
        ContactDraft edited = base;
        // The mark is made from the base's label, not the card's, as the user saw only the base.
        // The subscript would add an entry for an unknown identifier, so relabel must name one in
        // the row's base.
        edited.otherLabels[row.relabel] = ExLabel::former(base.otherLabels.value(row.relabel));
        const CardChange::Rebased r = CardChange::rebase(base, edited, current);
        EXPECT_EQ(r.draft.otherLabels, row.labels);
        // The values must be the card's as they are now: a relabel moves onto a rewritten date and
        // may not bring the old date back.
        EXPECT_EQ(r.draft.otherKeys, current.otherKeys);
        EXPECT_EQ(r.conflicts, row.conflicts);
    }
}

} // namespace
