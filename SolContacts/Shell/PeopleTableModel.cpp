/*
 * Turns the people list's sections into the flat rows of a table: people in section order, each
 * section led by a heading row when headings are shown. A change of the list's id starts a zero
 * timer, whose timeout runs sync(), and sync() calls rebuild() if the id is new. rebuild() swaps
 * the rows, tells the views, and has indexRows() build a hash from person id to row on a worker.
 * Look-ups use the hash once it is ready and walk the rows before that.
 */
#include "SolContacts/Shell/PeopleTableModel.h"

#include "SolContacts/Shell/PersonDrag.h"
#include "SolContactsKit/PeopleList/PeopleList.h"

#include "SolContactsKit/Tasks.h"

#include <QMimeData>
#include <QPointer>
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
    // A heading filter or a search drops the heading rows and leaves only people in the table.
    rebuild(!m_list.headingFilter() && m_list.searchText().isEmpty());
}

void PeopleTableModel::rebuild(bool showHeaders)
{
    QList<Row> rows;
    qsizetype total = 0;
    for (const PeopleList::Section& section : m_list.sections())
        total += section.people.size() + 1;
    rows.reserve(total);
    for (const PeopleList::Section& section : m_list.sections()) {
        if (showHeaders)
            rows.append(Row{section.letter, std::nullopt});
        for (const Person& person : section.people)
            rows.append(Row{QString(), person});
    }

    // Look-ups made while the views take the new rows walk them.
    ++m_rowOfGeneration;
    m_rowOfReady = false;
    // The rows are changed in place only when neither the old nor the new ones have headings; a
    // reset makes the views forget their selection.
    const bool inPlace = !showHeaders && !m_hadHeaders;
    m_rebuilding = true;
    if (inPlace) {
        const int before = int(m_rows.size());
        const int after = int(rows.size());
        // Only the tail is announced as added or removed: going from 10 rows to 13 inserts 10 to
        // 12, going from 10 to 7 removes 7 to 9.
        if (after > before) {
            beginInsertRows({}, before, after - 1);
            m_rows = std::move(rows);
            endInsertRows();
        } else if (after < before) {
            beginRemoveRows({}, after, before - 1);
            m_rows = std::move(rows);
            endRemoveRows();
        } else {
            m_rows = std::move(rows);
        }
        // The rows that stay may now hold other people, so they are all announced as changed; an
        // empty table has no first or last row to name.
        if (!m_rows.isEmpty())
            emit dataChanged(index(0), index(int(m_rows.size()) - 1));
    } else {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    }
    // The index of rows by person is built off the GUI thread: on a large
    // list it costs more than the rows themselves. Until it comes, a look-up
    // walks the rows.
    indexRows(m_rows);
    m_hadHeaders = showHeaders;
    m_rebuilding = false;
    emit rowsRebuilt(!inPlace);
}

void PeopleTableModel::indexRows(QList<Row> rows)
{
    ++m_rowOfGeneration;
    m_rowOf.clear();
    m_rowOfReady = false;
    // The lambda captures nothing: parameters are copied into the coroutine's frame and outlast
    // its first suspension, while captures would go with the temporary lambda.
    [](QPointer<PeopleTableModel> self, QList<Row> rows, quint64 generation) -> QCoro::Task<void> {
        auto work = tasks::run(tasks::utility(), [rows = std::move(rows)] {
            QHash<QString, int> rowOf;
            rowOf.reserve(rows.size());
            for (qsizetype i = 0; i < rows.size(); ++i)
                if (rows[i].person)
                    rowOf.insert(rows[i].person->id(), int(i)); // a repeated id keeps its last row
            return rowOf;
        });
        QHash<QString, int> rowOf = co_await std::move(work);
        // By the time the worker is done the model may be gone, or a later rebuild may have raised
        // the generation; a stale index would map ids to wrong rows.
        if (!self || self->m_rowOfGeneration != generation)
            co_return;
        self->m_rowOf = std::move(rowOf);
        self->m_rowOfReady = true;
    }(this, std::move(rows), m_rowOfGeneration);
}

int PeopleTableModel::rowOf(const QString& id) const
{
    if (m_rowOfReady)
        return m_rowOf.value(id, -1);
    // Walks from the end so that a repeated id gives the same row as the hash: an id at rows 3 and
    // 8 yields 8 either way.
    for (qsizetype i = m_rows.size() - 1; i >= 0; --i)
        if (m_rows[i].person && m_rows[i].person->id() == id)
            return int(i);
    return -1;
}

const Person* PeopleTableModel::personAt(int row) const
{
    // The pointer leads into m_rows, so it holds only until the next rebuild; headings and rows
    // out of range give null.
    if (row < 0 || row >= m_rows.size() || m_rows[row].isHeader())
        return nullptr;
    return &*m_rows[row].person;
}

QStringList PeopleTableModel::idsOfRows(QList<int> rows) const
{
    // Rows 5, 2, 5 become 2, 5, so the ids come in table order, once per row, however the rows
    // were chosen.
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
