// The coded form of Person: the person record of the snapshot file, through
// Qt's JSON classes and straight from and to its compact bytes.
#include "SolContactsKit/Model/PersonData.h"

#include "Platform/Coding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringDecoder>
#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <string_view>

namespace sol {

namespace {

// Used by fromJson only. fromPlainJson meets the same out-of-range number by returning nullopt, so
// the caller's second parse through fromJson is what raises this error.
[[noreturn]] void badCircle()
{
    throw DecodingError(QStringLiteral("The data couldn't be read: \"circle\" is not a circle number from 1 to 6."));
}

} // namespace

// Builds the coded form from 19 base fields and 8 derived ones, plus solID and circle when they
// are set. QJsonObject keeps its keys sorted, so the order of the inserts does not affect the
// written bytes. A key added here must also go into fromJson, Key, kKeyNames, appendCompactJson
// and fromPlainJson, or the ways of reading and writing stop agreeing.
QJsonObject Person::toJson() const
{
    const PersonBase& f = d->base;
    QJsonObject o;
    o.insert(QLatin1String("id"), f.id);
    o.insert(QLatin1String("givenName"), f.givenName);
    o.insert(QLatin1String("middleName"), f.middleName());
    o.insert(QLatin1String("familyName"), f.familyName);
    o.insert(QLatin1String("nickname"), f.nickname());
    o.insert(QLatin1String("organization"), f.organization);
    o.insert(QLatin1String("jobTitle"), f.jobTitle);
    o.insert(QLatin1String("department"), f.department());
    o.insert(QLatin1String("phoneNumbers"), coding::toArray(f.phoneNumbers));
    o.insert(QLatin1String("emailAddresses"), coding::toArray(f.emailAddresses));
    o.insert(QLatin1String("accountIDs"), coding::toArray(f.accountIDs));
    o.insert(QLatin1String("hasImage"), f.hasImage);
    o.insert(QLatin1String("postalCodes"), coding::toArray(f.postalCodes));
    o.insert(QLatin1String("places"), coding::toArray(f.places));
    o.insert(QLatin1String("filledCount"), f.filledCount);
    o.insert(QLatin1String("detailed"), f.detailed);
    // An absent identifier leaves its key out instead of writing null, and circle below does the
    // same. appendCompactJson skips the same two keys, which keeps both outputs equal byte for
    // byte.
    if (f.solID())
        o.insert(QLatin1String("solID"), *f.solID());
    o.insert(QLatin1String("hidden"), f.hidden);
    if (f.circle)
        o.insert(QLatin1String("circle"), sol::toJson(*f.circle));
    o.insert(QLatin1String("isPrimaryCard"), f.isPrimaryCard);
    o.insert(QLatin1String("memberIDs"), coding::toArray(f.memberIDs));
    o.insert(QLatin1String("displayName"), d->displayName);
    o.insert(QLatin1String("sortKey"), d->sortKey);
    o.insert(QLatin1String("sectionLetter"), d->sectionLetter);
    o.insert(QLatin1String("firstNameSortKey"), d->firstNameSortKey);
    o.insert(QLatin1String("firstNameSectionLetter"), d->firstNameSectionLetter);
    o.insert(QLatin1String("areaCodes"), coding::toArray(d->areaCodes));
    o.insert(QLatin1String("searchText"), d->searchText());
    o.insert(QLatin1String("phoneDigits"), coding::toArray(d->phoneDigits));
    return o;
}

// Collects the base fields in a Fields, moves them into d->base, then fills the derived fields
// directly. It ends in the private constructor taking d, because the constructor taking Fields
// would compute the derived values afresh instead of keeping the stored ones.
Person Person::fromJson(const QJsonObject& o, PersonTextPool* pool)
{
    using namespace coding;
    // Owned by this function alone until it is returned, so writing through d-> does not detach
    // and copy. If one of the require calls throws, the pointer releases the half-filled data.
    QSharedDataPointer<PersonData> d(new PersonData);
    Fields f;
    f.id = requireString(o, QStringLiteral("id"));
    f.givenName = requireString(o, QStringLiteral("givenName"));
    f.middleName = requireString(o, QStringLiteral("middleName"));
    f.familyName = requireString(o, QStringLiteral("familyName"));
    f.nickname = requireString(o, QStringLiteral("nickname"));
    f.organization = requireString(o, QStringLiteral("organization"));
    f.jobTitle = requireString(o, QStringLiteral("jobTitle"));
    f.department = requireString(o, QStringLiteral("department"));
    f.phoneNumbers = requireStringList(o, QStringLiteral("phoneNumbers"));
    f.emailAddresses = requireStringList(o, QStringLiteral("emailAddresses"));
    f.accountIDs = requireStringList(o, QStringLiteral("accountIDs"));
    f.hasImage = requireBool(o, QStringLiteral("hasImage"));
    f.postalCodes = requireStringList(o, QStringLiteral("postalCodes"));
    f.places = requireStringList(o, QStringLiteral("places"));
    f.filledCount = requireInt64(o, QStringLiteral("filledCount"));
    f.detailed = requireBool(o, QStringLiteral("detailed"));
    f.solID = optionalString(o, QStringLiteral("solID"));
    f.hidden = requireBool(o, QStringLiteral("hidden"));
    // A missing circle key leaves f.circle empty, which is valid. A number that is present must
    // map to a circle: 7, for example, gives an empty optional from contactCircleFromRawValue and
    // ends in badCircle.
    if (const std::optional<qint64> raw = optionalInt64(o, QStringLiteral("circle"))) {
        f.circle = contactCircleFromRawValue(*raw);
        if (!f.circle)
            badCircle();
    }
    f.isPrimaryCard = requireBool(o, QStringLiteral("isPrimaryCard"));
    f.memberIDs = requireStringList(o, QStringLiteral("memberIDs"));
    // Moves the texts and lists out of f, so f must not be read after this line.
    d->base = PersonBase(std::move(f));
    // The derived fields are taken as stored, so a decoded person equals the
    // person that was encoded.
    d->displayName = requireString(o, QStringLiteral("displayName"));
    d->sortKey = requireString(o, QStringLiteral("sortKey"));
    d->sectionLetter = requireString(o, QStringLiteral("sectionLetter"));
    d->firstNameSortKey = requireString(o, QStringLiteral("firstNameSortKey"));
    d->firstNameSectionLetter = requireString(o, QStringLiteral("firstNameSectionLetter"));
    d->areaCodes = requireStringList(o, QStringLiteral("areaCodes"));
    // Kept in a local because PersonData takes this text through buildMatchBlock and not through a
    // plain field like its neighbours.
    const QString searchText = requireString(o, QStringLiteral("searchText"));
    d->phoneDigits = requireStringList(o, QStringLiteral("phoneDigits"));
    if (pool)
        d->shareTexts(*pool);
    // Has to come after phoneDigits is filled and before the Person is made: searches look in the
    // stored bytes of both the search text and the phone digits, and a Person keeps a pointer to
    // the start of that block beside d.
    d->buildMatchBlock(searchText);
    return Person(std::move(d));
}

namespace {

// Writes JSON texts the way Qt's compact writer does: ASCII as it is except
// the quote, the backslash and the controls, which are escaped (\b \f \n \r
// \t by name, the rest as \u00xx); everything else as UTF-8.
class CompactWriter
{
public:
    // Writes into memory the caller owns and does no bounds checks. The caller must have reserved
    // enough room beforehand, as appendCompactJson does with textRoom and textsRoom.
    explicit CompactWriter(char* at) : m_at(at) {}
    // One past the last byte written. appendCompactJson uses it to cut the buffer to its real
    // length.
    char* end() const { return m_at; }
    // False when the text holds an unpaired surrogate (Qt's writer decides
    // those).
    bool ok() const { return m_ok; }

