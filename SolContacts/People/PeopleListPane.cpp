/*
 * Picks one of three stacked pages from the state of PeopleList and, on the table page, one notice
 * or busy bar to lay over the table. The list's change signals start a zero-interval timer whose
 * timeout runs refresh, so a burst of changes is handled once. refresh asks shows for the page and
 * overlayFor for the overlay, then sets the widgets to match. Two outcomes, the Trash and an empty
 * list, also clear the picked people and the selection in Navigation, so refresh affects more than
 * this pane.
 */
#include "SolContacts/People/PeopleListPane.h"

#include "SolContacts/Actions/Navigation.h"
#include "SolContacts/People/PeopleMetrics.h"
#include "SolContacts/People/PeopleTable.h"
#include "SolContacts/People/StatusLine.h"
#include "SolContacts/People/TrashScreen.h"
#include "SolContacts/Widgets/Notice.h"
#include "SolContactsKit/PeopleList/PeopleList.h"

#include <QGridLayout>
#include <QProgressBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace sol {

namespace {

// What brings people into a list that has nobody.
QString emptyDescription(const PeopleList& list)
{
    // The first filter that is set decides the text: circle, then archive, then account. An
    // account id that matches none of the list's accounts falls through to the general sentence.
    if (list.circleFilter())
        return QStringLiteral("People you put in the %1 circle show here.").arg(title(*list.circleFilter()));
    if (list.showingHidden())
        return QStringLiteral("People you archive show here. Drag someone onto Archive to put them away.");
    if (const std::optional<QString>& id = list.accountFilter())
        for (const Account& account : list.accounts())
            if (account.id == *id)
                return QStringLiteral("Contacts you add to %1, or drag onto it, show here.").arg(account.name);
    return QStringLiteral("Contacts you add with New Contact show here.");
}

} // namespace

PeopleListPane::PeopleListPane(PeopleList& list, Navigation& nav, QWidget* parent)
    : QWidget(parent), m_list(list), m_nav(nav), m_coalesce(new QTimer(this))
{
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);

    m_trash = new TrashScreen(list);
    m_stack->addWidget(m_trash);

    auto* noAccessPage = new QWidget;
    auto* noAccessLayout = new QVBoxLayout(noAccessPage);
    m_noAccess = new Notice;
    m_noAccess->show(icons::Glyph::lock, QStringLiteral("No Access to Contacts"),
                     QStringLiteral("Allow reading and writing the address book's folder."));
    noAccessLayout->addWidget(m_noAccess, 0, Qt::AlignCenter);
    m_stack->addWidget(noAccessPage);

    m_tablePage = new QWidget;
    auto* column = new QVBoxLayout(m_tablePage);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* over = new QGridLayout;
    over->setContentsMargins(0, 0, 0, 0);
    m_table = new PeopleTable(list, nav);
    over->addWidget(m_table, 0, 0);
    m_overlay = new Notice;
    // The notice shares the table's grid cell and lies on top of it, so mouse events must pass
    // through to the table below.
    m_overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    over->addWidget(m_overlay, 0, 0, Qt::AlignCenter);
    m_spinner = new QProgressBar;
    // An equal minimum and maximum of 0 makes the bar show activity without a percentage.
    m_spinner->setRange(0, 0);
    m_spinner->setTextVisible(false);
    m_spinner->setFixedWidth(peoplemetrics::listBusyWidth);
    over->addWidget(m_spinner, 0, 0, Qt::AlignCenter);
    column->addLayout(over, 1);
    m_status = new StatusLine(list);
    column->addWidget(m_status);
    m_stack->addWidget(m_tablePage);

    m_coalesce->setSingleShot(true);
    m_coalesce->setInterval(0);
    connect(m_coalesce, &QTimer::timeout, this, &PeopleListPane::refresh);
    // Whatever shows, overlayFor or emptyDescription reads from the list needs its change signal
    // here, or the pane keeps showing the earlier state. The braces deduce one type, so the
    // signals must all have the same signature.
    for (auto signal : {&PeopleList::showingTrashChanged, &PeopleList::accessChanged, &PeopleList::isLoadingChanged,
                        &PeopleList::peopleChanged, &PeopleList::searchTextChanged, &PeopleList::sectionsChanged,
                        &PeopleList::errorMessageChanged, &PeopleList::indexChanged, &PeopleList::sortOrderChanged,
                        &PeopleList::fullReadAtChanged, &PeopleList::circleFilterChanged,
                        &PeopleList::accountFilterChanged, &PeopleList::showingHiddenChanged})
        connect(&list, signal, m_coalesce, qOverload<>(&QTimer::start));
    // Called directly so that the right page is set before the event loop first runs.
    refresh();
}

