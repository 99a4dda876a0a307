#include "SolContacts/Merge/MergeForm.h"

#include "SolContacts/Merge/MergeMetrics.h"
#include "SolContacts/Widgets/Fonts.h"
#include "SolContacts/Widgets/Panel.h"

#include <QElapsedTimer>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <deque>

namespace sol::mergeform {

namespace {

// A wrapped text that measures its height for a width once: the form asks
// every label of a long list again each time a row comes, and laying out
// the text anew each time would make the list slower the longer it grows.
class WrappedLabel : public QLabel
{
public:
    using QLabel::QLabel;

    int heightForWidth(int width) const override
    {
        if (text() != m_text || font() != m_font || contentsMargins() != m_margins || m_heights.size() > 8) {
            m_heights.clear();
            m_text = text();
            m_font = font();
            m_margins = contentsMargins();
        }
        const auto known = m_heights.constFind(width);
        if (known != m_heights.cend())
            return *known;
        const int height = QLabel::heightForWidth(width);
        m_heights.insert(width, height);
        return height;
    }

private:
    // The few widths the form asks for, with what they gave.
    mutable QHash<int, int> m_heights;
    mutable QString m_text;
    mutable QFont m_font;
    mutable QMargins m_margins;
};

QLabel* plain(const QString& text, double size)
{
    auto* label = new WrappedLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(fonts::ofSize(size));
    return label;
}

// Marks the rows and pieces fillRows put in a list.
constexpr const char* filledRow = "mergeFilledRow";

QWidget* marked(QWidget* row)
{
    row->setProperty(filledRow, true);
    return row;
}

// Work done a piece per turn of the event loop: step() does one bounded
// step and says whether more is left; a turn's steps stop when its share of
// time is spent.
class PieceWork : public QObject
{
protected:
    virtual bool step(const QElapsedTimer& turn) = 0;

    void post()
    {
        if (!std::exchange(m_posted, true))
            QTimer::singleShot(0, this, [this] { run(); });
    }

private:
    void run()
    {
        m_posted = false;
        QElapsedTimer turn;
        turn.start();
        bool more = true;
        while (more && turn.elapsed() < mergemetrics::rowPieceMs)
            more = step(turn);
        if (more)
            post();
    }

    bool m_posted = false;
};

// The rows still to be made for every list of every sheet, in the order
// asked for, made while a turn's share of time lasts.
class RowQueue : public PieceWork
{
public:
    struct Fill
    {
        QPointer<QWidget> holder;
        QPointer<QVBoxLayout> rows;
        qsizetype next;
        qsizetype count;
        std::function<QWidget*(qsizetype)> make;
    };

    void add(Fill fill)
    {
        m_fills.push_back(std::move(fill));
        post();
    }

    bool filling(const QWidget* widget) const
    {
        return std::any_of(m_fills.cbegin(), m_fills.cend(), [widget](const Fill& f) {
            return f.holder && (f.holder == widget || widget->isAncestorOf(f.holder));
        });
    }

    void stop(const QWidget* widget)
    {
        std::erase_if(m_fills, [widget](const Fill& f) {
            return !f.holder || f.holder == widget || widget->isAncestorOf(f.holder);
        });
    }

private:
    bool step(const QElapsedTimer& turn) override
    {
        if (m_fills.empty())
            return false;
        Fill& fill = m_fills.front();
        if (!fill.holder || !fill.rows || fill.next >= fill.count) {
            m_fills.pop_front();
            return !m_fills.empty();
        }
        // A turn's rows go into the list together, in a column of their own
        // spaced as the list: a row shown on its own would lay out the whole
        // form again, and the list would grow slower the longer it is.
        QWidget* piece = marked(new QWidget);
        auto* pieceRows = new QVBoxLayout(piece);
        pieceRows->setContentsMargins(0, 0, 0, 0);
        pieceRows->setSpacing(fill.rows->spacing());
        while (fill.next < fill.count && turn.elapsed() < mergemetrics::rowPieceMs)
            pieceRows->addWidget(fill.make(fill.next++));
        fill.rows->addWidget(piece);
        return true;
    }

    std::deque<Fill> m_fills;
};

// The rows of closed sheets, destroyed a piece per turn, each sheet's
// last step when they are gone.
class RowDisposal : public PieceWork
{
public:
    void add(QList<QWidget*> rows, std::function<void()> then)
    {
        m_jobs.push_back({{rows.cbegin(), rows.cend()}, std::move(then)});
        post();
    }

private:
    struct Job
    {
        std::deque<QPointer<QWidget>> rows;
        std::function<void()> then;
    };

    bool step(const QElapsedTimer&) override
    {
        if (m_jobs.empty())
            return false;
        Job& job = m_jobs.front();
        if (!job.rows.empty()) {
            delete job.rows.front();
            job.rows.pop_front();
            return true;
        }
        const std::function<void()> then = std::move(job.then);
        m_jobs.pop_front();
        if (then)
            then();
        return !m_jobs.empty();
    }

    std::deque<Job> m_jobs;
};

RowQueue& rowQueue()
{
    // One for the application's life, as the event loop's.
    static RowQueue* queue = new RowQueue;
    return *queue;
}

} // namespace

QWidget* section(const std::optional<QString>& header, QWidget* content, const std::optional<QString>& footer)
{
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(mergemetrics::sectionSpacing);
    layout->addWidget(new Panel(header, nullptr, content));
    if (footer) {
        QLabel* foot = caption(*footer);
        foot->setContentsMargins(mergemetrics::footerIndent, 0, mergemetrics::footerIndent, 0);
        layout->addWidget(foot);
    }
    return box;
}

QLabel* caption(const QString& text)
{
    QLabel* label = plain(text, mergemetrics::captionFontSize);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QLabel* callout(const QString& text, bool secondary)
{
    QLabel* label = plain(text, mergemetrics::calloutFontSize);
    if (secondary)
        label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QVBoxLayout* slot(QVBoxLayout* into)
{
    auto* l = new QVBoxLayout;
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    into->addLayout(l);
    return l;
}

void fillRows(QVBoxLayout* rows, qsizetype count, std::function<QWidget*(qsizetype)> make)
{
    const qsizetype atOnce = std::min<qsizetype>(count, mergemetrics::rowsAtOnce);
    for (qsizetype i = 0; i < atOnce; ++i)
        rows->addWidget(marked(make(i)));
    if (atOnce < count)
        rowQueue().add({rows->parentWidget(), rows, atOnce, count, std::move(make)});
}

bool filling(const QWidget* widget)
{
    return rowQueue().filling(widget);
}

void letRowsGo(QWidget* widget, std::function<void()> then)
{
    rowQueue().stop(widget);
    // Destroyed where they are: taken out of their window, each would walk
    // the window's whole focus chain.
    QList<QWidget*> rows;
    for (QWidget* w : widget->findChildren<QWidget*>())
        if (w->property(filledRow).toBool() && !(w->parentWidget() && w->parentWidget()->property(filledRow).toBool()))
            rows << w;
    static RowDisposal* disposal = new RowDisposal;
    disposal->add(rows, std::move(then));
}

void putInSlot(QVBoxLayout* slot, QWidget* old, QWidget* now)
{
    if (old) {
        rowQueue().stop(old);
        old->hide();
        old->deleteLater();
    }
    if (now)
        slot->addWidget(now);
}

} // namespace sol::mergeform
