/*
 * Keeps a list of ids and resolves them to people again at each refresh and each merge, so what
 * shows and what is merged follow the list as it stands then. A refresh runs when ids are set or
 * the list reports a change; it rewrites the title and button, hands a new set of lines to the
 * model, then sizes the list view to fit them. The delegate draws from that model and cuts each
 * line to the viewport's width. Pressing the button wraps the people in a group and opens the
 * merge sheet over it.
 */
#include "SolContacts/Merge/PickedView.h"

#include "SolContacts/Merge/MergeForm.h"
#include "SolContacts/Merge/MergeMetrics.h"
#include "SolContacts/Merge/MergeSheet.h"
#include "SolContacts/Widgets/Fonts.h"
#include "SolContacts/Widgets/Icons.h"
#include "SolContacts/Widgets/ListRows.h"
#include "SolContactsKit/PeopleList/PeopleList.h"

#include <QAbstractListModel>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace sol {

// The picked people's lines: each one's name and accounts, shown whole on
// hover, never read as markup.
class PickedLines : public QAbstractListModel
{
public:
    // The name and accounts stay apart so that drawing can shorten the name alone; the joined text
    // serves the model's text roles, the tooltip and the width measurement.
    struct Line
    {
        QString name;
        QStringList accounts;
        QString whole;
    };

    using QAbstractListModel::QAbstractListModel;

    void setLines(QList<Line> lines)
    {
        // The swap has to sit between these two calls: the view drops its old rows and asks for
        // the count again, so it never indexes the new list by a stale row.
        beginResetModel();
        m_lines = std::move(lines);
        endResetModel();
    }
    const QList<Line>& lines() const { return m_lines; }

    // The list is flat, so a valid parent has no rows.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_lines.size()); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!listrows::holds(this, index, m_lines.size()))
            return {};
        const QString& whole = m_lines[index.row()].whole;
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return whole;
        // The tooltip is rich text so that a long line does not wrap. That is why the text is
        // escaped first: a less-than sign in a name then shows as typed.
        if (role == Qt::ToolTipRole)
            return QStringLiteral("<p style='white-space:pre'>%1</p>").arg(whole.toHtmlEscaped());
        return {};
    }
    // Rows are enabled but not selectable.
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return listrows::holds(this, index, m_lines.size()) ? Qt::ItemIsEnabled | Qt::ItemNeverHasChildren
                                                            : Qt::NoItemFlags;
    }

private:
    QList<Line> m_lines;
};

namespace {

// A line as the panel shows it at a viewport's width: a long name gives way
// with an ellipsis, and the accounts after it stay in sight.
QString fitted(const QFontMetrics& metrics, const PickedLines::Line& line, int viewportWidth)
{
    // Both side margins come off here, matching the text rectangle in paint; change one and the
    // other must follow.
    return mergeform::fittedAccountLine(line.name, line.accounts, metrics,
                                        viewportWidth - 2 * mergemetrics::pickedSideMargin);
}

// One picked person's line as plain text, cut to the panel's width.
class NameLineDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        // The same height per line is used in refresh to size the list, so the two sums must stay
        // equal or the last row is clipped or followed by a gap.
        return QSize(0, option.fontMetrics.height() + mergemetrics::pickedLineGap);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // PickedLines has no Q_OBJECT, so qobject_cast cannot be used on it.
        const auto* lines = dynamic_cast<const PickedLines*>(index.model());
        if (!lines || !listrows::holds(lines, index, lines->lines().size()))
            return;
        // The viewport's width is also what shownLine uses, so both cut a line at the same place.
        const auto* view = qobject_cast<const QAbstractScrollArea*>(option.widget);
        const int width = view ? view->viewport()->width() : option.rect.width();
        const QRect text(mergemetrics::pickedSideMargin, option.rect.top(), width - 2 * mergemetrics::pickedSideMargin,
                         option.fontMetrics.height());
        // The view draws its rows with one painter, so the font and pen set here are put back
        // afterwards.
        painter->save();
        painter->setFont(option.font);
        painter->setPen(option.palette.color(QPalette::WindowText));
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                          fitted(option.fontMetrics, lines->lines().at(index.row()), width));
        painter->restore();
    }
};

} // namespace

