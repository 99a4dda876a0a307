/*
 * Keeps a person's fields in shared data and derives from them the display name, sort keys,
 * section letters, area codes and search text. The derivation ends by packing the search text and
 * phone digits as UTF-8 into one block of a slab that people built on the same thread fill in
 * turn; matching a SearchQuery reads that block instead of the strings. Decoding from JSON skips
 * the derivation, takes the derived values as stored and builds just the block. A change to some
 * fields produces a new person. Equality and hashing treat canonically equivalent texts as the
 * same, and have to stay in step with each other.
 */
#include "SolContactsKit/Person.h"

#include "Platform/Coding.h"
#include "SolContactsKit/AreaCodes.h"
#include "SolContactsKit/Fold.h"
#include "SolContactsKit/SearchQuery.h"
#include "SolContactsKit/UnicodeText.h"

#include <QAtomicInteger>
#include <QJsonArray>
#include <QStringEncoder>
#include <QTextBoundaryFinder>
#include <QVarLengthArray>
#include <algorithm>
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

    // One allocation holds the header and, right behind it, the bytes to hand out. The reference
    // count starts at 1, and that reference belongs to the caller.
    static MatchSlab* create(size_t capacity)
    {
        void* memory = ::operator new(sizeof(MatchSlab) + capacity);
        return new (memory) MatchSlab(capacity);
    }
    void ref() { m_refs.ref(); }
    void release()
    {
        // deref() returns false when the count reaches zero. The count is atomic because the last
        // person using a slab may be destroyed on another thread than the one that filled it. The
        // memory came from a plain operator new, so the destructor is called by hand before it is
        // freed.
        if (!m_refs.deref()) {
            this->~MatchSlab();
            ::operator delete(this);
        }
    }
    // Room for n bytes, or nullptr when the slab is full.
    char* take(size_t n)
    {
        // The subtraction cannot wrap, because m_used never exceeds m_capacity. take() changes
        // m_used without a lock: a slab is filled by one thread alone, and other threads may just
        // drop references.
        if (m_capacity - m_used < n)
            return nullptr;
        char* at = data() + m_used;
        // Rounds the used size up to a multiple of 8, so the next block starts at a multiple of 8
        // from the start of the data: 13 bytes use up 16.
        m_used += (n + 7) & ~size_t(7);
        // Rounding can pass the end: a slab made for 5001 bytes would count 5008 as used, and the
        // next free-room subtraction would wrap.
        m_used = std::min(m_used, m_capacity);
        // This reference belongs to the returned block. Whoever keeps the block must call
        // release() once for it.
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
    // At thread end the thread's own reference goes. The slab itself stays as long as people still
    // hold blocks in it.
    ~CurrentSlab()
    {
        if (slab)
            slab->release();
    }
};

// How many cache lines past its own block a search prefetches for a person.
constexpr int kPrefetchLines = 6;

// Returns a block of n bytes with the slab that owns it. The block's reference is already taken,
// so the caller must not call ref() again, just release() when done.
std::pair<MatchSlab*, char*> allocateMatchBlock(size_t n)
{
    // One current slab per thread, so finding room needs no lock.
    thread_local CurrentSlab current;
    if (current.slab) {
        if (char* at = current.slab->take(n))
            return {current.slab, at};
    }
    // Reached when the current slab has no room for n bytes. A block above 4096 bytes does not
    // replace the current slab, whose remaining room stays usable for smaller blocks.
    if (n > MatchSlab::kCapacity / 4) {
        // A block this large gets a slab of its own.
        MatchSlab* own = MatchSlab::create(n);
        char* at = own->take(n);
        // The count goes from 1 at creation to 2 in take() and back to 1 here.
        own->release();   // the block's reference keeps it
        return {own, at};
    }
    // The room left at the end of the old slab is given up. That is less than the n bytes asked
    // for, so at most 4095 bytes.
    if (current.slab)
        current.slab->release();
    current.slab = MatchSlab::create(MatchSlab::kCapacity);
    // Cannot return nullptr: n is at most a quarter of the new slab's capacity.
    return {current.slab, current.slab->take(n)};
}

} // namespace

// The data behind a Person: the given fields in base, the values derived from them, and the match
// block. matchBlock repeats searchText and phoneDigits in another form, so whoever changes either
// of those must call buildMatchBlock() afterwards. The object holds one slab reference for as long
// as it points into that slab.
class PersonData : public QSharedData
{
public:
    PersonData() = default;
    // The copy points at the same match block instead of encoding its own. That works because a
    // block is not written again once it is built. The base class starts the copy's own reference
    // count at zero.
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
    // Points into the slab's memory and is null until buildMatchBlock() has run.
    const char* matchBlock = nullptr;

