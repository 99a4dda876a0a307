#pragma once
// The app's multi-line text field. It takes no clipboard, selection or drop
// data that holds no format at all: the X clipboard with no owner (a fresh
// login, or the program that copied has quit) offers exactly that, and the
// text control below crashes when asked to insert it. Every paste, middle
// click and drop goes through the two overrides here, so such data is simply
// not taken and the text stays as it was.
#include <QPlainTextEdit>

namespace sol {

class PlainTextEdit : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit PlainTextEdit(QWidget* parent = nullptr);
    explicit PlainTextEdit(const QString& text, QWidget* parent = nullptr);

    // Whether the data holds anything at all to insert.
    static bool holdsData(const QMimeData* source);

protected:
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
};

} // namespace sol
