// The search storage of Person: the block of UTF-8 bytes each person keeps
// for matching, the slabs that hold those blocks one after another, and the
// matching itself.
#include "SolContactsKit/Model/PersonData.h"

#include "SolContactsKit/Model/Fold.h"
#include "SolContactsKit/Model/SearchQuery.h"

#include <QStringEncoder>
#include <QVarLengthArray>
#include <algorithm>
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace sol {

namespace {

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
        own->release(); // the block's reference keeps it
        return {own, at};
    }
    if (current.slab)
        current.slab->release();
    current.slab = MatchSlab::create(MatchSlab::kCapacity);
    return {current.slab, current.slab->take(n)};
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
        const unsigned mask = unsigned(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(first, a), _mm_cmpeq_epi8(last, b))));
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
        const unsigned mask = unsigned(
            _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(first, a), _mm256_cmpeq_epi8(last, b))));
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

} // namespace

void PersonData::buildMatchBlock(const QString& searchText)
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
    unencodedSearchText = searchText.isValidUtf16() ? QString() : searchText;
}

QByteArrayView PersonData::searchBytes() const
{
    quint32 length;
    std::memcpy(&length, matchBlock, sizeof length);
    return QByteArrayView(matchBlock + 2 * sizeof length, qsizetype(length));
}

QString PersonData::searchText() const
{
    return unencodedSearchText.isNull() ? QString::fromUtf8(searchBytes()) : unencodedSearchText;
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
    if (folded.isEmpty() || d->searchText().contains(folded))
        return true;
    if (digits.isEmpty())
        return false;
    for (const QString& entry : d->phoneDigits) {
        if (entry.contains(digits))
            return true;
    }
    return false;
}

} // namespace sol
