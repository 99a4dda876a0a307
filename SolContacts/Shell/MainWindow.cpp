/*
 * Builds a main window of three splitter columns, sidebar, people list and detail, and keeps its
 * titles, toolbar and menus in step with state held elsewhere. The people list belongs to the app,
 * while navigation and detail actions belong to the window. Controls write to those objects, whose
 * change signals call the refresh methods, and these redraw from the current state. The columns,
 * menus and toolbar must therefore exist before the first refresh. Closing is the one longer path:
 * closeEvent may refuse, remember the wish and be run again when the editor has finished saving.
 */
#include "SolContacts/Shell/MainWindow.h"

#include "SolContacts/Actions/DetailActions.h"
#include "SolContacts/Actions/Navigation.h"
#include "SolContacts/Editor/ContactEditor.h"
#include "SolContacts/Editor/ContactEditorSheet.h"
#include "SolContacts/Merge/DuplicatesView.h"
#include "SolContacts/Merge/MergeSheet.h"
#include "SolContacts/Page/PersonPane.h"
#include "SolContacts/People/HeadingsColumn.h"
#include "SolContacts/People/PeopleListPane.h"
#include "SolContacts/People/PeopleMetrics.h"
#include "SolContacts/People/PeopleTable.h"
#include "SolContacts/People/Sidebar.h"
#include "SolContacts/Shell/AppLeaving.h"
#include "SolContacts/Shell/CloudBanner.h"
#include "SolContacts/Shell/DetailColumn.h"
#include "SolContacts/Shell/KeyboardNavigation.h"
#include "SolContacts/Shell/LaunchHooks.h"
#include "SolContacts/Shell/ShellMetrics.h"
#include "SolContacts/Shell/SolContactsApp.h"
#include "SolContacts/Shell/WindowRules.h"
#include "SolContacts/Widgets/CardText.h"
#include "SolContacts/Widgets/Fonts.h"
#include "SolContacts/Widgets/Icons.h"
#include "SolContacts/Widgets/QuestionBox.h"
#include "SolContactsKit/PeopleList/PeopleList.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QSplitter>
#include <QStandardPaths>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace sol {

namespace {

// The list header: one click anywhere in its padded area scrolls to the top.
class ListHeader : public QLabel
{
public:
    explicit ListHeader(PeopleList& list) : m_list(list)
    {
        // Titles can hold text that users typed; as plain text, a name with angle brackets is
        // shown as written and not read as markup.
        setTextFormat(Qt::PlainText);
        setFont(fonts::ofSize(shellmetrics::listTitleFontSize, QFont::Bold));
        // The padding is part of the label itself, so clicks on it count too.
        setContentsMargins(peoplemetrics::headerPaddingX, peoplemetrics::headerPaddingY, peoplemetrics::headerPaddingX,
                           peoplemetrics::headerPaddingY);
        setToolTip(QStringLiteral("Click to scroll to the top"));
        // Ignored lets the column be narrower than the title; otherwise a long heading would set
        // the column's least width.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            m_list.scrollToTop();
    }

private:
    PeopleList& m_list;
};

} // namespace

