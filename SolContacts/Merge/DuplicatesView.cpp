/*
 * Shows groups of people who look alike in a dialog and opens a merge sheet for the group picked.
 * Showing the dialog starts search(), which gathers candidates on the GUI thread, groups them on
 * another and stores the result in m_groups. refresh() then rebuilds title, page and rows from
 * m_groups and the strong-only switch. Model rows stand in the same order as visibleGroups(), so a
 * clicked row number goes straight to openGroup(). When a merge reports back, its group is taken
 * out of m_groups by id and refresh() runs again.
 */
#include "SolContacts/Merge/DuplicatesView.h"

#include "SolContacts/Merge/MergeMetrics.h"
#include "SolContacts/Merge/MergeSheet.h"
#include "SolContacts/Widgets/CardText.h"
#include "SolContacts/Widgets/Fonts.h"
#include "SolContacts/Widgets/ListRows.h"
#include "SolContactsKit/PeopleList/PeopleList.h"
#include "SolContactsKit/Tasks.h"

#include <QAbstractListModel>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QVBoxLayout>

namespace sol {

// The rows of the visible groups. A long list is painted row by row as it
// scrolls, so showing thousands of groups costs the GUI thread nothing up front.
class DuplicateRowsModel : public QAbstractListModel
{
public:
    // All that paint() needs for one row, worked out beforehand in refresh(). The members text has
    // been through cardtext::shown already; the name is held raw and goes through it when painted.
    struct Row
    {
        QString name;
        qsizetype count = 0;
        QStringList reasons;
        QString members;
    };

    // A full reset makes the view forget its current row, so Return has no row to open until one
    // is chosen again. Pointers handed out by row() end here too.
    void setRows(QList<Row> rows)
    {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    }
    // The row an index names, or null for an index of no row held now.
    const Row* row(const QModelIndex& index) const
    {
        // The pointer leads into m_rows and holds only until the next setRows(); use it at once
        // and do not keep it.
        return listrows::holds(this, index, m_rows.size()) ? &m_rows[index.row()] : nullptr;
    }
    // The list is flat: a valid parent is itself a row, and rows have no children.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // Only the name is offered, as display and screen reader text. The delegate reads the
        // other fields through row(), not through roles.
        const Row* at = row(index);
        if (at && (role == Qt::DisplayRole || role == Qt::AccessibleTextRole))
            return at->name;
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return row(index) ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
    }

private:
    // Same order and length as visibleGroups() at the last refresh(); openGroup() counts on it
    // when it is given a row number.
    QList<Row> m_rows;
};

namespace {

// A row: the first person's name and the group's size, the reasons as
// capsules (gray for a shared name, green for anything stronger), and the
// members with their accounts on at most two lines.
class GroupDelegate : public QStyledItemDelegate
{
public:
    // The view is also the delegate's parent and so deletes it, since setItemDelegate() does not
    // take ownership.
    GroupDelegate(const DuplicateRowsModel* model, QListView* view)
        : QStyledItemDelegate(view), m_model(model), m_view(view)
    {
    }

