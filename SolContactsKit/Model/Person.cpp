#include "SolContactsKit/Model/Person.h"

#include "Platform/Coding.h"
#include "SolContactsKit/Model/AreaCodes.h"
#include "SolContactsKit/Model/Fold.h"
#include "SolContactsKit/Model/SearchQuery.h"
#include "SolContactsKit/Model/UnicodeText.h"

#include <QAtomicInteger>
#include <QJsonDocument>
#include <QStringDecoder>
#include <QJsonArray>
#include <QStringEncoder>
#include <QTextBoundaryFinder>
#include <QVarLengthArray>
#include <algorithm>
#include <charconv>
#include <limits>
#include <string_view>
#include <cstring>
#include <new>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace sol {

namespace {

// Memory for the matching bytes of people. A search runs over every person of
// the list, so it goes fastest when the bytes it reads lie one after another:
// people built one after another on a thread get their blocks from the same
// slab, in order, instead of wherever the allocator finds room. A slab lives
// while any person uses it (one reference per block, plus one while it is its
// thread's current slab).
class MatchSlab
{
public:
    static constexpr size_t kCapacity = 16 * 1024;

    static MatchSlab* create(size_t capacity)
    {
        void* memory = ::operator new(sizeof(MatchSlab) + capacity);
        return new (memory) MatchSlab(capacity);
    }
    void ref() { m_refs.ref(); }
    void release()
    {
        if (!m_refs.deref()) {
            this->~MatchSlab();
            ::operator delete(this);
        }
    }
    // Room for n bytes, or nullptr when the slab is full.
    char* take(size_t n)
    {
        if (m_capacity - m_used < n)
            return nullptr;
        char* at = data() + m_used;
        m_used += (n + 7) & ~size_t(7);
        m_used = std::min(m_used, m_capacity);
        ref();
        return at;
    }

private:
    explicit MatchSlab(size_t capacity) : m_refs(1), m_capacity(capacity) {}
    char* data() { return reinterpret_cast<char*>(this + 1); }

    QAtomicInteger<int> m_refs;
    size_t m_capacity;
    size_t m_used = 0;
};

// The slab that people built on this thread fill next.
struct CurrentSlab
{
    MatchSlab* slab = nullptr;
    ~CurrentSlab()
    {
        if (slab)
            slab->release();
    }
};

// How many cache lines past its own block a search prefetches for a person.
constexpr int kPrefetchLines = 6;

std::pair<MatchSlab*, char*> allocateMatchBlock(size_t n)
{
    thread_local CurrentSlab current;
    if (current.slab) {
        if (char* at = current.slab->take(n))
            return {current.slab, at};
    }
    if (n > MatchSlab::kCapacity / 4) {
        // A block this large gets a slab of its own.
        MatchSlab* own = MatchSlab::create(n);
        char* at = own->take(n);
        own->release();   // the block's reference keeps it
        return {own, at};
    }
    if (current.slab)
        current.slab->release();
    current.slab = MatchSlab::create(MatchSlab::kCapacity);
    return {current.slab, current.slab->take(n)};
}

} // namespace

class PersonData : public QSharedData
{
public:
    PersonData() = default;
    PersonData(const PersonData& other)
        : QSharedData(other), base(other.base), displayName(other.displayName), sortKey(other.sortKey),
          sectionLetter(other.sectionLetter), firstNameSortKey(other.firstNameSortKey),
          firstNameSectionLetter(other.firstNameSectionLetter), areaCodes(other.areaCodes),
          searchText(other.searchText), phoneDigits(other.phoneDigits), slab(other.slab), matchBlock(other.matchBlock)
    {
        if (slab)
            slab->ref();
    }
    PersonData& operator=(const PersonData&) = delete;
    ~PersonData()
    {
        if (slab)
            slab->release();
    }

    Person::Fields base;

    QString displayName;
    QString sortKey;
    QString sectionLetter;
    QString firstNameSortKey;
    QString firstNameSectionLetter;
    QStringList areaCodes;
    QString searchText;
    QStringList phoneDigits;

    // What matching reads, in one block: the byte lengths of the two texts
    // (two 32-bit numbers), the UTF-8 of the search text, then the UTF-8 of
    // the phone digits joined by line feeds. A digit query holds only
    // numerals, so it can never match across the line feed between two
    // numbers.
    MatchSlab* slab = nullptr;
    const char* matchBlock = nullptr;

