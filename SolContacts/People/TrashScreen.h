#pragma once
// What the list pane shows while the Trash is chosen: the people in the
// Trash, newest deletion first, each with Restore (and Delete Forever in its
// menu), and a bar to empty the Trash after asking. Without a cloud folder
// there is no Trash, and the screen says so. Every operation goes through
// the list; while one runs, the Restore and Empty buttons are disabled.
#include "SolContactsKit/Sidecar/ContactTrash.h"

#include <QDateTime>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QListWidget;
class QMessageBox;
class QPushButton;
class QStackedLayout;
class QTimer;

namespace sol {

class Notice;
class PeopleList;

// One row of the Trash screen. A sideways swipe to the left (a touchpad's
// horizontal scroll, or a drag with the mouse) slides the row aside and
// uncovers "Restore" and "Delete Forever" at its trailing edge; a swipe
// most of the way across deletes at once. A swipe back, or a short one,
// covers them again. A mouse drag is a swipe only while it stays on the
// row: one that leaves the row's height, or is let go outside the list
// (dragged on towards the sidebar, say), springs back and deletes nothing.
// These buttons, like the row's menu, stay usable while another operation
// of the screen runs.
class TrashRow : public QWidget
{
    Q_OBJECT

public:
    TrashRow(QWidget* content, std::function<void()> restore, std::function<void()> deleteForever,
             QWidget* parent = nullptr);

    // How far the row is slid aside, in pixels; 0 when covered.
    int offset() const { return m_offset; }
    bool revealed() const { return m_offset >= revealWidth(); }
    // Slid far enough that letting go deletes.
    bool fullySwiped() const { return m_offset >= fullSwipeWidth(); }
    QPushButton* restoreAction() const { return m_restore; }
    QPushButton* deleteAction() const { return m_delete; }
    // Slides the row by dx (negative: to the left) as a swipe in progress,
    // then settles: covered, uncovered, or deleted when past most of the row.
    void swipeBy(int dx);
    void settle();
    void cover();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int revealWidth() const;
    int fullSwipeWidth() const;
    void place();
    // Whether a drag let go at this point (global) ends on the row where the
    // list shows it.
    bool endsOnRow(const QPoint& global) const;

    QWidget* m_content;
    QWidget* m_actions;
    QPushButton* m_restore;
    QPushButton* m_delete;
    QTimer* m_idle;
    std::function<void()> m_onRestore;
    std::function<void()> m_onDelete;
    int m_offset = 0;
    std::optional<QPoint> m_pressAt;
    bool m_dragging = false;
    bool m_strayed = false; // the drag left the row's height: no swipe until the button is let go
};

class TrashScreen : public QWidget
{
    Q_OBJECT

public:
    explicit TrashScreen(PeopleList& list, QWidget* parent = nullptr);

    // " · deleted " and the time relative to now, after the accounts.
    static QString secondLine(const TrashItem& item, const QDateTime& now);
    // For each item, what tells it apart from others of the same name: its
    // company when their companies differ, else its e-mail address; empty
    // for a name that is there once.
    static QStringList distinctions(const QList<TrashItem>& items);
    // "today", "yesterday", "3 days ago", "2 weeks ago"… in the locale's digits.
    static QString relative(const QDateTime& when, const QDateTime& now);

    enum class Shows { noTrash, items, empty };
    Shows shows() const { return m_shows; }
    bool working() const { return m_working; }
    QListWidget* rows() const { return m_rows; }
    QPushButton* emptyButton() const { return m_emptyButton; }
    QLabel* countLabel() const { return m_count; }
    QMessageBox* emptyQuestion() const { return m_question; }
    Notice* notice() const { return m_notice; }

    void restore(const TrashItem& item);
    void deleteForever(const TrashItem& item);
    // Asks "Empty the Trash?" first.
    void askToEmpty();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void setWorking(bool working);
    QWidget* rowWidget(const TrashItem& item, const QString& distinction);
    // Gives the rows in sight, and a screenful either side, their widgets.
    void makeRowsInSight();
    void rowMenu(const QPoint& at);

    PeopleList& m_list;
    QStackedLayout* m_stack;
    Notice* m_notice;
    QListWidget* m_rows;
    QWidget* m_bar;
    QLabel* m_count;
    QPushButton* m_emptyButton;
    QMessageBox* m_question = nullptr;
    QTimer* m_coalesce;
    // What the rows show, in their order, for the widgets made later.
    QList<TrashItem> m_shownItems;
    QStringList m_distinctions;
    Shows m_shows = Shows::noTrash;
    bool m_working = false;
};

} // namespace sol
