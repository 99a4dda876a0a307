#pragma once
// The people column's body: the people table with the status line under it,
// a centred notice over the table while there is nothing to show yet (the
// first read, a sort waiting for details, a search that finds nobody, a
// failed read, a list with nobody in it), the no-access notice, or the Trash
// screen while the Trash is chosen. A list with nobody in it (an empty
// circle, Archive, account or book) and the Trash screen also end what the
// page showed: the person there is not in it.
#include <QWidget>

class QProgressBar;
class QStackedLayout;
class QTimer;

namespace sol {

class Navigation;
class Notice;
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
    enum class Overlay { none, loading, awaitsFullRead, noResults, loadFailed, empty };
    Shows shows() const;
    Overlay overlay() const { return m_overlayKind; }
    static Overlay overlayFor(const PeopleList& list);

    PeopleTable* table() const { return m_table; }
    TrashScreen* trashScreen() const { return m_trash; }
    Notice* overlayNotice() const { return m_overlay; }

private:
    void refresh();
    // Nobody selected, nobody picked: the page says "No Contact Selected".
    void endShownPeople();

    PeopleList& m_list;
    Navigation& m_nav;
    QStackedLayout* m_stack;
    TrashScreen* m_trash;
    Notice* m_noAccess;
    QWidget* m_tablePage;
    PeopleTable* m_table;
    StatusLine* m_status;
    Notice* m_overlay;
    QProgressBar* m_spinner;
    QTimer* m_coalesce;
    Overlay m_overlayKind = Overlay::none;
};

} // namespace sol
