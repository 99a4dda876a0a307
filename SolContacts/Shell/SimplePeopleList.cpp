/*
 * Lists the visible people one per row and keeps the view's selection and the window's navigation
 * in step. A change of the list's id refills the model through a zero timer; the reset clears the
 * selection, and followSelection() then puts the navigation's person back. In the other direction
 * selectionMoved() reports what the user chose. m_syncing stops the first direction from setting
 * off the second.
 */
#include "SolContacts/Shell/SimplePeopleList.h"

#include "SolContacts/Shell/Navigation.h"
#include "SolContactsKit/PeopleList/PeopleList.h"

#include <QAbstractListModel>
#include <QTimer>

namespace sol {

namespace {

// A flat copy of the people in all sections, in section order and without heading rows.
class VisiblePeopleModel : public QAbstractListModel
{
public:
    explicit VisiblePeopleModel(PeopleList& list, QObject* parent) : QAbstractListModel(parent), m_list(list)
    {
        // One apply may change several properties; rebuild once for all.
        m_coalesce.setSingleShot(true);
        m_coalesce.setInterval(0);
        connect(&m_coalesce, &QTimer::timeout, this, &VisiblePeopleModel::rebuild);
        connect(&list, &PeopleList::listIDChanged, &m_coalesce, qOverload<>(&QTimer::start));
        rebuild();
    }

    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(m_rows.size()); }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_rows.size())
            return {};
        const Person& person = m_rows[index.row()];
        switch (role) {
        case Qt::DisplayRole: return person.displayName();
        case Qt::UserRole: return person.id();
        case Qt::ToolTipRole: return person.organization().isEmpty() ? QVariant() : QVariant(person.organization());
        default: return {};
        }
    }

    const QList<Person>& rows() const { return m_rows; }

private:
    void rebuild()
    {
        beginResetModel();
        m_rows.clear();
        for (const PeopleList::Section& section : m_list.sections())
            m_rows.append(section.people);
        endResetModel();
    }

    PeopleList& m_list;
    QList<Person> m_rows;
    QTimer m_coalesce;
};

} // namespace

SimplePeopleList::SimplePeopleList(PeopleList& list, Navigation& nav, QWidget* parent)
    : QListView(parent), m_list(list), m_nav(nav)
{
    setModel(new VisiblePeopleModel(list, this));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setUniformItemSizes(true);
    setFrameShape(QFrame::NoFrame);
    setAlternatingRowColors(false);
    setSpacing(1);
    // Names line up with the header's text, not with the column's edge.
    setViewportMargins(8, 0, 0, 0);
    // These connections need the model set above, which also gives the view its selection model.
    // The view connected its own reset to modelReset in setModel(), so it has dropped the old
    // selection by the time followSelection() runs.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &SimplePeopleList::selectionMoved);
    connect(model(), &QAbstractItemModel::modelReset, this, &SimplePeopleList::followSelection);
    connect(&nav, &Navigation::selectionChanged, this, &SimplePeopleList::followSelection);
    connect(&list, &PeopleList::scrollToTopTokenChanged, this, &QAbstractItemView::scrollToTop);
}

QStringList SimplePeopleList::rowIDs() const
{
    QStringList ids;
    for (const Person& person : static_cast<const VisiblePeopleModel*>(model())->rows())
        ids.append(person.id());
    return ids;
}

void SimplePeopleList::selectionMoved()
{
    if (m_syncing)
        return;
    QModelIndexList rows = selectionModel()->selectedRows();
    // selectedRows() promises no order, so the rows are put in list order here.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList ids;
    for (const QModelIndex& index : rows)
        ids.append(index.data(Qt::UserRole).toString());
    // Two or more rows become the picked people and leave the single selection as it was. With one
    // row or none the picks are emptied first, because followSelection() does nothing while there
    // are picks.
    m_nav.setPicked(ids.size() >= 2 ? ids : QStringList());
    if (ids.size() == 1)
        m_nav.setSelection(ids.first());
    else if (ids.isEmpty())
        m_nav.setSelection(std::nullopt);
}

void SimplePeopleList::followSelection()
{
    // Show the navigation's person as selected after a rebuild or a hook.
    const std::optional<QString>& id = m_nav.selection();
    if (!id || !m_nav.picked().isEmpty())
        return;
    const std::optional<Person> person = m_list.person(*id);
    if (!person)
        return;
    const QStringList ids = rowIDs();
    const qsizetype row = ids.indexOf(person->id());
    if (row < 0)
        return;
    const QModelIndex index = model()->index(int(row), 0);
    // Already the only selected row, as after the user's own click: going on would only scroll the
    // list.
    if (selectionModel()->isSelected(index) && selectionModel()->selectedRows().size() == 1)
        return;
    // The calls below can emit selectionChanged; without the flag selectionMoved() would send the
    // choice back to the navigation.
    m_syncing = true;
    selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    setCurrentIndex(index);
    m_syncing = false;
    scrollTo(index);
}

void SimplePeopleList::paintEvent(QPaintEvent* event)
{
    QListView::paintEvent(event);
    // Fires once, at the first paint with rows in the model; paints of an empty list do not count.
    if (!m_paintedPeople && model()->rowCount() > 0) {
        m_paintedPeople = true;
        emit firstPeoplePainted();
    }
}

} // namespace sol