    void buildMatchBlock()
    {
        // Encode straight into one buffer: the search text, then the phone
        // digits joined by line feeds; then copy it into the slab.
        qsizetype units = searchText.size();
        for (const QString& digits : phoneDigits)
            units += digits.size() + 1;
        QVarLengthArray<char, 1024> buffer(8 + 3 * units);
        QStringEncoder utf8(QStringEncoder::Utf8);
        char* const start = buffer.data() + 8;
        char* end = utf8.appendToBuffer(start, searchText);
        const quint32 searchLength = quint32(end - start);
        for (qsizetype i = 0; i < phoneDigits.size(); ++i) {
            if (i > 0)
                *end++ = '\n';
            end = utf8.appendToBuffer(end, phoneDigits.at(i));
        }
        const quint32 lengths[2] = {searchLength, quint32(end - start) - searchLength};
        std::memcpy(buffer.data(), lengths, sizeof lengths);
        const size_t size = size_t(end - buffer.data());
        const auto [owner, at] = allocateMatchBlock(size);
        std::memcpy(at, buffer.data(), size);
        if (slab)
            slab->release();
        slab = owner;
        matchBlock = at;
    }
};

namespace {

// Heading letter of a sort key: the first grapheme when it is a single ASCII
// letter, in upper case; "#" for everything else. The 27 letters are shared.
QString sectionLetterOf(const QString& key)
{
    static const QList<QString> letters = [] {
        QList<QString> out;
        for (char c = 'A'; c <= 'Z'; ++c)
            out << QString(QLatin1Char(c));
        out << QStringLiteral("#");
        return out;
    }();
    const QString& hash = letters.last();
    if (key.isEmpty())
        return hash;
    const char16_t c = key.at(0).unicode();
    const bool asciiLetter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    if (!asciiLetter)
        return hash;
    // A following non-ASCII code unit may extend the grapheme (a spacing
    // mark, a joiner): then the first character is no plain ASCII letter.
    if (key.size() > 1 && key.at(1).unicode() >= 0x80) {
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, key);
        if (graphemes.toNextBoundary() != 1)
            return hash;
    }
    return letters.at((c >= u'a' ? c - u'a' : c - u'A'));
}

void derive(PersonData& d)
{
    const Person::Fields& f = d.base;

    QStringList names;
    if (!f.givenName.isEmpty())
        names << f.givenName;
    if (!f.familyName.isEmpty())
        names << f.familyName;
    d.displayName = names.join(QLatin1Char(' '));
    if (d.displayName.isEmpty()) {
        if (!f.organization.isEmpty())
            d.displayName = f.organization;
        else if (!f.emailAddresses.isEmpty())
            d.displayName = f.emailAddresses.first();
        else if (!f.phoneNumbers.isEmpty())
            d.displayName = f.phoneNumbers.first();
        else
            d.displayName = QStringLiteral("No Name");
    }

    d.sortKey = fold((f.familyName.isEmpty() ? d.displayName : f.familyName) + QLatin1Char(' ') + f.givenName);
    d.sectionLetter = sectionLetterOf(d.sortKey);
    d.firstNameSortKey = fold((f.givenName.isEmpty() ? d.displayName : f.givenName) + QLatin1Char(' ') + f.familyName);
    d.firstNameSectionLetter = sectionLetterOf(d.firstNameSortKey);

    d.areaCodes.clear();
    d.phoneDigits.clear();
    d.phoneDigits.reserve(f.phoneNumbers.size());
    for (const QString& phone : f.phoneNumbers) {
        if (std::optional<QString> code = Person::areaCode(phone))
            d.areaCodes << *code;
        d.phoneDigits << text::numerals(phone);
    }

    QString joined;
    qsizetype size = 16;
    for (const QStringList* list : {&f.emailAddresses, &f.places, &f.postalCodes})
        for (const QString& s : *list)
            size += s.size() + 1;
    joined.reserve(size + f.givenName.size() + f.middleName.size() + f.familyName.size() + f.nickname.size()
                   + f.organization.size() + f.jobTitle.size() + f.department.size() + d.displayName.size());
    bool first = true;
    const auto add = [&](const QString& s) {
        if (!first)
            joined += QLatin1Char('\n');
        joined += s;
        first = false;
    };
    for (const QString* s : std::initializer_list<const QString*>{&f.givenName, &f.middleName, &f.familyName, &f.nickname, &f.organization,
                                                                     &f.jobTitle, &f.department, &d.displayName})
        add(*s);
    for (const QStringList* list : {&f.emailAddresses, &f.places, &f.postalCodes})
        for (const QString& s : *list)
            add(s);
    d.searchText = fold(joined);

    d.buildMatchBlock();
}

QSharedDataPointer<PersonData> build(const Person::Fields& fields)
{
    QSharedDataPointer<PersonData> d(new PersonData);
    d->base = fields;
    derive(*d);
    return d;
}

