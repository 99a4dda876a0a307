#pragma once
// The people table of a main window: the visible list drawn by a painting
// delegate, one 44-pixel row per person under 26-pixel heading rows. The
// heading of the section at the top stays in sight, above its people, until
// the next heading pushes it out; a new sort or filter starts at the top. The
// selection goes to the window's navigation (one row chooses a person, two or
// more pick them) and follows it back; Delete and Backspace move the chosen
// people to the Trash without asking, as does the "Move to Trash" menu item;
// dragged rows carry one "solcontacts-person:" line each. A row's circle
// badge names its circle on hover.
#include <QTableView>

namespace sol {

class Navigation;
class PeopleList;
class PeopleTableModel;
class RowThumbnails;

class PeopleTable : public QTableView
{
    Q_OBJECT

public:
    PeopleTable(PeopleList& list, Navigation& nav, QWidget* parent = nullptr);

    PeopleTableModel& rowsModel() const { return *m_model; }
    RowThumbnails& thumbnails() const { return *m_thumbnails; }
    // Ids of the person rows in order.
    QStringList rowIDs() const;
    // Ids of the selected person rows, ascending.
    QStringList selectedIDs() const;

    // Moves the selected people to the Trash; the failure goes to the
    // list's action error.
    void trashSelection();
    // The context menu's action for the row clicked: the whole selection
    // when that row is part of it, else the row alone.
    void trashClicked(int row);
    // Selects the first person row when nothing is selected; true when it did.
    bool selectFirstIfNone();
    // The people are about to leave the list (to the Trash, the Archive or
    // another account): once the chosen person is gone, the person after
    // them is chosen, or the one before at the end of the list.
    void chooseNextAfter(const QStringList& leaving);

signals:
    void firstPeoplePainted();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Hovering a row's circle badge names the circle.
    bool viewportEvent(QEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    // Keys step over heading rows, which cannot be chosen.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

private:
    void rowsRebuilt(bool reset);
    // With "-SolScrollBench": the first time the table has rows, the scroll bench.
    void startScrollBench();
    void applyRowHeights();
    // The heading row that floats at the top and where it is drawn, when the
    // top of the table is inside a section whose own heading has scrolled away.
    struct Floating
    {
        int row = -1;
        QRect rect;
    };
    Floating floatingHeading() const;
    void syncSelection(bool scroll);
    void followPicked();
    void selectionMoved();
    // Paints the rows with a single selection that moved, before the person
    // is shown.
    void showMovedSelection();
    void trash(const QStringList& ids);
    void chooseSuccessor();

    PeopleList& m_list;
    Navigation& m_nav;
    PeopleTableModel* m_model;
    RowThumbnails* m_thumbnails;
    // The rows given a heading's height, to undo when the rows change.
    QList<int> m_headingRows;
    int m_topToken;
    bool m_updating = false;
    // A sort or filter changed: the rows it brings start at the top.
    bool m_toTop = false;
    bool m_pressOnHeading = false;
    // Who to choose once the people leaving are gone, in order of preference.
    QStringList m_successors;
    bool m_paintedPeople = false;
    // The scroll bench runs at most once per table.
    bool m_benchStarted = false;
};

} // namespace sol
