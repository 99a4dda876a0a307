#pragma once
// The people of the visible list, one row each, in the list's order; a
// stand-in for the full people table. The selection goes to the window's
// navigation: one person selects, two or more pick.
#include <QListView>

namespace sol {

class Navigation;
class PeopleList;

class SimplePeopleList : public QListView
{
    Q_OBJECT

public:
    SimplePeopleList(PeopleList& list, Navigation& nav, QWidget* parent = nullptr);

    // Ids of the rows in order, for the tests.
    QStringList rowIDs() const;

signals:
    // The first paint that shows people.
    void firstPeoplePainted();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void selectionMoved();
    void followSelection();

    PeopleList& m_list;
    Navigation& m_nav;
    bool m_paintedPeople = false;
    bool m_syncing = false;
};

} // namespace sol