// Builds the widgets first and refreshes last, since refresh writes to the title, button, model
// and list view. With no ids yet it shows a count of 0 and a disabled button.
PickedView::PickedView(PeopleList& list, MergeModel::PhotoStore store, MergeModel::OnMerged onMerged, QWidget* parent)
    : QWidget(parent), m_list(&list), m_store(std::move(store)), m_onMerged(std::move(onMerged))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(mergemetrics::pickedPadding, mergemetrics::pickedPadding, mergemetrics::pickedPadding,
                               mergemetrics::pickedPadding);
    layout->setSpacing(mergemetrics::pickedSpacing);
    // This stretch and the equal one at the end keep the block centred vertically.
    layout->addStretch(1);

    auto* symbol = new QLabel;
    symbol->setPixmap(
        icons::icon(icons::Glyph::person).pixmap(mergemetrics::pageSymbolSize, mergemetrics::pageSymbolSize));
    symbol->setAlignment(Qt::AlignCenter);
    layout->addWidget(symbol);

    m_title = new QLabel;
    m_title->setFont(fonts::ofSize(mergemetrics::pickedTitleFontSize, QFont::Bold));
    m_title->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_title);

    m_area = new QListView;
    m_area->setFrameShape(QFrame::NoFrame);
    m_area->setMaximumSize(mergemetrics::pickedListMaxWidth, mergemetrics::pickedListMaxHeight);
    m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_area->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_area->setSelectionMode(QAbstractItemView::NoSelection);
    m_area->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Every line is as tall as the first, so only the lines in sight are
    // ever measured or drawn.
    m_area->setUniformItemSizes(true);
    m_area->setFont(fonts::ofSize(mergemetrics::pickedListFontSize));
    m_area->viewport()->setBackgroundRole(QPalette::Window);
    m_area->viewport()->setAutoFillBackground(false);
    // A view does not own its delegate or its model, so each is given a parent here that deletes
    // it.
    m_area->setItemDelegate(new NameLineDelegate(m_area));
    m_names = new PickedLines(this);
    m_area->setModel(m_names);
    layout->addWidget(m_area, 0, Qt::AlignHCenter);

    m_merge = new QPushButton;
    m_merge->setDefault(true);
    connect(m_merge, &QPushButton::clicked, this, &PickedView::merge);
    layout->addWidget(m_merge, 0, Qt::AlignHCenter);
    layout->addStretch(1);

    connect(&list, &PeopleList::peopleChanged, this, &PickedView::refresh);
    refresh();
}

void PickedView::setIDs(const QStringList& ids)
{
    m_ids = ids;
    refresh();
}

// An id that no longer resolves is skipped, so three ids with one gone give two people. A repeated
// id gives its person twice, and a list that is gone gives nobody.
QList<Person> PickedView::people() const
{
    QList<Person> out;
    if (!m_list)
        return out;
    for (const QString& id : m_ids)
        if (std::optional<Person> p = m_list->person(id))
            out << *p;
    return out;
}

// Reads the model as last refreshed, not the people list, and returns the uncut text.
QStringList PickedView::lines() const
{
    QStringList out;
    for (const PickedLines::Line& line : m_names->lines())
        out << line.whole;
    return out;
}

void PickedView::refresh()
{
    const QList<Person> picked = people();
    const qsizetype n = picked.size();
    m_title->setText(QStringLiteral("%1 Contacts Selected").arg(n));
    m_merge->setText(QStringLiteral("Merge %1 Contacts\u2026").arg(n));
    // The same minimum of two is checked again in merge, which can be called without the button.
    m_merge->setEnabled(n >= 2);
    QList<PickedLines::Line> named;
    named.reserve(n);
    for (const Person& p : picked)
        named.append({p.displayName(), m_list ? m_list->accountNames(p) : QStringList(),
                      m_list ? MergeModel::accountLine(*m_list, p) : p.displayName()});
    m_names->setLines(std::move(named));
    const QStringList shown = lines();
    const QFontMetrics metrics(m_area->font());
    int widest = 0;
    // Only the first few lines are measured, to bound the cost of a large pick; a wider line
    // further down is cut with an ellipsis. The minimum is needed because first() must not ask for
    // more than the list holds.
    for (const QString& line : shown.first(std::min<qsizetype>(shown.size(), mergemetrics::pickedMeasuredLines)))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    // Worked out in 64 bits and clamped before it is narrowed to int, so a huge pick cannot
    // overflow. Three lines of 20 pixels, gap included, ask for 60, then raised or capped to the
    // limits.
    const qint64 height = qint64(shown.size()) * (metrics.height() + mergemetrics::pickedLineGap);
    m_area->setFixedHeight(
        int(std::clamp<qint64>(height, mergemetrics::pickedListMinHeight, mergemetrics::pickedListMaxHeight)));
    // The delegate takes off two of the four margins, so the widest measured line keeps the slack
    // and two margins to spare unless the maximum width applies.
    m_area->setFixedWidth(std::min(mergemetrics::pickedListMaxWidth,
                                   widest + mergemetrics::pickedListSlack + 4 * mergemetrics::pickedSideMargin));
}

QString PickedView::shownLine(int row) const
{
    if (row < 0 || row >= m_names->lines().size())
        return {};
    return fitted(QFontMetrics(m_area->font()), m_names->lines()[row], m_area->viewport()->width());
}

// Returns null, opening nothing, when fewer than two people resolve or a sheet is still showing. A
// sheet that was closed does not block a new one, whether hidden or already deleted.
MergeSheet* PickedView::merge()
{
    const QList<Person> picked = people();
    if (picked.size() < 2 || !m_list || (m_sheet && m_sheet->isVisible()))
        return nullptr;
    DuplicateGroup group{picked, {QStringLiteral("picked")}};
    // The store and completion are passed without a move because this view may merge again. The
    // window, not this view, is handed to both the model and the sheet.
    auto* model = new MergeModel(*m_list, m_store, group, m_onMerged, window());
    m_sheet = MergeSheet::present(model, window());
    return m_sheet;
}

} // namespace sol
