#pragma once
// The LZ77 parse shared by the LZVN and LZFSE encoders: hash chains over
// four-byte prefixes, a bounded search depth and one step of lazy matching.
#include "Platform/Lzfse/LzfseFormat.h"

#include <algorithm>
#include <bit>
#include <vector>

namespace sol::lzfse::detail {

class MatchFinder
{
public:
    static constexpr uint32_t kMinMatch = 4;

    // size must stay below 2^31 (the caller splits larger inputs).
    MatchFinder(const uchar* data, qsizetype size, uint32_t maxDistance)
        : m_data(data), m_size(static_cast<int32_t>(size)), m_maxDistance(maxDistance)
    {
        int hashBits = 10;
        while (hashBits < 17 && (qsizetype(1) << hashBits) < size)
            ++hashBits;
        m_hashShift = 32 - hashBits;
        m_head.assign(size_t(1) << hashBits, -1);
        int windowBits = 10;
        while (windowBits < 18 && ((qsizetype(1) << windowBits) < size || (1u << windowBits) <= maxDistance))
            ++windowBits;
        // The chain window never needs to be larger than the input.
        while (windowBits > 10 && (qsizetype(1) << (windowBits - 1)) >= size)
            --windowBits;
        m_windowMask = (uint32_t(1) << windowBits) - 1;
        m_prev.assign(size_t(1) << windowBits, -1);
    }

    // Calls sink.sequence(literalStart, literalLength, matchLength, distance)
    // for each literal run followed by a match, in input order, and finally
    // sink.sequence(start, length, 0, 0) for the trailing literals (length
    // may be 0). Every match has matchLength >= kMinMatch and
    // 1 <= distance <= maxDistance.
    template<class Sink>
    void run(Sink& sink)
    {
        int32_t anchor = 0;
        int32_t pos = 0;
        const int32_t last = m_size - int32_t(kMinMatch); // last position with a full prefix
        int32_t misses = 0;
        while (pos <= last) {
            Match m = find(pos);
            insert(pos);
            if (m.length == 0) {
                // Step faster through data that does not compress.
                pos += 1 + (misses++ >> 6);
                continue;
            }
            misses = 0;
            // One step of lazy matching: prefer a longer match one byte later.
            while (m.length < kLazyLimit && pos + 1 <= last) {
                const Match next = find(pos + 1);
                if (next.length <= m.length)
                    break;
                insert(pos + 1);
                ++pos;
                m = next;
            }
            // Extend backwards into the pending literals.
            int32_t start = pos;
            int32_t from = pos - int32_t(m.distance);
            while (start > anchor && from > 0 && m_data[start - 1] == m_data[from - 1]) {
                --start;
                --from;
                ++m.length;
            }
            sink.sequence(anchor, uint32_t(start - anchor), m.length, m.distance);
            const int32_t end = start + int32_t(m.length);
            for (int32_t p = pos + 1; p < end && p <= last; ++p)
                insert(p);
            pos = end;
            anchor = end;
        }
        sink.sequence(anchor, uint32_t(m_size - anchor), 0, 0);
    }

private:
    struct Match
    {
        uint32_t length = 0;
        uint32_t distance = 0;
    };

    static constexpr int kMaxDepth = 8;
    static constexpr uint32_t kNiceLength = 256;
    static constexpr uint32_t kLazyLimit = 64; // longer matches are taken as they are

    uint32_t hash(int32_t pos) const { return (load32(m_data + pos) * 2654435761u) >> m_hashShift; }

    void insert(int32_t pos)
    {
        const uint32_t h = hash(pos);
        m_prev[uint32_t(pos) & m_windowMask] = m_head[h];
        m_head[h] = pos;
    }

    uint32_t matchLength(int32_t a, int32_t b) const
    {
        // a < b; counts equal bytes from both up to the end of the input.
        const uchar* p = m_data + a;
        const uchar* q = m_data + b;
        const uchar* const qEnd = m_data + m_size;
        const uchar* const q0 = q;
        while (qEnd - q >= 8) {
            const uint64_t diff = load64(p) ^ load64(q);
            if (diff)
                return uint32_t(q - q0) + uint32_t(std::countr_zero(diff) >> 3);
            p += 8;
            q += 8;
        }
        while (q < qEnd && *p == *q) {
            ++p;
            ++q;
        }
        return uint32_t(q - q0);
    }

    Match find(int32_t pos) const
    {
        Match best;
        const uint32_t prefix = load32(m_data + pos);
        const uint32_t remaining = uint32_t(m_size - pos);
        int32_t candidate = m_head[hash(pos)];
        for (int depth = 0; depth < kMaxDepth && candidate >= 0; ++depth) {
            const uint32_t distance = uint32_t(pos - candidate);
            if (distance > m_maxDistance || distance > m_windowMask)
                break;
            if (load32(m_data + candidate) == prefix
                && (best.length == 0
                    || (best.length < remaining && m_data[candidate + best.length] == m_data[pos + best.length]))) {
                const uint32_t length = matchLength(candidate, pos);
                if (length > best.length) {
                    best = {length, distance};
                    if (length >= kNiceLength)
                        break;
                }
            }
            const int32_t next = m_prev[uint32_t(candidate) & m_windowMask];
            if (next >= candidate)
                break;
            candidate = next;
        }
        return best;
    }

    const uchar* m_data;
    int32_t m_size;
    uint32_t m_maxDistance;
    int m_hashShift = 0;
    uint32_t m_windowMask = 0;
    std::vector<int32_t> m_head;
    std::vector<int32_t> m_prev;
};

} // namespace sol::lzfse::detail
