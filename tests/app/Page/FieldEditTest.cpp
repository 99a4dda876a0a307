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

// An entry the page showed that the card no longer holds (another program
// changed it since) is put back as shown, its label as the card stores it,
// so that the edit is one of what the user saw; an entry still held, or an
// edit that says nothing of what was shown, leaves the draft alone.
TEST(FieldEditTest, RestoreShownPutsBackOnlyAnEntryTheCardNoLongerHolds)
{
    const FieldEdit::Shown shown{ContactDraft::labelName(QStringLiteral("_$!<Home>!$_")), QStringLiteral("555-0100")};
    ContactDraft d = sample();
    restoreShown(d, {FieldEdit::Value{FieldKind::phone, QStringLiteral("gone"), QStringLiteral("555-0111"), shown}});
    ASSERT_EQ(d.phones.size(), 3);
    EXPECT_EQ(d.phones[2], (ContactDraft::Field{"gone", "_$!<Home>!$_", "555-0100", false}));
    apply(d, {FieldEdit::Value{FieldKind::phone, QStringLiteral("gone"), QStringLiteral("555-0111"), shown}});
    EXPECT_EQ(d.phones[2].value, "555-0111");

    const ContactDraft before = sample();
    for (const FieldEdit& edit :
         {FieldEdit{FieldEdit::Value{FieldKind::phone, QStringLiteral("p1"), QStringLiteral("1"), shown}},
          FieldEdit{FieldEdit::Label{FieldKind::email, QStringLiteral("gone"), QStringLiteral("work")}},
          FieldEdit{FieldEdit::Delete{FieldKind::phone, QStringLiteral("gone")}}}) {
        ContactDraft same = before;
        restoreShown(same, edit);
        EXPECT_EQ(same, before) << describe(edit).toStdString();
    }
}

} // namespace
} // namespace sol
