#pragma once
// One main window: the sidebar, the list column (header, headings column
// when there is room, the people) and the detail column side by side; the
// toolbar (New Contact, headings toggle, sort, search, Poster, Edit); the
// window's own navigation, detail actions, new-contact draft and merge
// group; and the "Couldn't Do That" alert that shows the list's failed
// actions in every window at once. Closing the window with the inline
// editor open saves what was typed first, as Done does, and closes once it
// is saved; an edit that can't be saved keeps the window open on the editor
// and its alert. What the user typed or chose in a sheet or popover (a New
// Contact, a merge, a quick edit) holds the close, and the last window waits
// for the work under way as Quit does (AppLeaving).
#include "SolContactsKit/Model/ContactDraft.h"
#include "SolContactsKit/Model/Duplicates.h"

#include <QMainWindow>
#include <QPointer>
#include <optional>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QMessageBox;
class QSplitter;
class QToolButton;

namespace sol {

class CloudBanner;
class DetailActions;
class DetailColumn;
class DuplicatesView;
enum class EditFinish;
class LaunchHooks;
class Navigation;
class PeopleList;
class HeadingsColumn;
class PeopleListPane;
class PeopleTable;
class Sidebar;
class SolContactsApp;
class ContactEditorSheet;

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(SolContactsApp& app, QWidget* parent = nullptr);
    ~MainWindow() override;

    SolContactsApp& app() const { return m_app; }
    PeopleList& list() const;
    Navigation& navigation() const { return *m_nav; }
    DetailActions& detailActions() const { return *m_actions; }

    // The window title follows the list; the header shows the chosen heading instead.
    QString listTitle() const;
    QString headerText() const;
    double windowWidth() const { return m_windowWidth; }
    // The width the headings rule is measured against; the window's own
    // resizes set it.
    void setWindowWidth(double width);
    bool showsHeadingsColumn() const;
    QWidget* headingsColumn() const;
    QWidget* listColumn() const { return m_listColumn; }
    PeopleTable* peopleList() const { return m_people; }
    PeopleListPane* listPane() const { return m_pane; }
    Sidebar* sidebar() const { return m_sidebar; }
    DetailColumn* detailColumn() const { return m_detail; }
    CloudBanner* cloudBanner() const { return m_cloudBanner; }

    QAction* newContactAction() const { return m_newContact; }
    QAction* headingsAction() const { return m_headingsToggle; }
    QToolButton* sortButton() const { return m_sortButton; }
    QMenu* sortMenu() const { return m_sortMenu; }
    QToolButton* posterButton() const { return m_posterButton; }
    QAction* editAction() const { return m_edit; }
    // File > Quit; its keys reach Quit from the window's sheets and popovers too (AppLeaving).
    QAction* quitAction() const { return m_quit; }
    QLineEdit* searchField() const { return m_search; }
    QMessageBox* actionErrorAlert() const { return m_errorBox; }

    const std::optional<ContactDraft>& adding() const { return m_adding; }
    // The new-contact sheet while it is open.
    ContactEditorSheet* addSheet() const;
    const std::optional<DuplicateGroup>& mergingPicked() const { return m_mergingPicked; }
    void setMergingPicked(const std::optional<DuplicateGroup>& group);

    // Opens the duplicates finder (or gives the one already open).
    DuplicatesView* findDuplicates();

    // Finishes the edits of the window's person pane before the window goes
    // (see PersonPane::finishBeforeClosing); editingEnded follows when it is
    // under way.
    EditFinish finishEditing();

    // Starts the presentation hooks named by launch arguments.
    void startLaunchHooks();
    LaunchHooks* launchHooks() const { return m_hooks; }

signals:
    void firstPeoplePainted();
    // A finish of the edits that was under way ended: `closed` is true when
    // the inline editor closed, false when it stayed open.
    void editingEnded(bool closed);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private slots:
    // The contact editor sheet for m_adding; its save selects the new person.
    void presentAddSheet();
    // The merge sheet over m_mergingPicked.
    void presentMergeSheet();

private:
    void buildMenus();
    void buildToolbar();
    QWidget* buildListColumn();
    void refreshTitle();
    void refreshHeadings();
    void refreshSort();
    void refreshDetailToolbar();
    void refreshCloudBanner();
    void registerKeys();
    void refreshActionError();
    void flipDirection();
    void newContact();
    void choosePosterPicture();

    SolContactsApp& m_app;
    Navigation* m_nav;
    DetailActions* m_actions;
    LaunchHooks* m_hooks = nullptr;
    std::optional<ContactDraft> m_adding;
    QPointer<ContactEditorSheet> m_addSheet;
    std::optional<DuplicateGroup> m_mergingPicked;
    double m_windowWidth = 10000;
    // Closing waits for the inline edit's save, then tries again.
    bool m_closeWhenEdited = false;

    QSplitter* m_splitter = nullptr;
    QWidget* m_listColumn = nullptr;
    QLabel* m_header = nullptr;
    HeadingsColumn* m_headings = nullptr;
    QWidget* m_headingsDivider = nullptr;
    Sidebar* m_sidebar = nullptr;
    PeopleListPane* m_pane = nullptr;
    PeopleTable* m_people = nullptr;
    DetailColumn* m_detail = nullptr;
    CloudBanner* m_cloudBanner = nullptr;
    QAction* m_newContact = nullptr;
    QAction* m_headingsToggle = nullptr;
    QToolButton* m_sortButton = nullptr;
    QMenu* m_sortMenu = nullptr;
    QLineEdit* m_search = nullptr;
    QToolButton* m_posterButton = nullptr;
    QMenu* m_posterMenu = nullptr;
    QAction* m_edit = nullptr;
    QAction* m_quit = nullptr;
    QMessageBox* m_errorBox = nullptr;
    QPointer<DuplicatesView> m_duplicates;
};

} // namespace sol
