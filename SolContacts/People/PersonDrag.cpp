/*
 * Turns people's ids into the text a drag carries and reads ids back from such text, so both
 * directions must agree on the prefix and on one id per line.
 */
#include "SolContacts/People/PersonDrag.h"

#include <QMimeData>
#include <QRegularExpression>

namespace sol {

QStringList parsePersonDragText(const QStringList& texts)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    QStringList ids;
    for (const QString& text : texts) {
        for (const QString& line : text.split(lineBreak, Qt::SkipEmptyParts)) {
            if (!line.startsWith(personDragPrefix))
                continue;
            // Nothing is trimmed: "solcontacts-person: a" gives the id " a", space included.
            const QString id = line.mid(personDragPrefix.size());
            if (!id.isEmpty())
                ids.append(id);
        }
    }
    return ids;
}

QMimeData* personDragData(const QStringList& ids)
{
    QStringList lines;
    lines.reserve(ids.size());
    for (const QString& id : ids)
        lines.append(personDragPrefix + id);
    auto* data = new QMimeData;
    data->setText(lines.join(QLatin1Char('\n')));
    return data;
}

} // namespace sol
