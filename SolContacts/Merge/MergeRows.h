#pragma once
// A list of the merge sheet's form whose rows all have one height: the
// primary card's choices, the cards that go, the entries of the result. A
// sheet over thousands of people would hold the window for seconds and
// hundreds of megabytes if every row were a widget, so the list keeps only
// its height and makes row views for the rows near what the sheet's scroll
// area shows (and for the row that holds the focus or an open menu). Views
// are pooled: made when more are needed than before, hidden and handed to
// other rows as the form scrolls, and let go (all but one) once the whole
// list is out of sight, so a form of many lists holds only the views of the
// lists near what it shows. What a row shows comes from its owner's
// bind() each time a view is given to it, so a view shows its row's current
// state whichever row it showed before.
//
// The list is one stop of the window's Tab order: Tab enters it at its first
// row and Shift+Tab at its last, moves from row to row in list order (making
// the next row's view when it has none yet) and leaves it at its ends. A row
// whose control takes the focus from the keyboard comes into view.
#include "SolContacts/Widgets/ScrollWatch.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QScrollArea;

namespace sol {

class MergeRows : public QWidget
{
    Q_OBJECT

public:
    // What the rows of a list are: make() gives an empty row view, bind()
    // shows one row in it, release() (optional) is told when a view stops
    // showing a row.
    struct Kind
    {
        std::function<QWidget*()> make;
        std::function<void(QWidget* view, qsizetype row)> bind;
        std::function<void(QWidget* view)> release = {};
    };

    MergeRows(qsizetype count, int spacing, Kind kind, QWidget* parent = nullptr);
    ~MergeRows() override;

    qsizetype count() const { return m_count; }
    // Another number of rows; the views show their rows anew.
    void setCount(qsizetype count);
    // Shows every row that has a view anew, from what it stands for now.
    void refresh();

    // The view of a row, given and placed now if it had none.
    QWidget* rowView(qsizetype row);
    // The views that show a row, in row order.
    QList<QWidget*> shownViews() const;
    // The row a view shows; -1 when it shows none.
    qsizetype rowOf(const QWidget* view) const;
    // Every view made so far, showing a row or not.
    int viewCount() const { return int(m_pool.size()); }
    // The distance from one row's top to the next one's.
    int pitch() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    struct Row
    {
        QWidget* view = nullptr;
        // The controls Tab stops at, in the row's order.
        QList<QPointer<QWidget>> stops;
        qsizetype row = -1; // -1: free
    };

    Row* makeRow();
    void bind(Row& row, qsizetype index);
    void release(Row& row);
    void place(const Row& row) const;
    Row* rowShowing(qsizetype index) const;
    Row* rowHolding(const QWidget* widget) const;
    // Gives views to the rows near what is shown, takes them from the others.
    void bindRows();
    void setHeightForCount();
    // Keeps a row with the focus or an open menu where it is.
    bool busy(const Row& row) const;
    void watchScrollArea();
    void bringIntoView(QWidget* widget) const;
    // Moves the focus to a stop of a row (-1: its last), or out of the list.
    void focusStop(qsizetype index, qsizetype stop, Qt::FocusReason reason);
    void leave(bool next);

    Kind m_kind;
    qsizetype m_count = 0;
    int m_spacing = 0;
    int m_rowHeight = 0;
    std::vector<std::unique_ptr<Row>> m_pool;
    ScrollWatch m_scroll; // the scroll area around the rows
};

} // namespace sol
