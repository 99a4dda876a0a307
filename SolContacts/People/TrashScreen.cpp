/*
 * Lists the deleted contacts and lets the user restore them, delete them for good or empty the
 * whole Trash. refresh() rebuilds the list from the store's items, and makeRowsInSight() gives
 * widgets to the rows near the visible part as the list scrolls. A TrashRow turns drags and
 * sideways scrolling into one offset: swipeBy() changes it, place() lays the row out from it, and
 * settle() or cover() ends the swipe. Restoring and deleting run as list actions between
 * setWorking(true) and setWorking(false), and their callbacks check that the screen still exists.
 */
#include "SolContacts/People/TrashScreen.h"

#include "SolContacts/Actions/ListAction.h"
#include "SolContacts/People/PeopleMetrics.h"
#include "SolContacts/Widgets/CardText.h"
#include "SolContacts/Widgets/Fonts.h"
#include "SolContacts/Widgets/Notice.h"
#include "SolContacts/Widgets/QuestionBox.h"
#include "SolContactsKit/Activity.h"
#include "SolContactsKit/PeopleList/PeopleList.h"
#include "SolContactsKit/Sidecar/ContactTrash.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace sol {

namespace {

// Holds the trash item's ID, by which rowMenu() finds the item again.
constexpr int itemRole = Qt::UserRole;

// Hands the notice back through the reference, so refresh() can change its text later. The page
// has no parent until the stack takes it.
QWidget* noticePage(Notice*& notice)
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    notice = new Notice;
    layout->addWidget(notice, 0, Qt::AlignCenter);
    return page;
}

} // namespace

QString TrashScreen::relative(const QDateTime& when, const QDateTime& now)
{
    const QLocale locale;
    // Counts calendar days in local time, not spans of 24 hours: something deleted at 23:50 and
    // looked at 00:10 is "yesterday", though 20 minutes old.
    const qint64 days = when.toLocalTime().date().daysTo(now.toLocalTime().date());
    if (days <= 0) {
        // A deletion time ahead of now, as with clocks that differ, is held at 0 minutes and reads
        // "now".
        const qint64 minutes = std::max<qint64>(0, when.secsTo(now) / 60);
        if (minutes < 1)
            return tr("now");
        // English has one form for one and another for every other number;
        // a translation gives each text the plural forms of its language.
        if (minutes < 60)
            return minutes == 1 ? tr("%Ln minute ago", nullptr, 1) : tr("%Ln minutes ago", nullptr, int(minutes));
        // Rounds down: 119 minutes is still 1 hour.
        const qint64 hours = minutes / 60;
        return hours == 1 ? tr("%Ln hour ago", nullptr, 1) : tr("%Ln hours ago", nullptr, int(hours));
    }
    if (days == 1)
        return tr("yesterday");
    // From 2 to 13 days, so no form for a single day is needed.
    if (days < 14)
        return tr("%Ln days ago", nullptr, int(days));
    // From 14 to 59 days, rounded down: 20 days gives 2 weeks and 59 gives 8. It starts at 2, so
    // no form for a single week is needed.
    if (days < 60)
        return tr("%Ln weeks ago", nullptr, int(days / 7));
    // Older deletions read better as the date itself.
    return locale.toString(when.toLocalTime().date(), QLocale::ShortFormat);
}

// Gives, for example, "iCloud, Work · deleted 3 days ago".
QString TrashScreen::secondLine(const TrashItem& item, const QDateTime& now)
{
    QStringList accounts;
    for (const QString& account : item.accounts)
        accounts << cardtext::shown(account);
    return accounts.join(QStringLiteral(", ")) + QStringLiteral(" \u00B7 deleted ") + relative(item.deletedAt, now);
}

// Returns one text per item at the same index, empty where the name occurs once. rowWidget() puts
// it before the second line, so that people of the same name can be told apart.
QStringList TrashScreen::distinctions(const QList<TrashItem>& items)
{
    QHash<QString, QList<qsizetype>> byName;
    for (qsizetype i = 0; i < items.size(); ++i)
        byName[items[i].name].append(i);
    QStringList out(items.size());
    for (const QList<qsizetype>& same : std::as_const(byName)) {
        if (same.size() < 2)
            continue;
        QSet<QString> companies;
        for (const qsizetype i : same)
            companies.insert(items[i].organization);
        // The company where the companies differ; the e-mail where they do
        // not, or where there is none.
        for (const qsizetype i : same) {
            const TrashItem& item = items[i];
            // A missing company counts as a value of its own. If one of two namesakes has a
            // company and the other has none, the set holds two entries: the first shows the
            // company, the second the e-mail.
            const bool byCompany = companies.size() > 1 && !item.organization.isEmpty();
            // Without an e-mail the company is used even when the namesakes share it; it may be
            // empty, and then the row gets no addition.
            out[i] = byCompany || item.email.isEmpty() ? item.organization : item.email;
        }
    }
    return out;
}