    // Copies the bytes without escaping, so it suits only ASCII that is already valid JSON:
    // punctuation, key names and literals.
    void raw(QLatin1StringView s)
    {
        std::memcpy(m_at, s.data(), size_t(s.size()));
        m_at += s.size();
    }
    // Encodes UTF-16 to UTF-8 in one pass, choosing the length by the size of the code unit:
    // U+0041 takes one byte, U+00E9 becomes C3 A9 and U+20AC becomes E2 82 AC. A surrogate pair is
    // joined first and takes four bytes.
    void text(const QString& s)
    {
        *m_at++ = '"';
        const char16_t* p = reinterpret_cast<const char16_t*>(s.constData());
        const char16_t* const end = p + s.size();
        while (p < end) {
            const char16_t u = *p++;
            if (u < 0x80) {
                // 0x7F passes this test too and is written as it is; only the controls below 0x20
                // are escaped.
                if (u >= 0x20 && u != u'"' && u != u'\\') {
                    *m_at++ = char(u);
                    continue;
                }
                *m_at++ = '\\';
                switch (u) {
                case u'"': *m_at++ = '"'; break;
                case u'\\': *m_at++ = '\\'; break;
                case 0x08: *m_at++ = 'b'; break;
                case 0x0C: *m_at++ = 'f'; break;
                case 0x0A: *m_at++ = 'n'; break;
                case 0x0D: *m_at++ = 'r'; break;
                case 0x09: *m_at++ = 't'; break;
                default:
                    raw(QLatin1StringView("u00"));
                    *m_at++ = hex(u >> 4);
                    *m_at++ = hex(u & 0xF);
                }
            } else if (u < 0x800) {
                *m_at++ = char(0xC0 | (u >> 6));
                *m_at++ = char(0x80 | (u & 0x3F));
            } else if (!QChar::isSurrogate(u)) {
                *m_at++ = char(0xE0 | (u >> 12));
                *m_at++ = char(0x80 | ((u >> 6) & 0x3F));
                *m_at++ = char(0x80 | (u & 0x3F));
            } else if (QChar::isHighSurrogate(u) && p < end && QChar::isLowSurrogate(*p)) {
                // p already stands past the high half, and the increment here consumes the low
                // half. D83D DE00 joins to U+1F600 and is written as F0 9F 98 80.
                const char32_t c = QChar::surrogateToUcs4(u, *p++);
                *m_at++ = char(0xF0 | (c >> 18));
                *m_at++ = char(0x80 | ((c >> 12) & 0x3F));
                *m_at++ = char(0x80 | ((c >> 6) & 0x3F));
                *m_at++ = char(0x80 | (c & 0x3F));
            } else {
                // Writes nothing for the lone half and carries on. The flag is not set back, so
                // one such unit in one text makes appendCompactJson discard the whole record and
                // use Qt's writer.
                m_ok = false;
            }
        }
        *m_at++ = '"';
    }
    void texts(const QStringList& list)
    {
        *m_at++ = '[';
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (i > 0)
                *m_at++ = ',';
            text(list.at(i));
        }
        *m_at++ = ']';
    }
    void boolean(bool b) { raw(b ? QLatin1StringView("true") : QLatin1StringView("false")); }
    void integer(qint64 n)
    {
        // The longest value, -9223372036854775808, has 20 characters, so to_chars cannot run out
        // of room and its error code can be ignored. It adds no terminating zero; the length comes
        // from the end pointer.
        char digits[24];
        const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, n);
        Q_UNUSED(ec);
        std::memcpy(m_at, digits, size_t(end - digits));
        m_at += end - digits;
    }

private:
    // Expects a value from 0 to 15.
    static char hex(unsigned v) { return char(v < 10 ? '0' + v : 'a' + v - 10); }

