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

} // namespace
} // namespace sol