TrashScreen::TrashScreen(PeopleList& list, QWidget* parent)
    : QWidget(parent), m_list(list), m_coalesce(new QTimer(this))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_stack = new QStackedLayout;
    // Page 0 is the notice and page 1, added below, the rows. refresh() switches by these numbers,
    // so the order must stay.
    m_stack->addWidget(noticePage(m_notice));
    m_rows = new QListWidget;
    m_rows->setFrameShape(QFrame::NoFrame);
    m_rows->setSelectionMode(QAbstractItemView::NoSelection);
    m_rows->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_rows, &QWidget::customContextMenuRequested, this, &TrashScreen::rowMenu);
    // Rows get their widgets as they come into sight: scrolled to, or
    // uncovered by a taller list.
    connect(m_rows->verticalScrollBar(), &QScrollBar::valueChanged, this, &TrashScreen::makeRowsInSight);
    // The range changes when the list is resized or laid out anew, which can bring rows into sight
    // without any scrolling.
    connect(m_rows->verticalScrollBar(), &QScrollBar::rangeChanged, this, &TrashScreen::makeRowsInSight);
    m_stack->addWidget(m_rows);
    outer->addLayout(m_stack, 1);

    // The bar sits outside the stack, so refresh() hides it separately whenever a notice takes the
    // place of the rows.
    m_bar = new QWidget;
    m_bar->setAutoFillBackground(true);
    m_bar->setBackgroundRole(QPalette::Window);
    auto* bar = new QHBoxLayout(m_bar);
    bar->setContentsMargins(peoplemetrics::headerPaddingX, peoplemetrics::headerPaddingY, peoplemetrics::headerPaddingX,
                            peoplemetrics::headerPaddingY);
    m_count = new QLabel;
    m_count->setFont(fonts::ofSize(peoplemetrics::trashCountFontSize));
    m_count->setForegroundRole(QPalette::PlaceholderText);
    bar->addWidget(m_count);
    bar->addStretch(1);
    m_emptyButton = new QPushButton(QStringLiteral("Empty Trash\u2026"));
    connect(m_emptyButton, &QPushButton::clicked, this, &TrashScreen::askToEmpty);
    bar->addWidget(m_emptyButton);
    outer->addWidget(m_bar);

    m_coalesce->setSingleShot(true);
    m_coalesce->setInterval(0);
    connect(m_coalesce, &QTimer::timeout, this, &TrashScreen::refresh);
    connect(&list, &PeopleList::trashItemsChanged, m_coalesce, qOverload<>(&QTimer::start));
    // Needs all the widgets made above, since it fills the rows, the notice and the bar.
    refresh();
}

// The coroutine takes its values as parameters, not captures: parameters are copied into its
// frame, while captures would go with the temporary lambda at the first suspension. The screen may
// be destroyed during the load, hence the QPointer; the list is a plain pointer and must outlive
// the load.
void TrashScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Read the items afresh each time the screen is shown.
    [](QPointer<TrashScreen> self, PeopleList* list) -> QCoro::Task<void> {
        co_await list->edits().loadTrash();
        // The store may have come since the last look, with nothing in it.
        if (self)
            self->refresh();
    }(this, &m_list);
}

