#pragma once
// The people column's body: the people table with the status line under it,
// a centred notice over the table while there is nothing to show yet (the
// first read, a sort waiting for details, a search that finds nobody, a
// failed read), the no-access notice, or the Trash screen while the Trash is
// chosen.
#include <QWidget>

class QLabel;
class QProgressBar;
class QStackedLayout;
class QTimer;

namespace sol {

class Navigation;
class PeopleList;
class PeopleTable;
class StatusLine;
class TrashScreen;

class PeopleListPane : public QWidget
{
    Q_OBJECT

public:
    PeopleListPane(PeopleList& list, Navigation& nav, QWidget* parent = nullptr);

    enum class Shows { trash, noAccess, table };
    enum class Overlay { none, loading, awaitsFullRead, noResults, loadFailed };
    Shows shows() const;
    Overlay overlay() const { return m_overlayKind; }
    static Overlay overlayFor(const PeopleList& list);

    PeopleTable* table() const { return m_table; }
    StatusLine* statusLine() const { return m_status; }
    TrashScreen* trashScreen() const { return m_trash; }
    QLabel* overlayLabel() const { return m_overlay; }

private:
    void refresh();

    PeopleList& m_list;
    QStackedLayout* m_stack;
    TrashScreen* m_trash;
    QLabel* m_noAccess;
    QWidget* m_tablePage;
    PeopleTable* m_table;
    StatusLine* m_status;
    QLabel* m_overlay;
    QProgressBar* m_spinner;
    QTimer* m_coalesce;
    Overlay m_overlayKind = Overlay::none;
};

} // namespace sol
