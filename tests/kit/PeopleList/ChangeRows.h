#pragma once
// What the tables of writes that meet another program's change share: the
// other program's writes (a new file renamed over the card, as sync tools
// write), the card files read back as their lines, and the Trash read back
// as its files' names with their cards' lines and notes, so that a row can
// say exactly what it expects.
#include "tests/kit/PeopleList/EditsFixture.h"

#include <QRegularExpression>
#include <QSaveFile>

namespace sol::test {

// One Trash file as the rows compare it: its name, then per card its lines
// and, when it has one, "note: " and the note.
using TrashLines = std::pair<QString, QList<QStringList>>;

// The lines as another device saves the card again: each phone number
// written another way, the parameters upper-cased, the entries in
// reverse order.
inline QStringList reserialized(QStringList lines)
{
    for (QString& l : lines) {
        const qsizetype colon = l.indexOf(QLatin1Char(':'));
        QString head = l.left(colon);
        QString value = l.mid(colon + 1);
        if (head.section(QLatin1Char(';'), 0, 0).section(QLatin1Char('.'), -1).toUpper() == QStringLiteral("TEL")) {
            const QString digits = QString(value).remove(QRegularExpression(QStringLiteral("\\D")));
            if (digits.size() == 10)
                value = QStringLiteral("(%1) %2 %3").arg(digits.left(3), digits.mid(3, 3), digits.mid(6));
        }
        static const QRegularExpression type(QStringLiteral("(?i)type=([a-z,]+)"));
        QString upper;
        qsizetype from = 0;
        for (auto m = type.globalMatch(head); m.hasNext();) {
            const auto match = m.next();
            upper += head.mid(from, match.capturedStart() - from) + QStringLiteral("TYPE=") + match.captured(1).toUpper();
            from = match.capturedEnd();
        }
        head = upper + head.mid(from);
        l = head + QLatin1Char(':') + value;
    }
    std::reverse(lines.begin(), lines.end());
    return lines;
}

class ChangeRows : public EditsFixture
{
protected:
    ChangeRows()
    {
        trash = makeTrash();
        list->edits().setTrash(trash);
    }
    ~ChangeRows() override { SystemAddressBook::setBeforeWriteHookForTesting({}); }

    static QByteArray cardBytes(const QStringList& lines)
    {
        QByteArray bytes = "BEGIN:VCARD\r\nVERSION:3.0\r\n";
        for (const QString& l : lines)
            bytes += l.toUtf8() + "\r\n";
        return bytes + "END:VCARD\r\n";
    }
    // Writes the card file as a sync tool does: a new file renamed over it.
    void putCard(const QString& relative, const QStringList& lines) const
    {
        QSaveFile f(root + QLatin1Char('/') + relative);
        if (f.open(QIODevice::WriteOnly)) {
            f.write(cardBytes(lines));
            f.commit();
        }
    }
    // Writes a new card file and returns the new card's id.
    QString addAt(const QString& relative, const QStringList& lines)
    {
        const QString account = relative.section(QLatin1Char('/'), 0, 0);
        const QSet<QString> before = idsIn(account);
        putCard(relative, lines);
        const QSet<QString> added = idsIn(account) - before;
        EXPECT_EQ(added.size(), 1);
        return added.isEmpty() ? QString() : *added.cbegin();
    }
    void removeCard(const QString& relative) const { QFile::remove(root + QLatin1Char('/') + relative); }

    // A card's lines as compared: unfolded, without the lines every write
    // renews (BEGIN, END, VERSION, PRODID, REV, UID); a SolID reads "<id>".
    static QStringList linesOf(const QByteArray& bytes, const QString& solID = {})
    {
        QString text = QString::fromUtf8(bytes);
        text.replace(QRegularExpression(QStringLiteral("\\r?\\n[ \\t]")), QString());
        QStringList out;
        for (QString l : text.split(QRegularExpression(QStringLiteral("\\r?\\n")), Qt::SkipEmptyParts)) {
            const QString name = l.section(QRegularExpression(QStringLiteral("[;:]")), 0, 0).toUpper();
            if (QStringList{"BEGIN", "END", "VERSION", "PRODID", "REV", "UID"}.contains(name))
                continue;
            if (!solID.isEmpty())
                l.replace(solID, QStringLiteral("<id>"));
            out << l;
        }
        return out;
    }
    // The card file's lines now; empty when it is gone.
    QStringList fileLines(const QString& relative, const QString& solID = {}) const
    {
        QFile f(root + QLatin1Char('/') + relative);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return linesOf(f.readAll(), solID);
    }

    // Every Trash file, oldest first: its name, and its cards' lines, each
    // followed by "note: " and its note when it has one.
    QList<TrashLines> trashed(const QString& solID = {}) const
    {
        QList<TrashItem> items = run(trash->items());
        std::sort(items.begin(), items.end(),
                  [](const TrashItem& a, const TrashItem& b) { return a.deletedAt < b.deletedAt; });
        QList<TrashLines> out;
        for (const TrashItem& item : items) {
            const TrashFile file = run(trash->file(item.id));
            QList<QStringList> cards;
            for (const TrashFile::Card& c : file.cards) {
                QStringList lines = linesOf(c.vcard, solID);
                if (c.note && !c.note->isEmpty())
                    lines << QStringLiteral("note: ") + *c.note;
                cards << lines;
            }
            out << TrashLines{file.name, cards};
        }
        return out;
    }

    std::shared_ptr<ContactTrash> trash;
};

} // namespace sol::test
