/*
 * Checks the functions that carry one edit from a contact's page to its card. apply makes the
 * change in a draft, finding its target by kind and identifier; rawLabel turns a label as shown
 * back into the stored one. asShown rebuilds the edited kind in a draft from the entries the edit
 * carries, without making the edit's own change, and shownAfter works out what those entries look
 * like once the change is made. The tests share no state: their drafts start from sample() and are
 * compared whole wherever untouched parts matter.
 */
#include "SolContacts/Page/FieldEdit.h"

#include <gtest/gtest.h>

#include <functional>

namespace sol {
namespace {

ContactDraft sample()
{
    ContactDraft d(QStringLiteral("card"), std::nullopt);
    // Two phones with different labels and numbers, so an edit that lands on the wrong entry shows
    // up.
    d.phones = {{QStringLiteral("p1"), QStringLiteral("mobile"), QStringLiteral("555-0100"), false},
                {QStringLiteral("p2"), QStringLiteral("work"), QStringLiteral("555-0200"), false}};
    // The entry to be deleted sits in the middle, so its removal also shows that the other two
    // keep their order.
    d.emails = {{QStringLiteral("a"), QString(), QStringLiteral("a@x.org"), false},
                {QStringLiteral("x"), QString(), QStringLiteral("x@x.org"), false},
                {QStringLiteral("b"), QString(), QStringLiteral("b@x.org"), false}};
    ContactDraft::Address home;
    home.id = QStringLiteral("ad");
    home.label = QStringLiteral("home");
    home.street = QStringLiteral("1 Main St");
    home.city = QStringLiteral("Springfield");
    d.addresses = {home};
    // Set, though its date is blank: deleting the birthday can then be told from never having had
    // one.
    d.birthday = DateComponents{};
    return d;
}

// A value edit that carries no shown entries. The text goes in as given, blanks included.
FieldEdit value(FieldKind k, const char* id, const char* text)
{
    return {FieldEdit::Value{k, QString::fromLatin1(id), QString::fromLatin1(text)}};
}

// The edits run one after another on the same draft, so later checks build on earlier changes.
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

    // A birthday has no identifier; the kind alone names it.
    apply(d, {FieldEdit::Delete{FieldKind::birthday, QString()}});
    EXPECT_FALSE(d.birthday);

    // Given a kind, the mark goes on that kind's entry: "work" of p2 becomes "ex-work", while p1
    // stays "mobile".
    apply(d, {FieldEdit::Former{true, QStringLiteral("p2"), FieldKind::phone}});
    EXPECT_EQ(d.phones[1].label, "ex-work");
    EXPECT_EQ(d.phones[0].label, "mobile");
    apply(d, {FieldEdit::Former{true, QStringLiteral("ad"), FieldKind::address}});
    EXPECT_EQ(d.addresses[0].label, "ex-work");
    // Labels of dates are held by identifier in a map of their own, which is where an edit without
    // a kind looks.
    d.otherLabels = {{QStringLiteral("dt"), QStringLiteral("_$!<Anniversary>!$_")}};
    apply(d, {FieldEdit::Former{true, QStringLiteral("dt")}});
    EXPECT_EQ(d.otherLabels.value("dt"), "ex-anniversary");
    // Taking the mark off gives back the predefined raw form, not the plain word "anniversary".
    apply(d, {FieldEdit::Former{false, QStringLiteral("dt")}});
    EXPECT_EQ(d.otherLabels.value("dt"), "_$!<Anniversary>!$_");
}

TEST(FieldEditTest, EditsThatNameNothingOrCannotApplyLeaveTheDraftAlone)
{
    // The first two fail on the identifier. An address and a birthday take no plain text, and a
    // birthday takes no label. The former mark on p1 names no kind, so it looks among the other
    // labels, where sample() has none. A popover request changes no data.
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
        // A new draft for each case, so a change made by one cannot be blamed on the next.
        ContactDraft d = sample();
        apply(d, e);
        EXPECT_EQ(d, sample()) << describe(e).toStdString();
    }
}

// A label shown on the page stands for a raw label: a predefined one by its
// raw form, a custom one as it is.
TEST(FieldEditTest, AShownLabelStandsForItsRawLabel)
{
    // The predefined labels are shown through labelName itself, so the cases hold whatever words
    // it gives. The email case has no raw label, and its shown name must lead back to an empty
    // one.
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
        EXPECT_EQ(rawLabel(c.kind, c.shownLabel), c.raw);
    }
}

// An entry as the page holds it, with both the shown and the raw label. An empty raw label leaves
// the shown one empty too, instead of asking labelName for a name.
ContactCard::Item item(const char* id, const char* raw, const char* value)
{
    const QString label = QString::fromLatin1(raw);
    return {label.isEmpty() ? QString() : ContactDraft::labelName(label), QString::fromLatin1(value),
            QString::fromLatin1(id), label};
}

// "Old Town" stands between street and city in the shown text, so a draft filled from the text's
// lines instead of the parts would not match the expected street and city.
ContactCard::Item address(const char* id, const char* raw, const char* street, const char* city)
{
    PostalAddress parts;
    parts.street = QString::fromLatin1(street);
    parts.city = QString::fromLatin1(city);
    parts.subLocality = QStringLiteral("Old Town");
    ContactCard::Item i = item(id, raw, "");
    // The text shown is the formatter's; the parts are what the card holds.
    i.value = parts.street + u'\n' + parts.subLocality + u'\n' + parts.city;
    i.postal = parts;
    return i;
}

