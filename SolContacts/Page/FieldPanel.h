#pragma once
// A field panel of the person page: a small title with a plus button, and a
// rounded box holding one row per entry. The panel keeps every entry and its
// height, but makes row views only for the entries in the band of the page
// the user can reach soon (set by the page as it scrolls), plus any row that
// is being edited or is marked: a card with thousands of entries costs a few
// dozen views. Row views are pooled: made when the band needs more than
// before, hidden and handed to other entries when not needed, never deleted.
#include "SolContacts/Page/FieldRow.h"
#include "SolContacts/Page/PageMetrics.h"

#include <QHash>
#include <QWidget>
#include <optional>

class QLabel;
class QToolButton;

namespace sol {

class PanelBox;

class FieldPanel : public QWidget
{
    Q_OBJECT

public:
    explicit FieldPanel(QWidget* parent = nullptr);

    void configure(const PanelModel& model, bool onPoster);
    void setOnEdit(EditSink sink) { m_onEdit = std::move(sink); }
    // Given to every row of the panel.
    void setOnFocusBack(FocusBack focusBack);
    void setTyping(PageTyping* typing);

    // How much of a panel the page needs measured: every entry on a page
    // shown; before it is shown (when it has no real width yet: thousands of
    // values measured at a few pixels would each be laid out line by line)
    // only the entries the page makes rows for then, the others counted as
    // one line until it is shown.
    enum class Measure { all, top };
    // The title and the box around the rows (see PageMetrics.h), with the
    // rows as wide as the width gives them.
    int heightFor(int width, Measure measure = Measure::all);

    QString title() const;
    // The kind of entries the panel edits; absent for one it cannot edit.
    const std::optional<FieldKind>& kind() const { return m_kind; }
    // Whether a row of the panel has its inline editor open.
    bool editing() const;
    QToolButton* plusButton() const { return m_plus; }
    // How many entries the panel shows.
    int entryCount() const { return int(m_entries.size()); }
    // The row views made now, in the order of their entries: every row of a
    // short panel; of a long one, those in the band and those kept.
    QList<FieldRow*> rows() const;
    // Every row view made so far, used or not.
    const QList<FieldRow*>& pool() const { return m_rows; }
    // The row view of an entry, made and placed now if it has none.
    FieldRow* rowFor(int entry);
    // The entry a row view shows now, if any.
    std::optional<int> entryOf(const FieldRow* row) const;
    // What the panel shows now, as an edit of one of its rows carries it:
    // every entry (linked accounts aside) and the birthday's date.
    FieldEdit::Shown shownNow() const;

    // Opens a row's editor on a value typed earlier (whose write was
    // refused, or whose person went), over the entry it changes: the entry
    // the page shows now that pairs with it among the entries shown when the
    // typing began, else that entry as it was shown, in its place then.
    // Null when no row can take it (one holds other typing for that entry).
    FieldRow* reopenTyped(const FieldEdit::Value& typed);

    // The part of the panel, in its own coordinates, whose rows should have
    // views; entries outside it give theirs back, except the kept one and a
    // row being edited.
    void setBand(int top, int bottom);
    // The entry whose row view stays whatever the band (the page's mark).
    void keepEntry(std::optional<int> entry);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void addOne();
    void measure();
    void bindRows();
    FieldRow* bind(int entry);
    // The entry as its row shows it: with the value sent from the page in
    // its place while that value's write has not reached the card shown.
    PanelRow shownEntry(int entry) const;
    void placeRow(int entry, FieldRow* row);
    // The entry, among the panel's, that pairs with the entry `id` of an
    // earlier showing: paired as the whole showing pairs with the panel's
    // entries (the same identifier, else the same meaning, else the only
    // one of its label on both sides), so an entry is never taken for
    // another of its label the showing also had; -1 when none.
    int entryShowing(const QString& id, const FieldEdit::Shown& shown, PanelRow::Type type) const;
    // Puts an entry no longer on the card back as it was shown, at `at`,
    // for the row that edits it; returns where it went.
    int insertShown(int at, const PanelRow& shown);

    QLabel* m_title;
    QToolButton* m_plus;
    PanelBox* m_box;
    std::optional<FieldKind> m_kind;
    std::optional<DateComponents> m_birthday;
    bool m_onPoster = false;
    QList<PanelRow> m_entries;
    QList<FieldRow*> m_rows;
    // Entry shown by each row view; rows without one are free.
    QHash<int, FieldRow*> m_bound;
    QList<FieldRow*> m_free;
    int m_bandTop = 0;
    int m_bandBottom = pagemetrics::initialRowBand;
    std::optional<int> m_kept;
    // The width of the rows, from the width the page last measured the
    // panel at; -1 until it does.
    int m_rowWidth = -1;
    Measure m_wanted = Measure::all;
    // Row heights and tops inside the box at m_rowWidth, for the entries
    // m_measured says; none after a new model.
    std::optional<Measure> m_measured;
    QList<int> m_heights;
    QList<int> m_tops;
    // The rows made must be placed again and the band's rows made.
    bool m_stale = false;
    EditSink m_onEdit;
    FocusBack m_onFocusBack;
    PageTyping* m_typing = nullptr;
};

} // namespace sol
