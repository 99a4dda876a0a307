#pragma once
// One row of an entry list of the merge result: the tick box, the label
// menu (the list's labels, and the former or current form of the label),
// the shown value, and the buttons that move the entry up or down. Unticked
// entries stay in place, struck through and dimmed; former ones are dimmed.
// A row can also be dragged onto another row of its own list: dropped on
// the upper half it goes before that row, on the lower half after it.
// And the row of a linked account: a tick row with the service and handle,
// which names its entry in the property mergeLinkIDProperty.
#include "SolContacts/Merge/MergeModel.h"

#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <optional>

class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QLabel;
class QMenu;
class QMimeData;
class QMouseEvent;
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
    QMenu* labelMenu() const;
    QLabel* valueLabel() const { return m_value; }
    QToolButton* upButton() const { return m_up; }
    MergeModel::EntryList list() const { return m_list; }
    qsizetype index() const { return m_index; }
    const QString& id() const { return m_id; }
    // Shows the entry ticked or not: the box, and the value struck through
    // and dimmed when unticked.
    void showKept(bool kept);

    // What a drag of the entry at index of that list of the model carries.
    static QMimeData* dragData(const MergeModel& model, MergeModel::EntryList list, qsizetype index);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The index a drag names when it comes from this row's list of this
    // row's model; nothing otherwise.
    std::optional<qsizetype> draggedIndex(const QMimeData* data) const;

    // The sheet's presenter owns the model; it can go before the row.
    QPointer<MergeModel> m_model;
    MergeModel::EntryList m_list;
    qsizetype m_index;
    QString m_id;
    bool m_former;
    QPoint m_pressAt;
    bool m_pressed = false;
    CheckRow* m_tick;
    LabelMenu* m_labelButton;
    QLabel* m_value;
    QToolButton* m_up;
    QToolButton* m_down;
};

// A linked account: the whole row toggles it; unticked it looks the same
// apart from its box.
inline constexpr const char* mergeLinkIDProperty = "mergeLinkID";
QWidget* mergeLinkRow(MergeModel& model, const QString& id, const QString& service, const QString& handle);

} // namespace sol
