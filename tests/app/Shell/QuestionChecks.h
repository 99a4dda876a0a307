#pragma once
// What every question the app asks must look like once it is on screen: our
// own symbol instead of the stock one, and texts whose paragraphs fit on one
// or two lines each. Returns the button that has the box's keyboard focus,
// which Return presses; pressReturnOnCancel checks that it is Cancel and
// presses Return there, as a user who just hits the key.
#include "tests/common/TextLines.h"
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <gtest/gtest.h>

namespace sol::test {

inline QAbstractButton* checkQuestionOnScreen(QMessageBox* box)
{
    EXPECT_TRUE(QTest::qWaitForWindowActive(box));
    EXPECT_EQ(box->icon(), QMessageBox::NoIcon) << "the stock symbol is replaced";
    EXPECT_FALSE(box->iconPixmap().isNull());
    for (const char* name : {"qt_msgbox_label", "qt_msgbox_informativelabel"}) {
        const auto* label = box->findChild<QLabel*>(QString::fromLatin1(name));
        if (!label || label->text().isEmpty())
            continue;
        // The lines each paragraph breaks into at the width the box gave its
        // label, in the label's font: counted, not measured, so a character
        // drawn from a taller fallback face does not count as a line more.
        for (const QString& paragraph : label->text().split(QLatin1Char('\n'))) {
            const qsizetype lines = wrappedLines(paragraph, label->font(), label->contentsRect().width()).size();
            EXPECT_LE(lines, 2) << name << " takes more than two lines, " << label->width()
                                << " wide: " << paragraph.toStdString();
        }
    }
    return qobject_cast<QAbstractButton*>(box->focusWidget());
}

inline void pressReturnOnCancel(QMessageBox* box)
{
    QAbstractButton* focused = checkQuestionOnScreen(box);
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused, box->button(QMessageBox::Cancel));
    QTest::keyClick(focused, Qt::Key_Return);
}

} // namespace sol::test
