#pragma once
// What the detail column shows when two or more people are picked: how many,
// who they are with their accounts, and a button that merges them through
// the merge sheet. The merged person's id goes to the owner's completion.
// The names are rows of a list view that draws only the rows in sight, so
// picking thousands of people costs no more than picking a screenful.
#include "SolContacts/Merge/MergeModel.h"
#include "SolContacts/Merge/MergeSheet.h"

#include <QWidget>

class QLabel;
class QListView;
class QPushButton;

namespace sol {

class PickedLines;

class PickedView : public QWidget
{
    Q_OBJECT

public:
    PickedView(PeopleList& list, MergeModel::PhotoStore store, MergeModel::OnMerged onMerged,
               QWidget* parent = nullptr);

    void setIDs(const QStringList& ids);
    const QStringList& ids() const { return m_ids; }
    // The picked ids that still resolve, as people, in picking order.
    QList<Person> people() const;

    QLabel* titleLabel() const { return m_title; }
    QPushButton* mergeButton() const { return m_merge; }
    QListView* namesArea() const { return m_area; }
    QStringList lines() const;
    // The line of `row` as drawn at the area's current width: a name too
    // long for the panel is cut with an ellipsis, and its accounts stay.
    QString shownLine(int row) const;
    MergeSheet* mergeSheet() const { return m_sheet; }
    void setPhotoStore(MergeModel::PhotoStore store) { m_store = std::move(store); }

    // The merge sheet over the picked people.
    MergeSheet* merge();
    // Redraws from the list.
    void refresh();

private:
    // The window's list; the view does not own it, and asks whether it is
    // still there.
    QPointer<PeopleList> m_list;
    MergeModel::PhotoStore m_store;
    MergeModel::OnMerged m_onMerged;
    QStringList m_ids;
    QLabel* m_title;
    QListView* m_area;
    PickedLines* m_names;
    QPushButton* m_merge;
    QPointer<MergeSheet> m_sheet;
};

} // namespace sol
