#pragma once
// The rows of the people table: the visible list's people, under a heading
// row per section when the whole list is shown, flat while a search or a
// single heading is active. The rows follow the list's identifier only: a
// new identifier brings new rows, anything else leaves them be. When neither
// the old nor the new rows have headings (typing on in a search), rows are
// inserted, removed and refreshed in place, so the view keeps its scroll
// position; otherwise the model resets.
#include "SolContactsKit/Model/Person.h"
#include "SolContactsKit/PeopleList/PeopleList.h"

#include <QAbstractListModel>
#include <QHash>
#include <QTimer>
#include <optional>

namespace sol {

class PeopleTableModel : public QAbstractListModel
{
    Q_OBJECT

public:
    // Qt::UserRole carries a person row's id.
    static constexpr int idRole = Qt::UserRole;
    static constexpr int headerRole = Qt::UserRole + 1;

    // A row points into the sections the model holds (a shared copy of the
    // list's, never changed), so a hundred thousand rows are built and
    // dropped without copying a single person.
    struct Row
    {
        const SectionKey* header = nullptr; // the section of a heading row
        const Person* person = nullptr;     // null on a heading row
        bool isHeader() const { return !person; }
    };

    explicit PeopleTableModel(PeopleList& list, QObject* parent = nullptr);

    PeopleList& list() const { return m_list; }
    const QList<Row>& rows() const { return m_rows; }
    const Person* personAt(int row) const;
    // The row of a person, or -1. Answered from an index built off the GUI
    // thread once it has come, by a search through the rows until then.
    int rowOf(const QString& id) const;
    bool rowIndexReady() const { return m_rowOfReady; }
    bool hasHeaders() const { return m_hadHeaders; }
    // True while new rows are being put in: row numbers then still mean the
    // old rows to the views, so a selection read now would name wrong people.
    bool rebuilding() const { return m_rebuilding; }
    // Brings the rows in line with the list now, instead of on the next turn.
    void sync();
    // Ids of the person rows among the given ones, ascending, headings and
    // rows outside the model left out.
    QStringList idsOfRows(QList<int> rows) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override;

    // Refreshes a person's row, when the person is shown (a thumbnail came).
    void refreshPerson(const QString& id);

signals:
    // After new rows: reset tells whether the model was reset (headings came
    // or went) or updated in place.
    void rowsRebuilt(bool reset);

private:
    void rebuild(bool showHeaders);
    void indexRows(bool showHeaders);

    PeopleList& m_list;
    QList<PeopleList::Section> m_sections; // what the rows point into
    QList<Row> m_rows;
    QList<Row> m_spare;
    QHash<QString, int> m_rowOf;
    int m_listID = -1;
    bool m_hadHeaders = true;
    bool m_rowOfReady = false;
    bool m_rebuilding = false;
    quint64 m_rowOfGeneration = 0;
    QTimer m_coalesce;
};

} // namespace sol