// The order matters: buildListColumn() creates the table, headings and header, and the build
// methods create the buttons and actions, which the connections and refreshes below use without
// null checks.
MainWindow::MainWindow(SolContactsApp& app, QWidget* parent)
    : QMainWindow(parent), m_app(app), m_nav(new Navigation(this)), m_actions(new DetailActions(this))
{
    setMinimumWidth(window::minimumWidth);
    setWindowIcon(QIcon(QStringLiteral(":/AppLogo.svg")));
    PeopleList& people = list();

    m_splitter = new QSplitter(Qt::Horizontal);
    m_splitter->setChildrenCollapsible(false);
    // Gives the sidebar a way to bring the content column forward without its knowing about
    // Navigation.
    m_sidebar = new Sidebar(people, [this] { m_nav->setColumn(Navigation::Column::content); });
    m_sidebar->setMinimumWidth(window::sidebarMinimum);
    m_splitter->addWidget(m_sidebar);
    m_splitter->addWidget(buildListColumn());
    m_detail = new DetailColumn(people, *m_nav, *m_actions);
    // Passed as a function, not a pointer, so the store is asked for when it is needed and may
    // appear after the window was built.
    m_detail->setPhotoStore([&app = m_app] { return app.photos(); });
    m_detail->setMinimumWidth(window::detailMinimum);
    m_splitter->addWidget(m_detail);
    // The sidebar has no stretch and keeps its width as the window grows; the list and the detail
    // column take up the change, the detail column with the larger factor.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setStretchFactor(2, 2);
    setCentralWidget(m_splitter);

    buildMenus();
    buildToolbar();

    // One list can serve several windows, so a change made in any of them arrives here as a
    // signal. A control that changes the list need not refresh its own window.
    connect(&people, &PeopleList::showingTrashChanged, this, &MainWindow::refreshTitle);
    connect(&people, &PeopleList::showingTrashChanged, this, &MainWindow::refreshHeadings);
    connect(&people, &PeopleList::showingHiddenChanged, this, &MainWindow::refreshTitle);
    connect(&people, &PeopleList::circleFilterChanged, this, &MainWindow::refreshTitle);
    connect(&people, &PeopleList::accountFilterChanged, this, &MainWindow::refreshTitle);
    connect(&people, &PeopleList::accountsChanged, this, &MainWindow::refreshTitle);
    connect(&people, &PeopleList::headingFilterChanged, this, &MainWindow::refreshTitle);
    connect(&people, &PeopleList::sortOrderChanged, this, &MainWindow::refreshSort);
    connect(&people, &PeopleList::descendingChanged, this, &MainWindow::refreshSort);
    connect(&people, &PeopleList::sortOrderChanged, this, &MainWindow::refreshHeadings);
    connect(&people, &PeopleList::actionErrorChanged, this, &MainWindow::refreshActionError);
    connect(&app, &SolContactsApp::showHeadingsChanged, this, &MainWindow::refreshHeadings);
    connect(&app, &SolContactsApp::sidecarChanged, this, &MainWindow::refreshDetailToolbar);
    connect(&app, &SolContactsApp::sidecarChanged, this, &MainWindow::refreshCloudBanner);
    connect(m_actions, &DetailActions::enabledChanged, this, &MainWindow::refreshDetailToolbar);
    connect(m_actions, &DetailActions::hasPosterChanged, this, &MainWindow::refreshDetailToolbar);
    connect(m_actions, &DetailActions::editingChanged, this, &MainWindow::refreshDetailToolbar);
    connect(m_people, &PeopleTable::firstPeoplePainted, this, &MainWindow::firstPeoplePainted);
    connect(m_sidebar, &Sidebar::findDuplicatesRequested, this, &MainWindow::findDuplicates);
    connect(m_sidebar, &Sidebar::peopleLeaving, m_people, &PeopleTable::chooseNextAfter);
    // The second half of a close that closeEvent put off. The exchange clears the wish whatever
    // the outcome, so a save that ended without closing the editor does not shut the window at
    // some later edit. The close itself waits for the next turn of the event loop, since this runs
    // inside a signal from one of the window's own children.
    connect(m_detail, &DetailColumn::editingEnded, this, [this](bool closed) {
        if (std::exchange(m_closeWhenEdited, false) && closed)
            QTimer::singleShot(0, this, &QWidget::close);
        emit editingEnded(closed);
    });
    KeyNav::shared().install();
    registerKeys();
    // The page joins the keys' areas once it is built.
    connect(m_detail, &DetailColumn::personPaneBuilt, this, &MainWindow::registerKeys);

    refreshTitle();
    refreshSort();
    refreshHeadings();
    refreshDetailToolbar();
    refreshCloudBanner();
    // The headings column sits inside the middle splitter pane, so its width is added to that pane
    // and the people list still gets its full ideal width. The window's width is the three panes
    // plus the dividers.
    const int headings = showsHeadingsColumn() ? window::headingsWidth(people.sortOrder()) : 0;
    m_splitter->setSizes({window::sidebarIdeal, window::listIdeal + headings, window::detailIdeal});
    resize(window::sidebarIdeal + window::listIdeal + headings + window::detailIdeal + shellmetrics::dividersWidth,
           shellmetrics::windowHeight);
    // An error already standing in the list when the window is made sends no signal to it, so it
    // is looked for once here.
    refreshActionError();
}

