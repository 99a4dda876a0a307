#include "SolContacts/Page/FieldEdit.h"

#include <gtest/gtest.h>

namespace sol {
namespace {

ContactDraft sample()
{
    ContactDraft d(QStringLiteral("card"), std::nullopt);
    d.phones = {{QStringLiteral("p1"), QStringLiteral("mobile"), QStringLiteral("555-0100"), false},
                {QStringLiteral("p2"), QStringLiteral("work"), QStringLiteral("555-0200"), false}};
    d.emails = {{QStringLiteral("a"), QString(), QStringLiteral("a@x.org"), false},
                {QStringLiteral("x"), QString(), QStringLiteral("x@x.org"), false},
                {QStringLiteral("b"), QString(), QStringLiteral("b@x.org"), false}};
    ContactDraft::Address home;
    home.id = QStringLiteral("ad");
    home.label = QStringLiteral("home");
    home.street = QStringLiteral("1 Main St");
    home.city = QStringLiteral("Springfield");
    d.addresses = {home};
    d.birthday = DateComponents{};
    return d;
}

FieldEdit value(FieldKind k, const char* id, const char* text)
{
    return {FieldEdit::Value{k, QString::fromLatin1(id), QString::fromLatin1(text)}};
}

TEST(FieldEditTest, ValueLabelAndDeleteTouchOnlyTheNamedEntry)
{
    ContactDraft d = sample();
    apply(d, value(FieldKind::phone, "p1", " 555-0111 "));
    EXPECT_EQ(d.phones[0].value, " 555-0111 "); // trimming is the sender's task
    EXPECT_EQ(d.phones[0].label, "mobile");
    EXPECT_EQ(d.phones[0].id, "p1");
    EXPECT_EQ(d.phones[1].value, "555-0200");

    apply(d, {FieldEdit::Label{FieldKind::address, QStringLiteral("ad"), QStringLiteral("work")}});
    EXPECT_EQ(d.addresses[0].label, "work");
    EXPECT_EQ(d.addresses[0].street, "1 Main St");

    apply(d, {FieldEdit::Delete{FieldKind::email, QStringLiteral("x")}});
    ASSERT_EQ(d.emails.size(), 2);
    EXPECT_EQ(d.emails[0].id, "a");
    EXPECT_EQ(d.emails[1].id, "b");

    apply(d, {FieldEdit::Delete{FieldKind::birthday, QString()}});
    EXPECT_FALSE(d.birthday);
}

TEST(FieldEditTest, EditsThatNameNothingOrCannotApplyLeaveTheDraftAlone)
{
    const FieldEdit cases[] = {
        value(FieldKind::phone, "nope", "1"),
        value(FieldKind::email, "p1", "1"), // an id of another kind
        value(FieldKind::address, "ad", "elsewhere"),
        value(FieldKind::birthday, "", "1 May"),
        {FieldEdit::Label{FieldKind::birthday, QString(), QStringLiteral("x")}},
        {FieldEdit::Former{true, QStringLiteral("p1")}},
        {FieldEdit::Popover{QuickEditMode{QuickEditMode::Names{}}}},
    };
    for (const FieldEdit& e : cases) {
        ContactDraft d = sample();
        apply(d, e);
        EXPECT_EQ(d, sample()) << describe(e).toStdString();
    }
}

// A row's entry as shown becomes a draft entry with the label the card
// stores: a predefined label by its raw form, a custom one as it is.
TEST(FieldEditTest, AShownEntryTakesTheRawLabelItStandsFor)
{
    const struct
    {
        FieldKind kind;
        QString shownLabel;
        QString raw;
    } cases[] = {
        {FieldKind::phone, ContactDraft::labelName(QStringLiteral("_$!<Home>!$_")), QStringLiteral("_$!<Home>!$_")},
        {FieldKind::email, ContactDraft::labelName(QString()), QString()},
        {FieldKind::url, QStringLiteral("portfolio"), QStringLiteral("portfolio")},
        {FieldKind::address, ContactDraft::labelName(QStringLiteral("_$!<Work>!$_")), QStringLiteral("_$!<Work>!$_")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shownLabel.toStdString());
        const ContactDraft::Field f = shownField(c.kind, QStringLiteral("id"), {c.shownLabel, QStringLiteral("v")});
        EXPECT_EQ(f, (ContactDraft::Field{QStringLiteral("id"), c.raw, QStringLiteral("v"), false}));
        EXPECT_EQ(rawLabel(c.kind, c.shownLabel), c.raw);
    }
}

// The page shows an address as text; the address it showed is found on the
// card as it is now by that text (another device may have saved the card
// again, with new identifiers and its own spacing and case), else by its
// identifier, else as the only one of its label, and takes the label shown.
TEST(FieldEditTest, AShownAddressIsFoundByItsTextIdentifierOrLabel)
{
    ContactDraft d(QStringLiteral("card"), std::nullopt);
    const auto address = [](const char* id, const char* label, const char* street, const char* zip) {
        ContactDraft::Address a;
        a.id = QString::fromLatin1(id);
        a.label = QString::fromLatin1(label);
        a.street = QString::fromLatin1(street);
        a.city = QStringLiteral("Springfield");
        a.state = QStringLiteral("IL");
        a.postalCode = QString::fromLatin1(zip);
        a.country = QStringLiteral("USA");
        return a;
    };
    const QString home = QStringLiteral("_$!<Home>!$_");
    const QString work = QStringLiteral("_$!<Work>!$_");
    d.addresses = {address("h", "_$!<Home>!$_", "1 Main St", "62701"),
                   address("w", "_$!<Work>!$_", "9 Oak Ave", "62704"), address("o1", "cabin", "3 Lake Rd", "62707"),
                   address("o2", "cabin", "4 Lake Rd", "62708")};
    const QString homeText = QStringLiteral("1 Main St\nSpringfield IL 62701\nUSA");
    const struct
    {
        const char* what;
        QString id;
        QString label;
        QString text;
        std::optional<qsizetype> found;
    } cases[] = {
        {"as shown", "h", home, homeText, 0},
        {"saved again elsewhere: new identifier, other case", "gone", home, "1 MAIN ST\nSpringfield IL 62701\nUSA", 0},
        {"the postal code before the city", "gone", home, "1 Main St\n62701 Springfield\nIL\nUSA", 0},
        {"relabelled elsewhere: the label shown", "gone", work, homeText, 0},
        {"changed elsewhere, identifier kept", "w", home, "9 Oak Avenue\nSpringfield IL 62704\nUSA", 1},
        {"changed elsewhere: the only one of its label", "gone", work, "9 Oak Avenue\nSpringfield IL 62799", 1},
        {"changed elsewhere, two of its label", "gone", QStringLiteral("cabin"), "5 Lake Rd", std::nullopt},
        {"gone", "gone", QStringLiteral("other"), "5 Lake Rd", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<ContactDraft::Address> got = shownAddress(d, c.id,
                                                                      {ContactDraft::labelName(c.label), c.text});
        ASSERT_EQ(got.has_value(), c.found.has_value());
        if (!got)
            continue;
        ContactDraft::Address expected = d.addresses[*c.found];
        expected.label = c.label;
        EXPECT_EQ(*got, expected);
    }
}

} // namespace
} // namespace sol
