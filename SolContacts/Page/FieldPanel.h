#pragma once
// A field panel of the person page: a small title with a plus button, and a
// rounded box holding one row per entry. The panel keeps every entry and its
// height, but makes row views only for the entries in the band of the page
// the user can reach soon (set by the page as it scrolls), plus any row that
// is being edited or is marked: a card with thousands of entries costs a few
// dozen views. Row views are pooled: made when the band needs more than
// before, hidden and handed to other entries when not needed, never deleted.
#include "SolContacts/Page/FieldEdit.h"
#include "SolContacts/Page/PagePanels.h"

#include <QFontMetrics>
#include <QHash>
#include <QWidget>
#include <array>
#include <functional>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTimer;
class QToolButton;

namespace sol {

class RoundButton;

using EditSink = std::function<void(const FieldEdit&, QWidget* anchor)>;
// Called when an inline edit that had the keyboard ends, so the page can take
// the keys back.
using FocusBack = std::function<void()>;

class FieldRow : public QWidget
{
    Q_OBJECT

public:
    explicit FieldRow(QWidget* parent = nullptr);

    void configure(const PanelRow& row, std::optional<FieldKind> kind);
    void setOnEdit(EditSink sink) { m_onEdit = std::move(sink); }
    void setOnFocusBack(FocusBack focusBack) { m_onFocusBack = std::move(focusBack); }
    void setOnPoster(bool onPoster);

    // The height the row takes at a width, from the value's font metrics.
    int heightFor(int width) const;
    // The height a row showing the entry, configured with the kind, takes
    // at a width.
    static int heightOf(const PanelRow& row, int width, std::optional<FieldKind> kind = std::nullopt);
    // The value font's measures, taken once for many entries.
    struct Metrics
    {
        Metrics();
        // At least the width the text takes on one line, from its letters'
        // advances; -1 when it holds letters not measured that way.
        int widthBound(const QString& text) const;
        QFontMetrics value;
        int maxWidth;
        int lineHeight;

    private:
        mutable std::array<int, 128> m_ascii;
    };
    static int heightOf(const PanelRow& row, int width, std::optional<FieldKind> kind, const Metrics& metrics);

    QLabel* labelView() const { return m_label; }
    QLabel* valueView() const { return m_value; }
    QPushButton* openButton() const { return m_open; }
    const QList<RoundButton*>& buttons() const { return m_buttons; }
    const std::optional<QUrl>& url() const { return m_url; }
    const std::optional<PanelRow>& row() const { return m_row; }

    // A click on the value: opens the row's link when it has one.
    void openValue();

    // Editing. A double click, "Edit" and Return on the page's cursor begin
    // it: phones, e-mail and web addresses open the inline editor; an
    // address or the birthday asks for the quick-edit popover.
    void beginEditing();
    // Opens the inline editor on the text; only for an entry with an
    // identifier, and only when no editor is open.
    void beginInlineEdit(const QString& value, const QString& id);
    // Closes the inline editor; with commit, a changed text is sent as a
    // value edit and an emptied one as a delete. An editor that had the
    // keyboard hands it back through the row's FocusBack first.
    void finishEditing(bool commit);
    QLineEdit* editor() const { return m_editor; }
    const std::optional<QString>& editingID() const { return m_editingID; }

    // The row's context menu as it would open now (owned by `parent`);
    // nullptr for a row without one.
    QMenu* makeMenu(QWidget* parent);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void layoutChildren();
    void openLink();
    void send(const FieldEdit& edit);
    void applyFormerLook();
    void dropEditor();
    void fieldMenu(QMenu* menu);
    void linkMenu(QMenu* menu);

    QLabel* m_label;
    QLabel* m_value;
    QLabel* m_logo;
    QPushButton* m_open;
    QList<RoundButton*> m_buttons;
    std::optional<PanelRow> m_row;
    std::optional<QUrl> m_url;
    std::optional<FieldKind> m_kind;
    bool m_onPoster = false;
    EditSink m_onEdit;
    FocusBack m_onFocusBack;
    QLineEdit* m_editor = nullptr;
    std::optional<QString> m_editingID;
    // A single click on the value waits until a double click is ruled out.
    QTimer* m_singleClick;
};

class PanelBox : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;
    void setOnPoster(bool onPoster);
    bool onPoster() const { return m_onPoster; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_onPoster = false;
};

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
    // The entry a row view shows, or -1.
    int entryOf(const FieldRow* row) const;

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
    int m_bandBottom = 2400;
    std::optional<int> m_kept;
    // Row heights and tops inside the box for m_measuredWidth; -1: not yet.
    mutable int m_measuredWidth = -1;
    mutable QList<int> m_heights;
    mutable QList<int> m_tops;
    EditSink m_onEdit;
    FocusBack m_onFocusBack;
};

} // namespace sol
