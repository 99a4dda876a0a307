#pragma once
// What the detail column shows: the picked people when two or more are
// picked, else the selected person, else "No Contact Selected". A selection
// naming a person the list no longer holds shows the notice and stays as it
// is. After a merge of the picked people, the picking ends and the merged
// person is selected. The person pane is built when a person is first shown
// (or asked for), so a launch, which shows nobody, does not build the page.
// While the pane's inline editor is open the column stays on it until the
// edit ends: a new choice first has what was typed saved, and shows once
// the editor closed; an edit that can't be saved keeps the editor. So does
// typing on the page of a person whose card another program deleted: the
// column stays on it, telling why, until the user drops the typing.
#include <QStackedWidget>
#include <functional>
#include <memory>
#include <optional>

namespace sol {

class ContactPhotos;
class DetailActions;
class Navigation;
class PeopleList;
class PersonPane;
class PickedView;

class DetailColumn : public QStackedWidget
{
    Q_OBJECT

public:
    enum class Shows { notice, person, picked };

    DetailColumn(PeopleList& list, Navigation& nav, DetailActions& actions, QWidget* parent = nullptr);

    Shows shows() const { return m_shows; }
    // The id of the person on show, empty when none.
    QString shownPersonID() const { return m_personID; }
    // The person pane, built now when it has not been yet.
    PersonPane* personPane();
    // The person pane when it has been built, else null.
    PersonPane* builtPersonPane() const { return m_pane; }
    // The window's sidecar store, for the person pane and the merge sheet.
    void setPhotoStore(std::function<std::shared_ptr<ContactPhotos>()> store);

signals:
    void personPaneBuilt();
    // For the window: a finish of the person pane that was under way ended.
    // `closed` is true when nothing holds the pane any more (its inline
    // editor closed), false when the editor stayed open.
    void editingEnded(bool closed);

private:
    void refresh();
    void showPerson(const QString& id);
    // What the user chose, as the navigation holds it: the people picked,
    // else the person selected, whether the list still holds them or not.
    QString choice() const;

    PeopleList& m_list;
    Navigation& m_nav;
    DetailActions& m_actions;
    Shows m_shows = Shows::notice;
    QString m_personID;
    // What the column was asked to show while the editor had to finish
    // first, or while the page kept typing: asked once per choice, so that a
    // list change meanwhile neither starts another save nor tells again why
    // the column stays.
    std::optional<QString> m_leaveAskedFor;
    // Whether the column stays for typing the page keeps (PersonPane::keepsTyping).
    bool m_keptTyping = false;
    QWidget* m_notice;
    PersonPane* m_pane = nullptr;
    PickedView* m_picked;
    std::function<std::shared_ptr<ContactPhotos>()> m_store;
};

} // namespace sol