void TrashScreen::refresh()
{
    const ActivityScope showing(QStringLiteral("Trash shown"));
    // This call does the work of a pending timer, which need not fire as well.
    m_coalesce->stop();
    // Deletes the old rows with their widgets. Scroll bar signals sent meanwhile reach
    // makeRowsInSight(), which returns at once for an empty list.
    m_rows->clear();
    m_shownItems.clear();
    m_distinctions.clear();
    if (!m_list.trash()) {
        m_shows = Shows::noTrash;
        m_notice->show(icons::Glyph::cloudSlash, QStringLiteral("Trash Needs the Cloud Folder"),
                       QStringLiteral("Deleted contacts are kept in the cloud folder."));
        m_stack->setCurrentIndex(0);
        m_bar->hide();
        return;
    }
    const QList<TrashItem>& items = m_list.trashItems();
    if (items.isEmpty()) {
        m_shows = Shows::empty;
        m_notice->show(icons::Glyph::trash, QStringLiteral("Trash Is Empty"),
                       QStringLiteral("Deleted contacts wait here until you empty the Trash."));
        m_stack->setCurrentIndex(0);
        m_bar->hide();
        return;
    }
    m_shows = Shows::items;
    // Set before the rows are added: until the row count has caught up with it, makeRowsInSight()
    // does nothing, so signals during the filling make no widgets.
    m_shownItems = items;
    m_distinctions = distinctions(items);
    // Every row first, then the widgets of the rows in sight: a row inserted
    // while widgets are in place lays out every widget again, and a widget
    // for each of thousands of rows would hold the window for seconds.
    for (const TrashItem& item : items) {
        auto* row = new QListWidgetItem(m_rows);
        row->setData(itemRole, item.id);
        // The width of 0 asks for no room sideways; the fixed height lets the list lay out rows
        // that have no widget yet.
        row->setSizeHint(QSize(0, peoplemetrics::trashRowHeight));
    }
    // Lays out now rather than on a later turn, because makeRowsInSight() asks for the positions
    // of the rows.
    m_rows->doItemsLayout();
    makeRowsInSight();
    m_count->setText(tr("%n in Trash", nullptr, int(items.size())));
    m_stack->setCurrentIndex(1);
    m_bar->show();
    // A refresh can arrive while an action is still running, so the buttons take on that state
    // again.
    setWorking(m_working);
}

// ------------------------------------------------------------------ TrashRow

TrashRow::TrashRow(QWidget* content, std::function<void()> restore, std::function<void()> deleteForever,
                   QWidget* parent)
    : QWidget(parent), m_content(content), m_actions(new QWidget(this)), m_idle(new QTimer(this)),
      m_onRestore(std::move(restore)), m_onDelete(std::move(deleteForever))
{
    // The actions lie under the content, which slides off them to the left.
    auto* actions = new QHBoxLayout(m_actions);
    // No margins or gaps, so the coloured buttons fill the uncovered strip from edge to edge.
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(0);
    auto action = [this](const QString& text, const QColor& fill, const char* name) {
        auto* button = new QPushButton(text, m_actions);
        button->setObjectName(QString::fromLatin1(name));
        button->setFlat(true);
        // Expanding both ways lets the buttons share a strip wider than they need and fill the
        // height of the row.
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        button->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; color: white; border: none; padding: 0 %2px; }")
                .arg(fill.name())
                .arg(peoplemetrics::swipeButtonPaddingX));
        return button;
    };
    // Trailing edge, outermost first: Delete Forever at the far end, Restore beside it.
    m_restore = action(QStringLiteral("Restore"), QColor(0, 122, 255), "swipeRestore");
    m_delete = action(QStringLiteral("Delete Forever"), QColor(255, 59, 48), "swipeDelete");
    actions->addWidget(m_restore);
    actions->addWidget(m_delete);
    // The row closes before the callback runs, and nothing here touches the row afterwards. The
    // same order holds for Delete Forever and in settle().
    connect(m_restore, &QPushButton::clicked, this, [this] {
        cover();
        m_onRestore();
    });
    connect(m_delete, &QPushButton::clicked, this, [this] {
        cover();
        m_onDelete();
    });
    m_content->setParent(this);
    // Without a filled background the actions underneath would show through the content.
    m_content->setAutoFillBackground(true);
    m_content->installEventFilter(this);
    // The mouse goes to the child under the pointer, so the labels need the filter too. Push
    // buttons are left out, so that pressing one stays a plain click.
    for (QWidget* child : m_content->findChildren<QWidget*>())
        if (!qobject_cast<QPushButton*>(child))
            child->installEventFilter(this);
    m_content->raise();
    // Touchpads send a swipe as a burst of scroll events; a pause ends it.
    m_idle->setSingleShot(true);
    // wheelEvent() restarts this timer with each sideways step, so it fires only once the steps
    // have stopped for this long.
    m_idle->setInterval(peoplemetrics::swipeEndMs);
    connect(m_idle, &QTimer::timeout, this, &TrashRow::settle);
    place();
}

// The offset at which both actions have their natural width. It reads size hints, not laid-out
// widths, so the result stays the same when place() hides Restore.
int TrashRow::revealWidth() const
{
    return m_restore->sizeHint().width() + m_delete->sizeHint().width();
}

