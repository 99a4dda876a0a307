#pragma once
// One row of an entry list of the merge result: the tick box, the label
// menu (the list's labels, and the former or current form of the label),
// the shown value, and the buttons that move the entry up or down. Unticked
// entries stay in place, struck through and dimmed; former ones are dimmed.
// A row can also be dragged onto another row of its own list: dropped on
// the upper half it goes before that row, on the lower half after it.
// And the row of a linked account: a tick row with the service and handle.
//
// The lists make their rows only as they come into view and hand a row to
// another entry as the form scrolls: bind() shows an entry as the model has
// it now, and every action reads the entry the row shows when it is taken.
// The model is the sheet's presenter's and can go first; a row then does
// nothing.
#include "SolContacts/Merge/MergeModel.h"
#include "SolContacts/Widgets/CheckRow.h"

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

class LabelMenu;

class MergeEntryRow : public QWidget
{
    Q_OBJECT

public:
    // A row of that list of the model's result, with the list's labels.
    MergeEntryRow(MergeModel& model, MergeModel::EntryList list, const QStringList& labels, QWidget* parent = nullptr);

    // Shows the entry at index of the row's list.
    void bind(qsizetype index);

    CheckRow* tick() const { return m_tick; }
    QMenu* labelMenu() const;
    QLabel* valueLabel() const { return m_value; }
    QToolButton* upButton() const { return m_up; }
    QToolButton* downButton() const { return m_down; }
    MergeModel::EntryList list() const { return m_list; }
    qsizetype index() const { return m_index; }
    const QString& id() const { return m_id; }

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

    QPointer<MergeModel> m_model;
    MergeModel::EntryList m_list;
    qsizetype m_index = -1;
    QString m_id;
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
class MergeLinkRow : public CheckRow
{
    Q_OBJECT

public:
    explicit MergeLinkRow(MergeModel& model, QWidget* parent = nullptr);

    // Shows the linked account at index of the model's result.
    void bind(qsizetype index);
    const QString& id() const { return m_id; }
    QLabel* serviceLabel() const { return m_service; }
    QLabel* handleLabel() const { return m_handle; }

private:
    QPointer<MergeModel> m_model;
    QString m_id;
    QLabel* m_service;
    QLabel* m_handle;
};

} // namespace sol
