// The label pop-up: what it lists for standard, custom and former labels,
// and what choosing each item does to the label it holds.
#include "Platform/ContactStore/Labels.h"
#include "SolContacts/Widgets/LabelMenu.h"
#include "SolContactsKit/Model/ContactDraft.h"

#include <QMenu>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace sol::test {
namespace {

QStringList itemTexts(const LabelMenu& menu)
{
    QStringList out;
    for (QAction* a : menu.labelMenu()->actions())
        out.append(a->isSeparator() ? QStringLiteral("--") : a->text());
    return out;
}

TEST(LabelMenu, ListsTheChoicesThenTheOwnLabelThenTheFormerItem)
{
    const QStringList choices = ContactDraft::emailLabels(); // home, work, iCloud, other
    const QStringList names{QStringLiteral("home"), QStringLiteral("work"), QStringLiteral("iCloud"),
                            QStringLiteral("other")};
    struct Case
    {
        QString label;
        QString face;
        QStringList tail;
    };
    const Case cases[] = {
        {QString(),
         QStringLiteral("\u2068no label\u2069"),
         {QStringLiteral("--"), QStringLiteral("Mark as Former (\u2068ex-other\u2069)")}},
        {labels::work,
         QStringLiteral("\u2068work\u2069"),
         {QStringLiteral("--"), QStringLiteral("Mark as Former (\u2068ex-work\u2069)")}},
        {QStringLiteral("gym"),
         QStringLiteral("\u2068gym\u2069"),
         {QStringLiteral("--"), QStringLiteral("\u2068gym\u2069"), QStringLiteral("--"),
          QStringLiteral("Mark as Former (\u2068ex-gym\u2069)")}},
        {QStringLiteral("ex-work"),
         QStringLiteral("\u2068ex-work\u2069"),
         {QStringLiteral("--"), QStringLiteral("\u2068ex-work\u2069"), QStringLiteral("--"),
          QStringLiteral("Mark as Current")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label.toStdString());
        LabelMenu menu(choices);
        menu.setLabel(c.label);
        EXPECT_EQ(menu.text(), c.face);
        EXPECT_EQ(itemTexts(menu), names + c.tail);
    }
}

TEST(LabelMenu, ChoosingSetsTheRawLabel)
{
    struct Case
    {
        QString from;
        QString item;
        QString to;
    };
    const Case cases[] = {
        {QString(), QStringLiteral("Mark as Former (\u2068ex-other\u2069)"), QStringLiteral("ex-other")},
        {labels::home, QStringLiteral("work"), labels::work},
        {labels::work, QStringLiteral("Mark as Former (\u2068ex-work\u2069)"), QStringLiteral("ex-work")},
        // Back to the standard label, and a standard choice ends the former mark.
        {QStringLiteral("ex-work"), QStringLiteral("Mark as Current"), labels::work},
        {QStringLiteral("ex-work"), QStringLiteral("home"), labels::home},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item.toStdString());
        LabelMenu menu(ContactDraft::emailLabels());
        menu.setLabel(c.from);
        QSignalSpy changed(&menu, &LabelMenu::labelChanged);
        ASSERT_TRUE(menu.choose(c.item));
        EXPECT_EQ(menu.label(), c.to);
        ASSERT_EQ(changed.size(), 1);
        EXPECT_EQ(changed[0][0].toString(), c.to);
    }
}

TEST(LabelMenu, TheOwnLabelItemAndTheSameChoiceChangeNothing)
{
    LabelMenu menu(ContactDraft::phoneLabels());
    menu.setLabel(QStringLiteral("gym"));
    QSignalSpy changed(&menu, &LabelMenu::labelChanged);
    menu.choose(QStringLiteral("\u2068gym\u2069"));
    menu.setLabel(labels::phoneMobile);
    menu.choose(QStringLiteral("mobile"));
    EXPECT_EQ(menu.label(), labels::phoneMobile);
    EXPECT_EQ(changed.size(), 0);
}

} // namespace
} // namespace sol::test