MainWindow::~MainWindow() = default;

// Runs at least once before the person page exists, with a null page, and again when it is built.
// The second registration replaces the first, because KeyNav keeps one entry for each window.
void MainWindow::registerKeys()
{
    const PersonPane* pane = m_detail->builtPersonPane();
    ContactPageView* page = pane ? pane->page() : nullptr;
    // The lambda holds a plain pointer to the page. KeyNav tests its own QPointer to the page
    // before calling it, so the lambda is not reached for a page that has been destroyed. Focus
    // needs a person on show with at least one visible row, as the row cursor starts on row 0.
    KeyNav::shared().registerWindow(this, {m_sidebar->view(), m_headings, m_people, page, m_search, [this, page] {
                                               return page && m_detail->shows() == DetailColumn::Shows::person
                                                      && page->personID() && !page->visibleRows().isEmpty();
                                           }});
}

// Three cases: status unknown hides the banner, ready hides it, and known but not ready shows it.
void MainWindow::refreshCloudBanner()
{
    // Nothing while the folder has not been looked for yet.
    const std::optional<Sidecar::Status>& sidecar = m_app.sidecar();
    m_cloudBanner->setVisible(sidecar && !sidecar->isReady());
}

PeopleList& MainWindow::list() const
{
    return m_app.list();
}

// Nests the layouts: the banner on top, then a row of headings, divider and a stack of header over
// people pane. Only the pane and the row holding it stretch, so extra height goes to the people.
// It also sets m_people, which the constructor connects to and registers for the keys.
QWidget* MainWindow::buildListColumn()
{
    m_listColumn = new QWidget;
    auto* column = new QVBoxLayout(m_listColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Over the whole column while there is no cloud folder.
    m_cloudBanner = new CloudBanner;
    column->addWidget(m_cloudBanner);
    auto* row = new QHBoxLayout;
    column->addLayout(row, 1);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_headings = new HeadingsColumn(list());
    row->addWidget(m_headings);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    // Kept in a member because it has to be shown and hidden together with the headings column.
    m_headingsDivider = divider;
    row->addWidget(divider);

    auto* stack = new QVBoxLayout;
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    m_header = new ListHeader(list());
    stack->addWidget(m_header);
    m_pane = new PeopleListPane(list(), *m_nav);
    m_pane->setMinimumWidth(window::listMinimum);
    m_people = m_pane->table();
    stack->addWidget(m_pane, 1);
    row->addLayout(stack, 1);
    return m_listColumn;
}

void MainWindow::buildMenus()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    QAction* newWindow = file->addAction(QStringLiteral("New Window"), this, [this] { m_app.newWindow(); });
    newWindow->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
    file->addSeparator();
    QAction* close = file->addAction(QStringLiteral("Close Window"), this, &QWidget::close);
    close->setShortcut(QKeySequence::Close);
    m_quit = file->addAction(QStringLiteral("Quit"), this, [this] { m_app.quit(); });
    m_quit->setShortcut(QKeySequence::Quit);

    // The list runs one refresh at a time and queues the callers behind it.
    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    QAction* refresh = view->addAction(QStringLiteral("Refresh"), this, [this] { list().load(); });
    refresh->setShortcut(QKeySequence::Refresh);

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->addAction(QStringLiteral("Circles"), this, [this] { m_app.showCirclesHelp(); });
    help->addAction(QStringLiteral("Show App Log"), this, [] { SolContactsApp::showAppLog(); });
}