    // The height is the same for every row, which setUniformItemSizes() relies on: room for two
    // member lines is kept even when one is enough. The width is 0 because paint() takes the
    // viewport's. The fonts and gaps here must stay in step with those in paint().
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        const QFontMetrics heading(fonts::ofSize(mergemetrics::groupNameFontSize, QFont::DemiBold));
        const QFontMetrics small(fonts::ofSize(mergemetrics::groupTextFontSize));
        Q_UNUSED(option);
        return {0, mergemetrics::groupPaddingY + heading.height() + mergemetrics::groupLineGap + 2 * small.lineSpacing()
                       + mergemetrics::groupBottom};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // An index the model no longer holds paints nothing. The return comes before save(), so
        // the painter's state stack stays balanced.
        const DuplicateRowsModel::Row* at = m_model->row(index);
        if (!at)
            return;
        const DuplicateRowsModel::Row& row = *at;
        // Every row is as wide as the list.
        const QRect full(option.rect.left(), option.rect.top(), m_view->viewport()->width(), option.rect.height());
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // The row under the pointer, and the current row while the list
        // has the keys, so that Return's row is in sight.
        if (option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus))
            p->fillRect(full, option.palette.color(QPalette::AlternateBase));
        // Only the left, right, top and width of this rectangle are used below; what lies under
        // the members is set by groupBottom in sizeHint().
        const QRect r = full.adjusted(mergemetrics::groupPaddingX, mergemetrics::groupPaddingY,
                                      -mergemetrics::groupPaddingX, -mergemetrics::groupPaddingY);
        const QFont headingFont = fonts::ofSize(mergemetrics::groupNameFontSize, QFont::DemiBold);
        const QFont smallFont = fonts::ofSize(mergemetrics::groupTextFontSize);
        const QFontMetrics heading(headingFont);
        const QFontMetrics small(smallFont);
        const QColor secondary = option.palette.color(QPalette::PlaceholderText);

        // The capsules first, from the right, so the name knows its room.
        int right = r.right();
        p->setFont(smallFont);
        const int capsuleHeight = small.height() + mergemetrics::capsuleExtraHeight;
        // Centred on the heading line: with a heading 20 high and a capsule 16 high it starts 2
        // below the top. A capsule taller than the heading starts a little above it.
        const int capsuleTop = r.top() + (heading.height() - capsuleHeight) / 2;
        // Going backwards while moving left keeps the reasons in their own order when read from
        // left to right. With the right edge at 400, a width of 60 and a gap of 4, the last
        // capsule starts at 340 and the next one ends at 336.
        for (qsizetype i = row.reasons.size() - 1; i >= 0; --i) {
            const QString& reason = row.reasons[i];
            const int width = small.horizontalAdvance(reason) + mergemetrics::capsuleExtraWidth;
            const QRectF capsule(right - width, capsuleTop, width, capsuleHeight);
            // The reason is compared by its text, so only the exact string of Duplicates::sameName
            // comes out gray.
            QColor fill = reason == Duplicates::sameName ? QColor(Qt::gray) : QColor(40, 167, 69);
            fill.setAlphaF(0.2f);
            QPainterPath shape;
            shape.addRoundedRect(capsule, capsuleHeight / 2.0, capsuleHeight / 2.0);
            p->fillPath(shape, fill);
            p->setPen(option.palette.color(QPalette::Text));
            p->drawText(capsule, Qt::AlignCenter, reason);
            right -= width + mergemetrics::capsuleGap;
        }

        const QString count = QStringLiteral("\u00D7 %1").arg(row.count);
        // Measured in the heading font because the count is drawn with it too; only the pen
        // changes between name and count.
        const int countWidth = heading.horizontalAdvance(count);
        p->setFont(headingFont);
        p->setPen(option.palette.color(QPalette::Text));
        // What the capsules and the count leave for the name. With right at 336, left at 16, a
        // count 30 wide and a countRoom of 10, that is 280. Wide capsules in a narrow list could
        // push it below zero, hence the floor.
        const int nameRoom = std::max(0, right - r.left() - countWidth - mergemetrics::countRoom);
        const QString name = cardtext::shown(heading.elidedText(row.name, Qt::ElideRight, nameRoom));
        p->drawText(QRect(r.left(), r.top(), nameRoom, heading.height()), Qt::AlignLeft | Qt::AlignVCenter, name);
        p->setPen(secondary);
        // Placed by the width of the name as drawn, so the count follows a short name closely
        // instead of standing at the end of the name's room.
        p->drawText(QRect(r.left() + heading.horizontalAdvance(name) + mergemetrics::countGap, r.top(),
                          countWidth + mergemetrics::countSlack, heading.height()),
                    Qt::AlignLeft | Qt::AlignVCenter, count);

