#include "SolContacts/Page/FieldPanel.h"

#include "SolContacts/Page/PageMetrics.h"
#include "SolContacts/Page/PanelBox.h"
#include "SolContacts/Widgets/Fonts.h"
#include "SolContacts/Widgets/Icons.h"
#include "SolContacts/Widgets/PosterPalette.h"

#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <algorithm>

namespace sol {

using namespace pagemetrics;

FieldPanel::FieldPanel(QWidget* parent) : QWidget(parent)
{
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(fonts::ofSize(titleFontSize, QFont::DemiBold));
    m_plus = new QToolButton(this);
    m_plus->setAutoRaise(true);
    m_plus->setIcon(icons::icon(icons::Glyph::plus));
    m_plus->setAccessibleName(QStringLiteral("Add"));
    connect(m_plus, &QToolButton::clicked, this, &FieldPanel::addOne);
    m_box = new PanelBox(this);
}

QString FieldPanel::title() const
{
    return m_title->text();
}

void FieldPanel::configure(const PanelModel& model, bool onPoster)
{
    m_title->setText(model.title);
    QPalette titlePalette = m_title->palette();
    titlePalette.setColor(QPalette::WindowText,
                          onPoster ? posterpalette::panelTitle : palette().color(QPalette::PlaceholderText));
    m_title->setPalette(titlePalette);
    m_kind = model.kind;
    m_birthday = model.birthday;
    m_plus->setVisible(model.kind && *model.kind != FieldKind::birthday);
    m_plus->setToolTip(model.kind ? QStringLiteral("Add ") + sol::title(*model.kind) : QString());
    m_box->setOnPoster(onPoster);
    m_onPoster = onPoster;
    m_entries = model.rows;
    m_measured.reset();
    m_stale = true;
    if (m_kept && *m_kept >= entryCount())
        m_kept.reset();
    // A row being edited goes with its entry, found by meaning among the new
    // ones (another program may have written it anew, moved it, or changed
    // it); an entry gone from the card stays as it was shown until the edit
    // ends. The other rows keep their places where those still exist. Each
    // is shown again with the new data.
    const QHash<int, FieldRow*> bound = m_bound;
    m_bound.clear();
    for (auto it = bound.begin(); it != bound.end(); ++it) {
        FieldRow* row = it.value();
        if (!row->editor() || !row->editingShown() || !m_kind)
            continue;
        int entry = entryShowing(*row->editingShown(), row->row() ? row->row()->type : PanelRow::Type::text);
        if (entry < 0) {
            entry = std::min(it.key(), entryCount());
            PanelRow shown = row->row().value_or(PanelRow());
            shown.item = *row->editingShown();
            m_entries.insert(entry, shown);
            // The rows placed so far at or after it move down with it.
            QHash<int, FieldRow*> moved;
            for (auto b = m_bound.begin(); b != m_bound.end(); ++b)
                moved.insert(b.key() >= entry ? b.key() + 1 : b.key(), b.value());
            m_bound = moved;
        }
        if (m_bound.contains(entry))
            continue;
        m_bound.insert(entry, row);
    }
    for (auto it = bound.begin(); it != bound.end(); ++it) {
        FieldRow* row = it.value();
        if (m_bound.values().contains(row))
            continue;
        if (it.key() < entryCount() && !m_bound.contains(it.key())) {
            m_bound.insert(it.key(), row);
        } else {
            if (row->editor())
                row->finishEditing(false);
            row->hide();
            m_free.append(row);
        }
    }
    for (auto it = m_bound.begin(); it != m_bound.end(); ++it) {
        it.value()->setOnPoster(onPoster);
        it.value()->configure(m_entries[it.key()], m_kind);
    }
    // The entries are measured and the band's rows made and placed when the
    // page places the panel, at the width it gives: measuring thousands of
    // entries at any other width is wasted, and at a narrow one each value
    // would be laid out line by line.
}

bool FieldPanel::editing() const
{
    return std::any_of(m_bound.begin(), m_bound.end(), [](const FieldRow* row) { return row->editor() != nullptr; });
}

int FieldPanel::entryShowing(const ContactCard::Item& shown, PanelRow::Type type) const
{
    if (!m_kind)
        return -1;
    // Rows of another type (a linked account among web addresses) are no pair.
    QList<ContactCard::Item> entries;
    entries.reserve(m_entries.size());
    for (const PanelRow& r : m_entries) {
        ContactCard::Item item = r.item;
        if (r.type != type)
            item.id = item.value = QString();
        entries << item;
    }
    return int(sol::entryShowing(*m_kind, shown, entries));
}

QList<FieldRow*> FieldPanel::rows() const
{
    QList<int> entries = m_bound.keys();
    std::sort(entries.begin(), entries.end());
    QList<FieldRow*> out;
    for (int entry : entries)
        out.append(m_bound.value(entry));
    return out;
}

void FieldPanel::measure()
{
    if (m_measured && (*m_measured == Measure::all || m_wanted == Measure::top))
        return;
    m_measured = m_wanted;
    // The rows made may move.
    m_stale = true;
    m_heights.resize(m_entries.size());
    m_tops.resize(m_entries.size());
    // One font lookup for all entries, not one each.
    const FieldRow::Metrics metrics;
    // The height an entry of one line takes.
    const int oneLine = std::max(minRowHeight, metrics.lineHeight);
    int y = boxPadding;
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_wanted == Measure::all || y < unplacedRowBand)
            m_heights[i] = FieldRow::heightOf(m_entries[i], m_rowWidth, m_kind, metrics);
        else
            m_heights[i] = m_entries[i].type == PanelRow::Type::phone ? phoneRowHeight : oneLine;
        m_tops[i] = y;
        y += m_heights[i] + rowSpacing;
    }
}

