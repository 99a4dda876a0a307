/*
 * Translates between LZVN instruction bytes and plain data, in both directions. Decoding looks up
 * the first byte of an instruction in a 256-entry table, works out a literal count, a match length
 * and a distance, checks them and then copies the literals before the match. Encoding lets
 * MatchFinder drive a writer that emits the instructions, and fills in the block header once the
 * payload size is known. Both sides remember the distance of the last match, starting from 0, and
 * must update it at the same points, because some instructions reuse it.
 */
#include "Platform/Lzfse/LzvnCodec.h"

#include "Platform/Lzfse/MatchFinder.h"

namespace sol::lzfse::detail {

namespace {

enum class Op : uint8_t {
    SmallDistance,    // LL MMM DDD: 2 bytes
    MediumDistance,   // 101 LL MMM: 3 bytes
    LargeDistance,    // LL MMM 111: 3 bytes
    PreviousDistance, // LL MMM 110: 1 byte
    SmallMatch,       // 1111 MMMM: 1 byte
    LargeMatch,       // 1111 0000: 2 bytes
    SmallLiteral,     // 1110 LLLL: 1 byte
    LargeLiteral,     // 1110 0000: 2 bytes
    Nop,
    End,
    Undefined,
};

// The order of the tests matters: 0x06, 0x0E and 0x16 also satisfy the undefined test, and 0xA7
// would pass as LargeDistance if the range 0xA0 to 0xBF were not taken first.
constexpr std::array<Op, 256> makeOpTable()
{
    std::array<Op, 256> t{};
    for (int op = 0; op < 256; ++op) {
        Op kind;
        if (op == 0x06)
            kind = Op::End;
        else if (op == 0x0E || op == 0x16)
            kind = Op::Nop;
        else if ((op <= 0x3E && (op & 7) == 6) || (op >= 0x70 && op <= 0x7F) || (op >= 0xD0 && op <= 0xDF))
            kind = Op::Undefined;
        else if (op >= 0xA0 && op <= 0xBF)
            kind = Op::MediumDistance;
        else if (op == 0xE0)
            kind = Op::LargeLiteral;
        else if (op > 0xE0 && op <= 0xEF)
            kind = Op::SmallLiteral;
        else if (op == 0xF0)
            kind = Op::LargeMatch;
        else if (op > 0xF0)
            kind = Op::SmallMatch;
        else if ((op & 7) == 7)
            kind = Op::LargeDistance;
        else if ((op & 7) == 6)
            kind = Op::PreviousDistance;
        else
            kind = Op::SmallDistance;
        t[size_t(op)] = kind;
    }
    return t;
}

constexpr std::array<Op, 256> kOps = makeOpTable();

} // namespace

void decodeLzvn(const uchar* src, const uchar* srcEnd, const uchar* inputEnd, const uchar* origin, uchar* dst,
                size_t rawSize)
{
    uchar* const dstEnd = dst + rawSize;
    size_t previous = 0; // no distance yet in this block
    for (;;) {
        if (src >= srcEnd)
            fail("LZVN block ends without its end marker");
        const uint8_t op = *src;
        const size_t avail = size_t(srcEnd - src);
        size_t literals = 0, match = 0, distance = previous;
        switch (kOps[op]) {
        case Op::SmallDistance:
            if (avail < 2)
                fail("LZVN block is cut short");
            // The bytes 0x48 0x05 give 1 literal, a match of 1 + 3 = 4 bytes and a distance of 5.
            literals = op >> 6;
            match = ((op >> 3) & 7) + 3;
            distance = (size_t(op & 7) << 8) | src[1];
            src += 2;
            break;
        case Op::MediumDistance: {
            if (avail < 3)
                fail("LZVN block is cut short");
            const uint32_t w = load16(src + 1);
            literals = (op >> 3) & 3;
            // The length is split: three high bits in the op, two low bits below the 14-bit
            // distance, for matches of 3 to 34 bytes.
            match = ((size_t(op & 7) << 2) | (w & 3)) + 3;
            distance = w >> 2;
            src += 3;
            break;
        }
        case Op::LargeDistance:
            if (avail < 3)
                fail("LZVN block is cut short");
            literals = op >> 6;
            match = ((op >> 3) & 7) + 3;
            distance = load16(src + 1);
            src += 3;
            break;
        case Op::PreviousDistance:
            literals = op >> 6;
            match = ((op >> 3) & 7) + 3;
            src += 1;
            break;
        case Op::SmallMatch:
            match = op & 15;
            src += 1;
            break;
        case Op::LargeMatch:
            if (avail < 2)
                fail("LZVN block is cut short");
            match = size_t(src[1]) + 16;
            src += 2;
            break;
        case Op::SmallLiteral:
            literals = op & 15;
            src += 1;
            break;
        case Op::LargeLiteral:
            if (avail < 2)
                fail("LZVN block is cut short");
            literals = size_t(src[1]) + 16;
            src += 2;
            break;
        case Op::Nop: src += 1; continue;
        case Op::End:
            // Eight bytes must remain: the 0x06 and seven more, whose values are not looked at.
            if (avail != 8)
                fail("LZVN end marker is not at the end of its block");
            if (dst != dstEnd)
                fail("LZVN block decodes to fewer bytes than it declares");
            return;
        case Op::Undefined: fail("LZVN block holds an undefined instruction");
        }

        // Both length checks come before any copying. Neither length exceeds 271, so their sum
        // cannot wrap.
        if (literals > size_t(srcEnd - src))
            fail("LZVN block is cut short");
        if (literals + match > size_t(dstEnd - dst))
            fail("LZVN block decodes to more bytes than it declares");
        if (literals) {
            // wildCopy may read 15 bytes beyond the literals, so it needs that room before
            // inputEnd; near the end of the input an exact copy is made instead. What it writes
            // too far lands in the slack after the output.
            if (inputEnd - src >= 16 + qsizetype(literals))
                wildCopy(dst, src, literals);
            else
                std::memcpy(dst, src, literals);
            dst += literals;
            src += literals;
        }
        if (match) {
            // dst has already moved past this instruction's literals, so the match may start
            // inside them. A reuse instruction before the first match of the block arrives here
            // with distance 0.
            if (distance == 0 || distance > size_t(dst - origin))
                fail("LZVN match reaches before the start of the data");
            dst = copyMatch(dst, distance, match);
            previous = distance;
        }
    }
}

namespace {

// Turns the parse into LZVN instructions.
class LzvnWriter
{
public:
    LzvnWriter(const uchar* data, QByteArray& out) : m_data(data), m_out(out) {}

