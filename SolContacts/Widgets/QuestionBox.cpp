#include "SolContacts/Widgets/QuestionBox.h"

#include "SolContacts/Widgets/Icons.h"
#include "SolContacts/Widgets/WidgetMetrics.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace sol::questions {

void prepare(QMessageBox& box, QAbstractButton* safe)
{
    // Our symbol replaces the stock icon, after which the box no longer says
    // it warns; a box prepared again (an alert shown for a new error) keeps
    // the symbol it was given first.
    const char* const warnsKey = "solWarns";
    const bool warns = box.property(warnsKey).isValid()
                           ? box.property(warnsKey).toBool()
                           : box.icon() == QMessageBox::Warning || box.icon() == QMessageBox::Critical;
    box.setProperty(warnsKey, warns);
    const QColor ink = warns ? QColor(230, 140, 20) : box.palette().color(QPalette::Highlight);
    box.setIconPixmap(icons::symbol(warns ? icons::Glyph::triangle : icons::Glyph::question,
                                    widgetmetrics::messageSymbolSize, ink, box.devicePixelRatioF()));
    if (auto* button = qobject_cast<QPushButton*>(safe))
        box.setDefaultButton(button);
    if (safe)
        box.setEscapeButton(safe);
    // The box sizes itself to its widest word, so a long explanation wraps
    // into a column of short lines; its texts are given the width of half
    // the longest paragraph of the explanation, or of the whole question.
    auto* question = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    auto* explanation = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    const QFontMetrics metrics(explanation ? explanation->font() : box.font());
    int paragraph = 0;
    for (const QString& line : box.informativeText().split(QLatin1Char('\n')))
        paragraph = std::max(paragraph, metrics.horizontalAdvance(line));
    const int title = question ? question->fontMetrics().horizontalAdvance(box.text()) : 0;
    const int width = std::clamp(
        std::max(title, paragraph / 2 + metrics.averageCharWidth() * widgetmetrics::questionSlackChars),
        widgetmetrics::questionMinWidth, widgetmetrics::questionMaxWidth);
    for (QLabel* label : {question, explanation})
        if (label)
            label->setMinimumWidth(width);
}

} // namespace sol::questions
