#pragma once
// A card file's lines as a sync tool sees and writes them, for tests that let
// another program rewrite a card while the app edits it and then compare the
// file with the exact card expected. The file is written as sync tools write
// it (a new file renamed over the old one); its lines are read unfolded,
// without the lines that open and close the card and its version. The same
// rewrites as another device makes are here: phones written another way,
// parameters upper-cased, the entries in reverse order.
#include "SolContactsKit/Sidecar/ContactTrash.h"
#include "SolContactsKit/Tasks.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>
#include <memory>
#include <optional>

namespace sol::test::cardlines {

// The card's content lines, unfolded, in file order.
inline QStringList of(const QByteArray& vcard)
{
    QString text = QString::fromUtf8(vcard);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QRegularExpression(QStringLiteral("\n[ \t]")), QString());
    QStringList out;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString upper = line.toUpper();
        if (upper == QLatin1String("BEGIN:VCARD") || upper == QLatin1String("END:VCARD")
            || upper.startsWith(QLatin1String("VERSION:")))
            continue;
        out << line;
    }
    return out;
}

// The lines of the card file; nullopt when there is no file.
inline std::optional<QStringList> onDisk(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return of(f.readAll());
}

// Writes the card as a sync tool does: a new file renamed over the old one.
inline bool write(const QString& path, const QStringList& lines)
{
    QByteArray bytes = "BEGIN:VCARD\r\nVERSION:3.0\r\n";
    for (const QString& line : lines)
        bytes += line.toUtf8() + "\r\n";
    bytes += "END:VCARD\r\n";
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(bytes);
    return f.commit();
}

// The line that starts with `start` replaced by `line`.
inline QStringList set(QStringList lines, const QString& start, const QString& line)
{
    for (QString& l : lines)
        if (l.startsWith(start)) {
            l = line;
            return lines;
        }
    lines << QStringLiteral("(no line starting with %1)").arg(start);
    return lines;
}

// Every line that starts with `start` gone.
inline QStringList drop(QStringList lines, const QString& start)
{
    lines.removeIf([&](const QString& l) { return l.startsWith(start); });
    return lines;
}

// A phone number as another device writes it: "+1 312-555-0100" for eleven
// digits starting with 1, "(312) 555 0100" for ten.
inline QString reformattedPhone(const QString& value)
{
    QString digits;
    for (QChar c : value)
        if (c.isDigit())
            digits += c;
    if (digits.size() == 11 && digits.startsWith(QLatin1Char('1')))
        return QStringLiteral("+1 %1-%2-%3").arg(digits.mid(1, 3), digits.mid(4, 3), digits.mid(7));
    if (digits.size() == 10)
        return QStringLiteral("(%1) %2 %3").arg(digits.left(3), digits.mid(3, 3), digits.mid(6));
    return digits.isEmpty() ? value : QLatin1Char('+') + digits;
}

// The card as another device saves it again: phones written another way,
// TYPE parameters in capitals, the entries in reverse order.
// The card's own lines (UID, PRODID, REV) stay in front.
inline QStringList reserialized(const QStringList& lines)
{
    QStringList front;
    QStringList out;
    for (const QString& line : lines) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        QString head = line.left(colon);
        const QString name = head.section(QLatin1Char(';'), 0, 0).section(QLatin1Char('.'), -1).toUpper();
        if (name == QLatin1String("UID") || name == QLatin1String("PRODID") || name == QLatin1String("REV")) {
            front << line;
            continue;
        }
        QString value = line.mid(colon + 1);
        if (name == QLatin1String("TEL"))
            value = reformattedPhone(value);
        static const QRegularExpression type(QStringLiteral("(?i)type=([a-z,]+)"));
        QRegularExpressionMatch m;
        qsizetype from = 0;
        while ((m = type.match(head, from)).hasMatch()) {
            head.replace(m.capturedStart(), m.capturedLength(), QStringLiteral("TYPE=") + m.captured(1).toUpper());
            from = m.capturedEnd();
        }
        out.prepend(head + QLatin1Char(':') + value);
    }
    return front + out;
}

// One card kept in the Trash: the name it is listed by and its lines.
struct Kept
{
    QString name;
    QStringList lines;
    bool operator==(const Kept&) const = default;
};

inline QList<Kept> inTrash(const std::shared_ptr<ContactTrash>& trash)
{
    QList<Kept> out;
    for (const TrashItem& item : tasks::waitFor(trash->items()))
        for (const TrashFile::Card& c : tasks::waitFor(trash->file(item.id)).cards)
            out << Kept{item.name, of(c.vcard)};
    return out;
}

inline void PrintTo(const Kept& kept, std::ostream* os)
{
    *os << kept.name.toStdString() << ": " << kept.lines.join(QStringLiteral(" | ")).toStdString();
}

} // namespace sol::test::cardlines