    // Lays out the block that matches() reads back. With 20 bytes of search text and the digits
    // "123" and "4567", the lengths are 20 and 8 and the block takes 8 + 20 + 8 = 36 bytes.
    void buildMatchBlock()
    {
        // Encode straight into one buffer: the search text, then the phone
        // digits joined by line feeds; then copy it into the slab.
        qsizetype units = searchText.size();
        for (const QString& digits : phoneDigits)
            units += digits.size() + 1;
        // A UTF-16 unit needs at most 3 bytes in UTF-8 (a surrogate pair takes 4 for its two
        // units), so the encoder cannot run past the buffer. Up to 338 units fit in the 1024 bytes
        // on the stack, since 8 + 3 * 338 = 1022; longer texts go to the heap.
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
        // The lengths go in last, into the 8 bytes kept free in front, because they are known only
        // after encoding.
        std::memcpy(buffer.data(), lengths, sizeof lengths);
        const size_t size = size_t(end - buffer.data());
        const auto [owner, at] = allocateMatchBlock(size);
        std::memcpy(at, buffer.data(), size);
        // When a block is built a second time, the reference to the old one is dropped here;
        // otherwise its slab would never be freed.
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
    // Built once; indexes 0 to 25 are A to Z and the last entry is "#".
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
    // Looks at the first UTF-16 unit. A digit, a space or a non-ASCII character goes under "#", as
    // does an empty key above.
    const char16_t c = key.at(0).unicode();
    const bool asciiLetter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    if (!asciiLetter)
        return hash;
    // A following non-ASCII code unit may extend the grapheme (a spacing
    // mark, a joiner): then the first character is no plain ASCII letter.
    if (key.size() > 1 && key.at(1).unicode() >= 0x80) {
        // For "e" followed by U+0301 the first boundary is at 2, not 1, so the key goes under "#".
        // Checking the second unit first spares plain ASCII keys the costly boundary finder.
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, key);
        if (graphemes.toNextBoundary() != 1)
            return hash;
    }
    // Both cases map to the same entry: "c" and "C" give index 2, the letter C.
    return letters.at((c >= u'a' ? c - u'a' : c - u'A'));
}

// Fills in everything that depends on base, which must be complete by now. The order of the steps
// counts: the display name feeds the sort keys and the search text, and the match block needs the
// finished search text and phone digits.
void derive(PersonData& d)
{
    const Person::Fields& f = d.base;

    // Empty names are left out before joining, so a person with one name gets no stray space.
    QStringList names;
    if (!f.givenName.isEmpty())
        names << f.givenName;
    if (!f.familyName.isEmpty())
        names << f.familyName;
    d.displayName = names.join(QLatin1Char(' '));
    if (d.displayName.isEmpty()) {
        // Without a given or family name, the organization, the first email address and the first
        // phone number are tried in this order. The substitute also goes into both sort keys and
        // the search text, so such a person is sorted and found by it, even by "No Name".
        if (!f.organization.isEmpty())
            d.displayName = f.organization;
        else if (!f.emailAddresses.isEmpty())
            d.displayName = f.emailAddresses.first();
        else if (!f.phoneNumbers.isEmpty())
            d.displayName = f.phoneNumbers.first();
        else
            d.displayName = QStringLiteral("No Name");
    }

    // Before folding, given name "Ann" and family name "Lee" make "Lee Ann" here and "Ann Lee" for
    // the first-name key. When the leading name is missing the display name takes its place, so
    // "Ann" alone gives "Ann Ann".
    d.sortKey = fold((f.familyName.isEmpty() ? d.displayName : f.familyName) + QLatin1Char(' ') + f.givenName);
    d.sectionLetter = sectionLetterOf(d.sortKey);
    d.firstNameSortKey = fold((f.givenName.isEmpty() ? d.displayName : f.givenName) + QLatin1Char(' ') + f.familyName);
    d.firstNameSectionLetter = sectionLetterOf(d.firstNameSortKey);

    d.areaCodes.clear();
    d.phoneDigits.clear();
    d.phoneDigits.reserve(f.phoneNumbers.size());
    for (const QString& phone : f.phoneNumbers) {
        // Numbers without an area code add nothing here, while phoneDigits gets an entry for each
        // number. The two lists can therefore differ in length and must not be paired by index.
        // Repeated area codes are kept.
        if (std::optional<QString> code = Person::areaCode(phone))
            d.areaCodes << *code;
        d.phoneDigits << text::numerals(phone);
    }

    QString joined;
    // An estimate that saves regrowing the string: the 16 covers the separators of the eight
    // single fields, and each list entry counts one for its own.
    qsizetype size = 16;
    for (const QStringList* list : {&f.emailAddresses, &f.places, &f.postalCodes})
        for (const QString& s : *list)
            size += s.size() + 1;
    joined.reserve(size + f.givenName.size() + f.middleName.size() + f.familyName.size() + f.nickname.size()
                   + f.organization.size() + f.jobTitle.size() + f.department.size() + d.displayName.size());
    bool first = true;
    // Puts a line feed between fields. The flag is needed because the first field may be empty,
    // when joined is still empty at the second. Empty fields keep their separator: "Ann", "" and
    // "Lee" become "Ann", an empty line and "Lee".
    const auto add = [&](const QString& s) {
        if (!first)
            joined += QLatin1Char('\n');
        joined += s;
        first = false;
    };
    // Given and family name stand on separate lines here; the display name adds them once more
    // side by side, so a query such as "ann lee" can be found as one piece. Phone numbers are not
    // added, as they are matched through their digits.
    for (const QString* s : std::initializer_list<const QString*>{&f.givenName, &f.middleName, &f.familyName, &f.nickname, &f.organization,
                                                                     &f.jobTitle, &f.department, &d.displayName})
        add(*s);
    for (const QStringList* list : {&f.emailAddresses, &f.places, &f.postalCodes})
        for (const QString& s : *list)
            add(s);
    d.searchText = fold(joined);

    // Has to come last, since it encodes searchText and phoneDigits as they are now.
    d.buildMatchBlock();
}

