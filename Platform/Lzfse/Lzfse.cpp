/*
 * Turns a byte array into an LZFSE stream and back. Encoding picks by size between stored bytes,
 * one LZVN block and a series of FSE blocks, which FseStreamWriter builds from the match finder's
 * parse, and then adds the end marker. Decoding walks the blocks by their magic numbers and
 * appends to one Output, so a match may reach into the output of earlier blocks. Errors in either
 * direction of the codec leave through fail(), which throws.
 */
#include "Platform/Lzfse/Lzfse.h"

#include "Platform/Lzfse/FseBlock.h"
#include "Platform/Lzfse/LzfseFormat.h"
#include "Platform/Lzfse/LzvnCodec.h"
#include "Platform/Lzfse/MatchFinder.h"

#include <vector>

namespace sol::lzfse {

namespace detail {

void fail(const char* reason)
{
    throw LzfseError(QString::fromLatin1(reason));
}

} // namespace detail

using namespace detail;

namespace {

// Below this size a stream is a single LZVN block (or stored bytes); from it
// on, LZFSE blocks, whose tables cost more but code text much better.
constexpr qsizetype kLzvnThreshold = 4096;
// The match finder indexes positions with 32-bit integers; larger inputs are
// coded in independent segments.
constexpr qsizetype kSegmentSize = qsizetype(1) << 30;

void appendU32(QByteArray& out, uint32_t v)
{
    uchar b[4];
    qToLittleEndian<quint32>(v, b);
    out.append(reinterpret_cast<const char*>(b), 4);
}

// The loop runs once even for size 0, so an empty input still gives a block with length 0. Larger
// data is split so that each length fits its field.
void appendRaw(QByteArray& out, const uchar* data, qsizetype size)
{
    do {
        const qsizetype chunk = std::min<qsizetype>(size, 0x7FFFFFFF);
        appendU32(out, kMagicRaw);
        appendU32(out, uint32_t(chunk));
        out.append(reinterpret_cast<const char*>(data), chunk);
        data += chunk;
        size -= chunk;
    } while (size > 0);
}

// Collects the parse into LZFSE blocks; a block that does not come out
// smaller than its bytes is stored instead.
class FseStreamWriter
{
public:
    FseStreamWriter(const uchar* data, qsizetype size, QByteArray& out) : m_data(data), m_out(out)
    {
        m_literals.reserve(size_t(std::min<qsizetype>(size, kMaxLiterals)));
        m_triples.reserve(size_t(std::min<qsizetype>(size / 8 + 1, kMaxMatches)));
    }

    // Splits one run of literals and its match into triples within the L and M limits. A match of
    // 2 * kMaxM + 1 bytes becomes three triples with the same distance. Calls must cover the data
    // in order and without gaps, because flush() finds the bytes to store by position alone.
    void sequence(int32_t literalStart, uint32_t literalLength, uint32_t matchLength, uint32_t distance)
    {
        const uchar* lit = m_data + literalStart;
        // Exactly kMaxL literals are left for the triple below, so they can share it with the
        // match.
        while (literalLength > kMaxL) {
            add(lit, kMaxL, 0, 0);
            lit += kMaxL;
            literalLength -= kMaxL;
        }
        const uint32_t first = std::min(matchLength, kMaxM);
        if (literalLength > 0 || first > 0)
            add(lit, literalLength, first, distance);
        for (uint32_t rest = matchLength - first; rest > 0;) {
            const uint32_t m = std::min(rest, kMaxM);
            add(nullptr, 0, m, distance);
            rest -= m;
        }
    }