// Whether the byte string needle occurs in haystack. Texts here are short
// (a hundred bytes or so), so the search compares the needle's first and last
// byte at a block of positions at once and confirms candidates with memcmp;
// a general search that first builds tables for the needle costs more than
// the whole scan. Blocks are 32 positions with AVX2 where the processor has
// it, else 16 with SSE2; the last block overlaps the one before it.
bool containsScalar(const char* h, size_t positions, const char* n, size_t nn)
{
    for (size_t i = 0; i < positions; ++i) {
        if (h[i] == n[0] && h[i + nn - 1] == n[nn - 1] && std::memcmp(h + i + 1, n + 1, nn - 2) == 0)
            return true;
    }
    return false;
}

#if defined(__x86_64__)
bool candidatesMatch(unsigned mask, const char* at, const char* n, size_t nn)
{
    while (mask) {
        const unsigned bit = unsigned(__builtin_ctz(mask));
        if (std::memcmp(at + bit + 1, n + 1, nn - 2) == 0)
            return true;
        mask &= mask - 1;
    }
    return false;
}

bool containsSse2(const char* h, size_t positions, const char* n, size_t nn)
{
    if (positions < 16)
        return containsScalar(h, positions, n, nn);
    const __m128i first = _mm_set1_epi8(n[0]);
    const __m128i last = _mm_set1_epi8(n[nn - 1]);
    for (size_t i = 0;; i += 16) {
        if (i + 16 > positions)
            i = positions - 16;
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i + nn - 1));
        const unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(first, a), _mm_cmpeq_epi8(last, b))));
        if (mask && candidatesMatch(mask, h + i, n, nn))
            return true;
        if (i + 16 >= positions)
            return false;
    }
}

__attribute__((target("avx2"))) bool containsAvx2(const char* h, size_t positions, const char* n, size_t nn)
{
    if (positions < 32)
        return containsSse2(h, positions, n, nn);
    const __m256i first = _mm256_set1_epi8(n[0]);
    const __m256i last = _mm256_set1_epi8(n[nn - 1]);
    for (size_t i = 0;; i += 32) {
        if (i + 32 > positions)
            i = positions - 32;
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + i + nn - 1));
        const unsigned mask = unsigned(_mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(first, a), _mm256_cmpeq_epi8(last, b))));
        if (mask && candidatesMatch(mask, h + i, n, nn))
            return true;
        if (i + 32 >= positions)
            return false;
    }
}

bool hasAvx2()
{
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}
#endif

bool contains(QByteArrayView haystack, QByteArrayView needle)
{
    const size_t hn = size_t(haystack.size());
    const size_t nn = size_t(needle.size());
    if (nn == 0)
        return true;
    if (nn > hn)
        return false;
    const char* h = haystack.data();
    const char* n = needle.data();
    if (nn == 1)
        return std::memchr(h, n[0], hn) != nullptr;
    const size_t positions = hn - nn + 1;
#if defined(__x86_64__)
    return hasAvx2() ? containsAvx2(h, positions, n, nn) : containsSse2(h, positions, n, nn);
#else
    return containsScalar(h, positions, n, nn);
#endif
}

bool isAscii(const QString& s)
{
    for (QChar c : s) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

// Texts are equal when canonically equivalent (é precomposed equals e with a
// combining accent). ASCII texts are already in normal form.
bool sameText(const QString& a, const QString& b)
{
    if (a == b)
        return true;
    if (isAscii(a) && isAscii(b))
        return false;
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

bool sameTexts(const QStringList& a, const QStringList& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!sameText(a.at(i), b.at(i)))
            return false;
    }
    return true;
}

bool sameOptionalText(const std::optional<QString>& a, const std::optional<QString>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a || sameText(*a, *b);
}

class Hasher
{
public:
    explicit Hasher(size_t seed) : m_seed(seed) {}
    size_t value() const { return m_seed; }

    void add(size_t h) { m_seed ^= h + 0x9e3779b97f4a7c15ULL + (m_seed << 6) + (m_seed >> 2); }
    void add(const QString& s) { add(isAscii(s) ? qHash(s) : qHash(s.normalized(QString::NormalizationForm_C))); }
    void add(const QStringList& list)
    {
        add(size_t(list.size()));
        for (const QString& s : list)
            add(s);
    }
    void add(bool b) { add(size_t(b ? 1 : 2)); }
    void add(qint64 n) { add(::qHash(n)); }
    void add(const std::optional<QString>& s)
    {
        add(s.has_value());
        if (s)
            add(*s);
    }
    void add(const std::optional<ContactCircle>& c) { add(size_t(c ? rawValue(*c) : 0)); }

private:
    size_t m_seed;
};

