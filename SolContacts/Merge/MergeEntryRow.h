#pragma once
// One row of an entry list of the merge result: the tick box, the label
// menu (the list's labels, and the former or current form of the label),
// the shown value, and the buttons that move the entry up or down. Unticked
// entries stay in place, struck through and dimmed; former ones are dimmed.
// And the row of a linked account: a tick row with the service and handle.
#include "SolContacts/Merge/MergeModel.h"

#include <QWidget>

class QLabel;
class QMenu;
class QToolButton;

namespace sol {

class CheckRow;
class LabelMenu;

class MergeEntryRow : public QWidget
{
    Q_OBJECT

public:
    MergeEntryRow(MergeModel& model, MergeModel::EntryList list, qsizetype index, qsizetype count, const QString& id,
                  const QString& label, const QString& value, const QStringList& labels, QWidget* parent = nullptr);

    CheckRow* tick() const { return m_tick; }
    LabelMenu* labelButton() const { return m_labelButton; }
    QMenu* labelMenu() const;
    QLabel* valueLabel() const { return m_value; }
    QToolButton* upButton() const { return m_up; }
    QToolButton* downButton() const { return m_down; }

private:
    CheckRow* m_tick;
    LabelMenu* m_labelButton;
    QLabel* m_value;
    QToolButton* m_up;
    QToolButton* m_down;
};

// A linked account: the whole row toggles it; unticked it looks the same
// apart from its box.
QWidget* mergeLinkRow(MergeModel& model, const QString& id, const QString& service, const QString& handle);

} // namespace sol
