#include "SolContacts/Widgets/PlainTextEdit.h"

#include <QDropEvent>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextDocumentLayout>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <climits>

namespace sol {

namespace {

// Characters put in, or laid out, in one turn of the event loop: a few
// milliseconds of work.
constexpr qsizetype pieceSize = 32 * 1024;

// Where the piece starting at `from` ends: after a line break near the size
// if there is one, and never between the halves of a surrogate pair.
qsizetype pieceEnd(const QString& text, qsizetype from)
{
    const qsizetype limit = from + pieceSize;
    if (limit >= text.size())
        return text.size();
    const qsizetype lineEnd = text.lastIndexOf(QLatin1Char('\n'), limit - 1);
    if (lineEnd >= from + pieceSize / 2)
        return lineEnd + 1;
    return text.at(limit - 1).isHighSurrogate() ? limit + 1 : limit;
}

// A run without a place to break that is longer than this makes the field
// wrap anywhere: the stock wrapping's cost grows with the square of a run's
// length, and below this it stays under a millisecond a change.
constexpr qsizetype longestUnbrokenRun = 2000;

bool holdsLongRun(QStringView text)
{
    qsizetype run = 0;
    for (const QChar c : text) {
        if (c.isSpace() || c == QLatin1Char('-')) {
            run = 0;
        } else if (++run > longestUnbrokenRun) {
            return true;
        }
    }
    return false;
}

} // namespace

PlainTextEdit::PlainTextEdit(QWidget* parent) : PlainTextEdit(QString(), parent) {}

PlainTextEdit::PlainTextEdit(const QString& text, QWidget* parent) : QPlainTextEdit(text, parent)
{
    m_loadTimer.setSingleShot(true);
    m_loadTimer.setInterval(0);
    connect(&m_loadTimer, &QTimer::timeout, this, &PlainTextEdit::loadPiece);
    m_layoutTimer.setSingleShot(true);
    m_layoutTimer.setInterval(0);
    connect(&m_layoutTimer, &QTimer::timeout, this, [this] {
        layOutPiece();
        emit linesLaidOut();
    });
    m_wrapTimer.setSingleShot(true);
    m_wrapTimer.setInterval(0);
    connect(&m_wrapTimer, &QTimer::timeout, this, &PlainTextEdit::recheckWrap);
    // Before anything is laid out: the text given is looked over whole.
    checkWrap(0, document()->blockCount() - 1, false);
    connect(document(), &QTextDocument::contentsChange, this, [this](int from, int removed, int added) {
        checkWrap(document()->findBlock(from).blockNumber(), document()->findBlock(from + added).blockNumber(),
                  removed > 0);
    });
}

void PlainTextEdit::checkWrap(int first, int last, bool removed)
{
    const bool anywhere = wordWrapMode() == QTextOption::WrapAnywhere;
    if (anywhere) {
        if (removed)
            m_wrapTimer.start();
        return;
    }
    if (first < 0)
        return;
    const int end = std::max(first, last);
    for (QTextBlock block = document()->findBlockByNumber(first); block.isValid() && block.blockNumber() <= end;
         block = block.next()) {
        if (block.length() > longestUnbrokenRun && holdsLongRun(block.text())) {
            setWordWrapMode(QTextOption::WrapAnywhere);
            relayOutFrom(0);
            return;
        }
    }
}

void PlainTextEdit::recheckWrap()
{
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        if (block.length() > longestUnbrokenRun && holdsLongRun(block.text()))
            return;
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    relayOutFrom(0);
}

bool PlainTextEdit::holdsData(const QMimeData* source)
{
    return source && !source->formats().isEmpty();
}

bool PlainTextEdit::canInsertFromMimeData(const QMimeData* source) const
{
    return holdsData(source) && QPlainTextEdit::canInsertFromMimeData(source);
}

void PlainTextEdit::insertFromMimeData(const QMimeData* source)
{
    if (!holdsData(source))
        return;
    // A pasted or dropped run too long to break at word ends turns the field
    // to wrapping anywhere before it goes in: its paragraph is then laid out
    // once, in the new way, instead of once more when the change shows the run.
    if (wordWrapMode() != QTextOption::WrapAnywhere && source->hasText()) {
        const QString text = source->text();
        if (text.size() > longestUnbrokenRun && holdsLongRun(text)) {
            setWordWrapMode(QTextOption::WrapAnywhere);
            relayOutFrom(0);
        }
    }
    QPlainTextEdit::insertFromMimeData(source);
}

void PlainTextEdit::dropEvent(QDropEvent* event)
{
    // The drag's own caret, its scrolling at the edges and its state go as
    // they go when a drag leaves.
    QDragLeaveEvent leave;
    QPlainTextEdit::dragLeaveEvent(&leave);
    const QMimeData* data = event->mimeData();
    if (isReadOnly() || !(textInteractionFlags() & Qt::TextEditable) || !canInsertFromMimeData(data)) {
        event->ignore();
        return;
    }
    // The insertion point is taken before a moved selection goes, so that it
    // moves with the text around it.
    QTextCursor at = cursorForPosition(event->position().toPoint());
    const bool ownMove = event->dropAction() == Qt::MoveAction
                         && (event->source() == this || event->source() == viewport()
                             || (m_selectionData && data == m_selectionData));
    if (ownMove) {
        if (textCursor().hasSelection() && at.position() > textCursor().selectionStart()
            && at.position() < textCursor().selectionEnd()) {
            // Let go on the dragged text itself: nothing moves.
            event->ignore();
            return;
        }
        // The move is one step of the undo history: the text goes and comes
        // back in one edit block, which is closed before anything is
        // scrolled into view.
        QTextCursor moved = textCursor();
        QTextCursor step(document());
        step.beginEditBlock();
        moved.removeSelectedText();
        at.insertText(data->text());
        step.endEditBlock();
        setTextCursor(at);
        ensureCursorVisible();
        event->acceptProposedAction();
        return;
    }
    // Each step is whole, its lines laid out, before the next looks at them.
    setTextCursor(at);
    insertFromMimeData(data);
    ensureCursorVisible();
    event->acceptProposedAction();
}

QMimeData* PlainTextEdit::createMimeDataFromSelection() const
{
    QMimeData* data = QPlainTextEdit::createMimeDataFromSelection();
    m_selectionData = data;
    return data;
}

void PlainTextEdit::setLongText(const QString& text)
{
    if (isLoading()) {
        m_loadTimer.stop();
        setReadOnly(m_wasReadOnly);
        setUndoRedoEnabled(true);
    }
    m_pending.clear();
    m_pendingAt = -1;
    const qsizetype first = text.size() > 2 * pieceSize ? pieceEnd(text, 0) : text.size();
    {
        const QSignalBlocker quiet(this);
        setPlainText(first == text.size() ? text : text.first(first));
    }
    if (first == text.size())
        return;
    m_pending = text;
    m_pendingAt = first;
    m_wasReadOnly = isReadOnly();
    setReadOnly(true);
    setUndoRedoEnabled(false);
    m_loadTimer.start();
}

void PlainTextEdit::loadPiece()
{
    const qsizetype end = pieceEnd(m_pending, m_pendingAt);
    {
        const QSignalBlocker quiet(this);
        QTextCursor cursor(document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(QStringView(m_pending).sliced(m_pendingAt, end - m_pendingAt).toString());
    }
    m_pendingAt = end;
    if (end < m_pending.size()) {
        m_loadTimer.start();
        return;
    }
    m_pending.clear();
    m_pendingAt = -1;
    setUndoRedoEnabled(true);
    setReadOnly(m_wasReadOnly);
    emit loaded();
}

QString PlainTextEdit::text() const
{
    return isLoading() ? m_pending : toPlainText();
}

void PlainTextEdit::setGrowsWithText(bool grows)
{
    if (grows == m_grows)
        return;
    m_grows = grows;
    // The stock field lays out every line that fits its height whenever it
    // is resized or shown, to size its scroll bar; a field as tall as a
    // megabyte of text would lay it all out at once. Centring on scroll
    // spares that pass, and the scroll range stays empty, as the whole text
    // is in sight anyway, so the field never moves its text itself and the
    // wheel goes on to whatever scrolls the field.
    setCenterOnScroll(grows);
    if (!grows)
        return;
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int max) {
        if (m_grows && max > 0)
            verticalScrollBar()->setRange(0, 0);
    });
    verticalScrollBar()->setRange(0, 0);
    connect(document(), &QTextDocument::contentsChange, this,
            [this](int from, int, int) { relayOutFrom(document()->findBlock(from).blockNumber()); });
    relayOutFrom(0);
}