[[noreturn]] void badCircle()
{
    throw DecodingError(QStringLiteral("The data couldn't be read: \"circle\" is not a circle number from 1 to 6."));
}

} // namespace

Person::Person()
{
    static const QSharedDataPointer<PersonData> empty = build(Fields{});
    d = empty;
    m_match = d->matchBlock;
}

Person::Person(const Fields& fields) : d(build(fields)), m_match(d->matchBlock) {}

Person::Person(QString id, QString givenName, QString middleName, QString familyName, QString nickname,
               QString organization, QString jobTitle, QString department, QStringList phoneNumbers,
               QStringList emailAddresses, QStringList accountIDs, bool hasImage, QStringList postalCodes,
               QStringList places, qint64 filledCount, bool detailed, std::optional<QString> solID, bool hidden,
               std::optional<ContactCircle> circle, bool isPrimaryCard, QStringList memberIDs)
    : Person(Fields{std::move(id), std::move(givenName), std::move(middleName), std::move(familyName),
                    std::move(nickname), std::move(organization), std::move(jobTitle), std::move(department),
                    std::move(phoneNumbers), std::move(emailAddresses), std::move(accountIDs), hasImage,
                    std::move(postalCodes), std::move(places), filledCount, detailed, std::move(solID), hidden,
                    circle, isPrimaryCard, std::move(memberIDs)})
{
}

Person::Person(QSharedDataPointer<PersonData> data) : d(std::move(data)), m_match(d->matchBlock) {}
Person::Person(const Person&) = default;
Person::Person(Person&&) noexcept = default;
Person& Person::operator=(const Person&) = default;
Person& Person::operator=(Person&&) noexcept = default;
Person::~Person() = default;

const QString& Person::id() const { return d->base.id; }
const QString& Person::givenName() const { return d->base.givenName; }
const QString& Person::middleName() const { return d->base.middleName; }
const QString& Person::familyName() const { return d->base.familyName; }
const QString& Person::nickname() const { return d->base.nickname; }
const QString& Person::organization() const { return d->base.organization; }
const QString& Person::jobTitle() const { return d->base.jobTitle; }
const QString& Person::department() const { return d->base.department; }
const QStringList& Person::phoneNumbers() const { return d->base.phoneNumbers; }
const QStringList& Person::emailAddresses() const { return d->base.emailAddresses; }
const QStringList& Person::accountIDs() const { return d->base.accountIDs; }
bool Person::hasImage() const { return d->base.hasImage; }
const QStringList& Person::postalCodes() const { return d->base.postalCodes; }
const QStringList& Person::places() const { return d->base.places; }
qint64 Person::filledCount() const { return d->base.filledCount; }
bool Person::detailed() const { return d->base.detailed; }
const std::optional<QString>& Person::solID() const { return d->base.solID; }
bool Person::hidden() const { return d->base.hidden; }
std::optional<ContactCircle> Person::circle() const { return d->base.circle; }
bool Person::isPrimaryCard() const { return d->base.isPrimaryCard; }
const QStringList& Person::memberIDs() const { return d->base.memberIDs; }

const QString& Person::displayName() const { return d->displayName; }
const QString& Person::sortKey() const { return d->sortKey; }
const QString& Person::sectionLetter() const { return d->sectionLetter; }
const QString& Person::firstNameSortKey() const { return d->firstNameSortKey; }
const QString& Person::firstNameSectionLetter() const { return d->firstNameSectionLetter; }
const QStringList& Person::areaCodes() const { return d->areaCodes; }
const QString& Person::searchText() const { return d->searchText; }
const QStringList& Person::phoneDigits() const { return d->phoneDigits; }

Person::Fields Person::fields() const
{
    return d->base;
}

Person Person::with(const Changes& changes) const
{
    Fields f = d->base;
    if (changes.accountIDs)
        f.accountIDs = *changes.accountIDs;
    if (changes.hidden)
        f.hidden = *changes.hidden;
    if (changes.circle)
        f.circle = *changes.circle;
    if (changes.solID)
        f.solID = *changes.solID;
    if (changes.isPrimaryCard)
        f.isPrimaryCard = *changes.isPrimaryCard;
    if (changes.memberIDs)
        f.memberIDs = *changes.memberIDs;
    return Person(f);
}

bool Person::isMerged() const
{
    return d->base.memberIDs.size() > 1;
}