// What the page showed of the edit's kind becomes that kind of the card as
// read for the write, whatever the card holds now: the entries shown, in
// their order, with the identifiers, raw labels and values or address parts
// they had; the birthday shown; the labels of dates and related names shown,
// by identifier. Nothing else of the card changes.
TEST(FieldEditTest, WhatThePageShowedOfTheKindBecomesTheBase)
{
    const QString home = QStringLiteral("_$!<Home>!$_");
    // The card as read for the write, differing from what the page showed: one phone under a new
    // identifier, the birthday a day later, and the anniversary already marked former.
    const auto now = [&] {
        ContactDraft d = sample();
        d.phones = {{QStringLiteral("n1"), home, QStringLiteral("555-0199"), false}};
        d.birthday = DateComponents{1990, 5, 2};
        d.otherLabels = {{QStringLiteral("dt"), QStringLiteral("ex-anniversary")},
                         {QStringLiteral("rel"), QStringLiteral("_$!<Spouse>!$_")}};
        return d;
    };
    FieldEdit::Shown phones{{item("p1", "_$!<Home>!$_", "555-0100"), item("p2", "_$!<Home>!$_", "555-0101"),
                             item("p3", "ex-work", "555-0102")}};
    // Listed a2 before a1, so sorting by identifier would be noticed.
    FieldEdit::Shown addresses{{address("a2", "_$!<Work>!$_", "2 Oak Ave", "Springfield"),
                                address("a1", "", "1 Elm St", "Shelbyville")}};
    FieldEdit::Shown birthday{{item("", "", "May 1, 1990")}, DateComponents{1990, 5, 1}};
    // "gone" is no longer among the card's labels, yet it was shown and so comes back.
    FieldEdit::Shown dates{{item("dt", "_$!<Anniversary>!$_", "June 1, 2001"), item("gone", "custom", "June 2")}};

    const struct
    {
        const char* what;
        FieldEdit edit;
        std::function<void(ContactDraft&)> expected;
    } cases[] = {
        {"phones", {FieldEdit::Value{FieldKind::phone, "p2", "555-0111", phones}},
         [&](ContactDraft& d) {
             // n1 gives way to the three shown phones. p2 keeps 555-0101 although the edit carries
             // 555-0111, since the typed value is not applied here.
             d.phones = {{"p1", home, "555-0100", false},
                         {"p2", home, "555-0101", false},
                         {"p3", "ex-work", "555-0102", false}};
         }},
        {"addresses by their parts", {FieldEdit::Delete{FieldKind::address, "a1", addresses}},
         [](ContactDraft& d) {
             // Both addresses are expected, even a1, which the edit is about to delete.
             ContactDraft::Address oak;
             oak.id = "a2";
             oak.label = "_$!<Work>!$_";
             oak.street = "2 Oak Ave";
             oak.city = "Springfield";
             ContactDraft::Address elm;
             elm.id = "a1";
             elm.street = "1 Elm St";
             elm.city = "Shelbyville";
             d.addresses = {oak, elm};
         }},
        {"the birthday", {FieldEdit::Delete{FieldKind::birthday, "", birthday}},
         [](ContactDraft& d) { d.birthday = DateComponents{1990, 5, 1}; }},
        {"the birthday, its date not known", {FieldEdit::Delete{FieldKind::birthday, "", {{item("", "", "May")}}}},
         [](ContactDraft&) {}},
        {"dates", {FieldEdit::Former{true, "dt", std::nullopt, dates}},
         [](ContactDraft& d) {
             // The shown label replaces "ex-anniversary"; "rel" was not shown and keeps its label.
             d.otherLabels.insert("dt", "_$!<Anniversary>!$_");
             d.otherLabels.insert("gone", "custom");
         }},
        {"nothing shown", {FieldEdit::Value{FieldKind::phone, "p2", "555-0111"}}, [](ContactDraft&) {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both drafts start from now(), so comparing them whole also catches a change outside the
        // edited kind. Where nothing was shown, n1 must stay rather than the phones being emptied.
        ContactDraft got = now();
        asShown(got, c.edit);
        ContactDraft expected = now();
        c.expected(expected);
        EXPECT_EQ(got, expected);
    }
}

// What the page will show once an edit lands: the edit's shown entries with
// its one change made, by identifier; the other entries as they were.
TEST(FieldEditTest, WhatAnEditMakesOfTheShowing)
{
    const FieldEdit::Shown shown{{item("p1", "_$!<Home>!$_", "555-0100"), item("p2", "_$!<Home>!$_", "555-0101")}};
    // Changes a copy of the shown entries, so each expected result differs from them by that one
    // change.
    const auto with = [&](std::function<void(QList<ContactCard::Item>&)> change) {
        FieldEdit::Shown s = shown;
        change(s.entries);
        return s;
    };
    // A new label changes the shown and the raw form together, hence the rebuilt items. Marking
    // the predefined home label former gives "ex-home" in both. An identifier that is not shown,
    // p9, changes nothing.
    const struct
    {
        const char* what;
        FieldEdit edit;
        FieldEdit::Shown made;
    } cases[] = {
        {"value", {FieldEdit::Value{FieldKind::phone, "p2", "555-0111", shown}},
         with([](auto& e) { e[1].value = "555-0111"; })},
        {"label", {FieldEdit::Label{FieldKind::phone, "p1", "_$!<Work>!$_", shown}},
         with([](auto& e) { e[0] = item("p1", "_$!<Work>!$_", "555-0100"); })},
        {"former", {FieldEdit::Former{true, "p2", FieldKind::phone, shown}},
         with([](auto& e) { e[1] = item("p2", "ex-home", "555-0101"); })},
        {"delete", {FieldEdit::Delete{FieldKind::phone, "p1", shown}}, with([](auto& e) { e.removeFirst(); })},
        {"an entry not shown", {FieldEdit::Delete{FieldKind::phone, "p9", shown}}, shown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(shownAfter(c.edit), c.made);
    }
}

} // namespace
} // namespace sol