void PlainTextEdit::relayOutFrom(int block)
{
    m_unlaid = std::min(m_unlaid, std::max(block, 0));
    if (m_grows)
        m_layoutTimer.start();
}

void PlainTextEdit::layOutPiece()
{
    auto* layout = qobject_cast<QPlainTextDocumentLayout*>(document()->documentLayout());
    QTextBlock block = document()->findBlockByNumber(m_unlaid);
    if (!layout || !block.isValid()) {
        m_unlaid = INT_MAX;
        return;
    }
    qsizetype done = 0;
    for (; block.isValid() && done < pieceSize; block = block.next()) {
        if (block.layout()->lineCount() > 0)
            continue;
        layout->ensureBlockLayout(block);
        done += block.length();
    }
    m_unlaid = block.isValid() ? block.blockNumber() : INT_MAX;
    if (block.isValid())
        m_layoutTimer.start();
}

int PlainTextEdit::textLines()
{
    if (m_grows && m_unlaid != INT_MAX)
        layOutPiece();
    return document()->lineCount();
}

void PlainTextEdit::resizeEvent(QResizeEvent* event)
{
    // A new width clears every line laid out so far.
    QPlainTextEdit::resizeEvent(event);
    if (event->oldSize().width() != event->size().width())
        relayOutFrom(0);
}

