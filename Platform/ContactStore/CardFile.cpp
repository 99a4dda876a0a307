#include "Platform/ContactStore/CardFile.h"

#include <algorithm>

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
    return to - from == word.size()
           && QByteArrayView(bytes).sliced(from, to - from).compare(word, Qt::CaseInsensitive) == 0;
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

// `kind` followed by the text's UTF-8 in URL-safe Base64 without padding. Plain ASCII, what nearly
// every UID and name is, is encoded straight from the text, without a UTF-8 copy of it.
QString keyOf(QChar kind, const QString& text)
{
    const bool ascii = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
    if (!ascii) {
        const QByteArray encoded = text.toUtf8().toBase64(QByteArray::Base64UrlEncoding
                                                          | QByteArray::OmitTrailingEquals);
        QString out(encoded.size() + 1, Qt::Uninitialized);
        QChar* d = out.data();
        *d++ = kind;
        for (char c : encoded)
            *d++ = QLatin1Char(c);
        return out;
    }
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    const qsizetype n = text.size();
    QString out(1 + (n * 4 + 2) / 3, Qt::Uninitialized);
    QChar* d = out.data();
    *d++ = kind;
    const QChar* s = text.constData();
    qsizetype i = 0;
    for (; i + 3 <= n; i += 3) {
        const uint v = uint(s[i].unicode()) << 16 | uint(s[i + 1].unicode()) << 8 | uint(s[i + 2].unicode());
        *d++ = QLatin1Char(alphabet[v >> 18]);
        *d++ = QLatin1Char(alphabet[(v >> 12) & 63]);
        *d++ = QLatin1Char(alphabet[(v >> 6) & 63]);
        *d++ = QLatin1Char(alphabet[v & 63]);
    }
    if (n - i == 1) {
        const uint v = uint(s[i].unicode()) << 16;
        *d++ = QLatin1Char(alphabet[v >> 18]);
        *d++ = QLatin1Char(alphabet[(v >> 12) & 63]);
    } else if (n - i == 2) {
        const uint v = uint(s[i].unicode()) << 16 | uint(s[i + 1].unicode()) << 8;
        *d++ = QLatin1Char(alphabet[v >> 18]);
        *d++ = QLatin1Char(alphabet[(v >> 12) & 63]);
        *d++ = QLatin1Char(alphabet[(v >> 6) & 63]);
    }
    return out;
}

QString uidOf(const vcard::Card& card)
{
    const vcard::Property* uid = card.first(QStringLiteral("UID"));
    return uid ? uid->text().trimmed() : QString();
}

QString nameOf(const vcard::Card& card)
{
    if (const vcard::Property* p = card.first(QStringLiteral("FN")))
        return p->rawValue.trimmed();
    if (const vcard::Property* p = card.first(QStringLiteral("N")))
        return p->rawValue.trimmed();
    return QString();
}

// How many times each key was met before. A file of many cards has as many keys: their texts go
// into blocks that are never moved, and the table looks them up by view, so a key costs no string
// of its own and the table goes with a few blocks rather than a string a card.
//
// A block holds the keys still to come if they are as long as the one that opens it, and never
// more than a few tens of kilobytes: a file of one card takes a block of its one key, and no
// block is large enough for the allocator to map it on its own, which every thread's page faults
// would wait behind while the launch reads thousands of files.
class KeyCounts
{
public:
    explicit KeyCounts(qsizetype expected) : m_toCome(expected) { m_counts.reserve(expected); }

    int meet(const QString& key)
    {
        if (m_toCome > 0)
            --m_toCome;
        if (const auto it = m_counts.find(QStringView(key)); it != m_counts.end())
            return (*it)++;
        m_counts.insert(keep(key), 1);
        return 0;
    }

private:
    static constexpr qsizetype mostCharsABlock = 16 * 1024;

    QStringView keep(const QString& key)
    {
        if (m_blocks.isEmpty() || m_blocks.last().capacity() - m_blocks.last().size() < key.size()) {
            const qsizetype forTheRest = key.size() * (m_toCome + 1);
            QString block;
            block.reserve(std::max(key.size(), std::min(forTheRest, mostCharsABlock)));
            m_blocks.append(std::move(block));
        }
        // Within the block's room: the characters already in it stay where the table's views are.
        QString& block = m_blocks.last();
        const qsizetype at = block.size();
        block.append(key);
        return QStringView(std::as_const(block)).sliced(at, key.size());
    }

    QList<QString> m_blocks;
    QHash<QStringView, int> m_counts;
    qsizetype m_toCome = 0; // slices of the file whose keys are still to be met
};