std::optional<QString> Person::areaCode(const QString& phoneNumber)
{
    // Only the count of numerals and the first few of them matter: the rules
    // look at no more than one skipped "1" or "00" and a three-digit code.
    constexpr size_t kKept = 8;
    char32_t lead[kKept];
    size_t count = 0;
    text::forEachCodePoint(phoneNumber, [&](char32_t c, qsizetype, qsizetype) {
        if (text::isNumber(c)) {
            if (count < kKept)
                lead[count] = c;
            ++count;
        }
    });
    const char32_t* digits = lead;
    const auto part = [&](size_t from, size_t n) {
        // Numerals nearly always lie in the Basic Multilingual Plane: copy
        // those as they are.
        QString s(qsizetype(n), Qt::Uninitialized);
        QChar* o = s.data();
        for (size_t i = 0; i < n; ++i) {
            if (digits[from + i] > 0xFFFF)
                return QString::fromUcs4(digits + from, qsizetype(n));
            o[i] = QChar(char16_t(digits[from + i]));
        }
        return s;
    };

    const QStringView trimmed = text::trimmedSpaces(phoneNumber);
    bool international = trimmed.startsWith(QLatin1Char('+'));
    if (!international && trimmed.startsWith(QLatin1String("00"))) {
        digits += 2;
        count -= 2;
        international = true;
    }

    if (!international) {
        // A North American number written nationally, perhaps with its leading 1.
        if (count == 11 && digits[0] == U'1') {
            ++digits;
            --count;
        }
        if (count != 10 || digits[0] < U'2' || digits[0] > U'9')
            return std::nullopt;
        return part(0, 3);
    }

    // A North American number with its country code files under its area code.
    if (count == 11 && digits[0] == U'1')
        return part(1, 3);
    const size_t n = size_t(AreaCodes::callingCodeLength(part(0, std::min<size_t>(count, 2))));
    if (count <= n + 3)
        return std::nullopt;
    return QLatin1Char('+') + part(0, n);
}

bool Person::matches(const SearchQuery& query, std::optional<QByteArrayView> extraUtf8) const
{
    if (query.wholeBytes.isEmpty())
        return true;
    quint32 lengths[2];
    std::memcpy(lengths, m_match, sizeof lengths);
    const QByteArrayView text(m_match + sizeof lengths, qsizetype(lengths[0]));
    const QByteArrayView phones(m_match + sizeof lengths + lengths[0], qsizetype(lengths[1]));
    // People built one after another have their blocks one after another
    // (MatchSlab), and a search tests them in that order: ask for the next
    // ones' bytes now, so they arrive while this person is tested.
    const char* next = phones.data() + phones.size();
    for (int line = 0; line < kPrefetchLines; ++line)
        __builtin_prefetch(next + 64 * line);

    if (contains(text, query.wholeBytes))
        return true;
    if (extraUtf8 && contains(*extraUtf8, query.wholeBytes))
        return true;
    if (query.words.isEmpty())
        return false;
    for (const SearchQuery::Word& word : query.words) {
        // A one-word query whose word is the whole text was searched above.
        const bool searched = word.bytes == query.wholeBytes;
        if (word.bytes.isEmpty() || (!searched && contains(text, word.bytes)))
            continue;
        if (extraUtf8 && !searched && contains(*extraUtf8, word.bytes))
            continue;
        // Empty digits or no phone numbers at all never contain a digit form.
        if (!word.digitBytes.isEmpty() && contains(phones, word.digitBytes))
            continue;
        return false;
    }
    return true;
}

bool Person::matches(const QString& text) const
{
    return matches(SearchQuery(text));
}

bool Person::matches(const QString& folded, const QString& digits) const
{
    if (folded.isEmpty() || d->searchText.contains(folded))
        return true;
    if (digits.isEmpty())
        return false;
    for (const QString& entry : d->phoneDigits) {
        if (entry.contains(digits))
            return true;
    }
    return false;
}

QJsonObject Person::toJson() const
{
    const Fields& f = d->base;
    QJsonObject o;
    o.insert(QLatin1String("id"), f.id);
    o.insert(QLatin1String("givenName"), f.givenName);
    o.insert(QLatin1String("middleName"), f.middleName);
    o.insert(QLatin1String("familyName"), f.familyName);
    o.insert(QLatin1String("nickname"), f.nickname);
    o.insert(QLatin1String("organization"), f.organization);
    o.insert(QLatin1String("jobTitle"), f.jobTitle);
    o.insert(QLatin1String("department"), f.department);
    o.insert(QLatin1String("phoneNumbers"), coding::toArray(f.phoneNumbers));
    o.insert(QLatin1String("emailAddresses"), coding::toArray(f.emailAddresses));
    o.insert(QLatin1String("accountIDs"), coding::toArray(f.accountIDs));
    o.insert(QLatin1String("hasImage"), f.hasImage);
    o.insert(QLatin1String("postalCodes"), coding::toArray(f.postalCodes));
    o.insert(QLatin1String("places"), coding::toArray(f.places));
    o.insert(QLatin1String("filledCount"), f.filledCount);
    o.insert(QLatin1String("detailed"), f.detailed);
    if (f.solID)
        o.insert(QLatin1String("solID"), *f.solID);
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
    o.insert(QLatin1String("searchText"), d->searchText);
    o.insert(QLatin1String("phoneDigits"), coding::toArray(d->phoneDigits));
    return o;
}

