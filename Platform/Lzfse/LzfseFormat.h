#pragma once
// Internal pieces shared by the LZFSE stream, LZVN and FSE block code:
// block magics, value tables, little-endian access, the growing output and
// the fast copy helpers. Not part of the public interface.
#include "Platform/Lzfse/Lzfse.h"

#include <QtEndian>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>

namespace sol::lzfse::detail {

constexpr uint32_t kMagicEnd = 0x24787662;   // "bvx$"
constexpr uint32_t kMagicRaw = 0x2D787662;   // "bvx-"
constexpr uint32_t kMagicLzvn = 0x6E787662;  // "bvxn"
constexpr uint32_t kMagicFseV1 = 0x31787662; // "bvx1"
constexpr uint32_t kMagicFseV2 = 0x32787662; // "bvx2"

// Bytes that may be written after the end of a block's output by the
// word-sized copies; the output buffer always keeps this much room.
constexpr qsizetype kSlack = 64;

constexpr uint32_t kMaxLiterals = 40000;
constexpr uint32_t kMaxMatches = 10000;
constexpr uint32_t kMaxL = 315;
constexpr uint32_t kMaxM = 2359;
constexpr uint32_t kMaxFseDistance = 262139;
constexpr uint32_t kMaxLzvnDistance = 65535;

constexpr int kLiteralSymbols = 256, kLiteralStateBits = 10;
constexpr int kLSymbols = 20, kLStateBits = 6;
constexpr int kMSymbols = 20, kMStateBits = 6;
constexpr int kDSymbols = 64, kDStateBits = 8;

constexpr std::array<uint8_t, kLSymbols> kLExtraBits{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 5, 8};
constexpr std::array<uint32_t, kLSymbols> kLBase{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 20, 28, 60};
constexpr std::array<uint8_t, kMSymbols> kMExtraBits{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 5, 8, 11};
constexpr std::array<uint32_t, kMSymbols> kMBase{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 24, 56, 312};
constexpr std::array<uint8_t, kDSymbols> kDExtraBits{0,  0,  0,  0,  1,  1,  1,  1,  2,  2,  2,  2,  3,  3,  3,  3,
                                                     4,  4,  4,  4,  5,  5,  5,  5,  6,  6,  6,  6,  7,  7,  7,  7,
                                                     8,  8,  8,  8,  9,  9,  9,  9,  10, 10, 10, 10, 11, 11, 11, 11,
                                                     12, 12, 12, 12, 13, 13, 13, 13, 14, 14, 14, 14, 15, 15, 15, 15};
constexpr std::array<uint32_t, kDSymbols> kDBase{
    0,     1,     2,     3,     4,     6,     8,     10,     12,     16,     20,     24,    28,
    36,    44,    52,    60,    76,    92,    108,   124,    156,    188,    220,    252,   316,
    380,   444,   508,   636,   764,   892,   1020,  1276,   1532,   1788,   2044,   2556,  3068,
    3580,  4092,  5116,  6140,  7164,  8188,  10236, 12284,  14332,  16380,  20476,  24572, 28668,
    32764, 40956, 49148, 57340, 65532, 81916, 98300, 114684, 131068, 163836, 196604, 229372};

[[noreturn]] void fail(const char* reason);

inline uint16_t load16(const uchar* p)
{
    return qFromLittleEndian<quint16>(p);
}
inline uint32_t load32(const uchar* p)
{
    return qFromLittleEndian<quint32>(p);
}
inline uint64_t load64(const uchar* p)
{
    return qFromLittleEndian<quint64>(p);
}

inline void copy8(uchar* dst, const uchar* src)
{
    std::memcpy(dst, src, 8);
}
inline void copy16(uchar* dst, const uchar* src)
{
    std::memcpy(dst, src, 16);
}

// Copies n bytes forwards in 16-byte steps; reads and writes up to 15 bytes
// past the end, so both sides need that much room.
inline void wildCopy(uchar* dst, const uchar* src, size_t n)
{
    uchar* const stop = dst + n;
    do {
        copy16(dst, src);
        dst += 16;
        src += 16;
    } while (dst < stop);
}

// Appends len bytes copied from dist bytes back, with the meaning of a
// byte-by-byte copy (overlap repeats data). May write up to 15 bytes past
// dst + len; the caller checked 1 <= dist <= bytes before dst.
inline uchar* copyMatch(uchar* dst, size_t dist, size_t len)
{
    uchar* const stop = dst + len;
    const uchar* src = dst - dist;
    if (dist >= 16) {
        while (dst < stop) {
            copy16(dst, src);
            dst += 16;
            src += 16;
        }
        return stop;
    }
    if (dist < 8) {
        // Copy single bytes until the data repeats with a period of at
        // least 8 (a multiple of dist), then copy words from that period.
        size_t period = dist;
        while (period < 8)
            period += dist;
        const size_t head = std::min(len, period - dist);
        for (size_t i = 0; i < head; ++i)
            dst[i] = src[i];
        dst += head;
        src = dst - period;
    }
    while (dst < stop) {
        copy8(dst, src);
        dst += 8;
        src += 8;
    }
    return stop;
}

// The decoded output of a whole stream. Blocks reserve their exact size up
// front; the buffer always has kSlack spare bytes after the reserved part.
class Output
{
public:
    explicit Output(qsizetype limit)
        : m_limit(std::clamp<qsizetype>(limit, 0, std::numeric_limits<qsizetype>::max() / 4))
    {
    }

    // Makes room for n more bytes and returns where they go.
    uchar* reserve(qsizetype n)
    {
        if (n > m_limit - m_used)
            throw LzfseError(QStringLiteral("LZFSE data decodes to more than %1 bytes").arg(m_limit));
        const qsizetype need = m_used + n + kSlack;
        if (need > m_buffer.size()) {
            if (need > m_buffer.capacity())
                m_buffer.reserve(std::max(need, std::min(m_buffer.capacity() * 2, m_limit + kSlack)));
            m_buffer.resize(need);
        }
        return reinterpret_cast<uchar*>(m_buffer.data()) + m_used;
    }
    void commit(qsizetype n) { m_used += n; }
    // First byte of the whole output (matches may reach back to it).
    const uchar* origin() const { return reinterpret_cast<const uchar*>(m_buffer.constData()); }
    qsizetype size() const { return m_used; }
    QByteArray take()
    {
        m_buffer.truncate(m_used);
        return std::move(m_buffer);
    }

private:
    QByteArray m_buffer;
    qsizetype m_used = 0;
    qsizetype m_limit;
};

} // namespace sol::lzfse::detail