        p->setFont(smallFont);
        const QRect members(r.left(), r.top() + heading.height() + mergemetrics::groupLineGap, r.width(),
                            2 * small.lineSpacing());
        QString text = row.members;
        // Two lines at most: what does not fit ends with an ellipsis.
        QTextLayout layout(text, smallFont);
        // The layout serves only to find where the first line breaks. If "Ann (Home) · Bob (Work)"
        // breaks before Bob, the second line starts at 13: the first 13 characters stay, and the
        // rest is trimmed and cut to one line. The line feed put between them is what breaks the
        // text, as drawText() is not asked to wrap. A text that fits on one line gives no valid
        // second line and stays as it is.
        layout.beginLayout();
        QTextLine first = layout.createLine();
        first.setLineWidth(members.width());
        QTextLine second = layout.createLine();
        if (second.isValid()) {
            second.setLineWidth(members.width());
            const QString rest = text.mid(second.textStart());
            text = text.left(second.textStart()) + QLatin1Char('\n')
                   + small.elidedText(rest.trimmed(), Qt::ElideRight, members.width());
        }
        layout.endLayout();
        p->drawText(members, Qt::AlignLeft | Qt::AlignTop, text);
        p->setPen(option.palette.color(QPalette::Midlight));
        // bottomLeft() of a QRect is its last row of pixels, so for a row at 0 with height 60 the
        // line lies at 59, inside the row and not over the next one.
        p->drawLine(full.bottomLeft() + QPoint(mergemetrics::separatorInset, 0),
                    full.bottomRight() - QPoint(mergemetrics::separatorInset, 0));
        p->restore();
    }

private:
    const DuplicateRowsModel* m_model;
    QListView* m_view;
};

} // namespace

// Only builds the pages. m_loading starts out true, so the refresh() at the end shows the loading
// page; the search waits for showEvent(). The photo store is kept to be handed to each merge
// model.
DuplicatesView::DuplicatesView(PeopleList& list, MergeModel::PhotoStore store, QWidget* parent)
    : QDialog(parent), m_list(&list), m_store(std::move(store))
{
    setMinimumSize(mergemetrics::duplicatesMinWidth, mergemetrics::duplicatesMinHeight);
    auto* outer = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    m_toggle = new QCheckBox(QStringLiteral("Phone or email matches only"));
    m_toggle->setToolTip(QStringLiteral("Hide groups that only share a name"));
    connect(m_toggle, &QCheckBox::toggled, this, &DuplicatesView::setStrongOnly);
    top->addStretch(1);
    top->addWidget(m_toggle);
    outer->addLayout(top);

    m_pages = new QStackedWidget;
    m_loadingPage = new QWidget;
    {
        auto* l = new QVBoxLayout(m_loadingPage);
        l->addStretch(1);
        auto* busy = new QProgressBar;
        // A range of 0 to 0 makes the bar run without an end, as the grouping reports no progress.
        busy->setRange(0, 0);
        busy->setTextVisible(false);
        busy->setFixedWidth(mergemetrics::duplicatesBusyWidth);
        l->addWidget(busy, 0, Qt::AlignHCenter);
        auto* text = new QLabel(QStringLiteral("Looking for duplicates\u2026"));
        text->setAlignment(Qt::AlignCenter);
        l->addWidget(text);
        l->addStretch(1);
    }
    m_emptyPage = new QWidget;
    {
        auto* l = new QVBoxLayout(m_emptyPage);
        l->addStretch(1);
        auto* symbol = new QLabel;
        symbol->setPixmap(style()
                              ->standardIcon(QStyle::SP_DialogApplyButton)
                              .pixmap(mergemetrics::pageSymbolSize, mergemetrics::pageSymbolSize));
        symbol->setAlignment(Qt::AlignCenter);
        l->addWidget(symbol);
        auto* title = new QLabel(QStringLiteral("No Duplicates"));
        title->setFont(fonts::ofSize(mergemetrics::emptyTitleFontSize, QFont::Bold));
        title->setAlignment(Qt::AlignCenter);
        l->addWidget(title);
        auto* text = new QLabel(QStringLiteral("No two contacts share a name, phone or email."));
        text->setForegroundRole(QPalette::PlaceholderText);
        text->setAlignment(Qt::AlignCenter);
        l->addWidget(text);
        l->addStretch(1);
    }
    m_model = new DuplicateRowsModel;
    // setModel() does not take ownership, so the dialog is made the model's parent.
    m_model->setParent(this);
    m_rows = new QListView;
    m_rows->setModel(m_model);
    m_rows->setItemDelegate(new GroupDelegate(m_model, m_rows));
    m_rows->setUniformItemSizes(true);
    m_rows->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Nothing is ever selected, but the view still has a current row, which the arrow keys move
    // and Return opens.
    m_rows->setSelectionMode(QAbstractItemView::NoSelection);
    m_rows->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_rows->setMouseTracking(true);
    m_rows->viewport()->setCursor(Qt::PointingHandCursor);
    connect(m_rows, &QListView::clicked, this, [this](const QModelIndex& index) { openGroup(index.row()); });
    // Return and Enter open the current row as a click does.
    m_rows->installEventFilter(this);
    m_pages->addWidget(m_loadingPage);
    m_pages->addWidget(m_emptyPage);
    m_pages->addWidget(m_rows);
    outer->addWidget(m_pages, 1);

    auto* buttons = new QDialogButtonBox;
    QPushButton* done = buttons->addButton(QStringLiteral("Done"), QDialogButtonBox::RejectRole);
    connect(done, &QPushButton::clicked, this, &QDialog::reject);
    outer->addWidget(buttons);
    refresh();
}

