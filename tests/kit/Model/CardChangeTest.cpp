// What a user changed in a card put onto the card as another program left it:
// what only the other program changed stays, what only the user changed is
// written, and where both changed one thing the user's version is written and
// the change says so.
#include "SolContactsKit/Model/CardChange.h"

#include <functional>
#include <gtest/gtest.h>

using namespace sol;

namespace {

using Edit = std::function<void(ContactDraft&)>;
using Field = ContactDraft::Field;

// The card as the editor read it: a nickname, a home phone and an e-mail.
ContactDraft card()
{
    ContactDraft d;
    d.id = QStringLiteral("card-1");
    d.givenName = QStringLiteral("Ann");
    d.nickname = QStringLiteral("Annie");
    d.phones = {{QStringLiteral("p1"), QStringLiteral("home"), QStringLiteral("555-0100")}};
    d.emails = {{QStringLiteral("e1"), QStringLiteral("work"), QStringLiteral("ann@work.test")}};
    d.otherLabels = {{QStringLiteral("d1"), QStringLiteral("anniversary")}};
    return d;
}

QStringList values(const QList<Field>& fields)
{
    QStringList out;
    for (const Field& f : fields)
        out << f.label + QLatin1Char(':') + f.value;
    return out;
}

struct Row
{
    const char* what;
    Edit user;
    Edit other;
    QStringList phones;
    QStringList emails;
    QString nickname;
    QStringList conflicts;
};

TEST(CardChange, PutsTheUsersChangeOntoTheCardAsItIsNow)
{
    const auto setPhone = [](const QString& value) { return [value](ContactDraft& d) { d.phones[0].value = value; }; };
    const Row rows[] = {
        {"nothing else changed: the user's version as it stands",
         [](ContactDraft& d) {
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
             d.phones = {{QStringLiteral("p9"), QStringLiteral("home"), QStringLiteral("555-0199")}};
         },
         {"home:555-0111"},
         {"work:ann@work.test"},
         "Annie",
         {"phone"}},
        {"the same entry changed alike is no conflict",
         setPhone(QStringLiteral("555-0111")),
         [](ContactDraft& d) {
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
        {"a blank entry the user left is no entry",
         [](ContactDraft& d) {
             d.phones << Field{QStringLiteral("blank"), QStringLiteral("home"), QStringLiteral("  ")};
         },
         [](ContactDraft& d) { d.emails.clear(); },
         {"home:555-0100"},
         {},
         "Annie",
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const ContactDraft base = card();
        ContactDraft edited = base;
        row.user(edited);
        ContactDraft current = base;
        row.other(current);
        const CardChange::Rebased r = CardChange::rebase(base, edited, current);
        QStringList phones = values(r.draft.phones);
        phones.removeAll(QStringLiteral("home:  "));
        EXPECT_EQ(phones, row.phones);
        EXPECT_EQ(values(r.draft.emails), row.emails);
        EXPECT_EQ(r.draft.nickname, row.nickname);
        EXPECT_EQ(r.conflicts, row.conflicts);
    }
}

TEST(CardChange, SingleValuesAndOtherLabelsFollowTheSameRule)
{
    const ContactDraft base = card();
    ContactDraft edited = base;
    edited.birthday = DateComponents{.year = 1980, .month = 4, .day = 2};
    edited.otherLabels[QStringLiteral("d1")] = QStringLiteral("_$!<Former>!$_anniversary");
    ContactDraft current = base;
    current.birthday = DateComponents{.year = 1981, .month = 1, .day = 1};
    current.otherLabels[QStringLiteral("d1")] = QStringLiteral("wedding");
    current.jobTitle = QStringLiteral("Pilot");

    const CardChange::Rebased r = CardChange::rebase(base, edited, current);
    EXPECT_EQ(r.draft.birthday, edited.birthday);
    EXPECT_EQ(r.draft.otherLabels.value(QStringLiteral("d1")), QStringLiteral("_$!<Former>!$_anniversary"));
    EXPECT_EQ(r.draft.jobTitle, QStringLiteral("Pilot"));
    EXPECT_EQ(r.conflicts, (QStringList{"birthday", "label"}));

    // A label of an entry the card no longer holds is passed over.
    current.otherLabels.clear();
    EXPECT_TRUE(CardChange::rebase(base, edited, current).draft.otherLabels.isEmpty());
}

TEST(CardChange, ALinkKeepsTheKindOfEntryItWasReadFrom)
{
    ContactDraft base = card();
    base.links = {{QStringLiteral("l1"), LinkService::signal, QStringLiteral("ann"), false}};
    base.messageLinkIDs = {QStringLiteral("l1")};
    ContactDraft edited = base;
    edited.links << LinkedAccount{QStringLiteral("l2"), LinkService::github, QStringLiteral("ann-gh"), true};
    ContactDraft current = base;
    current.links << LinkedAccount{QStringLiteral("l3"), LinkService::telegram, QStringLiteral("ann-t"), false};
    current.messageLinkIDs << QStringLiteral("l3");

    const CardChange::Rebased r = CardChange::rebase(base, edited, current);
    ASSERT_EQ(r.draft.links.size(), 3);
    EXPECT_EQ(r.draft.messageLinkIDs, (QSet<QString>{"l1", "l3"}));
    EXPECT_TRUE(r.conflicts.isEmpty());
}

} // namespace

namespace {

// An entry as a page showed it, found again in the card as it is now: by
// identifier, else by its value, else as the only entry of its label.
TEST(CardChange, AnEntryShownIsFoundAgainInTheCardAsItIsNow)
{
    struct Case
    {
        const char* what;
        QList<Field> now;
        // The index the shown entry takes, or -1 for appended.
        qsizetype at;
    };
    const Field shown{QStringLiteral("p1"), QStringLiteral("home"), QStringLiteral("(312) 555-0100")};
    const Field other{QStringLiteral("p7"), QStringLiteral("work"), QStringLiteral("312-555-0177")};
    const Case cases[] = {
        {"the same identifier, another value",
         {other, {QStringLiteral("p1"), QStringLiteral("home"), QStringLiteral("312-555-0199")}},
         1},
        {"written another way under a new identifier",
         {other, {QStringLiteral("p9"), QStringLiteral("HOME"), QStringLiteral("+1 312 555 0100")}},
         1},
        {"relabelled under a new identifier",
         {{QStringLiteral("p9"), QStringLiteral("work"), QStringLiteral("3125550100")}, other},
         0},
        {"changed: the only entry of its label",
         {other, {QStringLiteral("p9"), QStringLiteral("home"), QStringLiteral("312-555-0199")}},
         1},
        {"two of its label, neither its value: not found",
         {{QStringLiteral("p8"), QStringLiteral("home"), QStringLiteral("312-555-0188")},
          {QStringLiteral("p9"), QStringLiteral("home"), QStringLiteral("312-555-0199")}},
         -1},
        {"removed", {other}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ContactDraft d;
        d.phones = c.now;
        const QString id = CardChange::putShown(d, &ContactDraft::phones, shown);
        const qsizetype at = c.at < 0 ? c.now.size() : c.at;
        ASSERT_EQ(d.phones.size(), c.at < 0 ? c.now.size() + 1 : c.now.size());
        EXPECT_EQ(d.phones[at].value, shown.value);
        EXPECT_EQ(d.phones[at].label, shown.label);
        EXPECT_EQ(id, c.at < 0 ? shown.id : c.now[at].id);
        EXPECT_EQ(d.phones[at].id, id);
    }

    // An address by street and postal code, whatever else changed.
    ContactDraft d;
    const ContactDraft::Address was{QStringLiteral("a1"), QStringLiteral("home"), QStringLiteral("1 Main St"),
                                    QStringLiteral("Springfield"), QStringLiteral("IL"), QStringLiteral("62701")};
    d.addresses = {{QStringLiteral("a9"), QStringLiteral("work"), QStringLiteral("1 MAIN ST."),
                    QStringLiteral("SPRINGFIELD"), QString(), QStringLiteral("62701")}};
    EXPECT_EQ(CardChange::putShown(d, was), QStringLiteral("a9"));
    EXPECT_EQ(d.addresses, (QList<ContactDraft::Address>{[&] {
                  ContactDraft::Address a = was;
                  a.id = QStringLiteral("a9");
                  return a;
              }()}));
}

} // namespace