    void flush()
    {
        if (m_triples.empty())
            return;
        QByteArray block;
        const bool coded = encodeFseBlock(m_triples, m_literals.data(), uint32_t(m_literals.size()), block);
        // The 8 is the header of a stored block. For 1000 pending bytes a coded block of 1007 is
        // kept, while one of 1008 is replaced by the stored form.
        if (coded && block.size() < 8 + m_pending)
            m_out.append(block);
        else
            appendRaw(m_out, m_data + m_blockStart, m_pending);
        // The start has to advance before m_pending is cleared, or the next stored block would
        // repeat these bytes.
        m_blockStart += m_pending;
        m_pending = 0;
        m_triples.clear();
        m_literals.clear();
    }

private:
    void add(const uchar* lit, uint32_t l, uint32_t m, uint32_t d)
    {
        // Flushing before the triple is added keeps each block within the limits of
        // encodeFseBlock(). It may fall in the middle of a sequence; the new block then writes its
        // distance in full.
        if (m_literals.size() + l > kMaxLiterals || m_triples.size() >= kMaxMatches)
            flush();
        m_literals.insert(m_literals.end(), lit, lit + l);
        m_triples.push_back({l, m, d});
        m_pending += qsizetype(l) + m;
    }

    const uchar* m_data;
    QByteArray& m_out;
    std::vector<uchar> m_literals;
    std::vector<Triple> m_triples;
    // The pending triples stand for the m_pending bytes of m_data from m_blockStart on.
    qsizetype m_blockStart = 0;
    qsizetype m_pending = 0;
};

} // namespace

QByteArray encode(const QByteArray& input)
{
    const auto* data = reinterpret_cast<const uchar*>(input.constData());
    const qsizetype size = input.size();
    QByteArray out;
    if (size < 8) {
        appendRaw(out, data, size);
    } else if (size < kLzvnThreshold) {
        encodeLzvnBlock(data, size, out);
        // LZVN output no smaller than a stored block, with its 8-byte header, is dropped.
        if (out.size() >= 8 + size) {
            out.clear();
            appendRaw(out, data, size);
        }
    } else {
        out.reserve(size / 2 + 64);
        for (qsizetype at = 0; at < size; at += kSegmentSize) {
            const qsizetype length = std::min(kSegmentSize, size - at);
            FseStreamWriter writer(data + at, length, out);
            MatchFinder finder(data + at, length, kMaxFseDistance);
            finder.run(writer);
            // The writer only empties itself when a block is full, so without this call the end of
            // the segment would be lost.
            writer.flush();
        }
    }
    appendU32(out, kMagicEnd);
    return out;
}

QByteArray decode(const QByteArray& input, qsizetype maxOutputSize)
{
    Output out(maxOutputSize);
    // Kept outside the loop so that its tables and literal buffer serve all FSE blocks of the
    // stream.
    FseBlockDecoder fse;
    const auto* p = reinterpret_cast<const uchar*>(input.constData());
    const uchar* const end = p + input.size();
    for (;;) {
        if (p == end)
            fail("LZFSE data ends without its end-of-stream marker");
        if (end - p < 4)
            fail("LZFSE data is truncated");
        switch (load32(p)) {
        case kMagicEnd: return out.take(); // anything after the marker is not part of the stream
        case kMagicRaw: {
            if (end - p < 8)
                fail("LZFSE data is truncated");
            const uint32_t n = load32(p + 4);
            p += 8;
            // Compared before reserving, so a false length cannot cause a large reservation.
            if (n > size_t(end - p))
                fail("LZFSE data is truncated");
            std::memcpy(out.reserve(n), p, n);
            out.commit(n);
            p += n;
            break;
        }
        case kMagicLzvn: {
            if (end - p < 12)
                fail("LZFSE data is truncated");
            const uint32_t raw = load32(p + 4);
            const uint32_t payload = load32(p + 8);
            p += 12;
            if (payload > size_t(end - p))
                fail("LZFSE data is truncated");
            if (raw == 0)
                fail("LZVN block is empty");
            // No instruction yields more than 271 bytes from 2 payload bytes.
            if (uint64_t(raw) > uint64_t(payload) * 136)
                fail("LZVN block declares more output than it holds");
            uchar* dst = out.reserve(raw);
            decodeLzvn(p, p + payload, end, out.origin(), dst, raw);
            out.commit(raw);
            p += payload;
            break;
        }
        case kMagicFseV1:
        case kMagicFseV2: p = fse.decode(p, end, out); break;
        default: fail("LZFSE data holds an unknown block type");
        }
    }
}

} // namespace sol::lzfse