void MainWindow::buildToolbar()
{
    QToolBar* bar = addToolBar(QStringLiteral("Toolbar"));
    bar->setObjectName(QStringLiteral("toolbar"));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->setIconSize(QSize(shellmetrics::toolbarIconSize, shellmetrics::toolbarIconSize));
    // Qt offers this action in the window's context menu for toolbars; disabled, it cannot be used
    // to hide the only toolbar and the search field with it.
    bar->toggleViewAction()->setEnabled(false);

    m_newContact = bar->addAction(icons::icon(icons::Glyph::plus), QStringLiteral("New Contact"), this,
                                  &MainWindow::newContact);
    m_newContact->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    m_newContact->setShortcutContext(Qt::WindowShortcut);

    // Made without text: refreshHeadings() sets the title and tooltip, which depend on the
    // setting. The action changes the app's setting, and its change signal brings every window up
    // to date.
    m_headingsToggle = bar->addAction(icons::icon(icons::Glyph::headings), QString(), this,
                                      [this] { m_app.setShowHeadings(!m_app.showHeadings()); });

    m_sortButton = new QToolButton;
    // The two halves of the button differ: the main part emits clicked and flips the direction,
    // the arrow opens the menu. A right click opens the same menu.
    m_sortButton->setPopupMode(QToolButton::MenuButtonPopup);
    m_sortButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_sortMenu = new QMenu(m_sortButton);
    m_sortButton->setMenu(m_sortMenu);
    m_sortButton->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_sortButton, &QToolButton::clicked, this, &MainWindow::flipDirection);
    connect(m_sortButton, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_sortMenu->popup(m_sortButton->mapToGlobal(at)); });
    bar->addWidget(m_sortButton);

    // An empty expanding widget takes the spare width and pushes the search field and what follows
    // to the right end.
    auto* spacer = new QWidget;
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(spacer);

    m_search = new QLineEdit;
    m_search->setPlaceholderText(QStringLiteral("Name, company, email, phone, city, zip"));
    m_search->setClearButtonEnabled(true);
    m_search->setMinimumWidth(shellmetrics::searchMinWidth);
    m_search->setMaximumWidth(shellmetrics::searchMaxWidth);
    // The field and the list's search text follow each other. The comparison on both sides ends
    // the round trip, and it keeps setText from running on equal text, which would throw the
    // cursor to the end while somebody types in the middle.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (list().searchInput() != text)
            list().setSearchInput(text);
    });
    connect(&list(), &PeopleList::searchInputChanged, this, [this] {
        if (m_search->text() != list().searchInput())
            m_search->setText(list().searchInput());
    });
    bar->addWidget(m_search);
    bar->addSeparator();

    m_posterButton = new QToolButton;
    m_posterButton->setText(QStringLiteral("Poster"));
    m_posterButton->setIcon(icons::icon(icons::Glyph::poster));
    m_posterButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_posterButton->setPopupMode(QToolButton::InstantPopup);
    m_posterButton->setToolTip(QStringLiteral("Set a full-screen poster for this contact"));
    m_posterMenu = new QMenu(m_posterButton);
    m_posterButton->setMenu(m_posterMenu);
    bar->addWidget(m_posterButton);

    m_edit = bar->addAction(QStringLiteral("Edit"), this, [this] { m_actions->requestEdit(); });
    m_edit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    m_edit->setShortcutContext(Qt::WindowShortcut);
}

QString MainWindow::listTitle() const
{
    return window::listTitle(list());
}

// A chosen heading replaces the list title in the header only; the window title goes on naming the
// list.
QString MainWindow::headerText() const
{
    const std::optional<SectionKey>& heading = list().headingFilter();
    return heading ? heading->title() : listTitle();
}

void MainWindow::refreshTitle()
{
    setWindowTitle(cardtext::windowTitle(listTitle()));
    m_header->setText(headerText());
}

void MainWindow::setWindowWidth(double width)
{
    // A resize that changes only the height ends here, without laying out the headings again.
    if (m_windowWidth == width)
        return;
    m_windowWidth = width;
    refreshHeadings();
}

