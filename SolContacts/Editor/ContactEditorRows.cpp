/*
 * Builds the small widgets that the editor's row sections are made of and empties a section's
 * layout for redrawing. Each builder returns a widget without a parent, which the caller places in
 * a layout, and ties the callback to the widget itself, so the callback goes when the widget does.
 */
#include "SolContacts/Editor/ContactEditorRows.h"

#include "SolContacts/Editor/EditorMetrics.h"
#include "SolContacts/Widgets/LabelMenu.h"
#include "SolContacts/Widgets/ValueLineEdit.h"

#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>

namespace sol {

namespace {

QIcon minusIcon()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xE5, 0x39, 0x35));
    // The circle spans 2 to 30 and the bar 8 to 24 by 14 to 18, so both are centred on 16 in the
    // 32-pixel square.
    p.drawEllipse(QRectF(2, 2, 28, 28));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(8, 14, 16, 4), 2, 2);
    return QIcon(pixmap);
}

} // namespace

QToolButton* editorRows::removeButton(std::function<void()> action)
{
    auto* button = new QToolButton;
    button->setIcon(minusIcon());
    button->setIconSize(QSize(editormetrics::removeIconSize, editormetrics::removeIconSize));
    button->setAutoRaise(true);
    button->setAccessibleName(QStringLiteral("Remove"));
    button->setToolTip(QStringLiteral("Remove"));
    button->setCursor(Qt::PointingHandCursor);
    QObject::connect(button, &QToolButton::clicked, button, std::move(action));
    return button;
}

void editorRows::clearLayout(QLayout* layout)
{
    // takeAt() hands over the item and returns null once the layout is empty, which ends the loop.
    // A widget item does not own its widget, so that is deleted separately; an inner layout is its
    // own item, so it is emptied first and then freed by the delete below.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget())
            delete w;
        else if (QLayout* inner = item->layout())
            clearLayout(inner);
        delete item;
    }
}

LabelMenu* editorRows::labelMenu(const QString& label, const QStringList& choices, std::function<void(QString)> changed)
{
    auto* menu = new LabelMenu(choices);
    // Set before connecting, so the initial label is not reported as a change.
    menu->setLabel(label);
    QObject::connect(menu, &LabelMenu::labelChanged, menu, std::move(changed));
    return menu;
}

QLineEdit* editorRows::lineEdit(const QString& title, const QString& text, std::function<void(const QString&)> edited)
{
    auto* field = new QLineEdit(text);
    field->setPlaceholderText(title);
    field->setAccessibleName(title);
    // textEdited, unlike textChanged, stays silent when code calls setText(), so filling the field
    // does not write back into the draft.
    QObject::connect(field, &QLineEdit::textEdited, field, std::move(edited));
    return field;
}

ValueLineEdit* editorRows::valueEdit(const QString& title, const QString& value,
                                     std::function<void(const QString&)> edited)
{
    auto* field = new ValueLineEdit(value);
    field->setPlaceholderText(title);
    field->setAccessibleName(title);
    QObject::connect(field, &ValueLineEdit::valueEdited, field, std::move(edited));
    return field;
}

} // namespace sol
