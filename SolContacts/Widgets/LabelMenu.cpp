#include "SolContacts/Widgets/LabelMenu.h"

#include "SolContacts/Widgets/CardText.h"
#include "SolContactsKit/Model/ContactDraft.h"
#include "SolContactsKit/Model/ExLabel.h"

#include <QMenu>

namespace sol {

LabelMenu::LabelMenu(QStringList choices, QWidget* parent) : QToolButton(parent), m_choices(std::move(choices))
{
    m_menu = new QMenu(this);
    setMenu(m_menu);
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setAutoRaise(true);
    // Keeps its own size: a long row neither stretches nor squeezes it.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    rebuild();
}

void LabelMenu::setLabel(const QString& label)
{
    if (label == m_label)
        return;
    m_label = label;
    rebuild();
}

bool LabelMenu::choose(const QString& itemText)
{
    for (QAction* action : m_menu->actions())
        if (!action->isSeparator() && action->isEnabled() && action->text() == itemText) {
            action->trigger();
            return true;
        }
    return false;
}

void LabelMenu::pick(const QString& label)
{
    if (label == m_label)
        return;
    m_label = label;
    rebuild();
    emit labelChanged(label);
}

void LabelMenu::rebuild()
{
    // The label may be the card's own words, shown as they are.
    const QString shown = cardtext::shown(ContactDraft::labelName(m_label));
    setText(cardtext::menuText(shown));
    setToolTip(cardtext::toolTip(shown));
    // A former label reads faint; a current one in the accent colour.
    const bool former = ExLabel::isFormer(m_label);
    QPalette pal = palette();
    const QPalette base = parentWidget() ? parentWidget()->palette() : QPalette();
    pal.setColor(QPalette::ButtonText, former ? base.color(QPalette::PlaceholderText) : base.color(QPalette::Link));
    setPalette(pal);

    // The actions are owned by the menu; menu->clear() deletes them.
    m_menu->clear();
    for (const QString& choice : m_choices) {
        QAction* item = m_menu->addAction(cardtext::menuText(ContactDraft::labelName(choice)));
        item->setData(choice);
        connect(item, &QAction::triggered, this, [this, choice] { pick(choice); });
    }
    if (!m_label.isEmpty() && !m_choices.contains(m_label)) {
        // The entry's own label, shown so that it can be seen among the
        // standard ones; choosing it changes nothing.
        m_menu->addSeparator();
        m_menu->addAction(cardtext::menuText(shown))->setData(m_label);
    }
    m_menu->addSeparator();
    if (former) {
        const QString restored = ExLabel::restored(m_label);
        connect(m_menu->addAction(QStringLiteral("Mark as Current")), &QAction::triggered, this,
                [this, restored] { pick(restored); });
    } else {
        const QString exLabel = ExLabel::former(m_label);
        connect(m_menu->addAction(cardtext::menuText(
                    QStringLiteral("Mark as Former (%1)").arg(cardtext::shown(ContactDraft::labelName(exLabel))))),
                &QAction::triggered, this, [this, exLabel] { pick(exLabel); });
    }
    adjustSize();
}

} // namespace sol
