#pragma once
// What a hover over a widget shows: the tooltip's text as the screen
// renders it, or "(no tooltip)" when none comes.
#include "tests/common/Wait.h"

#include <QCoreApplication>
#include <QHelpEvent>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>
#include <QWidget>

namespace sol::test {

inline QString hover(QWidget* widget)
{
    QToolTip::hideText();
    const QPoint at = widget->rect().center();
    QHelpEvent event(QEvent::ToolTip, at, widget->mapToGlobal(at));
    QCoreApplication::sendEvent(widget, &event);
    if (!QTest::qWaitFor([] { return QToolTip::isVisible(); }, patienceMs))
        return QStringLiteral("(no tooltip)");
    QTextDocument shown;
    if (Qt::mightBeRichText(QToolTip::text()))
        shown.setHtml(QToolTip::text());
    else
        shown.setPlainText(QToolTip::text());
    QToolTip::hideText();
    // Markup that acted would leave an object character (an image) or drop
    // the tags from the plain text.
    return shown.toPlainText();
}

} // namespace sol::test
