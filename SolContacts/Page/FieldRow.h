#pragma once
// One row of a field panel: the entry's label and value, with the round
// call, message and video buttons of a phone, or the service's logo and
// "Open" of a linked account. A value with an address opens it on a click;
// a double click, "Edit" or Return on the page's cursor edits the entry, in
// an inline editor for phones, e-mail and web addresses, else through the
// quick-edit popover. The row never writes: its edits leave through its
// EditSink. Its height can be measured without a view (heightOf), so a
// panel knows the height of entries that have none.
#include "SolContacts/Page/FieldEdit.h"
#include "SolContacts/Page/PagePanels.h"
#include "SolContacts/Page/PageTyping.h"
#include "SolContacts/Widgets/ValueLineEdit.h"

#include <QFontMetrics>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTimer;

namespace sol {

class RoundButton;

using EditSink = std::function<void(const FieldEdit&, QWidget* anchor)>;
// Called when an inline edit that had the keyboard ends, so the page can take
// the keys back.
using FocusBack = std::function<void()>;
// What the row's panel shows now: every entry of its kind. An edit carries
// it as it was when the user began (the editor opened, the menu opened).
using ShownNow = std::function<FieldEdit::Shown()>;

class FieldRow : public QWidget
{
    Q_OBJECT

public:
    explicit FieldRow(QWidget* parent = nullptr);

    void configure(const PanelRow& row, std::optional<FieldKind> kind);
    void setOnEdit(EditSink sink) { m_onEdit = std::move(sink); }
    void setOnFocusBack(FocusBack focusBack) { m_onFocusBack = std::move(focusBack); }
    void setShownNow(ShownNow shownNow) { m_shownNow = std::move(shownNow); }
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
    // identifier, and only when no editor is open. The entry the row shows
    // now is the one edited.
    void beginInlineEdit(const QString& value, const QString& id);
    // Closes the inline editor; with commit, a changed text is sent as a
    // value edit and an emptied one as a delete. An editor that had the
    // keyboard hands it back through the row's FocusBack first.
    void finishEditing(bool commit);
    ValueLineEdit* editor() const { return m_editor; }
    // The entry as the row showed it when the inline editor opened; what its
    // edit changes, wherever a reload moves the entry meanwhile.
    const std::optional<ContactCard::Item>& editingShown() const { return m_editingShown; }
    // The entries of the row's panel when the inline editor opened: the
    // showing its edit changes.
    const FieldEdit::Shown& editingPanel() const { return m_editingPanel; }
    // Opens the inline editor again on a value typed earlier, over the entry
    // and the panel's entries as the page showed them when that typing
    // began: sent again, it changes that showing, not what the page shows
    // now. False when the row can't take it (an editor open, no entry).
    bool reopen(const FieldEdit::Value& typed, const PanelRow& entry);
    // The page's typing state, which says whether the row's editor holds a
    // value that can't be written now: such an editor stays open whatever
    // takes the keys (the alert that says why, a click elsewhere) until
    // Return sends it again or Escape drops it.
    void setTyping(PageTyping* typing) { m_typing = typing; }
    bool held() const;
    // Whether the open editor holds text other than its entry's.
    bool holdsTyping() const;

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
    FieldEdit::Shown shownNow() const;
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
    ShownNow m_shownNow;
    ValueLineEdit* m_editor = nullptr;
    std::optional<ContactCard::Item> m_editingShown;
    // The panel's entries when the editor opened.
    FieldEdit::Shown m_editingPanel;
    QPointer<PageTyping> m_typing;
    // A single click on the value waits until a double click is ruled out.
    QTimer* m_singleClick;
};

} // namespace sol
