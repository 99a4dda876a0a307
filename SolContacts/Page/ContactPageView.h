#pragma once
// The read view of one person: head photo, name with circle badge, the
// nickname, phonetic, job and organization lines, the four action buttons,
// the capsules of linked accounts, the field panels, "Add Field" and, at the
// bottom, the extras the person pane supplies. Drawn over the person's
// poster when there is one. Everything sits in a scroll area and is placed
// by hand; panels, rows and capsules are pooled and hidden, never deleted.
// The page never writes: every change leaves it as a FieldEdit. The same
// person shown again (a reload, a write synced in) keeps the page where the
// user has it; another person starts at the top.
#include "SolContacts/Page/FieldEdit.h"
#include "SolContactsKit/Model/ContactCard.h"
#include "SolContactsKit/Model/ContactCircle.h"
#include "SolContactsKit/Model/PastJob.h"
#include "SolContactsKit/Model/Person.h"

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QTimer;

namespace sol {

class CircleBadge;
class FieldPanel;
class FieldRow;
class HeadPhotoView;
class LinkCapsule;
class PosterView;
class RoundButton;

// What the person pane hands the page.
struct ContactPage
{
    Person person;
    std::optional<ContactCard> card;
    std::optional<ContactCircle> circle;
    QList<PastJob> pastJobs;
    std::optional<QImage> poster;
    QPointF posterFocus{0.5, 0.35};
};

class ContactPageView : public QWidget
{
    Q_OBJECT

public:
    using OnEdit = std::function<void(const FieldEdit&, const QString& personID, QWidget* anchor)>;

    explicit ContactPageView(QWidget* parent = nullptr);

    // Another person first ends the inline field edits of the one shown so
    // far, as Return ends them: what was typed goes to the person it was
    // typed for.
    void configure(const ContactPage& page);
    // Ends every inline field edit as Return does. Escape is what drops one.
    void finishFieldEdits();
    void setOnEdit(OnEdit onEdit) { m_onEdit = std::move(onEdit); }
    // Hosts the extras below the panels. Extras of the person already shown
    // (the key up to its first "|") replace the old ones at once; another
    // person's appear after a short pause, so quick steps through the list
    // do not flash every person's extras.
    void setExtras(QWidget* extras, const QString& key);

    const std::optional<QString>& personID() const { return m_personID; }
    bool onPoster() const { return m_onPoster; }
    // The panels in use, in order.
    QList<FieldPanel*> panels() const;
    HeadPhotoView* headPhoto() const { return m_photo; }
    QLabel* nameLabel() const { return m_name; }
    QLabel* orgLabel() const { return m_org; }
    QLabel* jobLabel() const { return m_job; }
    QLabel* nicknameLabel() const { return m_nickname; }
    const QList<RoundButton*>& actionButtons() const { return m_actions; }
    QList<LinkCapsule*> capsules() const;
    PosterView* posterView() const { return m_poster; }
    QScrollArea* scrollArea() const { return m_scroll; }
    QWidget* document() const { return m_doc; }
    bool extrasShown() const;
    // A header line's whole text; the label may show it cut to its lines.
    QString fullText(const QLabel* label) const;
    // The titles of the Add Field menu as it would open now.
    QStringList addMenuTitles() const;

    // The keyboard cursor: one marked row among the visible ones, moved by
    // the up and down arrows while the page has focus; Return asks for that
    // row to be edited. Taking focus marks the first row when none is, and
    // scrolls to it; taking it by a click marks the first row in sight and
    // leaves the page where it is, so the click lands where it was aimed, as
    // does taking it back from a row's editor that ends. Losing focus to
    // anything but a text field clears the mark. The cursor counts entries
    // of the shown panels, whether their rows have views now or not.
    int rowCount() const;
    // The row view of the entry at a cursor index, made when it has none.
    FieldRow* rowAt(int index);
    // The row views made now, in order: all of a short card; of a long one,
    // those near the part scrolled to (see FieldPanel).
    QList<FieldRow*> visibleRows() const;
    const std::optional<int>& rowCursor() const { return m_cursor; }
    void setRowCursor(std::optional<int> cursor) { m_cursor = cursor; }
    // Marks the row at the cursor and scrolls it into view with some room
    // above and below; with no cursor, or one past the rows, marks nothing.
    void showCursor();
    // The row marked now, if any.
    FieldRow* markedRow() const;

signals:
    // Return or Enter on the marked row.
    void rowEditRequested(FieldRow* row);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void relayout();
    // The height of the scrolled document (see relayout).
    int documentHeight() const;
    // Takes the keys back from a row's editor that ends, leaving the page
    // where it is.
    void takeFocusBack();
    // Tells each panel which of its rows are near the part scrolled to.
    void updateBands();
    // The panel holding the cursor keeps its marked row's view.
    void keepCursorRow();
    // Marks the row at the cursor, without scrolling.
    void markCursor();
    // The cursor index of the first row the view shows whole, with the room
    // showCursor keeps around it, else of the first it shows a part of.
    std::optional<int> firstRowInSight() const;
    // Shows the line's whole text, or as much as fits in its lines with "…".
    void fitText(QLabel* label, int width, int maxLines);
    // Page Up, Page Down and, with no rows to mark, the arrows scroll the
    // page; any other key is left to the page's parents.
    void scrollByKey(QKeyEvent* event);
    void buildPanels(const ContactPage& page);
    void showAddMenu();
    void send(const FieldEdit& edit, QWidget* anchor);
    QList<std::pair<QString, FieldEdit>> addMenuItems() const;

    PosterView* m_poster;
    QScrollArea* m_scroll;
    QWidget* m_doc;
    HeadPhotoView* m_photo;
    QLabel* m_name;
    CircleBadge* m_badge = nullptr;
    std::optional<ContactCircle> m_circle;
    QLabel* m_nickname;
    QLabel* m_phonetic;
    QLabel* m_job;
    QLabel* m_org;
    QHash<const QLabel*, QString> m_fullTexts;
    QList<RoundButton*> m_actions;
    QList<LinkCapsule*> m_capsules;
    QPushButton* m_addField;
    QList<FieldPanel*> m_panels;
    int m_panelCount = 0;
    QPointer<QWidget> m_extras;
    std::optional<QString> m_extrasKey;
    QTimer* m_extrasTimer;
    bool m_onPoster = false;
    std::optional<QString> m_personID;
    bool m_hasBirthday = false;
    OnEdit m_onEdit;
    std::optional<int> m_cursor;
    // The height of what the page holds, from its last layout.
    int m_contentHeight = 0;
    // The keys come back from a row's editor (takeFocusBack).
    bool m_focusBack = false;
    // The tint under the marked row; it moves to the row's box.
    QWidget* m_mark;
    QPointer<FieldRow> m_marked;
};

} // namespace sol