// Worked out anew on each call. With groups A, B and C of which only B and C have a strong reason,
// the switch gives B and C, and row 0 then means B.
QList<DuplicateGroup> DuplicatesView::visibleGroups() const
{
    if (!m_strongOnly)
        return m_groups;
    QList<DuplicateGroup> strong;
    for (const DuplicateGroup& g : m_groups)
        if (g.hasStrongReason())
            strong << g;
    return strong;
}

QString DuplicatesView::title() const
{
    // The count follows the switch, and is 0 until the first search is done.
    return QStringLiteral("Duplicates (%1)").arg(m_loading ? 0 : visibleGroups().size());
}

int DuplicatesView::rowCount() const
{
    return m_model->rowCount();
}

QWidget* DuplicatesView::currentPage() const
{
    return m_pages->currentWidget();
}

// Serves both the tick box and callers. m_strongOnly is set before setChecked(), whose toggled
// signal comes back in here: that inner call finds the value already in place and returns, so the
// rows are rebuilt once.
void DuplicatesView::setStrongOnly(bool on)
{
    if (m_strongOnly == on)
        return;
    m_strongOnly = on;
    if (m_toggle->isChecked() != on)
        m_toggle->setChecked(on);
    refresh();
}

// Gives for example "Ann (Home, Work) · Bob", where Bob has no account names and so gets no
// brackets. Names and accounts each go through cardtext::shown before they are joined.
QString DuplicatesView::membersLine(PeopleList& list, const DuplicateGroup& group)
{
    QStringList parts;
    for (const Person& p : group.people) {
        QStringList accounts;
        for (const QString& account : list.accountNames(p))
            accounts << cardtext::shown(account);
        const QString name = cardtext::shown(p.displayName());
        parts << (accounts.isEmpty()
                      ? name
                      : name + QStringLiteral(" (") + accounts.join(QStringLiteral(", ")) + QLatin1Char(')'));
    }
    return parts.join(QStringLiteral(" \u00B7 "));
}

void DuplicatesView::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The task is not kept: the coroutine starts at once and runs on by itself, even past the life
    // of the dialog, which is why search() holds a guarded pointer.
    search();
}