Person Person::fromJson(const QJsonObject& o)
{
    using namespace coding;
    QSharedDataPointer<PersonData> d(new PersonData);
    Fields& f = d->base;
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
    if (const std::optional<qint64> raw = optionalInt64(o, QStringLiteral("circle"))) {
        f.circle = contactCircleFromRawValue(*raw);
        if (!f.circle)
            badCircle();
    }
    f.isPrimaryCard = requireBool(o, QStringLiteral("isPrimaryCard"));
    f.memberIDs = requireStringList(o, QStringLiteral("memberIDs"));
    // The derived fields are taken as stored, so a decoded person equals the
    // person that was encoded.
    d->displayName = requireString(o, QStringLiteral("displayName"));
    d->sortKey = requireString(o, QStringLiteral("sortKey"));
    d->sectionLetter = requireString(o, QStringLiteral("sectionLetter"));
    d->firstNameSortKey = requireString(o, QStringLiteral("firstNameSortKey"));
    d->firstNameSectionLetter = requireString(o, QStringLiteral("firstNameSectionLetter"));
    d->areaCodes = requireStringList(o, QStringLiteral("areaCodes"));
    d->searchText = requireString(o, QStringLiteral("searchText"));
    d->phoneDigits = requireStringList(o, QStringLiteral("phoneDigits"));
    d->buildMatchBlock();
    return Person(std::move(d));
}

namespace {

// Writes JSON texts the way Qt's compact writer does: ASCII as it is except
// the quote, the backslash and the controls, which are escaped (\b \f \n \r
// \t by name, the rest as \u00xx); everything else as UTF-8.
class CompactWriter
{
public:
    explicit CompactWriter(char* at) : m_at(at) {}
    char* end() const { return m_at; }
    // False when the text holds an unpaired surrogate (Qt's writer decides
    // those).
    bool ok() const { return m_ok; }

    void raw(QLatin1StringView s)
    {
        std::memcpy(m_at, s.data(), size_t(s.size()));
        m_at += s.size();
    }
    void text(const QString& s)
    {
        *m_at++ = '"';
        const char16_t* p = reinterpret_cast<const char16_t*>(s.constData());
        const char16_t* const end = p + s.size();
        while (p < end) {
            const char16_t u = *p++;
            if (u < 0x80) {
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
                const char32_t c = QChar::surrogateToUcs4(u, *p++);
                *m_at++ = char(0xF0 | (c >> 18));
                *m_at++ = char(0x80 | ((c >> 12) & 0x3F));
                *m_at++ = char(0x80 | ((c >> 6) & 0x3F));
                *m_at++ = char(0x80 | (c & 0x3F));
            } else {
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
        char digits[24];
        const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, n);
        Q_UNUSED(ec);
        std::memcpy(m_at, digits, size_t(end - digits));
        m_at += end - digits;
    }

private:
    static char hex(unsigned v) { return char(v < 10 ? '0' + v : 'a' + v - 10); }

    char* m_at;
    bool m_ok = true;
};

// Room the writer may need for a text: six bytes per code unit at most (an
// escaped control) plus the quotes and a comma.
qsizetype textRoom(const QString& s)
{
    return 6 * s.size() + 3;
}

qsizetype textsRoom(const QStringList& list)
{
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
    explicit PlainReader(QByteArrayView json) : m_p(json.data()), m_end(json.data() + json.size()) {}

    bool atEnd()
    {
        space();
        return m_p == m_end;
    }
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
            if (c == '\\' || c < 0x20 || c >= 0x80)
                return std::nullopt;
            ++m_p;
        }
        if (m_p == m_end)
            return std::nullopt;
        const QByteArrayView k(start, m_p - start);
        ++m_p;
        if (!take(':'))
            return std::nullopt;
        return k;
    }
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
        if (!escaped)
            return decode(raw, ascii);
        QVarLengthArray<char, 256> plain;
        for (qsizetype i = 0; i < raw.size(); ++i) {
            char c = raw[i];
            if (c == '\\') {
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
        while (m_p < m_end && *m_p >= '0' && *m_p <= '9' && m_p - digits < 20)
            n = n * 10 + quint64(*m_p++ - '0');
        const qsizetype count = m_p - digits;
        if (count == 0 || count > 19 || (count > 1 && *digits == '0') || !delimited())
            return std::nullopt;
        const quint64 limit = quint64(std::numeric_limits<qint64>::max()) + (negative ? 1 : 0);
        if (n > limit)
            return std::nullopt;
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
        return m_p == m_end || *m_p == ',' || *m_p == '}' || *m_p == ']' || *m_p == ' ' || *m_p == '\n'
            || *m_p == '\r' || *m_p == '\t';
    }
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
        if (ascii)
            return QString::fromLatin1(bytes.data(), bytes.size());
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString s = utf8.decode(bytes);
        if (utf8.hasError())
            return std::nullopt;
        return s;
    }

