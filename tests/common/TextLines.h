#pragma once
// How a text breaks into lines at a width, in a font: each line's natural
// width, as a word-wrapping label lays it out. Layout checks count or measure
// these lines instead of comparing pixel heights, which change with the faces
// a machine falls back to.
#include <QFont>
#include <QList>
#include <QString>
#include <QTextLayout>
#include <QTextOption>

namespace sol::test {

inline QList<qreal> wrappedLines(const QString& text, const QFont& font, int width)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    QList<qreal> widths;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        widths.append(line.naturalTextWidth());
    }
    layout.endLayout();
    return widths;
}

} // namespace sol::test
