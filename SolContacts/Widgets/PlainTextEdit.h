#pragma once
// The app's multi-line text field. It takes no clipboard, selection or drop
// data that holds no format at all: the X clipboard with no owner (a fresh
// login, or the program that copied has quit) offers exactly that, and the
// text control below crashes when asked to insert it. Every paste, middle
// click and drop goes through the two overrides here, so such data is simply
// not taken and the text stays as it was.
//
// A drop is put in by the field itself, at the point it was let go, as a
// paste there would be. The stock handling inserts it inside an edit block
// that it still holds open while it scrolls the new text into view, when the
// lines of the changed paragraph are not laid out yet: after a few drops on
// one paragraph, it reads a line that is not there and crashes. Selected
// text dragged within the field moves in one step of the undo history; the
// field knows its own drag by its source, or by the data it made from its
// selection.
//
// A long text (a note of a megabyte) never holds the window: setLongText puts
// in the first screenful at once and the rest in pieces of bounded cost over
// later turns of the event loop. Until the last piece is in, the field is
// read-only, says nothing through textChanged, and text() gives the whole
// text, so whatever reads or saves the field never sees a cut one.
//
// A paragraph is laid out anew on every change of it, and the stock wrapping
// looks for the end of a word over the whole rest of a word for each line it
// breaks: a paragraph holding a run of tens of thousands of characters with
// no place to break (a pasted key or link) held the window for a tenth of a
// second or more on every key, drop and undo. While the text holds such a
// run, the field wraps anywhere, which is where that run breaks anyway.
//
// A field that grows with its text (setGrowsWithText) is as tall as its
// lines and never scrolls itself. Its lines are laid out a bounded piece at
// a time, at once for a short text and over later turns for a long one, after
// every change of text or width; linesLaidOut says when more are known. The
// stock painting lays out every line down to the field's bottom, however
// little of it is exposed; a long text in such a field is painted here
// instead, laying out only down to what is exposed.
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>

namespace sol {

class PlainTextEdit : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit PlainTextEdit(QWidget* parent = nullptr);
    explicit PlainTextEdit(const QString& text, QWidget* parent = nullptr);

    // Whether the data holds anything at all to insert.
    static bool holdsData(const QMimeData* source);

    // Replaces the text without a textChanged, dropping any piece of an
    // earlier long text still to come; the undo history starts afresh.
    void setLongText(const QString& text);
    // The whole text, also while the pieces of a long one are going in.
    QString text() const;
    bool isLoading() const { return m_pendingAt >= 0; }

    void setGrowsWithText(bool grows);
    // The lines the text takes at the field's width, for a field that grows
    // with its text: laid out lines as laid out, the others one each. Lays
    // out the next piece first.
    int textLines();

signals:
    // The last piece of a long text went in; the field takes typing again.
    void loaded();
    // More of the text was laid out, so textLines() may have changed.
    void linesLaidOut();

protected:
    bool canInsertFromMimeData(const QMimeData* source) const override;
    QMimeData* createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData* source) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void loadPiece();
    // Wraps anywhere while a block from `first` to `last` holds a long run
    // with no place to break; looks over the whole text again later once
    // such a run may have gone.
    void checkWrap(int first, int last, bool removed);
    void recheckWrap();
    void layOutPiece();
    void relayOutFrom(int block);

    // The whole long text and how much of it is in; -1 once all is in.
    QString m_pending;
    qsizetype m_pendingAt = -1;
    bool m_wasReadOnly = false;
    QTimer m_loadTimer;

    QTimer m_wrapTimer;

    // The data last made from the selection, for a drag or the clipboard;
    // whoever took it owns it.
    mutable QPointer<const QMimeData> m_selectionData;

    bool m_grows = false;
    // The first block that may not be laid out at the current width.
    int m_unlaid = 0;
    QTimer m_layoutTimer;
};

} // namespace sol