// Gives each readable slice of a file its key and identifier as it is read, and hands it on.
//
// A card's key is its UID, or its formatted name when it has none, and how many cards of the same
// key come before it. Neither moves when another card of the file is added or taken out, so an
// identifier never comes to name another card (unless both claim the same UID). Cards the file
// held before keep their identifiers; the others take the form that fits the file as it is now:
// the file's own identifier for a file of one card, else the keyed form. Whether a card is the
// file's only one is known only once a second comes or the file ends, so the first is held back
// until then.
//
// A card the store itself renamed keeps the identifier it had (the store hands it in under the
// card's new key), so its keyed identifier may name another key than its own. Such an identifier
// is taken by nobody else: a card whose keyed form it is gets one with a count after a dot.
class SliceNamer
{
public:
    SliceNamer(const QString& fileId, const QHash<QString, QString>& known, const CardFile::Take& take,
               qsizetype slices)
        : m_fileId(fileId), m_known(known), m_take(take), m_seen(slices), m_slices(std::max<qsizetype>(slices, 1))
    {
        for (auto it = known.cbegin(); it != known.cend(); ++it)
            if (ofThisFile(it.value()) && it.value() != fileId && it.value() != keyed(it.key()))
                m_carried.insert(it.value());
    }

    void add(CardSlice&& s)
    {
        const vcard::Card& card = s.cards.first();
        const QString uid = uidOf(card);
        s.key = uid.isEmpty() ? keyOf(QLatin1Char('n'), nameOf(card)) : keyOf(QLatin1Char('u'), uid);
        if (const int before = m_seen.meet(s.key); before > 0)
            s.key += QLatin1Char(':') + QString::number(before);
        if (m_count++ == 0) {
            m_first = std::move(s);
            return;
        }
        if (m_count == 2)
            hand(std::move(m_first), false);
        hand(std::move(s), false);
    }

    // True when a card was handed on.
    bool finish()
    {
        if (m_count == 1)
            hand(std::move(m_first), true);
        return m_count > 0;
    }

private:
    QString keyed(const QString& key) const { return m_fileId + QLatin1Char(':') + key; }
    // The file's own identifier or a keyed form of it, the only ones a card of the file goes by.
    bool ofThisFile(const QString& id) const
    {
        return id == m_fileId || (id.startsWith(m_fileId) && id.size() > m_fileId.size() + 1
                                  && id.at(m_fileId.size()) == QLatin1Char(':')
                                  && CardFile::fileIdOf(id) == m_fileId);
    }

    void hand(CardSlice&& s, bool alone)
    {
        const QString before = m_known.value(s.key);
        if (!before.isEmpty() && ofThisFile(before) && !m_kept.contains(before)) {
            s.cardId = before;
            m_kept.insert(before);
        } else {
            s.cardId = alone ? m_fileId : keyed(s.key);
            // The keyed form a renamed card carries belongs to that card.
            for (int n = 1; m_carried.contains(s.cardId) || m_kept.contains(s.cardId); ++n)
                s.cardId = keyed(s.key) + QLatin1Char('.') + QString::number(n);
            m_kept.insert(s.cardId);
        }
        m_take(std::move(s), m_slices);
        s = CardSlice();
    }

    const QString& m_fileId;
    const QHash<QString, QString>& m_known;
    const CardFile::Take& m_take;
    KeyCounts m_seen;
    QSet<QString> m_kept;    // the identifiers given so far
    QSet<QString> m_carried; // keyed forms carried by renamed cards
    CardSlice m_first;
    qsizetype m_slices = 0;
    qsizetype m_count = 0;
};

} // namespace

QString CardFile::scan(const QByteArray& bytes, const QString& fileId, const vcard::ParseLimits& limits,
                       const QHash<QString, QString>& known, const CardFile::Take& take)
{
    const QList<Range> ranges = cut(bytes);
    SliceNamer namer(fileId, known, take, ranges.size());
    if (ranges.size() <= 1) {
        vcard::ParseResult result = vcard::parse(bytes, limits);
        if (result.cards.isEmpty())
            return result.skipReason.isEmpty() ? QStringLiteral("no card") : result.skipReason;
        namer.add({textStart(bytes), bytes.size(), std::move(result.cards), QString(), QString()});
        namer.finish();
        return QString();
    }
    for (const Range& r : ranges) {
        vcard::ParseResult result = vcard::parse(bytes, r.begin, r.end, limits);
        // A slice that holds no readable card is kept in the file as it is, like the text between cards.
        if (!result.cards.isEmpty())
            namer.add({r.begin, r.end, std::move(result.cards), QString(), QString()});
    }
    return namer.finish() ? QString() : QStringLiteral("no readable card");
}

CardFile CardFile::read(const QByteArray& bytes, const QString& fileId, const vcard::ParseLimits& limits,
                        const QHash<QString, QString>& known)
{
    CardFile file;
    file.m_bytes = bytes;
    file.m_skipReason = scan(bytes, fileId, limits, known, [&file](CardSlice&& s, qsizetype slicesCut) {
        file.m_slices.reserve(slicesCut);
        file.m_slices.append(std::move(s));
    });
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

QByteArray CardFile::assemble(const QHash<int, QByteArray>& replaced, const QSet<int>& removed) const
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
            out += *it;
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
