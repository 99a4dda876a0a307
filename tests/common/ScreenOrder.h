#pragma once
// Where text stands on screen once laid out: the check that a value shown
// from a card cannot turn the text around it.
#include <QFont>
#include <QList>
#include <QString>
#include <QTextLayout>
#include <algorithm>

namespace sol::test {

// The logical positions of the text in the order they stand on screen, left
// to right, as laid out in the given font.
inline QList<int> screenOrder(const QString& text, const QFont& font)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.setCursorMoveStyle(Qt::VisualMoveStyle);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(100000);
    layout.endLayout();
    QList<int> order{line.xToCursor(0)};
    for (int i = 0; i < text.size(); ++i) {
        const int next = layout.rightCursorPosition(order.last());
        if (next == order.last())
            break;
        order.append(next);
    }
    return order;
}

// Every character stands in the order it is stored.
inline bool inStoredOrder(const QString& text, const QFont& font)
{
    const QList<int> order = screenOrder(text, font);
    return std::is_sorted(order.begin(), order.end()) && order.first() == 0 && order.last() == text.size();
}

} // namespace sol::test