// The new data has a single owner here, so writing through the pointer makes no copy.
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
    // positions is the number of places where the needle can start. The needle must have at least
    // 2 bytes, or nn - 2 would wrap; with exactly 2, memcmp compares nothing and the two byte
    // tests decide.
    for (size_t i = 0; i < positions; ++i) {
        if (h[i] == n[0] && h[i + nn - 1] == n[nn - 1] && std::memcmp(h + i + 1, n + 1, nn - 2) == 0)
            return true;
    }
    return false;
}

#if defined(__x86_64__)
// Each set bit k of mask marks a start at + k whose first and last byte already fit, so just the
// bytes between are compared. Clearing the lowest bit each round visits the candidates from left
// to right: mask 20 (binary 10100) tries 2, then 4.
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
    // The overlapping last block needs at least 16 positions; with fewer, positions - 16 would
    // wrap.
    if (positions < 16)
        return containsScalar(h, positions, n, nn);
    const __m128i first = _mm_set1_epi8(n[0]);
    const __m128i last = _mm_set1_epi8(n[nn - 1]);
    for (size_t i = 0;; i += 16) {
        // With 40 positions the blocks start at 0, 16 and 24. The third moves back from 32 to end
        // exactly at position 39, and testing 24 to 31 twice does no harm.
        if (i + 16 > positions)
            i = positions - 16;
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i));
        // Loads the bytes where the needle's last byte would lie. The furthest byte read is
        // positions + nn - 2, the last one of the haystack, so no padding is needed behind it.
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i + nn - 1));
        const unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(first, a), _mm_cmpeq_epi8(last, b))));
        if (mask && candidatesMatch(mask, h + i, n, nn))
            return true;
        if (i + 16 >= positions)
            return false;
    }
}

