#pragma once
// The duplicates finder: the groups of people who look like one person,
// found off the GUI thread each time the sheet comes on screen, one row per
// group; a row opens the merge sheet over its group, and a merged group
// leaves the list. A switch hides the groups that only share a name.
#include "SolContacts/Merge/MergeModel.h"
#include "SolContacts/Merge/MergeSheet.h"
#include "SolContactsKit/Model/Duplicates.h"

#include <QCoroTask>
#include <QDialog>

class QCheckBox;
class QListView;
class QStackedWidget;

namespace sol {
class DuplicateRowsModel;
}

namespace sol {

class DuplicatesView : public QDialog
{
    Q_OBJECT

public:
    DuplicatesView(PeopleList& list, MergeModel::PhotoStore store, QWidget* parent = nullptr);

    const QList<DuplicateGroup>& groups() const { return m_groups; }
    bool loading() const { return m_loading; }
    bool strongOnly() const { return m_strongOnly; }
    void setStrongOnly(bool on);
    QList<DuplicateGroup> visibleGroups() const;
    // The title the sheet carries: "Duplicates (<n>)".
    QString title() const;

    QCheckBox* strongToggle() const { return m_toggle; }
    QListView* rows() const { return m_rows; }
    // The rows on show.
    int rowCount() const;
    // Which of loading, empty and list is on show.
    QWidget* currentPage() const;
    QWidget* loadingPage() const { return m_loadingPage; }
    // Opens the merge sheet over one visible group.
    MergeSheet* openGroup(qsizetype visibleIndex);
    MergeSheet* mergeSheet() const { return m_sheet; }

    // The members line of a row.
    static QString membersLine(PeopleList& list, const DuplicateGroup& group);

    // Finds the groups again (runs each time the sheet is shown).
    QCoro::Task<void> search();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();

    // The window's list; the view does not own it, and what it runs later
    // asks whether it is still there.
    QPointer<PeopleList> m_list;
    MergeModel::PhotoStore m_store;
    QList<DuplicateGroup> m_groups;
    bool m_loading = true;
    bool m_strongOnly = false;
    QStackedWidget* m_pages;
    QWidget* m_loadingPage;
    QWidget* m_emptyPage;
    QListView* m_rows;
    DuplicateRowsModel* m_model;
    QCheckBox* m_toggle;
    QPointer<MergeSheet> m_sheet;
};

} // namespace sol
