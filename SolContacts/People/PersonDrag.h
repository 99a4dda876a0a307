#pragma once
// The text a dragged person travels as: "solcontacts-person:" and the
// person's id, one line per person. Any plain text holding such lines can be
// dropped on the sidebar, from this app or from elsewhere.
#include <QString>
#include <QStringList>

class QMimeData;

namespace sol {

inline const QString personDragPrefix = QStringLiteral("solcontacts-person:");

// The ids of the lines that start with the prefix, in order, repeats kept.
// Lines end at LF, CRLF or a lone CR, so text that went through another
// program's line endings still reads one id per line; a line holding the
// prefix alone names nobody and is skipped.
QStringList parsePersonDragText(const QStringList& texts);

// The drag payload of the given people.
QMimeData* personDragData(const QStringList& ids);

} // namespace sol