void PlainTextEdit::paintEvent(QPaintEvent* event)
{
    if (!m_grows || document()->characterCount() <= pieceSize) {
        QPlainTextEdit::paintEvent(event);
        return;
    }
    QPainter painter(viewport());
    const QRect exposed = event->rect();
    painter.setClipRect(exposed);
    const QAbstractTextDocumentLayout::PaintContext context = getPaintContext();
    const bool showsCursor = !isReadOnly() || (textInteractionFlags() & Qt::TextSelectableByKeyboard);
    QPointF offset = contentOffset();
    // The blocks above what is exposed are measured (their lines place the
    // rest); those below are left alone.
    for (QTextBlock block = firstVisibleBlock(); block.isValid() && offset.y() <= exposed.bottom();
         block = block.next()) {
        const QRectF bounds = blockBoundingRect(block).translated(offset);
        if (block.isVisible() && bounds.bottom() >= exposed.top()) {
            const int start = block.position();
            const int length = block.length();
            QList<QTextLayout::FormatRange> selections;
            for (const QAbstractTextDocumentLayout::Selection& range : context.selections) {
                const int from = std::max(range.cursor.selectionStart() - start, 0);
                const int to = std::min(range.cursor.selectionEnd() - start, length);
                if (from < to)
                    selections.append({from, to - from, range.format});
            }
            block.layout()->draw(&painter, offset, selections, exposed);
            if (showsCursor && context.cursorPosition >= start && context.cursorPosition < start + length)
                block.layout()->drawCursor(&painter, offset, context.cursorPosition - start, cursorWidth());
        }
        offset.ry() += bounds.height();
    }
}

} // namespace sol
