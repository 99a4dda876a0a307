#include "SolContacts/Shell/PeopleTableModel.h"

#include "SolContacts/Shell/PersonDrag.h"
#include "SolContactsKit/PeopleList/PeopleList.h"

#include <QMimeData>
#include <algorithm>

namespace sol {

PeopleTableModel::PeopleTableModel(PeopleList& list, QObject* parent) : QAbstractListModel(parent), m_list(list)
{
    // One apply may change the list several times; the rows follow once.
    m_coalesce.setSingleShot(true);
    m_coalesce.setInterval(0);
    connect(&m_coalesce, &QTimer::timeout, this, &PeopleTableModel::sync);
    connect(&list, &PeopleList::listIDChanged, &m_coalesce, qOverload<>(&QTimer::start));
    sync();
}

void PeopleTableModel::sync()
{
    m_coalesce.stop();
    if (m_listID == m_list.listID())
        return;
    m_listID = m_list.listID();
    rebuild(!m_list.headingFilter() && m_list.searchText().isEmpty());
}

void PeopleTableModel::rebuild(bool showHeaders)
{
    QList<Row> rows;
    QHash<QString, int> rowOf;
    qsizetype total = 0;
    for (const PeopleList::Section& section : m_list.sections())
        total += section.people.size() + 1;
    rows.reserve(total);
    rowOf.reserve(total);
    for (const PeopleList::Section& section : m_list.sections()) {
        if (showHeaders)
            rows.append(Row{section.letter, std::nullopt});
        for (const Person& person : section.people) {
            rowOf.insert(person.id(), int(rows.size())); // a repeated id keeps its last row
            rows.append(Row{QString(), person});
        }
    }

    const bool inPlace = !showHeaders && !m_hadHeaders;
    if (inPlace) {
        const int before = int(m_rows.size());
        const int after = int(rows.size());
        if (after > before) {
            beginInsertRows({}, before, after - 1);
            m_rows = std::move(rows);
            m_rowOf = std::move(rowOf);
            endInsertRows();
        } else if (after < before) {
            beginRemoveRows({}, after, before - 1);
            m_rows = std::move(rows);
            m_rowOf = std::move(rowOf);
            endRemoveRows();
        } else {
            m_rows = std::move(rows);
            m_rowOf = std::move(rowOf);
        }
        if (!m_rows.isEmpty())
            emit dataChanged(index(0), index(int(m_rows.size()) - 1));
    } else {
        beginResetModel();
        m_rows = std::move(rows);
        m_rowOf = std::move(rowOf);
        endResetModel();
    }
    m_hadHeaders = showHeaders;
    emit rowsRebuilt(!inPlace);
}

const Person* PeopleTableModel::personAt(int row) const
{
    if (row < 0 || row >= m_rows.size() || m_rows[row].isHeader())
        return nullptr;
    return &*m_rows[row].person;
}

QStringList PeopleTableModel::idsOfRows(QList<int> rows) const
{
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QStringList ids;
    for (const int row : rows)
        if (const Person* person = personAt(row))
            ids.append(person->id());
    return ids;
}

int PeopleTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant PeopleTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row& row = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole: return row.isHeader() ? row.header : row.person->displayName();
    case idRole: return row.isHeader() ? QVariant() : QVariant(row.person->id());
    case headerRole: return row.isHeader();
    case Qt::AccessibleDescriptionRole:
        return row.isHeader() ? QVariant() : QVariant(row.person->organization());
    default: return {};
    }
}

Qt::ItemFlags PeopleTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return Qt::NoItemFlags;
    // Headings are enabled so they paint normally, but can be neither chosen nor dragged.
    if (m_rows[index.row()].isHeader())
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
}

QStringList PeopleTableModel::mimeTypes() const
{
    return {QStringLiteral("text/plain")};
}

QMimeData* PeopleTableModel::mimeData(const QModelIndexList& indexes) const
{
    QList<int> rows;
    for (const QModelIndex& index : indexes)
        rows.append(index.row());
    const QStringList ids = idsOfRows(rows);
    return ids.isEmpty() ? nullptr : personDragData(ids);
}

Qt::DropActions PeopleTableModel::supportedDragActions() const
{
    return Qt::CopyAction | Qt::MoveAction;
}

void PeopleTableModel::refreshPerson(const QString& id)
{
    const int row = rowOf(id);
    if (row >= 0)
        emit dataChanged(index(row), index(row));
}

} // namespace sol
