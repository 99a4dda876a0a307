#include "Platform/ContactStore/CardFile.h"

namespace sol {

namespace {

struct Range
{
    qsizetype begin;
    qsizetype end;
};

// True when the line [from, to) is `word` alone, ignoring case and trailing blanks.
bool lineIs(const QByteArray& bytes, qsizetype from, qsizetype to, QByteArrayView word)
{
    while (to > from && (bytes[to - 1] == ' ' || bytes[to - 1] == '\t'))
        --to;
    return to - from == word.size() && QByteArrayView(bytes).sliced(from, to - from).compare(word, Qt::CaseInsensitive) == 0;
}

constexpr QByteArrayView utf8Bom("\xEF\xBB\xBF");

// Where the text of the file starts: after a UTF-8 byte order mark.
qsizetype textStart(const QByteArray& bytes)
{
    return QByteArrayView(bytes).startsWith(utf8Bom) ? utf8Bom.size() : 0;
}

// The byte ranges of the top-level cards, from the line that opens each to the end of the line
// that closes it; a card still open at the end of the file runs to the end. One pass, any line end.
QList<Range> cut(const QByteArray& bytes)
{
    QList<Range> out;
    int depth = 0;
    qsizetype start = 0;
    qsizetype pos = textStart(bytes);
    const qsizetype n = bytes.size();
    while (pos < n) {
        qsizetype eol = pos;
        while (eol < n && bytes[eol] != '\n' && bytes[eol] != '\r')
            ++eol;
        qsizetype next = eol;
        if (next < n && bytes[next] == '\r')
            ++next;
        if (next < n && bytes[next] == '\n' && (next == eol || bytes[eol] == '\r'))
            ++next;
        if (lineIs(bytes, pos, eol, "BEGIN:VCARD")) {
            if (depth++ == 0)
                start = pos;
        } else if (depth > 0 && lineIs(bytes, pos, eol, "END:VCARD")) {
            if (--depth == 0)
                out.append({start, next});
        }
        pos = next;
    }
    if (depth > 0)
        out.append({start, n});
    return out;
}

QString keyOf(const QString& text)
{
    return QString::fromLatin1(text.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString uidOf(const vcard::Card& card)
{
    const vcard::Property* uid = card.first(QStringLiteral("UID"));
    return uid ? uid->text().trimmed() : QString();
}

QString nameOf(const vcard::Card& card)
{
    for (const char* name : {"FN", "N"})
        if (const vcard::Property* p = card.first(QString::fromLatin1(name)))
            return p->rawValue.trimmed();
    return QString();
}

} // namespace

CardFile CardFile::read(const QByteArray& bytes, const QString& fileId, const vcard::ParseLimits& limits,
                       const QHash<QString, QString>& known)
{
    CardFile file;
    file.m_bytes = bytes;
    const QList<Range> ranges = cut(bytes);
    if (ranges.size() <= 1) {
        const vcard::ParseResult result = vcard::parse(bytes, limits);
        if (result.cards.isEmpty())
            file.m_skipReason = result.skipReason.isEmpty() ? QStringLiteral("no card") : result.skipReason;
        else
            file.m_slices.append({textStart(bytes), bytes.size(), result.cards, QString(), QString()});
    } else {
        for (const Range& r : ranges) {
            vcard::ParseResult result = vcard::parse(bytes, r.begin, r.end, limits);
            // A slice that holds no readable card is kept in the file as it is, like the text between cards.
            if (!result.cards.isEmpty())
                file.m_slices.append({r.begin, r.end, std::move(result.cards), QString(), QString()});
        }
        if (file.m_slices.isEmpty())
            file.m_skipReason = QStringLiteral("no readable card");
    }
    // A card's key is its UID, or its formatted name when it has none, and how many cards of the
    // same key come before it. Neither moves when another card of the file is added or taken out,
    // so an identifier never comes to name another card (unless both claim the same UID).
    QHash<QString, int> seen;
    for (CardSlice& s : file.m_slices) {
        const QString uid = uidOf(s.cards.first());
        QString key = uid.isEmpty() ? QLatin1Char('n') + keyOf(nameOf(s.cards.first())) : QLatin1Char('u') + keyOf(uid);
        if (const int before = seen[key]++; before > 0)
            key += QLatin1Char(':') + QString::number(before);
        s.key = key;
    }
    // Cards the file held before keep their identifiers; the others take the form that fits the
    // file as it is now, unless a kept one already has it.
    QSet<QString> taken;
    for (CardSlice& s : file.m_slices) {
        const QString before = known.value(s.key);
        if (!before.isEmpty() && (before == fileId || before == fileId + QLatin1Char(':') + s.key) && !taken.contains(before)) {
            s.cardId = before;
            taken.insert(before);
        }
    }
    for (CardSlice& s : file.m_slices) {
        if (!s.cardId.isEmpty())
            continue;
        const QString keyed = fileId + QLatin1Char(':') + s.key;
        s.cardId = file.m_slices.size() == 1 && !taken.contains(fileId) ? fileId : keyed;
        taken.insert(s.cardId);
    }
    return file;
}

int CardFile::indexOf(const QString& cardId) const
{
    for (qsizetype i = 0; i < m_slices.size(); ++i)
        if (m_slices[i].cardId == cardId)
            return int(i);
    // A card known by its keyed form before another card left its file goes by the file's own
    // identifier in a later launch; the keyed form still leads to it.
    const QString fileId = fileIdOf(cardId);
    if (cardId.size() > fileId.size() + 1) {
        const QString key = cardId.sliced(fileId.size() + 1);
        for (qsizetype i = 0; i < m_slices.size(); ++i)
            if (m_slices[i].key == key)
                return int(i);
    }
    return -1;
}

QHash<QString, QString> CardFile::idsByKey() const
{
    QHash<QString, QString> out;
    for (const CardSlice& s : m_slices)
        out.insert(s.key, s.cardId);
    return out;
}

bool CardFile::isBlank(const QByteArray& bytes)
{
    return bytes.sliced(textStart(bytes)).trimmed().isEmpty();
}

QByteArray CardFile::assemble(const QHash<int, QList<vcard::Card>>& replaced, const QSet<int>& removed) const
{
    QByteArray out;
    out.reserve(m_bytes.size());
    qsizetype pos = 0;
    for (qsizetype i = 0; i < m_slices.size(); ++i) {
        const CardSlice& s = m_slices[i];
        out += QByteArrayView(m_bytes).sliced(pos, s.begin - pos);
        if (removed.contains(int(i))) {
            // left out
        } else if (const auto it = replaced.constFind(int(i)); it != replaced.cend()) {
            for (const vcard::Card& c : *it)
                out += vcard::serialize(c);
        } else {
            out += QByteArrayView(m_bytes).sliced(s.begin, s.end - s.begin);
        }
        pos = s.end;
    }
    out += QByteArrayView(m_bytes).sliced(pos);
    return out;
}

QString CardFile::fileIdOf(const QString& cardId)
{
    const qsizetype first = cardId.indexOf(QLatin1Char(':'));
    const qsizetype second = first < 0 ? -1 : cardId.indexOf(QLatin1Char(':'), first + 1);
    return second < 0 ? cardId : cardId.left(second);
}

} // namespace sol
