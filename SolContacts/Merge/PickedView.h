#pragma once
// What the detail column shows when two or more people are picked: how many,
// who they are with their accounts, and a button that merges them through
// the merge sheet. The merged person's id goes to the owner's completion.
#include "SolContacts/Merge/MergeModel.h"
#include "SolContacts/Merge/MergeSheet.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace sol {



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
    QScrollArea* namesArea() const { return m_area; }
    QStringList lines() const;
    MergeSheet* mergeSheet() const { return m_sheet; }
    void setPhotoStore(MergeModel::PhotoStore store) { m_store = std::move(store); }

    // The merge sheet over the picked people.
    MergeSheet* merge();
    // Redraws from the list.
    void refresh();

private:
    PeopleList& m_list;
    MergeModel::PhotoStore m_store;
    MergeModel::OnMerged m_onMerged;
    QStringList m_ids;
    QLabel* m_title;
    QScrollArea* m_area;
    QVBoxLayout* m_names;
    QPushButton* m_merge;
    QPointer<MergeSheet> m_sheet;
};

} // namespace sol
