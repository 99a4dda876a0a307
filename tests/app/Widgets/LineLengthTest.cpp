// A one-line field's longest text: what an insertion brings beyond it is
// dropped from the end of what came in, and the text around it stays, as
// QLineEdit's own cut has it, for the phone, e-mail and web fields and for
// the quick-edit popover's plain lines alike; pasted by Ctrl+V and
// Shift+Insert, typed, and set.
#include "SolContacts/Widgets/LineLength.h"
#include "SolContacts/Widgets/ValueLineEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace sol::test {
namespace {

constexpr int longest = linelength::longest;

struct Field
{
    const char* name;
    std::function<std::unique_ptr<QLineEdit>()> make;
};

const Field fields[] = {
    {"a value field", [] { return std::make_unique<ValueLineEdit>(); }},
    {"a plain line", [] {
         auto edit = std::make_unique<QLineEdit>();
         linelength::limit(edit.get());
         return edit;
     }},
};

void paste(QLineEdit& edit, const QString& text, bool shiftInsert)
{
    QGuiApplication::clipboard()->setText(text);
    if (shiftInsert)
        QTest::keyClick(&edit, Qt::Key_Insert, Qt::ShiftModifier);
    else
        QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
}

TEST(LineLength, ALongPasteIsCutFromItsEndAndTheTextAroundItStays)
{
    for (const Field& field : fields) {
        SCOPED_TRACE(field.name);
        std::unique_ptr<QLineEdit> edit = field.make();
        edit->show();
        edit->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(edit.get()));

        // Two pastes of 20,000: the first whole, the second up to the longest.
        edit->setFocus();
        paste(*edit, QString(20000, QLatin1Char('a')), false);
        EXPECT_EQ(edit->text(), QString(20000, QLatin1Char('a')));
        paste(*edit, QString(20000, QLatin1Char('b')), true);
        EXPECT_EQ(edit->text(), QString(20000, QLatin1Char('a')) + QString(longest - 20000, QLatin1Char('b')));
        EXPECT_EQ(edit->cursorPosition(), longest);

        // Full, a typed letter goes nowhere.
        QTest::keyClick(edit.get(), Qt::Key_Home);
        QTest::keyClick(edit.get(), Qt::Key_X);
        EXPECT_EQ(edit->text().size(), longest);
        EXPECT_TRUE(edit->text().startsWith(QLatin1Char('a')));

        // Into the middle of a short text: both of its ends stay.
        edit->setText(QStringLiteral("startend"));
        edit->setCursorPosition(5);
        paste(*edit, QString(40000, QLatin1Char('c')), false);
        EXPECT_EQ(edit->text(),
                  QStringLiteral("start") + QString(longest - 8, QLatin1Char('c')) + QStringLiteral("end"));
        EXPECT_EQ(edit->cursorPosition(), longest - 3);

        // Over a selection, which goes first.
        edit->selectAll();
        paste(*edit, QStringLiteral("short"), false);
        EXPECT_EQ(edit->text(), QStringLiteral("short"));

        // Set from a card: the start of the text.
        edit->setText(QString(longest, QLatin1Char('d')) + QStringLiteral("tail"));
        EXPECT_EQ(edit->text(), QString(longest, QLatin1Char('d')));
    }
}

} // namespace
} // namespace sol::test