bool MainWindow::showsHeadingsColumn() const
{
    // The headings index the people list; over the Trash screen they would
    // offer letters that lead nowhere.
    return !list().showingTrash()
           && window::showsHeadingsColumn(m_app.showHeadings(), list().sortOrder(), m_windowWidth);
}

QWidget* MainWindow::headingsColumn() const
{
    return m_headings;
}

// Works out afresh whether the headings column is shown, then brings its width, the toggle and the
// toolbar's state into line. It is called for a change of sort order, Trash, setting or window
// width, as each can change the answer.
void MainWindow::refreshHeadings()
{
    const bool shows = showsHeadingsColumn();
    const int width = window::headingsWidth(list().sortOrder());
    m_headings->setFixedWidth(width);
    m_headings->setVisible(shows);
    m_headingsDivider->setVisible(shows);
    // The list pane has its own minimum, so the column's minimum grows by the headings' width
    // while they show. Otherwise the splitter could squeeze the two below what they need together.
    m_listColumn->setMinimumWidth(window::listMinimum + (shows ? width : 0));
    // A heading chosen in a column that is gone could not be undone: nothing
    // on screen would show it or clear it.
    if (!shows && list().headingFilter())
        list().setHeadingFilter(std::nullopt);
    // The label follows the setting, not what is on screen: in a window too narrow for the column
    // the setting can be on while the column is hidden.
    const bool want = m_app.showHeadings();
    m_headingsToggle->setText(window::headingsToggleTitle(want));
    m_headingsToggle->setToolTip(window::headingsToggleHelp(want));
    // Search, sort and headings act on the people list; the Trash has none.
    const bool trash = list().showingTrash();
    m_headingsToggle->setEnabled(!trash);
    m_sortButton->setEnabled(!trash);
    m_search->setEnabled(!trash);
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // Uses the event's new size; showing or hiding the headings depends on the whole window's
    // width, not the column's.
    setWindowWidth(event->size().width());
}

// Asks the editor, if a person pane was ever built, to finish. Closed means nothing stands in the
// way, kept means the window must stay, and underWay means a save is still running and
// editingEnded will tell the rest. Only closed is turned into kept by a standing error; underWay
// is passed on, since its outcome is not known yet.
EditFinish MainWindow::finishEditing()
{
    PersonPane* pane = m_detail->builtPersonPane();
    const EditFinish finish = pane ? pane->finishBeforeClosing() : EditFinish::closed;
    // A write that failed just before (a field left as the menu opened)
    // is told in the alert: going away over it would hide what was lost.
    if (finish == EditFinish::closed && list().actionError())
        return EditFinish::kept;
    return finish;
}

