// The contact card value: its name and work lines, former items, equality
// and hashing over every field.
#include "SolContactsKit/Model/ContactCard.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace sol;

TEST(ContactCard, StartsEmpty)
{
    const ContactCard c(QStringLiteral("card-1"));
    EXPECT_EQ(c.id(), "card-1");
    EXPECT_TRUE(c.givenName.isEmpty() && c.phoneticName.isEmpty() && c.jobTitle.isEmpty());
    EXPECT_TRUE(c.phones.isEmpty() && c.relations.isEmpty() && c.links.isEmpty());
    // These are tested for presence, not for content: a field holding an empty value would fail
    // here.
    EXPECT_FALSE(c.birthday || c.thumbnail || c.solID || c.image);
    EXPECT_EQ(c.fullName(), "");
    EXPECT_EQ(c.workLine(), "");
}

TEST(ContactCard, FullName)
{
    struct Case
    {
        // The loop reads all five by index, so each row needs every part in this order, with an
        // empty string for one the name lacks.
        QStringList parts; // prefix, given, middle, family, suffix
        QString expected;
    };
    // Empty parts bring no separator with them, but a part of one space counts as text: that
    // space, the separator and "Berg" give "Berg" after two spaces.
    const QList<Case> cases{
        {{"", "", "", "Berg", ""}, "Berg"},
        {{"Dr.", "Anna", "", "", ""}, "Dr. Anna"},
        {{"Dr.", "Anna", "Maria", "Berg", "PhD"}, "Dr. Anna Maria Berg PhD"},
        {{"", " ", "", "Berg", ""}, "  Berg"}, // a blank part is not left out
        {{"", "", "", "", ""}, ""},
    };
    for (const Case& tc : cases) {
        ContactCard c(QStringLiteral("x"));
        c.namePrefix = tc.parts[0];
        c.givenName = tc.parts[1];
        c.middleName = tc.parts[2];
        c.familyName = tc.parts[3];
        c.nameSuffix = tc.parts[4];
        // No expected text contains the nickname, so a full name that fell back on it would fail,
        // above all in the row with no parts.
        c.nickname = QStringLiteral("Annie");
        EXPECT_EQ(c.fullName(), tc.expected) << tc.parts.join('|').toStdString();
    }
}

TEST(ContactCard, WorkLine)
{
    // Job title, department and expected line; the comma appears only when both are filled. The
    // organization set below is in no expected line.
    const QList<std::tuple<QString, QString, QString>> cases{
        {"", "Sales", "Sales"},
        {"Lead", "Sales", "Lead, Sales"},
        {"Lead", "", "Lead"},
        {"", "", ""},
    };
    for (const auto& [title, department, expected] : cases) {
        ContactCard c(QStringLiteral("x"));
        c.organization = QStringLiteral("Acme");
        c.jobTitle = title;
        c.department = department;
        EXPECT_EQ(c.workLine(), expected);
    }
}

TEST(ContactCard, ItemIsFormer)
{
    // The label has to begin with "ex" and a hyphen, in any case of letters; "Ex-" with nothing
    // after it still counts.
    const QList<std::pair<QString, bool>> cases{
        {"ex-Work", true}, {"EX-home", true},   {"Ex-", true}, {"ex", false},
        {"exwork", false}, {"work ex-", false}, {"", false},   {"ex work", false},
    };
    // The extra parentheses keep the macro from splitting its argument at the commas inside the
    // braces.
    for (const auto& [label, former] : cases)
        EXPECT_EQ((ContactCard::Item{label, "555", "id"}.isFormer()), former) << label.toStdString();
}

TEST(ContactCard, EqualityAndHashCoverEveryField)
{
    // The phone and the link must be here because rows below change element 0 of each list, and
    // the birthday because one row removes it.
    ContactCard a(QStringLiteral("c1"));
    a.givenName = QStringLiteral("Anna");
    a.phones = {{"Mobile", "+46 70 123", "p1"}};
    a.links = {{"l1", LinkService::github, "anna", false}};
    a.birthday = QStringLiteral("1 April");
    a.thumbnail = QByteArray("jpeg");
    const ContactCard same = a;
    EXPECT_EQ(a, same);
    EXPECT_EQ(qHash(a), qHash(same));

    // Each row makes one change that equality must notice, down to an empty image against no image
    // at all.
    QList<std::pair<const char*, std::function<void(ContactCard&)>>> changes{
        {"item id", [](ContactCard& c) { c.phones[0].id = "p2"; }},
        {"absent birthday", [](ContactCard& c) { c.birthday.reset(); }},
        {"empty image instead of none", [](ContactCard& c) { c.image = QByteArray(); }},
        {"link flag", [](ContactCard& c) { c.links[0].isNew = true; }},
        {"social item",
         [](ContactCard& c) {
             c.social << ContactCard::Item{"Flickr", "anna", ""};
         }},
        {"solID", [](ContactCard& c) { c.solID = QStringLiteral("ABCDEFGH"); }},
    };
    for (auto& [name, change] : changes) {
        // A fresh copy for each row keeps the changes from adding up, so a failure points to the
        // one named.
        ContactCard b = a;
        change(b);
        EXPECT_NE(a, b) << name;
        // Unequal values may share a hash in general; requiring different ones here reveals a
        // field that qHash leaves out.
        EXPECT_NE(qHash(a), qHash(b)) << name;
    }
    EXPECT_EQ((QSet<ContactCard>{a, same}.size()), 1);

    ContactCard other(QStringLiteral("c2"));
    EXPECT_NE(ContactCard(QStringLiteral("c1")), other);
}
