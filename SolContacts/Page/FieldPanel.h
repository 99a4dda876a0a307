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

    // The title and the box around the rows (see PageMetrics.h).
    int heightFor(int width) const;

    QString title() const;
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
    void measure(int rowWidth) const;
    void bindRows();
    FieldRow* bind(int entry);
    void placeRow(int entry, FieldRow* row);

    QLabel* m_title;
    QToolButton* m_plus;
    PanelBox* m_box;
    std::optional<FieldKind> m_kind;
    bool m_onPoster = false;
    QList<PanelRow> m_entries;
    QList<FieldRow*> m_rows;
    // Entry shown by each row view; rows without one are free.
    QHash<int, FieldRow*> m_bound;
    QList<FieldRow*> m_free;
    int m_bandTop = 0;
    int m_bandBottom = pagemetrics::initialRowBand;
    std::optional<int> m_kept;
    // Row heights and tops inside the box for m_measuredWidth; -1: not yet.
    mutable int m_measuredWidth = -1;
    mutable QList<int> m_heights;
    mutable QList<int> m_tops;
    EditSink m_onEdit;
    FocusBack m_onFocusBack;
};

} // namespace sol