    void sequence(int32_t literalStart, uint32_t literalLength, uint32_t matchLength, uint32_t distance)
    {
        const uchar* lit = m_data + literalStart;
        if (matchLength == 0) {
            writeLiterals(lit, literalLength);
            return;
        }
        // Up to three literals ride along with the match instruction.
        const uint32_t carried = std::min<uint32_t>(literalLength, 3);
        writeLiterals(lit, literalLength - carried);
        lit += literalLength - carried;

        uint32_t first = 0;
        // Keeps the op inside its own range: at most 10, 8, 6 or 4 bytes with 0, 1, 2 or 3 carried
        // literals. With one literal, a length of 9 would give 0x70 or above, which the table
        // holds as undefined. Matches have at least 4 bytes, so first - 3 stays positive.
        const uint32_t shortLimit = 10 - 2 * carried;
        // PreviousDistance cannot be written with zero literals: those byte values mean End, Nop
        // or Undefined.
        if (distance == m_previous && carried == 0) {
            first = 0; // the match-only instructions below reuse the distance
        } else if (distance == m_previous) {
            first = std::min(matchLength, shortLimit);
            put(uint8_t((carried << 6) | ((first - 3) << 3) | 6));
        } else if (distance <= 1535) {
            // 1535 is 0x5FF, so the high part is 0 to 5; 6 and 7 in these bits mark other
            // instructions.
            first = std::min(matchLength, shortLimit);
            put(uint8_t((carried << 6) | ((first - 3) << 3) | (distance >> 8)));
            put(uint8_t(distance & 0xFF));
        } else if (distance <= 16383) {
            first = std::min<uint32_t>(matchLength, 34);
            const uint32_t m = first - 3;
            const uint32_t w = (distance << 2) | (m & 3);
            put(uint8_t(0xA0 | (carried << 3) | (m >> 2)));
            put(uint8_t(w & 0xFF));
            put(uint8_t(w >> 8));
        } else {
            first = std::min(matchLength, shortLimit);
            put(uint8_t((carried << 6) | ((first - 3) << 3) | 7));
            put(uint8_t(distance & 0xFF));
            put(uint8_t(distance >> 8));
        }
        m_out.append(reinterpret_cast<const char*>(lit), carried); // the carried literals follow the instruction
        // What the first instruction could not hold continues at the same distance: 300 bytes left
        // become F0 FF for 271 and F0 0D for 29.
        uint32_t rest = matchLength - first;
        while (rest > 0) {
            if (rest >= 16) {
                const uint32_t n = std::min<uint32_t>(rest, 271);
                put(0xF0);
                put(uint8_t(n - 16));
                rest -= n;
            } else {
                put(uint8_t(0xF0 | rest));
                rest = 0;
            }
        }
        m_previous = distance;
    }

    void finish()
    {
        static const char end[8] = {0x06, 0, 0, 0, 0, 0, 0, 0};
        m_out.append(end, 8);
    }

private:
    void put(uint8_t b) { m_out.append(char(b)); }

    void writeLiterals(const uchar* lit, uint32_t n)
    {
        while (n > 0) {
            const uint32_t chunk = std::min<uint32_t>(n, 271);
            if (chunk >= 16) {
                put(0xE0);
                put(uint8_t(chunk - 16));
            } else {
                put(uint8_t(0xE0 | chunk));
            }
            m_out.append(reinterpret_cast<const char*>(lit), chunk);
            lit += chunk;
            n -= chunk;
        }
    }

    const uchar* m_data;
    QByteArray& m_out;
    // Real distances are at least 1, so the first match of a block spells its distance out.
    uint32_t m_previous = 0;
};

} // namespace

void encodeLzvnBlock(const uchar* data, qsizetype size, QByteArray& out)
{
    const qsizetype headerAt = out.size();
    out.append(12, '\0');
    LzvnWriter writer(data, out);
    if (size >= qsizetype(MatchFinder::kMinMatch)) {
        MatchFinder finder(data, size, kMaxLzvnDistance);
        finder.run(writer);
    } else {
        writer.sequence(0, uint32_t(size), 0, 0);
    }
    writer.finish();
    // Counts the end marker but not the 12 header bytes.
    const uint32_t payload = uint32_t(out.size() - headerAt - 12);
    // Fetched after the writing, because the appends may have moved the buffer.
    uchar* header = reinterpret_cast<uchar*>(out.data()) + headerAt;
    qToLittleEndian<quint32>(kMagicLzvn, header);
    qToLittleEndian<quint32>(uint32_t(size), header + 4);
    qToLittleEndian<quint32>(payload, header + 8);
}

} // namespace sol::lzfse::detail