    char* m_at;
    bool m_ok = true;
};

// Room the writer may need for a text: six bytes per code unit at most (an
// escaped control) plus the quotes and a comma.
qsizetype textRoom(const QString& s)
{
    // Six is the worst case because ordinary units need at most three bytes of UTF-8 and a
    // surrogate pair needs four for two units. A text holding only U+0001 takes 6 bytes plus 2
    // quotes, and the comma brings it to 9, which is 6 * 1 + 3.
    return 6 * s.size() + 3;
}

qsizetype textsRoom(const QStringList& list)
{
    // The two brackets. The commas between the entries are already counted by textRoom.
    qsizetype n = 2;
    for (const QString& s : list)
        n += textRoom(s);
    return n;
}

// A strict reader of the plain layout of a person record; every way out
// other than a complete record is a failure that leaves the judgement to
// Qt's parser.
class PlainReader
{
public:
    // Keeps pointers into the caller's bytes, which must outlive the reader. After a failed read
    // the position is not restored, except by word(), so the caller has to give up on the record.
    explicit PlainReader(QByteArrayView json) : m_p(json.data()), m_end(json.data() + json.size()) {}

    // Accepts trailing whitespace but no other byte after the record.
    bool atEnd()
    {
        space();
        return m_p == m_end;
    }
    // Skips whitespace before the test even when the answer is false. That does no harm to a
    // caller that then tries another character, since whitespace is allowed at those places.
    bool take(char c)
    {
        space();
        if (m_p < m_end && *m_p == c) {
            ++m_p;
            return true;
        }
        return false;
    }
    bool peek(char c)
    {
        space();
        return m_p < m_end && *m_p == c;
    }
    // A key: plain ASCII without escapes.
    std::optional<QByteArrayView> key()
    {
        if (!take('"'))
            return std::nullopt;
        const char* start = m_p;
        while (m_p < m_end && *m_p != '"') {
            const unsigned char c = static_cast<unsigned char>(*m_p);
            // A key with an escape is refused even if it would spell a known name once decoded.
            // The result can then be a plain view of the input, with nothing to unescape.
            if (c == '\\' || c < 0x20 || c >= 0x80)
                return std::nullopt;
            ++m_p;
        }
        if (m_p == m_end)
            return std::nullopt;
        const QByteArrayView k(start, m_p - start);
        ++m_p;
        // The colon belongs to the key, so after a successful call the reader stands right before
        // the value.
        if (!take(':'))
            return std::nullopt;
        // Points into the input bytes and is valid only as long as they are.
        return k;
    }
    // Works in two steps: the first loop finds the closing quote and notes whether the text has
    // escapes or non-ASCII bytes, and the second, run only when there are escapes, resolves them
    // into a buffer. Raw control bytes are refused, as JSON demands.
    std::optional<QString> text()
    {
        if (!take('"'))
            return std::nullopt;
        const char* start = m_p;
        bool ascii = true;
        bool escaped = false;
        while (m_p < m_end) {
            const unsigned char c = static_cast<unsigned char>(*m_p);
            if (c == '"')
                break;
            if (c < 0x20)
                return std::nullopt;
            if (c == '\\') {
                escaped = true;
                if (m_p + 1 >= m_end)
                    return std::nullopt;
                // Steps over the backslash and the byte after it together, so an escaped quote
                // does not end the text. That byte is not checked here: the switch below refuses
                // all but the eight short escapes, which are ASCII, so the ascii flag stays right.
                m_p += 2;
                continue;
            }
            ascii = ascii && c < 0x80;
            ++m_p;
        }
        if (m_p == m_end)
            return std::nullopt;
        const QByteArrayView raw(start, m_p - start);
        ++m_p;
        // The common case: without escapes the input bytes are decoded directly, with no copy in
        // between.
        if (!escaped)
            return decode(raw, ascii);
        QVarLengthArray<char, 256> plain;
        for (qsizetype i = 0; i < raw.size(); ++i) {
            char c = raw[i];
            if (c == '\\') {
                // Reading the next byte cannot run past raw, because the first loop took each
                // backslash together with its follower before it accepted a closing quote.
                switch (raw[++i]) {
                case '"': c = '"'; break;
                case '\\': c = '\\'; break;
                case '/': c = '/'; break;
                case 'b': c = '\b'; break;
                case 'f': c = '\f'; break;
                case 'n': c = '\n'; break;
                case 'r': c = '\r'; break;
                case 't': c = '\t'; break;
                default: return std::nullopt;
                }
            }
            plain.append(c);
        }
        return decode(QByteArrayView(plain.data(), plain.size()), ascii);
    }
    std::optional<QStringList> texts()
    {
        if (!take('['))
            return std::nullopt;
        QStringList out;
        if (take(']'))
            return out;
        // After a comma another text must follow, so a list like ["a",] fails at text(), which
        // finds no quote.
        for (;;) {
            std::optional<QString> s = text();
            if (!s)
                return std::nullopt;
            out.append(std::move(*s));
            if (take(','))
                continue;
            if (take(']'))
                return out;
            return std::nullopt;
        }
    }
    std::optional<bool> boolean()
    {
        // Trying the second word after the first fails works because word() leaves the position in
        // front of a word it does not accept.
        if (word(QLatin1StringView("true")))
            return true;
        if (word(QLatin1StringView("false")))
            return false;
        return std::nullopt;
    }
    bool null() { return word(QLatin1StringView("null")); }
    // A whole number in the range of a 64-bit integer, read exactly.
    std::optional<qint64> integer()
    {
        space();
        const bool negative = m_p < m_end && *m_p == '-';
        if (negative)
            ++m_p;
        const char* digits = m_p;
        quint64 n = 0;
        // Reads at most 20 digits, one more than is accepted, so that a longer number shows up in
        // count. The sum may wrap at the twentieth digit, but such a number is refused below; 19
        // digits cannot exceed 64 unsigned bits.
        while (m_p < m_end && *m_p >= '0' && *m_p <= '9' && m_p - digits < 20)
            n = n * 10 + quint64(*m_p++ - '0');
        const qsizetype count = m_p - digits;
        // Refuses an empty number, more than 19 digits and leading zeros: 0 passes, 007 does not.
        // A fraction or an exponent fails in delimited(), since in 1.5 or 1e3 the digits are
        // followed by a point or an e.
        if (count == 0 || count > 19 || (count > 1 && *digits == '0') || !delimited())
            return std::nullopt;
        // The negative range reaches one further: 9223372036854775808 is accepted only after a
        // minus sign.
        const quint64 limit = quint64(std::numeric_limits<qint64>::max()) + (negative ? 1 : 0);
        if (n > limit)
            return std::nullopt;
        // The negation happens in unsigned arithmetic, so the smallest 64-bit value, whose
        // magnitude has no positive signed form, does not overflow.
        return negative ? qint64(0 - n) : qint64(n);
    }

private:
    void space()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }
    // The end of a bare word: the next byte may not continue it.
    bool delimited() const
    {
        // The end test must come first, because the other comparisons read the byte at m_p.
        return m_p == m_end || *m_p == ',' || *m_p == '}' || *m_p == ']' || *m_p == ' ' || *m_p == '\n' || *m_p == '\r'
               || *m_p == '\t';
    }
    // Matches a whole bare word, so "trueish" is not taken for true. On a mismatch the position
    // returns to the start of the word, which lets boolean() try its second word and lets the
    // callers of null() go on to read a value.
    bool word(QLatin1StringView w)
    {
        space();
        if (m_end - m_p < w.size() || std::memcmp(m_p, w.data(), size_t(w.size())) != 0)
            return false;
        m_p += w.size();
        if (!delimited()) {
            m_p -= w.size();
            return false;
        }
        return true;
    }
    static std::optional<QString> decode(QByteArrayView bytes, bool ascii)
    {
        // For pure ASCII, Latin-1 and UTF-8 give the same text, and the Latin-1 conversion needs
        // no validation.
        if (ascii)
            return QString::fromLatin1(bytes.data(), bytes.size());
        // Stateless makes a sequence cut off at the end of the bytes count as an error instead of
        // being held back for a further call.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // The type must be QString and not auto: decode() returns a lazy object that converts only
        // when it is assigned to a string, and hasError() below is meaningful only after that.
        QString s = utf8.decode(bytes);
        if (utf8.hasError())
            return std::nullopt;
        return s;
    }

    // The next unread byte; it never passes m_end.
    const char* m_p;
    const char* m_end;
};