QCoro::Task<void> DuplicatesView::search()
{
    QPointer<DuplicatesView> self(this);
    if (!m_list)
        co_return;
    QList<Person> candidates;
    // Hidden people and those without details take no part. The list is read here, before the
    // first wait, and the other thread works on its own copy of the candidates.
    for (const Person& p : m_list->people())
        if (!p.hidden() && p.detailed())
            candidates << p;
    auto grouping = tasks::run(tasks::userInitiated(), [candidates] { return Duplicates::groups(candidates); });
    // The dialog may be deleted during this wait, so self is checked before any member is touched.
    QList<DuplicateGroup> found = co_await std::move(grouping);
    if (!self)
        co_return;
    m_groups = std::move(found);
    // Nothing sets this back to true. When the dialog is shown again, the former groups stay on
    // screen until the new search ends.
    m_loading = false;
    refresh();
}

void DuplicatesView::refresh()
{
    // Done before the early returns, so the title is right on the loading page as well.
    setWindowTitle(title());
    if (m_loading) {
        m_pages->setCurrentWidget(m_loadingPage);
        return;
    }
    // The groups come back from another thread: the list may have gone.
    if (!m_list)
        return;
    const QList<DuplicateGroup> visible = visibleGroups();
    QList<DuplicateRowsModel::Row> rows;
    rows.reserve(visible.size());
    // first() must not be called on an empty list, so a group without people gets an empty name.
    for (const DuplicateGroup& g : visible)
        rows.append({g.people.isEmpty() ? QString() : g.people.first().displayName(), g.people.size(), g.reasons,
                     membersLine(*m_list, g)});
    m_model->setRows(std::move(rows));
    m_pages->setCurrentWidget(visible.isEmpty() ? m_emptyPage : m_rows);
}

bool DuplicatesView::eventFilter(QObject* watched, QEvent* event)
{
    // Keys with a modifier go on to the dialog, except that the number pad's Enter carries
    // KeypadModifier and must count as plain. Shift+Return leaves a modifier over and is not
    // taken.
    if (watched == m_rows && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && !(key->modifiers() & ~Qt::KeypadModifier)) {
            // Taken here either way: the dialog would read it as its
            // default button and close the finder.
            const QModelIndex current = m_rows->currentIndex();
            // There is no current row in an empty list or just after the rows were reset.
            if (current.isValid())
                openGroup(current.row());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Returns null, and opens nothing, for an index outside the visible groups, when the people list
// is gone, or while another merge sheet is on screen.
MergeSheet* DuplicatesView::openGroup(qsizetype visibleIndex)
{
    const QList<DuplicateGroup> visible = visibleGroups();
    if (visibleIndex < 0 || visibleIndex >= visible.size() || !m_list || (m_sheet && m_sheet->isVisible()))
        return nullptr;
    const DuplicateGroup group = visible[visibleIndex];
    QPointer<DuplicatesView> self(this);
    // The group is known by its id from here on, since the switch or a new search may move it to
    // another row before the merge is done.
    const QString mergedID = group.id();
    auto* model = new MergeModel(*m_list, m_store, group, [self, mergedID](const QString&) {
        if (!self)
            return;
        // If a newer search has already left the group out, nothing is removed and the refresh
        // does no harm.
        self->m_groups.removeIf([&mergedID](const DuplicateGroup& g) { return g.id() == mergedID; });
        self->refresh();
    });
    // The window owns the model, so a merge still running when this sheet
    // closes ends in peace.
    model->setParent(parentWidget() ? static_cast<QObject*>(parentWidget()) : static_cast<QObject*>(m_list.data()));
    // m_sheet is a guarded pointer, so it turns null by itself once the sheet is deleted; a sheet
    // that is only hidden is caught by the isVisible() test above.
    m_sheet = MergeSheet::present(model, this);
    return m_sheet;
}

} // namespace sol