    const char* m_p;
    const char* m_end;
};

// The keys of the coded form, in the order Qt's writer puts them (sorted).
enum class Key {
    accountIDs, areaCodes, circle, department, detailed, displayName, emailAddresses, familyName, filledCount,
    firstNameSectionLetter, firstNameSortKey, givenName, hasImage, hidden, id, isPrimaryCard, jobTitle, memberIDs,
    middleName, nickname, organization, phoneDigits, phoneNumbers, places, postalCodes, searchText, sectionLetter,
    solID, sortKey, count
};

constexpr QLatin1StringView kKeyNames[] = {
    QLatin1StringView("accountIDs"), QLatin1StringView("areaCodes"), QLatin1StringView("circle"),
    QLatin1StringView("department"), QLatin1StringView("detailed"), QLatin1StringView("displayName"),
    QLatin1StringView("emailAddresses"), QLatin1StringView("familyName"), QLatin1StringView("filledCount"),
    QLatin1StringView("firstNameSectionLetter"), QLatin1StringView("firstNameSortKey"),
    QLatin1StringView("givenName"), QLatin1StringView("hasImage"), QLatin1StringView("hidden"),
    QLatin1StringView("id"), QLatin1StringView("isPrimaryCard"), QLatin1StringView("jobTitle"),
    QLatin1StringView("memberIDs"), QLatin1StringView("middleName"), QLatin1StringView("nickname"),
    QLatin1StringView("organization"), QLatin1StringView("phoneDigits"), QLatin1StringView("phoneNumbers"),
    QLatin1StringView("places"), QLatin1StringView("postalCodes"), QLatin1StringView("searchText"),
    QLatin1StringView("sectionLetter"), QLatin1StringView("solID"), QLatin1StringView("sortKey"),
};
static_assert(std::size(kKeyNames) == size_t(Key::count));

std::optional<Key> keyOf(QByteArrayView name)
{
    // Sorted, so a binary search finds it.
    const auto* begin = std::begin(kKeyNames);
    const auto* end = std::end(kKeyNames);
    const QLatin1StringView wanted(name.data(), name.size());
    const auto* at = std::lower_bound(begin, end, wanted, [](QLatin1StringView a, QLatin1StringView b) {
        return std::string_view(a.data(), size_t(a.size())) < std::string_view(b.data(), size_t(b.size()));
    });
    if (at == end || *at != wanted)
        return std::nullopt;
    return Key(at - begin);
}

} // namespace

void Person::appendCompactJson(QByteArray& out) const
{
    const Fields& f = d->base;
    qsizetype room = 1024;
    for (const QString* s : {&f.id, &f.givenName, &f.middleName, &f.familyName, &f.nickname, &f.organization,
                             &f.jobTitle, &f.department, &d->displayName, &d->sortKey, &d->sectionLetter,
                             &d->firstNameSortKey, &d->firstNameSectionLetter, &d->searchText})
        room += textRoom(*s);
    for (const QStringList* l : {&f.phoneNumbers, &f.emailAddresses, &f.accountIDs, &f.postalCodes, &f.places,
                                 &f.memberIDs, &d->areaCodes, &d->phoneDigits})
        room += textsRoom(*l);
    if (f.solID)
        room += textRoom(*f.solID);

    const qsizetype start = out.size();
    out.resize(start + room);
    CompactWriter w(out.data() + start);
    bool first = true;
    const auto key = [&](Key k) {
        w.raw(first ? QLatin1StringView("{\"") : QLatin1StringView(",\""));
        first = false;
        w.raw(kKeyNames[size_t(k)]);
        w.raw(QLatin1StringView("\":"));
    };
    // In the sorted order of the keys, as Qt's object keeps them.
    key(Key::accountIDs), w.texts(f.accountIDs);
    key(Key::areaCodes), w.texts(d->areaCodes);
    if (f.circle)
        key(Key::circle), w.integer(rawValue(*f.circle));
    key(Key::department), w.text(f.department);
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
    key(Key::middleName), w.text(f.middleName);
    key(Key::nickname), w.text(f.nickname);
    key(Key::organization), w.text(f.organization);
    key(Key::phoneDigits), w.texts(d->phoneDigits);
    key(Key::phoneNumbers), w.texts(f.phoneNumbers);
    key(Key::places), w.texts(f.places);
    key(Key::postalCodes), w.texts(f.postalCodes);
    key(Key::searchText), w.text(d->searchText);
    key(Key::sectionLetter), w.text(d->sectionLetter);
    if (f.solID)
        key(Key::solID), w.text(*f.solID);
    key(Key::sortKey), w.text(d->sortKey);
    w.raw(QLatin1StringView("}"));
    if (!w.ok()) {
        // An unpaired surrogate: Qt's writer has its own way with those.
        out.truncate(start);
        out += QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
        return;
    }
    out.truncate(w.end() - out.constData());
}