// The keys of the coded form, in the order Qt's writer puts them (sorted).
enum class Key {
    accountIDs,
    areaCodes,
    circle,
    department,
    detailed,
    displayName,
    emailAddresses,
    familyName,
    filledCount,
    firstNameSectionLetter,
    firstNameSortKey,
    givenName,
    hasImage,
    hidden,
    id,
    isPrimaryCard,
    jobTitle,
    memberIDs,
    middleName,
    nickname,
    organization,
    phoneDigits,
    phoneNumbers,
    places,
    postalCodes,
    searchText,
    sectionLetter,
    solID,
    sortKey,
    // Not a key but their number, 29. fromPlainJson keeps one bit per key in a quint32 and
    // computes 1u << count, so at most 31 keys fit before that mask has to widen.
    count
};

// Indexed by Key, so it must list the same names in the same order as the enum. The order must
// also be byte order: keyOf searches it by halves, and fromPlainJson expects the keys of a record
// in this sequence.
constexpr QLatin1StringView kKeyNames[] = {
    QLatin1StringView("accountIDs"),
    QLatin1StringView("areaCodes"),
    QLatin1StringView("circle"),
    QLatin1StringView("department"),
    QLatin1StringView("detailed"),
    QLatin1StringView("displayName"),
    QLatin1StringView("emailAddresses"),
    QLatin1StringView("familyName"),
    QLatin1StringView("filledCount"),
    QLatin1StringView("firstNameSectionLetter"),
    QLatin1StringView("firstNameSortKey"),
    QLatin1StringView("givenName"),
    QLatin1StringView("hasImage"),
    QLatin1StringView("hidden"),
    QLatin1StringView("id"),
    QLatin1StringView("isPrimaryCard"),
    QLatin1StringView("jobTitle"),
    QLatin1StringView("memberIDs"),
    QLatin1StringView("middleName"),
    QLatin1StringView("nickname"),
    QLatin1StringView("organization"),
    QLatin1StringView("phoneDigits"),
    QLatin1StringView("phoneNumbers"),
    QLatin1StringView("places"),
    QLatin1StringView("postalCodes"),
    QLatin1StringView("searchText"),
    QLatin1StringView("sectionLetter"),
    QLatin1StringView("solID"),
    QLatin1StringView("sortKey"),
};
// Catches a name added to only one of the two lists. Two swapped names would still compile.
static_assert(std::size(kKeyNames) == size_t(Key::count));