// Decides in order: an editor that must stay refuses the close, then whatever the app's leaving
// rules hold, then a save still running. For example, with a save under way the event is ignored
// and m_closeWhenEdited stays true; editingEnded(true) then posts a new close, which comes through
// here again and finds the editor closed.
void MainWindow::closeEvent(QCloseEvent* event)
{
    // Set first: a save can fail before finishEditing returns.
    m_closeWhenEdited = true;
    // Read before finishEditing(), so failures caused by finishing are not already in the count
    // that holdsClose gets to compare with.
    const quint64 failuresBefore = list().work().failures();
    const EditFinish finish = finishEditing();
    if (finish != EditFinish::underWay)
        m_closeWhenEdited = false;
    if (finish == EditFinish::kept) {
        event->ignore();
        return;
    }
    // What the user typed or chose in a sheet or popover holds the close,
    // also one that waited for the editor's save above; the last window
    // waits for the work under way, as Quit does, and is closed by that wait
    // once it may.
    if (m_app.leaving().holdsClose(this, finish == EditFinish::underWay, failuresBefore)) {
        // The close is now the leaving rules' affair. Left set, the flag would make editingEnded
        // post a second close of its own.
        m_closeWhenEdited = false;
        event->ignore();
        return;
    }
    if (finish == EditFinish::underWay) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void MainWindow::refreshSort()
{
    const PeopleList::SortOrder order = list().sortOrder();
    const bool descending = list().descending();
    m_sortButton->setText(window::sortLabel(order, descending));
    // Descending has the up arrow and ascending the down arrow, here and in the menu below; change
    // both places together.
    m_sortButton->setIcon(icons::icon(descending ? icons::Glyph::arrowUp : icons::Glyph::arrowDown));
    m_sortButton->setToolTip(window::sortHelp(order));

    m_sortMenu->clear();
    m_sortMenu->addSection(QStringLiteral("Direction"));
    auto* direction = new QActionGroup(m_sortMenu);
    direction->setExclusive(true);
    // The labels come from the sort order, so the two directions are named anew when the order
    // changes. The lambda takes down by value, because the loop variable is gone by the time an
    // item is chosen.
    for (const bool down : {false, true}) {
        QAction* item = m_sortMenu->addAction(icons::icon(down ? icons::Glyph::arrowUp : icons::Glyph::arrowDown),
                                              window::directionLabel(order, down));
        item->setCheckable(true);
        item->setChecked(descending == down);
        item->setActionGroup(direction);
        connect(item, &QAction::triggered, this, [this, down] { list().setDescending(down); });
    }
    m_sortMenu->addSection(QStringLiteral("Sort By"));
    for (const PeopleList::SortOrder each : allSortOrders()) {
        QAction* item = m_sortMenu->addAction(title(each));
        if (each == order)
            item->setIcon(icons::icon(icons::Glyph::checkmark));
        connect(item, &QAction::triggered, this, [this, each] { list().sort(each); });
    }
}

// Redraws nothing itself: the list's descendingChanged signal leads to refreshSort().
void MainWindow::flipDirection()
{
    list().setDescending(!list().descending());
}

void MainWindow::newContact()
{
    m_adding = ContactDraft(std::nullopt, std::nullopt);
    presentAddSheet();
}

// Does nothing without a draft or while an add sheet is open, so pressing New Contact twice gives
// one sheet.
void MainWindow::presentAddSheet()
{
    if (!m_adding || m_addSheet)
        return;
    auto editor = ContactEditor::make(list(), *m_adding, false, m_app.photos());
    QPointer<MainWindow> self(this);
    // The save may end after the window has gone; the QPointer then is null and nothing is
    // selected.
    editor->onSaved = [self](const QString& id) {
        if (self)
            self->m_nav->setSelection(id);
    };
    m_addSheet = new ContactEditorSheet(editor, this);
    m_addSheet->setAttribute(Qt::WA_DeleteOnClose);
    // Every way of ending the sheet, saved or cancelled, drops the draft, so a later call cannot
    // reopen it.
    connect(m_addSheet, &QDialog::finished, this, [this] { m_adding.reset(); });
    m_addSheet->open();
}

ContactEditorSheet* MainWindow::addSheet() const
{
    return m_addSheet;
}

// An empty group only clears the state; a group opens the merge sheet at once. The launch hooks
// use this too, with people found by name.
void MainWindow::setMergingPicked(const std::optional<DuplicateGroup>& group)
{
    m_mergingPicked = group;
    if (m_mergingPicked)
        presentMergeSheet();
}

void MainWindow::presentMergeSheet()
{
    if (!m_mergingPicked)
        return;
    // The window owns the merge: it goes on if the sheet is cancelled.
    auto* model = new MergeModel(
        list(), [&app = m_app] { return app.photos(); }, *m_mergingPicked,
        [this](const QString& id) {
            // The people picked for the merge are let go and the person with the given id is
            // selected in their place.
            m_nav->setPicked({});
            m_nav->setSelection(id);
        },
        this);
    MergeSheet* sheet = MergeSheet::present(model, this);
    // Clears the window's record of the group when the sheet ends; the model, being the window's
    // child, is not touched by this.
    connect(sheet, &QDialog::finished, this, [this] { m_mergingPicked.reset(); });
}

// Returns the finder already open, if there is one, so the sidebar and the launch hooks cannot
// stack two. It opens without blocking, and window modality leaves other main windows usable.
DuplicatesView* MainWindow::findDuplicates()
{
    if (m_duplicates)
        return m_duplicates;
    m_duplicates = new DuplicatesView(
        list(), [&app = m_app] { return app.photos(); }, this);
    m_duplicates->setAttribute(Qt::WA_DeleteOnClose);
    m_duplicates->setWindowModality(Qt::WindowModal);
    m_duplicates->open();
    return m_duplicates;
}

void MainWindow::refreshDetailToolbar()
{
    const bool enabled = m_actions->enabled();
    m_edit->setEnabled(enabled);
    // Pressed again while editing, Edit saves and closes the editor.
    m_edit->setText(m_actions->editing() ? QStringLiteral("Done") : QStringLiteral("Edit"));
    // A poster needs somewhere to be stored, so the button also waits for the photo store. The
    // sidecarChanged connection runs this again when the cloud folder's status changes.
    m_posterButton->setEnabled(enabled && m_app.photos() != nullptr);
    // Rebuilt on each refresh because the Remove item is there only while the contact has a
    // poster.
    m_posterMenu->clear();
    m_posterMenu->addAction(icons::icon(icons::Glyph::picture), QStringLiteral("Choose from Pictures\u2026"), this,
                            &MainWindow::choosePosterPicture);
    m_posterMenu->addAction(icons::icon(icons::Glyph::folder), QStringLiteral("Choose File\u2026"), this,
                            [this] { m_actions->setChoosingPosterFile(true); });
    if (m_actions->hasPoster()) {
        m_posterMenu->addSeparator();
        m_posterMenu->addAction(QStringLiteral("Remove Poster"), this, [this] { m_actions->requestRemovePoster(); });
    }
}

// Opens the dialog without blocking. The chosen file goes to the detail actions, and cancelling
// emits no fileSelected, so the present poster stays.
void MainWindow::choosePosterPicture()
{
    auto* dialog = new QFileDialog(this, QStringLiteral("Choose a Picture"),
                                   QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
                                   QStringLiteral("Pictures (*.jpg *.jpeg *.png *.heic *.heif *.webp *.gif *.bmp "
                                                  "*.tif *.tiff)"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this,
            [this](const QString& file) { m_actions->setPosterPick({file}); });
    dialog->open();
}

// Shows, updates or closes one alert to match the list's error. When any window's alert is
// dismissed, the shared error is cleared, the list signals the change, and the other windows come
// here with no error and close theirs. An error that replaces another while the box is open
// changes its text in place.
void MainWindow::refreshActionError()
{
    const std::optional<QString>& error = list().actionError();
    if (!error) {
        // Closing the box emits finished, which sets the error to nullopt once more; it is already
        // empty by then.
        if (m_errorBox && m_errorBox->isVisible())
            m_errorBox->close();
        return;
    }
    // Made once, at the first error, and reused, so the finished connection is made a single time.
    if (!m_errorBox) {
        m_errorBox = new QMessageBox(QMessageBox::Warning, QStringLiteral("Couldn't Do That"), QString(),
                                     QMessageBox::Ok, this);
        m_errorBox->setWindowModality(Qt::WindowModal);
        // Dismissing the alert in any way clears the error in every window.
        connect(m_errorBox, &QDialog::finished, this, [this] { list().setActionError(std::nullopt); });
    }
    m_errorBox->setText(QStringLiteral("Couldn't Do That"));
    m_errorBox->setInformativeText(*error);
    cardtext::makePlain(m_errorBox);
    questions::prepare(*m_errorBox, m_errorBox->button(QMessageBox::Ok));
    if (!m_errorBox->isVisible())
        m_errorBox->open();
}

void MainWindow::startLaunchHooks()
{
    // The hooks are the window's child and are kept, so a test or caller starting them again
    // reuses the same object.
    if (!m_hooks)
        m_hooks = new LaunchHooks(this);
    m_hooks->start();
}

} // namespace sol
