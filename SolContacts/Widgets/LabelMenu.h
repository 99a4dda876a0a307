#pragma once
// The small pop-up that shows and changes the label of one phone number,
// e-mail, web or postal address: its face is the label's readable name; its
// items are the kind's standard labels, the entry's own label when it is not
// one of them, and "Mark as Former (…)" or "Mark as Current". It edits only
// the label it holds; whoever hosts it decides when that reaches the card.
#include <QStringList>
#include <QToolButton>

class QMenu;

namespace sol {

class LabelMenu : public QToolButton
{
    Q_OBJECT

public:
    // `choices`: the kind's label list (ContactDraft::phoneLabels() ...), in
    // menu order.
    explicit LabelMenu(QStringList choices, QWidget* parent = nullptr);

    // The raw label, as the card stores it ("" for none).
    const QString& label() const { return m_label; }
    // Shows another label without announcing it (the host's own change).
    void setLabel(const QString& label);
    const QStringList& choices() const { return m_choices; }

    // The menu as it opens now; rebuilt at every change of label or choices.
    QMenu* labelMenu() const { return m_menu; }
    // Picks an item as the user would; its text as the menu shows it.
    // Returns false when no enabled item has that text.
    bool choose(const QString& itemText);

signals:
    // The user chose an item that changed the label.
    void labelChanged(const QString& label);

private:
    void rebuild();
    void pick(const QString& label);

    QStringList m_choices;
    QString m_label;
    QMenu* m_menu;
};

} // namespace sol