std::optional<Key> keyOf(QByteArrayView name)
{
    // Sorted, so a binary search finds it.
    const auto* begin = std::begin(kKeyNames);
    const auto* end = std::end(kKeyNames);
    const QLatin1StringView wanted(name.data(), name.size());
    // Finds the first name not less than the wanted one, which need not be equal: "hide" lands on
    // "id". Hence the comparison below.
    const auto* at = std::lower_bound(begin, end, wanted, [](QLatin1StringView a, QLatin1StringView b) {
        return std::string_view(a.data(), size_t(a.size())) < std::string_view(b.data(), size_t(b.size()));
    });
    if (at == end || *at != wanted)
        return std::nullopt;
    // The position in the table is the enum value, so "id" gives 14.
    return Key(at - begin);
}

} // namespace

// Works in one allocation at most for the plain case: it adds up an upper bound for the record,
// grows out by it, writes without bounds checks and cuts off what was not used. Bytes already in
// out stay in front.
void Person::appendCompactJson(QByteArray& out) const
{
    const PersonBase& f = d->base;
    // Needed twice, once to size the buffer and once to write it, and the list below takes its
    // address.
    const QString searchText = d->searchText();
    // Covers what the sums below leave out: key names with their quotes, colons and commas, the
    // braces, four booleans and two integers. For the present 29 keys that is under 500 bytes. A
    // new text or list must be added to the sums, since the writer does not notice an overrun.
    qsizetype room = 1024;
    for (const QString* s : {&f.id, &f.givenName, &f.middleName(), &f.familyName, &f.nickname(), &f.organization,
                             &f.jobTitle, &f.department(), &d->displayName, &d->sortKey, &d->sectionLetter,
                             &d->firstNameSortKey, &d->firstNameSectionLetter, &searchText})
        room += textRoom(*s);
    for (const QStringList* l : {&f.phoneNumbers, &f.emailAddresses, &f.accountIDs, &f.postalCodes, &f.places,
                                 &f.memberIDs, &d->areaCodes, &d->phoneDigits})
        room += textsRoom(*l);
    if (f.solID())
        room += textRoom(*f.solID());

    const qsizetype start = out.size();
    out.resize(start + room);
    // The pointer is taken after resize(), which may move the buffer. out must not change size
    // again while w is writing.
    CompactWriter w(out.data() + start);
    bool first = true;
    // Opens the object before the first key and puts a comma before each later one, so an omitted
    // circle or solID leaves no stray comma.
    const auto key = [&](Key k) {
        w.raw(first ? QLatin1StringView("{\"") : QLatin1StringView(",\""));
        first = false;
        w.raw(kKeyNames[size_t(k)]);
        w.raw(QLatin1StringView("\":"));
    };
    // In the sorted order of the keys, as Qt's object keeps them.
    key(Key::accountIDs), w.texts(f.accountIDs);
    key(Key::areaCodes), w.texts(d->areaCodes);
    // The comma operator joins key and value into one statement, so the if covers both.
    if (f.circle)
        key(Key::circle), w.integer(rawValue(*f.circle));
    key(Key::department), w.text(f.department());
    key(Key::detailed), w.boolean(f.detailed);
    key(Key::displayName), w.text(d->displayName);
    key(Key::emailAddresses), w.texts(f.emailAddresses);
    key(Key::familyName), w.text(f.familyName);
    key(Key::filledCount), w.integer(f.filledCount);
    key(Key::firstNameSectionLetter), w.text(d->firstNameSectionLetter);
    key(Key::firstNameSortKey), w.text(d->firstNameSortKey);
    key(Key::givenName), w.text(f.givenName);
    key(Key::hasImage), w.boolean(f.hasImage);
    key(Key::hidden), w.boolean(f.hidden);
    key(Key::id), w.text(f.id);
    key(Key::isPrimaryCard), w.boolean(f.isPrimaryCard);
    key(Key::jobTitle), w.text(f.jobTitle);
    key(Key::memberIDs), w.texts(f.memberIDs);
    key(Key::middleName), w.text(f.middleName());
    key(Key::nickname), w.text(f.nickname());
    key(Key::organization), w.text(f.organization);
    key(Key::phoneDigits), w.texts(d->phoneDigits);
    key(Key::phoneNumbers), w.texts(f.phoneNumbers);
    key(Key::places), w.texts(f.places);
    key(Key::postalCodes), w.texts(f.postalCodes);
    key(Key::searchText), w.text(searchText);
    key(Key::sectionLetter), w.text(d->sectionLetter);
    if (f.solID())
        key(Key::solID), w.text(*f.solID());
    key(Key::sortKey), w.text(d->sortKey);
    w.raw(QLatin1StringView("}"));
    if (!w.ok()) {
        // An unpaired surrogate: Qt's writer has its own way with those.
        out.truncate(start);
        out += QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
        return;
    }
    // Drops the reserved bytes that were not needed.
    out.truncate(w.end() - out.constData());
}

