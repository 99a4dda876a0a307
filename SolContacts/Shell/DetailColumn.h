#pragma once
// What the detail column shows: the picked people when two or more are
// picked, else the selected person, else "No Contact Selected". A selection
// naming a person the list no longer holds shows the notice and stays as it
// is. The picked view here is a stand-in for the full panel.
#include <QStackedWidget>

class QLabel;
class QVBoxLayout;

namespace sol {

class DetailActions;
class Navigation;
class PeopleList;
class PersonPane;

class DetailColumn : public QStackedWidget
{
    Q_OBJECT

public:
    enum class Shows { notice, person, picked };

    DetailColumn(PeopleList& list, Navigation& nav, DetailActions& actions, QWidget* parent = nullptr);

    Shows shows() const { return m_shows; }
    // The id of the person on show, empty when none.
    QString shownPersonID() const { return m_personID; }
    PersonPane* personPane() const { return m_pane; }

private:
    void refresh();
    void showPerson(const QString& id);

    PeopleList& m_list;
    Navigation& m_nav;
    DetailActions& m_actions;
    Shows m_shows = Shows::notice;
    QString m_personID;
    QWidget* m_notice;
    PersonPane* m_pane;
    QWidget* m_picked;
    QLabel* m_pickedTitle;
    QLabel* m_pickedNames;
};

} // namespace sol