// The attribute allows AVX2 instructions in this function alone, so the rest of the file still
// runs on processors without them. Call it only after hasAvx2() has returned true.
__attribute__((target("avx2"))) bool containsAvx2(const char* h, size_t positions, const char* n, size_t nn)
{
    if (positions < 32)
        return containsSse2(h, positions, n, nn);
    const __m256i first = _mm256_set1_epi8(n[0]);
    const __m256i last = _mm256_set1_epi8(n[nn - 1]);
    for (size_t i = 0;; i += 32) {
        // The same overlap as with SSE2: 50 positions give blocks at 0 and 18.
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
    // The processor is asked once and the answer kept, as contains() needs it on each longer
    // search.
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
    // An empty needle occurs in any text, even an empty one.
    if (nn == 0)
        return true;
    // Must come before positions is computed, which would wrap for a needle longer than the
    // haystack.
    if (nn > hn)
        return false;
    const char* h = haystack.data();
    const char* n = needle.data();
    // A single byte has no separate first and last byte, and the searches below need at least two.
    if (nn == 1)
        return std::memchr(h, n[0], hn) != nullptr;
    // A needle of 4 bytes in 10 can start at 7 places, 0 to 6.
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
    // Two different ASCII texts cannot be equivalent, which avoids normalizing in the common case.
    if (isAscii(a) && isAscii(b))
        return false;
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

bool sameTexts(const QStringList& a, const QStringList& b)
{
    // Order counts: the same entries in another order are a different list.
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
    // A missing text and an empty one are different. Past this test both are present or both
    // missing, so checking a is enough.
    if (a.has_value() != b.has_value())
        return false;
    return !a || sameText(*a, *b);
}

// Folds values one by one into a running hash. People that operator== calls equal must get the
// same hash, so texts are hashed in a form that is the same for equivalent spellings.
class Hasher
{
public:
    explicit Hasher(size_t seed) : m_seed(seed) {}
    size_t value() const { return m_seed; }

    // The previous state is mixed in at each step, so the result depends on the order of the
    // calls.
    void add(size_t h) { m_seed ^= h + 0x9e3779b97f4a7c15ULL + (m_seed << 6) + (m_seed >> 2); }
    // Non-ASCII text is normalized as in sameText(); without that, the two spellings of é would be
    // equal but hash differently.
    void add(const QString& s) { add(isAscii(s) ? qHash(s) : qHash(s.normalized(QString::NormalizationForm_C))); }
    void add(const QStringList& list)
    {
        // The length goes in first, so moving an entry from the end of one list to the start of
        // the next changes what is hashed.
        add(size_t(list.size()));
        for (const QString& s : list)
            add(s);
    }
    void add(bool b) { add(size_t(b ? 1 : 2)); }
    void add(qint64 n) { add(::qHash(n)); }
    void add(const std::optional<QString>& s)
    {
        // Hashing the presence first tells a missing text from an empty one.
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
    // The derivation for empty fields runs once, and later default-constructed people start from
    // its result. Their display name is "No Name", and their match block contains that text too.
    static const QSharedDataPointer<PersonData> empty = build(Fields{});
    d = empty;
    m_match = d->matchBlock;
}

// m_match repeats the block's address so that matches() need not go through d. It is read from d
// here, so d has to be declared before m_match in the class. The block stays valid as long as d
// holds its data.
Person::Person(const Fields& fields) : d(build(fields)), m_match(d->matchBlock) {}

// The braces fill Fields by position. Many neighbours share a type, so a swapped pair would
// compile and silently mix up two fields; keep this order equal to the one in Fields.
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

// Takes data that is already complete, match block included, and derives nothing.
Person::Person(QSharedDataPointer<PersonData> data) : d(std::move(data)), m_match(d->matchBlock) {}
Person::Person(const Person&) = default;
// Moving takes the data away, so the source is left with a null d. It may be assigned to or
// destroyed, but its accessors must not be called.
Person::Person(Person&&) noexcept = default;
Person& Person::operator=(const Person&) = default;
Person& Person::operator=(Person&&) noexcept = default;
Person::~Person() = default;

// The accessors that return references point into the shared data. Copy the value if it has to
// outlive this person.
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

// From here on the accessors return derived values, computed when the person was built or taken
// from JSON, so calling them in a sort costs no folding.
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

// Copies the fields, replaces those that are set in changes and builds a new person; this one
// stays as it is. Derived values are computed afresh, so ones that fromJson() took as stored are
// not carried over.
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
    // A list with no member or a single one does not count as merged.
    return d->base.memberIDs.size() > 1;
}

// Gives a three-digit area code for North American numbers and "+" with the calling code for
// others. "(415) 555-0123" and "+1 415 555 0123" both give "415". A text that fits neither form
// gives nullopt.
std::optional<QString> Person::areaCode(const QString& phoneNumber)
{
    // Only the count of numerals and the first few of them matter: the rules
    // look at no more than one skipped "1" or "00" and a three-digit code.
    constexpr size_t kKept = 8;
    char32_t lead[kKept];
    size_t count = 0;
    // Counts all numerals but stores the first eight, so long texts need no allocation.
    // Punctuation and spaces are passed over.
    text::forEachCodePoint(phoneNumber, [&](char32_t c, qsizetype, qsizetype) {
        if (text::isNumber(c)) {
            if (count < kKept)
                lead[count] = c;
            ++count;
        }
    });
    const char32_t* digits = lead;
    const auto part = [&](size_t from, size_t n) { return QString::fromUcs4(digits + from, qsizetype(n)); };

    const QStringView trimmed = text::trimmedSpaces(phoneNumber);
    bool international = trimmed.startsWith(QLatin1Char('+'));
    // A leading "00" means the same as "+". Its two zeros are dropped from both the digits and the
    // count, so the rules below see the calling code first either way.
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
        // A national number needs exactly ten numerals and a first one from 2 to 9. Seven
        // numerals, or ten starting with 0 or 1, give nullopt.
        if (count != 10 || digits[0] < U'2' || digits[0] > U'9')
            return std::nullopt;
        return part(0, 3);
    }

    // A North American number with its country code files under its area code.
    if (count == 11 && digits[0] == U'1')
        return part(1, 3);
    // The length of the calling code is looked up from the first two numerals, or from fewer when
    // there are not two.
    const size_t n = size_t(AreaCodes::callingCodeLength(part(0, std::min<size_t>(count, 2))));
    // More than three numerals must follow the calling code. With a code of length 2, five
    // numerals give nullopt and six give "+" and the first two.
    if (count <= n + 3)
        return std::nullopt;
    return QLatin1Char('+') + part(0, n);
}

// A person matches when the whole query occurs in the text, or when each word is found in the
// text, the extra bytes or the phone digits. extraUtf8 is compared byte for byte, just like the
// person's own text.
bool Person::matches(const SearchQuery& query, std::optional<QByteArrayView> extraUtf8) const
{
    if (query.wholeBytes.isEmpty())
        return true;
    quint32 lengths[2];
    // Reads the lengths that buildMatchBlock() wrote. For lengths 20 and 8 the text starts at byte
    // 8, the phones at 28, and the block ends at 36.
    std::memcpy(lengths, m_match, sizeof lengths);
    const QByteArrayView text(m_match + sizeof lengths, qsizetype(lengths[0]));
    const QByteArrayView phones(m_match + sizeof lengths + lengths[0], qsizetype(lengths[1]));
    // People built one after another have their blocks one after another
    // (MatchSlab), and a search tests them in that order: ask for the next
    // ones' bytes now, so they arrive while this person is tested.
    const char* next = phones.data() + phones.size();
    // Covers 6 * 64 = 384 bytes past this block. A prefetch is a mere hint and does not fault, so
    // it may reach past the end of the slab.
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
        // Going on to the next word means this one is settled. An empty word is settled at once; a
        // word equal to the whole query has already failed in both texts and has just the phone
        // digits left.
        if (word.bytes.isEmpty() || (!searched && contains(text, word.bytes)))
            continue;
        if (extraUtf8 && !searched && contains(*extraUtf8, word.bytes))
            continue;
        // Empty digits or no phone numbers at all never contain a digit form.
        if (!word.digitBytes.isEmpty() && contains(phones, word.digitBytes))
            continue;
        // One word found nowhere rules the person out, whatever the others did.
        return false;
    }
    return true;
}