int TrashRow::fullSwipeWidth() const
{
    // The larger of twice the reveal and three fifths of the row. With a reveal of 200, a row 500
    // wide gives 400 and one 1000 wide gives 600.
    return std::max(revealWidth() * 2, width() * 3 / 5);
}

// Derives the whole layout from m_offset, so whatever changes the offset must call this
// afterwards. With a reveal of 200, Restore shows up to an offset of 300; beyond that Delete
// Forever has the strip to itself.
void TrashRow::place()
{
    m_content->setGeometry(-m_offset, 0, width(), height());
    // After the row has become narrower the offset may exceed its width, so the strip is limited
    // here.
    const int shown = std::min(m_offset, width());
    m_actions->setGeometry(width() - shown, 0, shown, height());
    m_actions->setVisible(shown > 0);
    // Past the reveal, Delete Forever takes the growing room: the full swipe.
    m_restore->setVisible(shown <= revealWidth() * 3 / 2);
    // The row's own buttons would stand beside the uncovered ones, one
    // Restore beside the other: they step aside while the row is slid.
    for (QPushButton* own : m_content->findChildren<QPushButton*>())
        own->setVisible(m_offset == 0);
}

// Decides whether a released drag still counts as a swipe. Both tests start from the global point,
// as the row and the viewport have different origins.
bool TrashRow::endsOnRow(const QPoint& global) const
{
    if (!rect().contains(mapFromGlobal(global)))
        return false;
    // A row the list has scrolled partly away ends where its viewport does.
    const QWidget* viewport = parentWidget();
    return !viewport || viewport->rect().contains(viewport->mapFromGlobal(global));
}

void TrashRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void TrashRow::swipeBy(int dx)
{
    // A movement to the left is negative and uncovers more: from an offset of 50, a dx of -30
    // gives 80, and a dx of 100 stops at 0. The upper limit leaves room for both actions even in a
    // very narrow row.
    m_offset = std::clamp(m_offset - dx, 0, std::max(width(), revealWidth()));
    place();
}

// Ends a swipe, whether by mouse release, the end of scrolling or the idle timer. It deletes,
// stays open at the reveal or closes.
void TrashRow::settle()
{
    m_idle->stop();
    if (fullySwiped()) {
        cover();
        m_onDelete();
        return;
    }
    // Half of the reveal is the dividing line: with a reveal of 200, an offset of 99 closes the
    // row and 100 opens it to 200.
    m_offset = m_offset >= revealWidth() / 2 ? revealWidth() : 0;
    place();
}

void TrashRow::cover()
{
    // Stops a pending settle(), since the swipe it would have ended is over.
    m_idle->stop();
    m_offset = 0;
    place();
}

void TrashRow::wheelEvent(QWheelEvent* event)
{
    // Pixel steps are used where the device gives them. Otherwise the angle stands in, in eighths
    // of a degree: a usual wheel notch of 120 becomes 30 pixels.
    QPoint delta = event->pixelDelta();
    if (delta.isNull())
        delta = event->angleDelta() / 4;
    // The running timer means a sideways swipe is under way. This comes before the direction test
    // because an end event may carry no movement, and 0 against 0 would pass for vertical and be
    // ignored.
    if (event->phase() == Qt::ScrollEnd && m_idle->isActive()) {
        event->accept();
        settle();
        return;
    }
    // Up and down scroll the list as usual.
    if (std::abs(delta.x()) <= std::abs(delta.y())) {
        // An ignored event goes on to the parent, which is how the list gets to scroll.
        event->ignore();
        return;
    }
    event->accept();
    swipeBy(delta.x());
    // Devices that report no scroll phases never get here with an end, so for them the idle timer
    // settles the row.
    if (event->phase() == Qt::ScrollEnd)
        settle();
    else
        m_idle->start();
}