// Reads the keys in whatever order they come, marks each in a bit mask and checks at the end that
// none is missing. It finishes with the same steps as fromJson, so the derived fields are taken as
// stored here too.
std::optional<Person> Person::fromPlainJson(QByteArrayView json, PersonTextPool* pool)
{
    PlainReader r(json);
    if (!r.take('{'))
        return std::nullopt;
    QSharedDataPointer<PersonData> d(new PersonData);
    QString searchText;
    Fields f;
    // One bit per key already read, at the position of its Key value; hidden, for example, is bit
    // 13.
    quint32 seen = 0;
    // The index of the key expected next, a shortcut that spares the binary search in keyOf.
    size_t next = 0;
    // This helper and the two below leave the field untouched on failure and report whether a
    // value was read.
    const auto setText = [&](QString& field) {
        std::optional<QString> s = r.text();
        if (s)
            field = std::move(*s);
        return s.has_value();
    };
    const auto setTexts = [&](QStringList& field) {
        std::optional<QStringList> l = r.texts();
        if (l)
            field = std::move(*l);
        return l.has_value();
    };
    const auto setBool = [&](bool& field) {
        const std::optional<bool> b = r.boolean();
        if (b)
            field = *b;
        return b.has_value();
    };
    // An empty object passes here but fails at the mask check after the loop, because no key was
    // seen.
    if (!r.take('}')) {
        for (;;) {
            const std::optional<QByteArrayView> name = r.key();
            if (!name)
                return std::nullopt;
            // Records are written with their keys in sorted order, so the key
            // after the previous one is nearly always the one that comes.
            std::optional<Key> k;
            // The bound is needed because next is 29 once sortKey has been read, which is past the
            // table.
            if (next < size_t(Key::count) && *name == QByteArrayView(kKeyNames[next].data(), kKeyNames[next].size()))
                k = Key(next);
            else
                k = keyOf(*name);
            // Resumes after the key actually found, so an omitted key costs just one search.
            // Without circle, department is found by keyOf as 3, and next becomes 4, the index of
            // detailed.
            if (k)
                next = size_t(*k) + 1;
            // An unknown or repeated key ends the plain way and leaves the decision to Qt's
            // parser.
            if (!k || (seen & (1u << unsigned(*k))))
                return std::nullopt;
            seen |= 1u << unsigned(*k);
            bool ok = false;
            switch (*k) {
            case Key::id: ok = setText(f.id); break;
            case Key::givenName: ok = setText(f.givenName); break;
            case Key::middleName: ok = setText(f.middleName); break;
            case Key::familyName: ok = setText(f.familyName); break;
            case Key::nickname: ok = setText(f.nickname); break;
            case Key::organization: ok = setText(f.organization); break;
            case Key::jobTitle: ok = setText(f.jobTitle); break;
            case Key::department: ok = setText(f.department); break;
            case Key::phoneNumbers: ok = setTexts(f.phoneNumbers); break;
            case Key::emailAddresses: ok = setTexts(f.emailAddresses); break;
            case Key::accountIDs: ok = setTexts(f.accountIDs); break;
            case Key::hasImage: ok = setBool(f.hasImage); break;
            case Key::postalCodes: ok = setTexts(f.postalCodes); break;
            case Key::places: ok = setTexts(f.places); break;
            case Key::filledCount:
                if (const std::optional<qint64> n = r.integer()) {
                    f.filledCount = *n;
                    ok = true;
                }
                break;
            case Key::detailed: ok = setBool(f.detailed); break;
            case Key::solID:
                // A null counts as an absent identifier. If the value is something else, null()
                // has not consumed it and setText reads it.
                if (r.null()) {
                    ok = true;
                } else {
                    QString s;
                    ok = setText(s);
                    if (ok)
                        f.solID = std::move(s);
                }
                break;
            case Key::hidden: ok = setBool(f.hidden); break;
            case Key::circle:
                if (r.null()) {
                    ok = true;
                } else if (const std::optional<qint64> n = r.integer()) {
                    // A number that is not a circle gives nullopt here, not an exception; the
                    // error comes from fromJson when the caller parses the bytes again.
                    f.circle = contactCircleFromRawValue(*n);
                    ok = f.circle.has_value();
                }
                break;
            case Key::isPrimaryCard: ok = setBool(f.isPrimaryCard); break;
            case Key::memberIDs: ok = setTexts(f.memberIDs); break;
            case Key::displayName: ok = setText(d->displayName); break;
            case Key::sortKey: ok = setText(d->sortKey); break;
            case Key::sectionLetter: ok = setText(d->sectionLetter); break;
            case Key::firstNameSortKey: ok = setText(d->firstNameSortKey); break;
            case Key::firstNameSectionLetter: ok = setText(d->firstNameSectionLetter); break;
            case Key::areaCodes: ok = setTexts(d->areaCodes); break;
            case Key::searchText: ok = setText(searchText); break;
            case Key::phoneDigits: ok = setTexts(d->phoneDigits); break;
            // keyOf does not return this value. The case completes the switch, and ok would stay
            // false.
            case Key::count: break;
            }
            if (!ok)
                return std::nullopt;
            // After a comma the loop demands another key, so a trailing comma before the closing
            // brace is refused.
            if (r.take(','))
                continue;
            if (r.take('}'))
                break;
            return std::nullopt;
        }
    }
    // solID and circle may be missing. Their bits are set unconditionally in the check below, so
    // only the absence of one of the other 27 keys shows.
    const quint32 optional = (1u << unsigned(Key::solID)) | (1u << unsigned(Key::circle));
    // With 29 keys this sets the low 29 bits, 0x1FFFFFFF.
    const quint32 all = (1u << unsigned(Key::count)) - 1;
    if (!r.atEnd() || (seen | optional) != all)
        return std::nullopt;
    d->base = PersonBase(std::move(f));
    if (pool)
        d->shareTexts(*pool);
    // As in fromJson, this follows the filling of d and precedes the construction of the Person.
    d->buildMatchBlock(searchText);
    return Person(std::move(d));
}

} // namespace sol