bool Person::matches(const QString& text) const
{
    // Prepares the query anew on each call. To test many people, build one SearchQuery and use the
    // overload above.
    return matches(SearchQuery(text));
}

// Works on the strings and not on the match block, and does not split into words: folded must
// occur in one piece, or digits within a single phone number. The caller passes both already
// prepared, as neither is folded or filtered here.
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

// Writes the derived values next to the fields, because fromJson() reads them back instead of
// computing them. solID and circle are left out when absent. The match block is not written.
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
    // The sol:: is needed: inside the class the member toJson() hides the free function.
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
    // Filled directly and not through build(), which would derive the values anew. If decoding
    // throws midway, this pointer frees the half-filled data.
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
    // A missing circle leaves the field empty, but a number that names no circle is an error and
    // is not treated as missing.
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
    // matches() reads the block alone, so it must be built here, after searchText and phoneDigits
    // are set; without it m_match would be null.
    d->buildMatchBlock();
    return Person(std::move(d));
}

bool operator==(const Person& a, const Person& b)
{
    // Copies that share their data are equal without comparing any text.
    if (a.d == b.d)
        return true;
    const Person::Fields& x = a.d->base;
    const Person::Fields& y = b.d->base;
    // Derived values are compared as well, since a decoded person may carry ones that differ from
    // what its fields would give today. The comparison stops at the first difference, so people
    // with different ids are told apart quickly.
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

// Hashes the same values that operator== compares. A new field may be left out here at the cost of
// more collisions, but hashing one that operator== ignores would give equal people different
// hashes.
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
