// A field row's inline editor and menus, on rows made directly: which text
// becomes which edit, and which items each kind of row offers.
#include "Platform/ContactStore/Labels.h"
#include "SolContacts/Page/FieldPanel.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

namespace sol::test {
namespace {

struct Sent
{
    QList<FieldEdit> edits;
    EditSink sink()
    {
        return [this](const FieldEdit& e, QWidget*) { edits.append(e); };
    }
};

PanelRow row(PanelRow::Type type, const QString& id, const QString& label, const QString& value)
{
    return {type, ContactCard::Item{label, value, id}, std::nullopt, {}};
}

QStringList titles(QMenu* menu)
{
    QStringList out;
    if (!menu)
        return out;
    for (QAction* a : menu->actions())
        out.append(a->isSeparator() ? QStringLiteral("--") : a->text());
    return out;
}

TEST(FieldRowEditing, TheEditedTextBecomesAValueADeleteOrNothing)
{
    struct Case
    {
        FieldKind kind;
        const char* typed;
        int key;
        std::optional<FieldEdit> sent;
    };
    const QString id = QStringLiteral("e1");
    const Case cases[] = {
        // The same number with blanks around it is no change.
        {FieldKind::phone, "  555-0100 \t", Qt::Key_Return, std::nullopt},
        {FieldKind::phone, " 555-0199 ", Qt::Key_Return, FieldEdit{FieldEdit::Value{FieldKind::phone, id, "555-0199"}}},
        // An emptied entry asks for its deletion, not an empty value.
        {FieldKind::email, "   ", Qt::Key_Return, FieldEdit{FieldEdit::Delete{FieldKind::email, id}}},
        // Escape drops what was typed.
        {FieldKind::url, "example.org", Qt::Key_Escape, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        FieldRow r;
        r.resize(400, 40);
        Sent sent;
        r.setOnEdit(sent.sink());
        r.configure(row(c.kind == FieldKind::phone ? PanelRow::Type::phone : PanelRow::Type::text, id,
                        QStringLiteral("work"), QStringLiteral("555-0100")),
                    c.kind);
        r.beginEditing();
        ASSERT_NE(r.editor(), nullptr);
        EXPECT_TRUE(r.valueView()->isHidden());
        r.editor()->setText(QString::fromUtf8(c.typed));
        QTest::keyClick(r.editor(), Qt::Key(c.key));
        EXPECT_EQ(r.editor(), nullptr);
        EXPECT_FALSE(r.valueView()->isHidden());
        ASSERT_EQ(sent.edits.size(), c.sent ? 1 : 0);
        if (c.sent) {
            EXPECT_EQ(describe(sent.edits[0]), describe(*c.sent));
        }
        if (c.key == Qt::Key_Escape) {
            EXPECT_EQ(r.valueView()->text(), QStringLiteral("\u2066\u202D555-0100\u202C\u2069"));
        }
    }
}

TEST(FieldRowEditing, ASpoofedValueShowsInUsedOrderAndStaysAsItWasUnlessTyped)
{
    const QString id = QStringLiteral("p1");
    FieldRow r;
    r.resize(400, 40);
    Sent sent;
    r.setOnEdit(sent.sink());
    r.configure(row(PanelRow::Type::phone, id, QStringLiteral("work"), QStringLiteral("\u202E555-0100")),
                FieldKind::phone);
    r.beginEditing();
    ASSERT_NE(r.editor(), nullptr);
    EXPECT_EQ(r.editor()->displayText(), QStringLiteral("555-0100"));
    QTest::keyClick(r.editor(), Qt::Key_Return);
    EXPECT_TRUE(sent.edits.isEmpty());

    r.beginEditing();
    ASSERT_NE(r.editor(), nullptr);
    QTest::keyClick(r.editor(), Qt::Key_End);
    QTest::keyClicks(r.editor(), QStringLiteral("9"));
    QTest::keyClick(r.editor(), Qt::Key_Return);
    ASSERT_EQ(sent.edits.size(), 1);
    EXPECT_EQ(describe(sent.edits[0]), describe(FieldEdit{FieldEdit::Value{FieldKind::phone, id, "555-01009"}}));
}

TEST(FieldRowEditing, OnlyEntriesWithAnIdentifierAreEditedAndAReloadKeepsTheEditor)
{
    FieldRow r;
    Sent sent;
    r.setOnEdit(sent.sink());
    // A row of a person without card: nothing to edit.
    r.configure(row(PanelRow::Type::phone, QString(), QString(), QStringLiteral("555")), FieldKind::phone);
    r.beginEditing();
    EXPECT_EQ(r.editor(), nullptr);

    r.configure(row(PanelRow::Type::phone, QStringLiteral("p1"), QString(), QStringLiteral("555")), FieldKind::phone);
    r.beginEditing();
    ASSERT_NE(r.editor(), nullptr);
    r.editor()->setText(QStringLiteral("556"));
    // The card reloads with the same entry: the typing stays.
    r.configure(row(PanelRow::Type::phone, QStringLiteral("p1"), QString(), QStringLiteral("557")), FieldKind::phone);
    ASSERT_NE(r.editor(), nullptr);
    EXPECT_EQ(r.editor()->text(), QStringLiteral("556"));
    // The entry written anew by another program (a new identifier), as the
    // panel hands it to the row that edits it: the typing stays too, and
    // nothing is sent before the user ends the edit.
    r.configure(row(PanelRow::Type::phone, QStringLiteral("p2"), QString(), QStringLiteral("1")), FieldKind::phone);
    ASSERT_NE(r.editor(), nullptr);
    EXPECT_EQ(r.editor()->text(), QStringLiteral("556"));
    EXPECT_TRUE(sent.edits.isEmpty());

    // An address or the birthday asks for the popover.
    r.configure(row(PanelRow::Type::text, QStringLiteral("a1"), QString(), QStringLiteral("1 Main St")),
                FieldKind::address);
    r.beginEditing();
    r.configure(row(PanelRow::Type::text, QString(), QString(), QStringLiteral("4 May 1980")), FieldKind::birthday);
    r.beginEditing();
    ASSERT_EQ(sent.edits.size(), 2);
    EXPECT_EQ(std::get<QuickEditMode::Address>(std::get<FieldEdit::Popover>(sent.edits[0].edit).mode.mode).id, "a1");
    EXPECT_TRUE(
        std::holds_alternative<QuickEditMode::Birthday>(std::get<FieldEdit::Popover>(sent.edits[1].edit).mode.mode));
}

TEST(FieldRowEditing, MenusOfferWhatTheEntryAllows)
{
    struct Case
    {
        const char* name;
        PanelRow panelRow;
        std::optional<FieldKind> kind;
        QStringList items;
    };
    const Case cases[] = {
        {"phone",
         row(PanelRow::Type::phone, "p1", "mobile", "555"),
         FieldKind::phone,
         {"Edit", "Label", "Mark as Former (ex-\u2068mobile\u2069)", "Copy", "--", "Delete Phone"}},
        {"former phone",
         row(PanelRow::Type::phone, "p1", "ex-mobile", "555"),
         FieldKind::phone,
         {"Edit", "Label", "Mark as Current", "Copy", "--", "Delete Phone"}},
        {"unlabelled web address",
         row(PanelRow::Type::text, "u1", "", "example.org"),
         FieldKind::url,
         {"Edit", "Label", "Mark as Former (ex-\u2068other\u2069)", "Copy", "--", "Delete Web Address"}},
        {"birthday",
         row(PanelRow::Type::text, "", "", "4 May"),
         FieldKind::birthday,
         {"Edit", "Copy", "--", "Delete Birthday"}},
        // Dates, relations, social and messaging entries are marked but
        // neither edited nor deleted here.
        {"date",
         row(PanelRow::Type::text, "d1", "anniversary", "1 June 2001"),
         std::nullopt,
         {"Mark as Former (ex-\u2068anniversary\u2069)", "Copy"}},
        {"former related name",
         row(PanelRow::Type::text, "r1", "ex-spouse", "Cy"),
         std::nullopt,
         {"Mark as Current", "Copy"}},
        {"person without card", row(PanelRow::Type::phone, "", "", "555"), std::nullopt, {"Copy"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FieldRow r;
        r.configure(c.panelRow, c.kind);
        std::unique_ptr<QMenu> menu(r.makeMenu(nullptr));
        EXPECT_EQ(titles(menu.get()), c.items);
    }

    // The label submenu ticks the entry's label and sends the raw label.
    FieldRow r;
    Sent sent;
    r.setOnEdit(sent.sink());
    r.configure(row(PanelRow::Type::phone, "p1", "work", "555"), FieldKind::phone);
    std::unique_ptr<QMenu> menu(r.makeMenu(nullptr));
    QMenu* sub = menu->actions()[1]->menu();
    ASSERT_NE(sub, nullptr);
    QStringList ticked;
    for (QAction* a : sub->actions())
        if (a->isChecked())
            ticked.append(a->text());
    EXPECT_EQ(ticked, QStringList({"work"}));
    sub->actions()[2]->trigger(); // home
    ASSERT_EQ(sent.edits.size(), 1);
    EXPECT_EQ(std::get<FieldEdit::Label>(sent.edits[0].edit).label, labels::home);
}

} // namespace
} // namespace sol::test