std::optional<Person> Person::fromPlainJson(QByteArrayView json)
{
    PlainReader r(json);
    if (!r.take('{'))
        return std::nullopt;
    QSharedDataPointer<PersonData> d(new PersonData);
    Fields& f = d->base;
    quint32 seen = 0;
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
    if (!r.take('}')) {
        for (;;) {
            const std::optional<QByteArrayView> name = r.key();
            if (!name)
                return std::nullopt;
            const std::optional<Key> k = keyOf(*name);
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
            case Key::searchText: ok = setText(d->searchText); break;
            case Key::phoneDigits: ok = setTexts(d->phoneDigits); break;
            case Key::count: break;
            }
            if (!ok)
                return std::nullopt;
            if (r.take(','))
                continue;
            if (r.take('}'))
                break;
            return std::nullopt;
        }
    }
    const quint32 optional = (1u << unsigned(Key::solID)) | (1u << unsigned(Key::circle));
    const quint32 all = (1u << unsigned(Key::count)) - 1;
    if (!r.atEnd() || (seen | optional) != all)
        return std::nullopt;
    d->buildMatchBlock();
    return Person(std::move(d));
}

bool operator==(const Person& a, const Person& b)
{
    if (a.d == b.d)
        return true;
    const Person::Fields& x = a.d->base;
    const Person::Fields& y = b.d->base;
    return sameText(x.id, y.id) && sameText(x.givenName, y.givenName) && sameText(x.middleName, y.middleName)
        && sameText(x.familyName, y.familyName) && sameText(x.nickname, y.nickname)
        && sameText(x.organization, y.organization) && sameText(x.jobTitle, y.jobTitle)
        && sameText(x.department, y.department) && sameTexts(x.phoneNumbers, y.phoneNumbers)
        && sameTexts(x.emailAddresses, y.emailAddresses) && sameTexts(x.accountIDs, y.accountIDs)
        && x.hasImage == y.hasImage && sameTexts(x.postalCodes, y.postalCodes) && sameTexts(x.places, y.places)
        && x.filledCount == y.filledCount && x.detailed == y.detailed && sameOptionalText(x.solID, y.solID)
        && x.hidden == y.hidden && x.circle == y.circle && x.isPrimaryCard == y.isPrimaryCard
        && sameTexts(x.memberIDs, y.memberIDs) && sameText(a.displayName(), b.displayName())
        && sameText(a.sortKey(), b.sortKey()) && sameText(a.sectionLetter(), b.sectionLetter())
        && sameText(a.firstNameSortKey(), b.firstNameSortKey())
        && sameText(a.firstNameSectionLetter(), b.firstNameSectionLetter())
        && sameTexts(a.areaCodes(), b.areaCodes()) && sameText(a.searchText(), b.searchText())
        && sameTexts(a.phoneDigits(), b.phoneDigits());
}

size_t qHash(const Person& p, size_t seed) noexcept
{
    Hasher h(seed);
    h.add(p.id());
    h.add(p.givenName());
    h.add(p.middleName());
    h.add(p.familyName());
    h.add(p.nickname());
    h.add(p.organization());
    h.add(p.jobTitle());
    h.add(p.department());
    h.add(p.phoneNumbers());
    h.add(p.emailAddresses());
    h.add(p.accountIDs());
    h.add(p.hasImage());
    h.add(p.postalCodes());
    h.add(p.places());
    h.add(p.filledCount());
    h.add(p.detailed());
    h.add(p.solID());
    h.add(p.hidden());
    h.add(p.circle());
    h.add(p.isPrimaryCard());
    h.add(p.memberIDs());
    h.add(p.displayName());
    h.add(p.sortKey());
    h.add(p.sectionLetter());
    h.add(p.firstNameSortKey());
    h.add(p.firstNameSectionLetter());
    h.add(p.areaCodes());
    h.add(p.searchText());
    h.add(p.phoneDigits());
    return h.value();
}

} // namespace sol
