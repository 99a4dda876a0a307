#include "SolContacts/Widgets/PlainTextEdit.h"

#include <QMimeData>

namespace sol {

PlainTextEdit::PlainTextEdit(QWidget* parent) : QPlainTextEdit(parent) {}

PlainTextEdit::PlainTextEdit(const QString& text, QWidget* parent) : QPlainTextEdit(text, parent) {}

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
    if (holdsData(source))
        QPlainTextEdit::insertFromMimeData(source);
}

} // namespace sol