PeopleListPane::Shows PeopleListPane::shows() const
{
    // Tested before access, so a chosen Trash is shown even when access is denied.
    if (m_list.showingTrash())
        return Shows::trash;
    if (m_list.access() == AddressBookAccess::denied)
        return Shows::noAccess;
    return Shows::table;
}

PeopleListPane::Overlay PeopleListPane::overlayFor(const PeopleList& list)
{
    // The order of these tests decides which notice wins when several hold. Loading counts only
    // while there are no people: reading again with 200 already present leaves the table uncovered
    // by the busy bar.
    if (list.isLoading() && list.people().isEmpty())
        return Overlay::loading;
    if (list.sortAwaitsFullRead())
        return Overlay::awaitsFullRead;
    // Comes before the error test, so a search without sections reports no results even if a read
    // has failed as well.
    if (!list.searchText().isEmpty() && list.sections().isEmpty())
        return Overlay::noResults;
    if (list.errorMessage() && list.people().isEmpty())
        return Overlay::loadFailed;
    // A read still running is not taken for an empty list; that matters because refresh ends the
    // selection on empty.
    if (!list.isLoading() && list.searchText().isEmpty() && list.sections().isEmpty())
        return Overlay::empty;
    return Overlay::none;
}

void PeopleListPane::refresh()
{
    m_coalesce->stop();
    switch (shows()) {
    case Shows::trash:
        m_stack->setCurrentWidget(m_trash);
        // Nobody on the page is in the Trash list.
        endShownPeople();
        return;
    // The stack holds the page around the notice, not the notice itself, so the page is reached as
    // its parent. As with the Trash, returning here leaves m_overlayKind at its last value from
    // the table page.
    case Shows::noAccess: m_stack->setCurrentWidget(m_noAccess->parentWidget()); return;
    case Shows::table: m_stack->setCurrentWidget(m_tablePage); break;
    }
    m_overlayKind = overlayFor(m_list);
    m_spinner->setVisible(m_overlayKind == Overlay::loading);
    switch (m_overlayKind) {
    case Overlay::none:
    case Overlay::loading: m_overlay->clear(); break;
    case Overlay::awaitsFullRead:
        m_overlay->show(icons::Glyph::hourglass, QStringLiteral("Reading phones, addresses and pictures\u2026"),
                        QStringLiteral("This sort fills in when the background read finishes."));
        break;
    case Overlay::noResults:
        // Unlike the empty case, a search without matches leaves the selection alone, so the
        // person on the page stays while the user types.
        m_overlay->show(icons::Glyph::magnifier,
                        QStringLiteral("No Results for \u201C%1\u201D").arg(m_list.searchText()),
                        QStringLiteral("Check the spelling or try a new search."));
        break;
    case Overlay::loadFailed:
        m_overlay->show(icons::Glyph::triangle, QStringLiteral("Couldn't Load Contacts"),
                        m_list.errorMessage().value_or(QString()));
        break;
    case Overlay::empty:
        m_overlay->show(icons::Glyph::person, QStringLiteral("No Contacts"), emptyDescription(m_list));
        // Whoever the page showed is not in this list.
        endShownPeople();
        break;
    }
}

void PeopleListPane::endShownPeople()
{
    // Each value is set only if there is something to clear, so repeated refreshes of an empty
    // list don't set Navigation again.
    if (!m_nav.picked().isEmpty())
        m_nav.setPicked({});
    if (m_nav.selection())
        m_nav.setSelection(std::nullopt);
}

} // namespace sol