int FieldPanel::heightFor(int width, Measure measure)
{
    const int rowWidth = width - 2 * boxPadding;
    if (rowWidth != m_rowWidth)
        m_measured.reset();
    m_rowWidth = rowWidth;
    m_wanted = measure;
    if (m_entries.isEmpty())
        return emptyPanelHeight;
    this->measure();
    // The title, the box's padding above the first row and below the last.
    return m_tops.last() + m_heights.last() + boxPadding + titleHeight;
}

void FieldPanel::setOnFocusBack(FocusBack focusBack)
{
    m_onFocusBack = std::move(focusBack);
    for (FieldRow* row : m_rows)
        row->setOnFocusBack(m_onFocusBack);
}

void FieldPanel::setBand(int top, int bottom)
{
    if (top == m_bandTop && bottom == m_bandBottom && !m_stale)
        return;
    m_bandTop = top;
    m_bandBottom = bottom;
    bindRows();
}

void FieldPanel::keepEntry(std::optional<int> entry)
{
    if (m_kept == entry)
        return;
    m_kept = entry;
    bindRows();
}

FieldRow* FieldPanel::rowFor(int entry)
{
    if (entry < 0 || entry >= entryCount() || m_rowWidth < 0)
        return nullptr;
    if (FieldRow* row = m_bound.value(entry))
        return row;
    return bind(entry);
}

std::optional<int> FieldPanel::entryOf(const FieldRow* row) const
{
    for (auto it = m_bound.begin(); it != m_bound.end(); ++it)
        if (it.value() == row)
            return it.key();
    return std::nullopt;
}

FieldEdit::Shown FieldPanel::shownNow() const
{
    FieldEdit::Shown shown;
    shown.entries.reserve(m_entries.size());
    for (const PanelRow& r : m_entries)
        if (r.type != PanelRow::Type::link)
            shown.entries << r.item;
    shown.birthday = m_birthday;
    return shown;
}

FieldRow* FieldPanel::bind(int entry)
{
    FieldRow* row = m_free.isEmpty() ? nullptr : m_free.takeLast();
    if (!row) {
        row = new FieldRow(m_box);
        row->setOnEdit([panel = QPointer<FieldPanel>(this)](const FieldEdit& e, QWidget* anchor) {
            if (panel && panel->m_onEdit)
                panel->m_onEdit(e, anchor);
        });
        row->setOnFocusBack(m_onFocusBack);
        row->setShownNow([panel = QPointer<FieldPanel>(this)] { return panel ? panel->shownNow() : FieldEdit::Shown(); });
        m_rows.append(row);
    }
    m_bound.insert(entry, row);
    row->setOnPoster(m_onPoster);
    row->configure(m_entries[entry], m_kind);
    placeRow(entry, row);
    row->show();
    return row;
}

void FieldPanel::placeRow(int entry, FieldRow* row)
{
    measure();
    row->setGeometry(boxPadding, m_tops[entry], m_rowWidth, m_heights[entry]);
}

void FieldPanel::bindRows()
{
    // Not placed by the page since it was made.
    if (m_rowWidth < 0)
        return;
    measure();
    if (m_stale) {
        // The rows kept through a new model may have moved or changed height.
        m_stale = false;
        for (auto it = m_bound.begin(); it != m_bound.end(); ++it)
            placeRow(it.key(), it.value());
    }
    // The band in the box's coordinates.
    const int top = m_bandTop - titleHeight;
    const int bottom = m_bandBottom - titleHeight;
    // The first entry whose row reaches into the band.
    qsizetype first = std::upper_bound(m_tops.begin(), m_tops.end(), top) - m_tops.begin();
    if (first > 0 && m_tops[first - 1] + m_heights[first - 1] > top)
        --first;
    qsizetype last = first;
    while (last < m_entries.size() && m_tops[last] < bottom)
        ++last;
    const auto wanted = [&](int entry, const FieldRow* row) {
        return (entry >= first && entry < last) || entry == m_kept || row->editor();
    };
    // Rows leaving the band first, so the ones entering can take them.
    const QHash<int, FieldRow*> bound = m_bound;
    for (auto it = bound.begin(); it != bound.end(); ++it)
        if (!wanted(it.key(), it.value())) {
            m_bound.remove(it.key());
            it.value()->hide();
            m_free.append(it.value());
        }
    for (qsizetype entry = first; entry < last; ++entry)
        if (!m_bound.contains(int(entry)))
            bind(int(entry));
    if (m_kept)
        rowFor(*m_kept);
}

void FieldPanel::resizeEvent(QResizeEvent*)
{
    const int w = width();
    m_title->setGeometry(titleTextIndent, 0, w - titleTextRightRoom, titleTextHeight);
    m_plus->setGeometry(w - plusButtonRight, -1, plusButtonSize, plusButtonSize);
    m_box->setGeometry(0, titleHeight, w, height() - titleHeight);
    // A new panel is shown at a default size before the page places it.
    if (m_rowWidth < 0)
        return;
    m_stale = true;
    bindRows();
}

void FieldPanel::addOne()
{
    if (m_kind && m_onEdit)
        m_onEdit(FieldEdit{FieldEdit::Popover{QuickEditMode{QuickEditMode::Add{*m_kind}}}}, m_plus);
}

} // namespace sol
