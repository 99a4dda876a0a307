#include "SolContacts/Page/FieldPanel.h"

#include "SolContacts/Page/PageMetrics.h"
#include "SolContacts/Page/PanelBox.h"
#include "SolContacts/Widgets/Fonts.h"
#include "SolContacts/Widgets/Icons.h"
#include "SolContacts/Widgets/PosterPalette.h"
#include "SolContactsKit/Model/EntryPairing.h"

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
        const PanelRow::Type type = row->row() ? row->row()->type : PanelRow::Type::text;
        FieldEdit::Shown began = row->editingPanel();
        if (!began.known())
            began.entries << *row->editingShown();
        int entry = entryShowing(row->editingShown()->id, began, type);
        if (entry < 0) {
            PanelRow shown = row->row().value_or(PanelRow());
            shown.item = *row->editingShown();
            entry = insertShown(std::min(it.key(), entryCount()), shown);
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
        it.value()->configure(shownEntry(it.key()), m_kind);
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

int FieldPanel::entryShowing(const QString& id, const FieldEdit::Shown& shown, PanelRow::Type type) const
{
    if (!m_kind)
        return -1;
    const auto field = [](const ContactCard::Item& item) {
        return ContactDraft::Field{item.id, item.label, item.value, false};
    };
    qsizetype at = -1;
    QList<ContactDraft::Field> from;
    from.reserve(shown.entries.size());
    for (const ContactCard::Item& item : shown.entries) {
        if (item.id == id)
            at = from.size();
        from << field(item);
    }
    if (at < 0)
        return -1;
    // Rows of another type (a linked account among web addresses) are no pair.
    QList<ContactDraft::Field> to;
    to.reserve(m_entries.size());
    for (const PanelRow& r : m_entries)
        to << (r.type == type ? field(r.item) : ContactDraft::Field{QString(), r.item.label, QString(), false});
    const QList<qsizetype> pairs = EntryPairing::pairEntries(*m_kind == FieldKind::phone ? &ContactDraft::phones
                                                             : *m_kind == FieldKind::url ? &ContactDraft::urls
                                                                                         : &ContactDraft::emails,
                                                             from, to);
    return at < pairs.size() ? int(pairs[at]) : -1;
}

int FieldPanel::insertShown(int at, const PanelRow& shown)
{
    at = std::clamp(at, 0, entryCount());
    m_entries.insert(at, shown);
    // The rows placed so far at or after it move down with it.
    QHash<int, FieldRow*> moved;
    for (auto b = m_bound.begin(); b != m_bound.end(); ++b)
        moved.insert(b.key() >= at ? b.key() + 1 : b.key(), b.value());
    m_bound = moved;
    if (m_kept && *m_kept >= at)
        m_kept = *m_kept + 1;
    m_measured.reset();
    m_stale = true;
    return at;
}

FieldRow* FieldPanel::reopenTyped(const FieldEdit::Value& typed)
{
    if (!m_kind || *m_kind != typed.kind)
        return nullptr;
    const QList<ContactCard::Item>& began = typed.shown.entries;
    const auto was = std::find_if(began.cbegin(), began.cend(),
                                  [&](const ContactCard::Item& item) { return item.id == typed.id; });
    if (was == began.cend())
        return nullptr;
    const PanelRow::Type type = *m_kind == FieldKind::phone ? PanelRow::Type::phone : PanelRow::Type::text;
    int entry = entryShowing(typed.id, typed.shown, type);
    if (entry < 0) {
        // Gone from the card: back as it was shown, where it was.
        entry = insertShown(int(was - began.cbegin()), PanelRow{type, *was, {}, {}});
        bindRows();
    }
    FieldRow* row = rowFor(entry);
    if (!row)
        return nullptr;
    // An editor opened on the entry since (a Return meant for the alert
    // that had not shown yet) holds nothing of its own: the value typed
    // first takes its place. One typed in keeps its own typing.
    if (row->editor()) {
        if (row->holdsTyping())
            return nullptr;
        row->finishEditing(false);
    }
    return row->reopen(typed, m_entries[entry]) ? row : nullptr;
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

void FieldPanel::setTyping(PageTyping* typing)
{
    m_typing = typing;
    for (FieldRow* row : m_rows)
        row->setTyping(typing);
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

PanelRow FieldPanel::shownEntry(int entry) const
{
    PanelRow row = m_entries[entry];
    if (m_typing && m_kind && row.type != PanelRow::Type::link && !row.item.id.isEmpty())
        if (const std::optional<QString> sent = m_typing->sentValue(row.item.id))
            row.item.value = *sent;
    return row;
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
        row->setTyping(m_typing);
        row->setShownNow([panel = QPointer<FieldPanel>(this)] { return panel ? panel->shownNow() : FieldEdit::Shown(); });
        m_rows.append(row);
    }
    m_bound.insert(entry, row);
    row->setOnPoster(m_onPoster);
    row->configure(shownEntry(entry), m_kind);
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
