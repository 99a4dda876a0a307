/*
 * Picks which of three stacked pages fills the column and, on the table page, which notice or
 * spinner lies over the table. The listed signals of the people list start a zero-length timer, so
 * a burst of changes ends in one refresh, which reads the list's state afresh instead of tracking
 * what changed. That refresh takes the page from shows() and then, for the table page alone, the
 * notice from overlayFor().
 */
#include "SolContacts/Shell/PeopleListPane.h"

#include "SolContacts/Shell/PeopleTable.h"
#include "SolContacts/Shell/StatusLine.h"
#include "SolContacts/Shell/TrashScreen.h"
#include "SolContactsKit/PeopleList/PeopleList.h"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace sol {

namespace {

QString noticeText(const QString& title, const QString& description)
{
    // Both values are escaped because the label renders HTML: a search for "<b>" is shown as
    // typed. The two-argument arg() fills both places in one pass, so a "%2" inside the title
    // stays literal.
    return QStringLiteral("<p style='font-size:17px;font-weight:600'>%1</p><p>%2</p>")
        .arg(title.toHtmlEscaped(), description.toHtmlEscaped());
}

} // namespace

PeopleListPane::PeopleListPane(PeopleList& list, Navigation& nav, QWidget* parent)
    : QWidget(parent), m_list(list), m_coalesce(new QTimer(this))
{
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);

    m_trash = new TrashScreen(list);
    m_stack->addWidget(m_trash);

    m_noAccess = new QLabel(noticeText(QStringLiteral("No Access to Contacts"),
                                       QStringLiteral("Allow reading and writing the address book's folder.")));
    m_noAccess->setAlignment(Qt::AlignCenter);
    m_noAccess->setWordWrap(true);
    m_stack->addWidget(m_noAccess);

    m_tablePage = new QWidget;
    auto* column = new QVBoxLayout(m_tablePage);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* over = new QGridLayout;
    over->setContentsMargins(0, 0, 0, 0);
    m_table = new PeopleTable(list, nav);
    // Table, notice and spinner share one grid cell; those added later lie on top.
    over->addWidget(m_table, 0, 0);
    m_overlay = new QLabel;
    m_overlay->setAlignment(Qt::AlignCenter);
    m_overlay->setWordWrap(true);
    m_overlay->setTextFormat(Qt::RichText);
    m_overlay->setContentsMargins(20, 20, 20, 20);
    // Lets clicks and scrolling over the notice reach the table beneath.
    m_overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    over->addWidget(m_overlay, 0, 0, Qt::AlignCenter);
    m_spinner = new QProgressBar;
    // An empty range makes the bar a busy indicator with no percentage.
    m_spinner->setRange(0, 0);
    m_spinner->setTextVisible(false);
    m_spinner->setFixedWidth(120);
    over->addWidget(m_spinner, 0, 0, Qt::AlignCenter);
    column->addLayout(over, 1);
    m_status = new StatusLine(list);
    column->addWidget(m_status);
    m_stack->addWidget(m_tablePage);

    m_coalesce->setSingleShot(true);
    m_coalesce->setInterval(0);
    connect(m_coalesce, &QTimer::timeout, this, &PeopleListPane::refresh);
    // One loop can connect them all because the signals share a single pointer type. qOverload
    // picks the start() without arguments, which keeps the interval of 0.
    for (auto signal : {&PeopleList::showingTrashChanged, &PeopleList::accessChanged, &PeopleList::isLoadingChanged,
                        &PeopleList::peopleChanged, &PeopleList::searchTextChanged, &PeopleList::sectionsChanged,
                        &PeopleList::errorMessageChanged, &PeopleList::indexChanged, &PeopleList::sortOrderChanged,
                        &PeopleList::fullReadAtChanged})
        connect(&list, signal, m_coalesce, qOverload<>(&QTimer::start));
    refresh();
}

PeopleListPane::Shows PeopleListPane::shows() const
{
    // Tested before access, so the Trash screen shows even while access is denied.
    if (m_list.showingTrash())
        return Shows::trash;
    if (m_list.access() == AddressBookAccess::denied)
        return Shows::noAccess;
    return Shows::table;
}

// The first match wins. With no people, no load running, no sort waiting, a search for "ann", no
// sections and an error set, the result is noResults, not loadFailed. Once people are listed,
// neither a reload nor a failed read covers them.
PeopleListPane::Overlay PeopleListPane::overlayFor(const PeopleList& list)
{
    if (list.isLoading() && list.people().isEmpty())
        return Overlay::loading;
    if (list.sortAwaitsFullRead())
        return Overlay::awaitsFullRead;
    if (!list.searchText().isEmpty() && list.sections().isEmpty())
        return Overlay::noResults;
    if (list.errorMessage() && list.people().isEmpty())
        return Overlay::loadFailed;
    return Overlay::none;
}

void PeopleListPane::refresh()
{
    m_coalesce->stop();
    switch (shows()) {
    // Returning here leaves m_overlayKind as the table page last set it.
    case Shows::trash: m_stack->setCurrentWidget(m_trash); return;
    case Shows::noAccess: m_stack->setCurrentWidget(m_noAccess); return;
    case Shows::table: m_stack->setCurrentWidget(m_tablePage); break;
    }
    m_overlayKind = overlayFor(m_list);
    m_spinner->setVisible(m_overlayKind == Overlay::loading);
    QString text;
    switch (m_overlayKind) {
    // The text stays empty for these two, which hides the label below; loading has the spinner
    // instead.
    case Overlay::none:
    case Overlay::loading: break;
    case Overlay::awaitsFullRead:
        text = noticeText(QStringLiteral("Reading phones, addresses and pictures\u2026"),
                          QStringLiteral("This sort fills in when the background read finishes."));
        break;
    case Overlay::noResults:
        text = noticeText(QStringLiteral("No Results for \u201C%1\u201D").arg(m_list.searchText()),
                          QStringLiteral("Check the spelling or try a new search."));
        break;
    case Overlay::loadFailed:
        text = noticeText(QStringLiteral("Couldn't Load Contacts"), m_list.errorMessage().value_or(QString()));
        break;
    }
    m_overlay->setText(text);
    m_overlay->setVisible(!text.isEmpty());
}

} // namespace sol