// Watches the content and its labels. Points are mapped from global to row coordinates because the
// content slides during a swipe, and its own coordinates would slide with it. Returning true keeps
// the event from the watched widget.
bool TrashRow::eventFilter(QObject* watched, QEvent* event)
{
    Q_UNUSED(watched);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Only the left button begins a possible swipe. Nothing is swallowed yet, as the press may
        // turn out to be a click.
        if (mouse->button() == Qt::LeftButton)
            m_pressAt = mapFromGlobal(mouse->globalPosition().toPoint());
        m_dragging = false;
        m_strayed = false;
        break;
    }
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Leaves out moves without a left press that began on this row.
        if (!m_pressAt || !(mouse->buttons() & Qt::LeftButton))
            break;
        const QPoint at = mapFromGlobal(mouse->globalPosition().toPoint());
        // Dragging a person up, down or out of the row is how people move
        // everywhere else in the window: that is never a swipe, and a swipe
        // that turns into it lets go of the row.
        if (m_strayed || at.y() < 0 || at.y() >= height()) {
            // Stays set until the next press, so coming back into the row does not resume the
            // swipe. Moves are still swallowed if a swipe had begun, and passed on if not.
            m_strayed = true;
            cover();
            return m_dragging;
        }
        const int dx = at.x() - m_pressAt->x();
        // Small jitters of a click stay below the platform's drag distance. Once past it, even the
        // smallest step moves the row.
        if (!m_dragging && std::abs(dx) < QApplication::startDragDistance())
            break;
        m_dragging = true;
        swipeBy(dx);
        // The reference point follows the pointer, so each move adds just its own step: from 300
        // to 280 to 260 is -20 twice, an offset of 40. Measuring from the first press would count
        // the first 20 twice.
        m_pressAt = at;
        return true;
    }
    case QEvent::MouseButtonRelease: {
        m_pressAt.reset();
        // Kept in a local, because the state is cleared before the branches below use it and
        // settle() or cover() runs.
        const bool dragged = m_dragging;
        m_dragging = false;
        // Letting go outside the visible part of the row cancels, so even a long swipe then
        // deletes nothing.
        if (dragged && (m_strayed || !endsOnRow(static_cast<QMouseEvent*>(event)->globalPosition().toPoint()))) {
            cover();
            return true;
        }
        if (dragged) {
            settle();
            return true;
        }
        // A click on the row covers uncovered actions again.
        if (m_offset > 0) {
            cover();
            return true;
        }
        break;
    }
    default: break;
    }
    return false;
}

// --------------------------------------------------------------- TrashScreen

QWidget* TrashScreen::rowWidget(const TrashItem& item, const QString& distinction)
{
    // Builds the content and wraps it in a TrashRow, which takes it as a child. The result has no
    // parent until makeRowsInSight() hands it to the list.
    auto* widget = new QWidget;
    auto* row = new QHBoxLayout(widget);
    row->setContentsMargins(peoplemetrics::trashRowPaddingX, peoplemetrics::trashRowPaddingY,
                            peoplemetrics::trashRowPaddingX, peoplemetrics::trashRowPaddingY);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(peoplemetrics::trashRowLineSpacing);
    auto* name = new QLabel(cardtext::shown(item.name));
    // Contact names are free text; plain format keeps any markup in them from being interpreted.
    name->setTextFormat(Qt::PlainText);
    // The relative time is worked out when the row is made and stays so until a refresh makes the
    // row again.
    const QString line = secondLine(item, QDateTime::currentDateTimeUtc());
    auto* second = new QLabel(distinction.isEmpty() ? line : distinction + QStringLiteral(" \u00B7 ") + line);
    second->setObjectName(QStringLiteral("secondLine"));
    second->setTextFormat(Qt::PlainText);
    second->setFont(fonts::ofSize(peoplemetrics::detailFontSize));
    second->setForegroundRole(QPalette::PlaceholderText);
    texts->addWidget(name);
    texts->addWidget(second);
    row->addLayout(texts, 1);
    auto* restore = new QPushButton(QStringLiteral("Restore"));
    // setWorking() finds the buttons by this name.
    restore->setObjectName(QStringLiteral("restore"));
    // A row scrolled into sight during a running action starts out disabled, since setWorking()
    // reached just the rows that existed then.
    restore->setEnabled(!m_working);
    // Captures a copy of the item, as refresh() may replace m_shownItems while the row is still in
    // use.
    connect(restore, &QPushButton::clicked, this, [this, item] { this->restore(item); });
    row->addWidget(restore);
    QPointer<TrashScreen> self(this);
    return new TrashRow(
        widget,
        [self, item] {
            if (self)
                self->restore(item);
        },
        [self, item] {
            if (self)
                self->deleteForever(item);
        });
}

