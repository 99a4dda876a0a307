#include "SolContacts/People/PeopleTableModel.h"

#include "SolContacts/People/PersonDrag.h"
#include "SolContacts/Widgets/ListRows.h"
#include "SolContactsKit/PeopleList/PeopleList.h"

#include "Platform/Parallel.h"
#include "SolContactsKit/Tasks.h"

#include <QMimeData>
#include <QPointer>
#include <QScopeGuard>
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
    // A shared copy: the list's later changes detach from it and leave it,
    // and the rows' pointers into it, as they are.
    QList<PeopleList::Section> sections = m_list.sections();
    // Built in the buffer of the rows before last: a fresh block of this size
    // costs more in page faults than filling it.
    QList<Row> rows = std::exchange(m_spare, {});
    rows.clear();
    qsizetype total = 0;
    for (const PeopleList::Section& section : std::as_const(sections))
        total += section.people.size() + 1;
    rows.reserve(total);
    for (const PeopleList::Section& section : std::as_const(sections)) {
        if (showHeaders)
            rows.append(Row{&section.key, nullptr});
        for (const Person& person : section.people)
            rows.append(Row{nullptr, &person});
    }
    // The rows and people shown until now go once the views have let go of
    // them, and are freed on another thread: on a large list that takes long.
    struct Earlier
    {
        QList<PeopleList::Section> sections;
        QHash<QString, int> rowOf;
    };
    auto earlier = std::make_shared<Earlier>();
    auto release = qScopeGuard(
        [&earlier] { tasks::utility().start([last = std::move(earlier)]() mutable { last.reset(); }); });

    // Look-ups made while the views take the new rows walk them.
    ++m_rowOfGeneration;
    m_rowOfReady = false;
    const bool inPlace = !showHeaders && !m_hadHeaders;
    m_rebuilding = true;
    if (inPlace) {
        const int before = int(m_rows.size());
        const int after = int(rows.size());
        // The old rows stay readable until the views have been told.
        auto swap = [&] {
            m_spare = std::exchange(m_rows, std::move(rows));
            earlier->sections = std::exchange(m_sections, std::move(sections));
        };
        if (after > before) {
            beginInsertRows({}, before, after - 1);
            swap();
            endInsertRows();
        } else if (after < before) {
            beginRemoveRows({}, after, before - 1);
            swap();
            endRemoveRows();
        } else {
            swap();
        }
        if (!m_rows.isEmpty())
            emit dataChanged(index(0), index(int(m_rows.size()) - 1));
    } else {
        beginResetModel();
        m_spare = std::exchange(m_rows, std::move(rows));
        earlier->sections = std::exchange(m_sections, std::move(sections));
        endResetModel();
    }
    // The index of rows by person is built off the GUI thread: on a large
    // list it costs more than the rows themselves. Until it comes, a look-up
    // walks the rows.
    earlier->rowOf = std::exchange(m_rowOf, {});
    indexRows(showHeaders);
    m_hadHeaders = showHeaders;
    m_rebuilding = false;
    // It points into the sections let go above; only its room is kept.
    m_spare.clear();
    emit rowsRebuilt(!inPlace);
}

void PeopleTableModel::indexRows(bool showHeaders)
{
    ++m_rowOfGeneration;
    m_rowOf.clear();
    m_rowOfReady = false;
    // The work numbers the rows from the sections as the rows were built,
    // holding its own share of them, so the rows' buffer stays the model's
    // alone and can be filled again next time.
    [](QPointer<PeopleTableModel> self, QList<PeopleList::Section> sections, bool showHeaders,
       quint64 generation) -> QCoro::Task<void> {
        auto work = tasks::run(tasks::utility(), [sections = std::move(sections), showHeaders] {
            QHash<QString, int> rowOf;
            qsizetype total = 0;
            for (const PeopleList::Section& section : sections)
                total += section.people.size();
            rowOf.reserve(total);
            int row = 0;
            for (const PeopleList::Section& section : sections) {
                if (stopRequested())
                    break; // the app is quitting: nobody takes the rows
                row += showHeaders ? 1 : 0;
                for (const Person& person : section.people)
                    rowOf.insert(person.id(), row++); // a repeated id keeps its last row
            }
            return rowOf;
        });
        QHash<QString, int> rowOf = co_await std::move(work);
        if (!self || self->m_rowOfGeneration != generation) {
            // Not wanted any more: freed where it was made.
            tasks::utility().start([rowOf = std::move(rowOf)]() mutable { rowOf = {}; });
            co_return;
        }
        self->m_rowOf = std::move(rowOf);
        self->m_rowOfReady = true;
    }(this, m_sections, showHeaders, m_rowOfGeneration);
}

int PeopleTableModel::rowOf(const QString& id) const
{
    if (m_rowOfReady)
        return m_rowOf.value(id, -1);
    for (qsizetype i = m_rows.size() - 1; i >= 0; --i)
        if (m_rows[i].person && m_rows[i].person->id() == id)
            return int(i);
    return -1;
}

const Person* PeopleTableModel::personAt(int row) const
{
    if (row < 0 || row >= m_rows.size() || m_rows[row].isHeader())
        return nullptr;
    return m_rows[row].person;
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
    if (!listrows::holds(this, index, m_rows.size()))
        return {};
    const Row& row = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole: return row.isHeader() ? row.header->title() : row.person->displayName();
    case idRole: return row.isHeader() ? QVariant() : QVariant(row.person->id());
    case headerRole: return row.isHeader();
    case Qt::AccessibleDescriptionRole: return row.isHeader() ? QVariant() : QVariant(row.person->organization());
    default: return {};
    }
}

Qt::ItemFlags PeopleTableModel::flags(const QModelIndex& index) const
{
    if (!listrows::holds(this, index, m_rows.size()))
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