void TrashScreen::makeRowsInSight()
{
    const int count = m_rows->count();
    // Widgets are made by index into m_shownItems, so the two must match in length. They do not
    // while refresh() is clearing or filling the list.
    if (count == 0 || count != m_shownItems.size())
        return;
    const QRect sight = m_rows->viewport()->rect();
    const QListWidgetItem* topItem = m_rows->itemAt(sight.topLeft());
    const QListWidgetItem* bottomItem = m_rows->itemAt(sight.bottomLeft());
    // No item at a corner means the rows do not reach it, as with a short list; the range then
    // runs to that end of the list.
    const int top = topItem ? m_rows->row(topItem) : 0;
    const int bottom = bottomItem ? m_rows->row(bottomItem) : count - 1;
    // A screenful either side as well, so a scroll shows made rows.
    const int span = bottom - top + 1;
    // With rows 10 to 19 in sight the span is 10, so rows 0 to 29 get widgets, held to the ends of
    // the list.
    const int last = std::min(count - 1, bottom + span);
    for (int i = std::max(0, top - span); i <= last; ++i) {
        QListWidgetItem* row = m_rows->item(i);
        // Widgets made earlier are kept, so scrolling back costs nothing.
        if (m_rows->itemWidget(row))
            continue;
        QWidget* widget = rowWidget(m_shownItems[i], m_distinctions[i]);
        m_rows->setItemWidget(row, widget);
        // In its place at once, not after the list's next layout.
        widget->setGeometry(m_rows->visualItemRect(row));
    }
}

void TrashScreen::rowMenu(const QPoint& at)
{
    QListWidgetItem* row = m_rows->itemAt(at);
    if (!row)
        return;
    // Looks the item up by ID in the list's present items, because they may have changed since the
    // rows were built and the refresh for it waits on a timer. If the item has gone, no menu
    // appears.
    const QString id = row->data(itemRole).toString();
    std::optional<TrashItem> item;
    for (const TrashItem& each : m_list.trashItems())
        if (each.id == id)
            item = each;
    if (!item)
        return;
    auto* menu = new QMenu(this);
    // popup() returns at once, so the menu has to delete itself when closed, and its entries hold
    // copies of the item.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Restore"), this, [this, i = *item] { restore(i); });
    menu->addAction(QStringLiteral("Delete Forever"), this, [this, i = *item] { deleteForever(i); });
    menu->popup(m_rows->viewport()->mapToGlobal(at));
}

// Remembers the state as well as applying it, for the rows that get their buttons later.
void TrashScreen::setWorking(bool working)
{
    m_working = working;
    for (QPushButton* button : m_rows->findChildren<QPushButton*>(QStringLiteral("restore")))
        button->setEnabled(!working);
    m_emptyButton->setEnabled(!working);
}

void TrashScreen::restore(const TrashItem& item)
{
    setWorking(true);
    // The action captures the list and a copy of the item rather than the screen, which may be
    // closed before the action ends.
    PeopleList* list = &m_list;
    QPointer<TrashScreen> self(this);
    startListAction(
        m_list,
        [list, item]() -> QCoro::Task<void> {
            auto task = list->edits().restore(item);
            co_await std::move(task);
        },
        [self] {
            if (self)
                self->setWorking(false);
        });
}

// Asks nothing itself: the menu entry, the uncovered button and a full swipe all come straight
// here.
void TrashScreen::deleteForever(const TrashItem& item)
{
    setWorking(true);
    PeopleList* list = &m_list;
    QPointer<TrashScreen> self(this);
    startListAction(
        m_list, [list, item] { return list->edits().deleteFromTrash(item); },
        [self] {
            if (self)
                self->setWorking(false);
        });
}

void TrashScreen::askToEmpty()
{
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Empty the Trash?"),
                                QStringLiteral("Empty the Trash?"), QMessageBox::NoButton, this);
    const int items = int(m_list.trashItems().size());
    box->setInformativeText(items == 1 ? tr("%n contact will be gone for good.", nullptr, items)
                                       : tr("%n contacts will be gone for good.", nullptr, items));
    QPushButton* empty = box->addButton(QStringLiteral("Empty Trash"), QMessageBox::DestructiveRole);
    // Cancel is the button handed to the shared setup of question boxes.
    questions::prepare(*box, box->addButton(QMessageBox::Cancel));
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [this, box, empty] {
        m_question = nullptr;
        // Cancel, Escape or closing the box leaves the Trash as it is; only the Empty Trash button
        // goes further.
        if (box->clickedButton() != empty)
            return;
        setWorking(true);
        PeopleList* list = &m_list;
        QPointer<TrashScreen> self(this);
        startListAction(
            m_list, [list] { return list->edits().emptyTrash(); },
            [self] {
                if (self)
                    self->setWorking(false);
            });
    });
    m_question = box;
    // Returns without waiting for an answer, so the work is done in the finished handler above and
    // not after this line.
    box->open();
}

} // namespace sol
