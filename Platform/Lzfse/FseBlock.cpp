/*
 * Decodes and encodes the entropy-coded blocks of an LZFSE stream. Decoding brings either header
 * form into one BlockHeader, checks it, builds state tables from its frequencies, unpacks the
 * literals into a scratch buffer and then replays the triples, mixing those literals with copies
 * of earlier output. Encoding goes the other way: it scales symbol counts to frequencies, codes
 * everything last to first and stores the final states, from which the decoder starts. Both sides
 * must lay out states identically, so forEachState() and buildEncodeTable() have to change
 * together, as do readV2Header() and the packing in encodeFseBlock().
 */
#include "Platform/Lzfse/FseBlock.h"

#include <algorithm>
#include <bit>
#include <vector>

namespace sol::lzfse::detail {

namespace {

// The frequencies start at offset 50 and take 360 * 2 = 720 bytes, so the last field read ends at
// 770, within this size.
constexpr uint32_t kV1HeaderSize = 772;
constexpr uint32_t kV2FixedHeaderSize = 32;

// ---------------------------------------------------------------------------
// Tables

struct LiteralEntry
{
    // The next field is the lowest state that can follow; adding the number made by the bits just
    // read gives the actual one.
    uint8_t bits;
    uint8_t symbol;
    uint16_t next;
};

// An L, M or D decoding state: the state bits and the value's extra bits are
// read as one number (state part high, extra part low).
struct ValueEntry
{
    // The sum of the state bits and extraBits, so that one read() fetches both parts.
    uint8_t totalBits;
    uint8_t extraBits;
    uint16_t next;
    uint32_t valueBase;
};

// Hands out the states of a table in contiguous runs, symbol by symbol, and
// calls fn(state, symbol, bits, next) for each. Returns the number of states
// used (the frequency sum, checked by the caller to be at most 2^logN).
template<class Fn>
void forEachState(const uint16_t* freq, int symbols, int logN, Fn fn)
{
    const uint32_t n = 1u << logN;
    uint32_t state = 0;
    for (int s = 0; s < symbols; ++s) {
        const uint32_t f = freq[s];
        if (f == 0)
            continue;
        // With n = 64 and f = 5, k is 6 - 2 = 4 and j0 is 8 - 5 = 3. The first three states read 4
        // bits and continue at 16, 32 and 48; the last two read 3 bits and continue at 0 and 8.
        // Together they reach each of the 64 states exactly once, which is what lets the encoder
        // code a symbol from whatever state it is in. If f is a power of two, j0 equals f and the
        // k - 1 branch is not taken.
        const int k = logN - (std::bit_width(f) - 1);
        const uint32_t j0 = ((2 * n) >> k) - f;
        for (uint32_t j = 0; j < f; ++j, ++state) {
            if (j < j0)
                fn(state, s, k, ((f + j) << k) - n);
            else
                fn(state, s, k - 1, (j - j0) << (k - 1));
        }
    }
}

uint32_t sum(const uint16_t* freq, int symbols)
{
    // The total cannot wrap, as a block has only 360 frequencies of 16 bits each.
    uint32_t total = 0;
    for (int s = 0; s < symbols; ++s)
        total += freq[s];
    return total;
}

void buildLiteralTable(const uint16_t* freq, LiteralEntry* table)
{
    // States a short table leaves unassigned decode as symbol 0 and stay
    // within the table; a correct stream never reaches them.
    std::fill(table, table + (1 << kLiteralStateBits), LiteralEntry{0, 0, 0});
    forEachState(freq, kLiteralSymbols, kLiteralStateBits, [&](uint32_t state, int s, int bits, uint32_t next) {
        table[state] = {uint8_t(bits), uint8_t(s), uint16_t(next)};
    });
}

void buildValueTable(const uint16_t* freq, int symbols, int logN, const uint8_t* extraBits, const uint32_t* valueBase,
                     ValueEntry* table)
{
    // A state left unassigned reads no bits, gives the value 0 and leads to state 0, so a lookup
    // stays inside the table even when the frequencies add up to less than its size.
    std::fill(table, table + (1 << logN), ValueEntry{0, 0, 0, 0});
    forEachState(freq, symbols, logN, [&](uint32_t state, int s, int bits, uint32_t next) {
        table[state] = {uint8_t(bits + extraBits[s]), extraBits[s], uint16_t(next), valueBase[s]};
    });
}

// ---------------------------------------------------------------------------
// Reading a payload backwards

// Reads a payload from its last bit towards its first. The 64-bit window
// may start before the payload (the block header always lies there), but
// bits before the payload are never used: refill() and check() fail once
// the position has gone below the payload start.
class BackwardBitReader
{
public:
    BackwardBitReader(const uchar* start, size_t size, int paddingBits) : m_start(start)
    {
        // The count is zero or minus the number of unused high bits in the last payload byte. With
        // -3 the shift below is 5, so the top three bits must be zero. The empty payload has to be
        // refused with a non-zero count first, because start[size - 1] would lie outside it.
        if (paddingBits < -7 || paddingBits > 0)
            fail("LZFSE block has a bad bit count");
        if (size == 0 && paddingBits != 0)
            fail("LZFSE block has a bad bit count");
        if (paddingBits < 0 && (start[size - 1] >> (8 + paddingBits)) != 0)
            fail("LZFSE block has non-zero padding bits");
        // The window covers the 8 bytes that end with the payload, its last byte on top. For a
        // payload shorter than 8 bytes it begins in the bytes before it, which both callers
        // guarantee: at least a 32-byte header precedes either payload.
        m_ptr = start + size - 8;
        m_consumed = unsigned(-paddingBits);
        m_window = load64(m_ptr);
    }

    // Up to 56 bits may be read between refills.
    uint64_t read(unsigned bits)
    {
        // Shifting right in two steps makes a read of 0 bits give 0. A single shift by 64 - bits
        // would then be a shift by 64, which is undefined for a 64-bit value.
        const uint64_t v = ((m_window << m_consumed) >> 1) >> (63 - bits);
        m_consumed += bits;
        return v;
    }

    void refill()
    {
        // The check comes before the move: with the unread count known not to be negative, the new
        // window starts at most 8 bytes before the payload and the load stays inside the block.
        check();
        // Only whole bytes are stepped over. With 21 bits consumed the pointer goes back 2 bytes
        // and 5 bits stay consumed, so after a refill at least 57 bits of the window are still
        // unread.
        m_ptr -= m_consumed >> 3;
        m_consumed &= 7;
        m_window = load64(m_ptr);
    }

    void check() const
    {
        // The left side is the number of payload bits not yet read. For 10 bytes with 3 padding
        // bits it starts as 2 * 8 + 64 - 3 = 77. Reads are not checked one by one, so an overrun
        // shows up at the next refill() or at the check() after the loop.
        if ((m_ptr - m_start) * 8 + 64 - qsizetype(m_consumed) < 0)
            fail("LZFSE block reads before the start of its payload");
    }

private:
    const uchar* m_start;
    const uchar* m_ptr;
    unsigned m_consumed;
    uint64_t m_window;
};

inline uint32_t decodeValue(const ValueEntry* table, uint32_t& state, BackwardBitReader& bits)
{
    // The state is left as it was until the bits have been read. For example, with 6 total and 2
    // extra bits, v = 46 moves the state to next + 11 and gives valueBase + 2.
    const ValueEntry e = table[state];
    const uint32_t v = uint32_t(bits.read(e.totalBits));
    state = e.next + (v >> e.extraBits);
    return e.valueBase + (v & ((1u << e.extraBits) - 1));
}

struct BlockHeader
{
    // The size of the block's output. It fixes the reservation in decode(), and the triples must
    // produce exactly this many bytes.
    uint32_t rawBytes = 0;
    uint32_t literals = 0;
    uint32_t matches = 0;
    uint32_t literalPayload = 0;
    uint32_t lmdPayload = 0;
    // Both bit counts run from -7 to 0 in a valid block and go to BackwardBitReader as its
    // paddingBits.
    int32_t literalBits = 0;
    int32_t lmdBits = 0;
    // The states from which decoding starts, which are the ones the encoder ended on.
    uint32_t literalState[4] = {};
    uint32_t lState = 0, mState = 0, dState = 0;
    uint32_t headerSize = 0;
    // l_freq, m_freq, d_freq, literal_freq in stream order.
    uint16_t freq[kLSymbols + kMSymbols + kDSymbols + kLiteralSymbols] = {};

    const uint16_t* lFreq() const { return freq; }
    const uint16_t* mFreq() const { return freq + kLSymbols; }
    const uint16_t* dFreq() const { return freq + kLSymbols + kMSymbols; }
    const uint16_t* literalFreq() const { return freq + kLSymbols + kMSymbols + kDSymbols; }
};

constexpr int kFrequencyCount = kLSymbols + kMSymbols + kDSymbols + kLiteralSymbols;

[[noreturn]] void truncated()
{
    fail("LZFSE data is truncated");
}

void readV1Header(const uchar* block, const uchar* inputEnd, BlockHeader& h)
{
    if (inputEnd - block < qsizetype(kV1HeaderSize))
        truncated();
    // Offset 8 is not read; the payload sizes are taken from offsets 20 and 24. The values are
    // stored unchecked here, and checkHeader() or the bit reader refuses bad ones.
    h.rawBytes = load32(block + 4);
    h.literals = load32(block + 12);
    h.matches = load32(block + 16);
    h.literalPayload = load32(block + 20);
    h.lmdPayload = load32(block + 24);
    h.literalBits = int32_t(load32(block + 28));
    for (int i = 0; i < 4; ++i)
        h.literalState[i] = load16(block + 32 + 2 * i);
    h.lmdBits = int32_t(load32(block + 40));
    h.lState = load16(block + 44);
    h.mState = load16(block + 46);
    h.dState = load16(block + 48);
    for (int i = 0; i < kFrequencyCount; ++i)
        h.freq[i] = load16(block + 50 + 2 * i);
    h.headerSize = kV1HeaderSize;
}

// The 360 frequencies of a version 2 header, each a prefix code read from
// the low bits up.
void readV2Frequencies(const uchar* p, const uchar* end, uint16_t* freq)
{
    if (p == end)
        return; // tables left out: all zero
    const uchar* const start = p;
    uint32_t acc = 0;
    int accBits = 0;
    uint64_t used = 0;
    for (int i = 0; i < kFrequencyCount; ++i) {
        // Topping up while 24 or fewer bits are held cannot overflow the 32-bit accumulator and
        // leaves at least 25 bits as long as input remains, more than the longest code of 14.
        while (accBits <= 24 && p < end) {
            acc |= uint32_t(*p++) << accBits;
            accBits += 8;
        }
        int length;
        uint32_t value;
        // The number of low one bits, up to four, selects the length. The bits 01011, for
        // instance, have two ones and then a zero, so the code is 5 bits long and its value is 4 +
        // 1 = 5. The 14-bit form reaches 24 + 1023 = 1047.
        if ((acc & 1) == 0) {
            length = 2;
            value = (acc >> 1) & 1;
        } else if ((acc & 2) == 0) {
            length = 3;
            value = 2 + ((acc >> 2) & 1);
        } else if ((acc & 4) == 0) {
            length = 5;
            value = 4 + ((acc >> 3) & 3);
        } else if ((acc & 8) == 0) {
            length = 8;
            value = 8 + ((acc >> 4) & 15);
        } else {
            length = 14;
            value = 24 + ((acc >> 4) & 1023);
        }
        // Near the end the accumulator may hold fewer bits than the code needs. The missing ones
        // read as zero, so the length has to be compared before the value is accepted.
        if (length > accBits)
            fail("LZFSE frequency tables run past their header");
        acc >>= length;
        accBits -= length;
        used += uint64_t(length);
        freq[i] = uint16_t(value);
    }
    // The codes, rounded up to whole bytes, must match the table space exactly. Otherwise the
    // payload start computed from headerSize would not agree with where the tables end.
    if ((used + 7) / 8 != uint64_t(end - start))
        fail("LZFSE frequency tables do not fill their header");
}

void readV2Header(const uchar* block, const uchar* inputEnd, BlockHeader& h)
{
    if (inputEnd - block < qsizetype(kV2FixedHeaderSize))
        truncated();
    h.rawBytes = load32(block + 4);
    // Three 64-bit words hold the packed fields. Counts and payload sizes take 20 bits and states
    // 10 bits. The padding counts take 3 bits and are stored plus 7, so a stored 4 means -3.
    const uint64_t w0 = load64(block + 8);
    const uint64_t w1 = load64(block + 16);
    const uint64_t w2 = load64(block + 24);
    h.literals = uint32_t(w0 & 0xFFFFF);
    h.literalPayload = uint32_t((w0 >> 20) & 0xFFFFF);
    h.matches = uint32_t((w0 >> 40) & 0xFFFFF);
    h.literalBits = int32_t((w0 >> 60) & 7) - 7;
    for (int i = 0; i < 4; ++i)
        h.literalState[i] = uint32_t((w1 >> (10 * i)) & 0x3FF);
    h.lmdPayload = uint32_t((w1 >> 40) & 0xFFFFF);
    h.lmdBits = int32_t((w1 >> 60) & 7) - 7;
    h.headerSize = uint32_t(w2);
    h.lState = uint32_t((w2 >> 32) & 0x3FF);
    h.mState = uint32_t((w2 >> 42) & 0x3FF);
    h.dState = uint32_t((w2 >> 52) & 0x3FF);
    if (h.headerSize < kV2FixedHeaderSize)
        fail("LZFSE block header has a bad size");
    // Without this the frequency reader would be given an end pointer beyond the input.
    if (uint64_t(inputEnd - block) < h.headerSize)
        truncated();
    readV2Frequencies(block + kV2FixedHeaderSize, block + h.headerSize, h.freq);
}

// Makes the later stages free of per-access checks: the state limits keep table lookups in range,
// the frequency sums keep forEachState() from writing past a table, and the literal limit keeps
// the scratch buffer from overflowing. It has to run before any table is built.
void checkHeader(const BlockHeader& h)
{
    if (h.literals > kMaxLiterals || h.matches > kMaxMatches)
        fail("LZFSE block header holds too many literals or matches");
    for (uint32_t s : h.literalState)
        if (s >= (1u << kLiteralStateBits))
            fail("LZFSE block header has a bad state");
    if (h.lState >= (1u << kLStateBits) || h.mState >= (1u << kMStateBits) || h.dState >= (1u << kDStateBits))
        fail("LZFSE block header has a bad state");
    if (sum(h.lFreq(), kLSymbols) > (1u << kLStateBits) || sum(h.mFreq(), kMSymbols) > (1u << kMStateBits)
        || sum(h.dFreq(), kDSymbols) > (1u << kDStateBits)
        || sum(h.literalFreq(), kLiteralSymbols) > (1u << kLiteralStateBits))
        fail("LZFSE frequency table adds up to more than its states");
    // Every output byte comes from a literal or a match of at most kMaxM.
    if (uint64_t(h.rawBytes) > uint64_t(h.literals) + uint64_t(h.matches) * kMaxM)
        fail("LZFSE block declares more output than it holds");
}

} // namespace

// Working memory for one block. The tables are refilled for each block, while literals keeps old
// bytes past the current count, which decode() does not let a triple reach.
struct FseDecoderScratch
{
    LiteralEntry literalTable[1 << kLiteralStateBits];
    ValueEntry lTable[1 << kLStateBits];
    ValueEntry mTable[1 << kMStateBits];
    ValueEntry dTable[1 << kDStateBits];
    uchar literals[kMaxLiterals + kSlack];
};

FseBlockDecoder::FseBlockDecoder() = default;
// Defined here because destroying the unique_ptr needs the complete FseDecoderScratch, which the
// header only declares.
FseBlockDecoder::~FseBlockDecoder() = default;

const uchar* FseBlockDecoder::decode(const uchar* block, const uchar* inputEnd, Output& out)
{
    BlockHeader h;
    // Reads 4 bytes without a length check, so the caller must have made sure that they are there.
    if (load32(block) == kMagicFseV1)
        readV1Header(block, inputEnd, h);
    else
        readV2Header(block, inputEnd, h);

    const uchar* const literalPayload = block + h.headerSize;
    // Adding in 64 bits keeps two large version 1 sizes from wrapping to a small sum that would
    // pass.
    if (uint64_t(h.literalPayload) + h.lmdPayload > uint64_t(inputEnd - literalPayload))
        truncated();
    const uchar* const lmdPayload = literalPayload + h.literalPayload;
    const uchar* const blockEnd = lmdPayload + h.lmdPayload;
    checkHeader(h);

    // Allocated at the first block of this kind, so a stream with only stored or LZVN blocks does
    // without it.
    if (!m_scratch)
        m_scratch = std::make_unique<FseDecoderScratch>();
    FseDecoderScratch& s = *m_scratch;

    // Literals: four interleaved states over one backward bit stream.
    buildLiteralTable(h.literalFreq(), s.literalTable);
    // Literals are decoded in groups of four, one per state, so 10 declared literals decode as 12.
    // The surplus stays unused because litEnd is set from the declared count.
    const uint32_t literalCount = (h.literals + 3) & ~3u;
    {
        BackwardBitReader bits(literalPayload, h.literalPayload, h.literalBits);
        uint32_t s0 = h.literalState[0], s1 = h.literalState[1], s2 = h.literalState[2], s3 = h.literalState[3];
        const LiteralEntry* table = s.literalTable;
        uchar* lit = s.literals;
        for (uint32_t i = 0; i < literalCount; i += 4) {
            // One refill serves all four reads of the group.
            bits.refill();
            const LiteralEntry e0 = table[s0];
            lit[i] = e0.symbol;
            s0 = e0.next + uint32_t(bits.read(e0.bits));
            const LiteralEntry e1 = table[s1];
            lit[i + 1] = e1.symbol;
            s1 = e1.next + uint32_t(bits.read(e1.bits));
            const LiteralEntry e2 = table[s2];
            lit[i + 2] = e2.symbol;
            s2 = e2.next + uint32_t(bits.read(e2.bits));
            const LiteralEntry e3 = table[s3];
            lit[i + 3] = e3.symbol;
            s3 = e3.next + uint32_t(bits.read(e3.bits));
        }
        // Covers the last group, which no further refill() follows.
        bits.check();
    }

    // Triples.
    buildValueTable(h.lFreq(), kLSymbols, kLStateBits, kLExtraBits.data(), kLBase.data(), s.lTable);
    buildValueTable(h.mFreq(), kMSymbols, kMStateBits, kMExtraBits.data(), kMBase.data(), s.mTable);
    buildValueTable(h.dFreq(), kDSymbols, kDStateBits, kDExtraBits.data(), kDBase.data(), s.dTable);

    uchar* dst = out.reserve(h.rawBytes);
    uchar* const dstStart = dst;
    uchar* const dstEnd = dst + h.rawBytes;
    const uchar* const origin = out.origin();
    const uchar* lit = s.literals;
    const uchar* const litEnd = s.literals + h.literals;
    {
        BackwardBitReader bits(lmdPayload, h.lmdPayload, h.lmdBits);
        uint32_t ls = h.lState, ms = h.mState, ds = h.dState;
        // Starts afresh for each block, as does the encoder's previous, so a block never depends
        // on a distance set in an earlier one.
        size_t distance = 0; // none yet in this block
        for (uint32_t n = 0; n < h.matches; ++n) {
            bits.refill();
            // The order L, M, D is fixed by the stream, since all three states share one bit
            // sequence.
            const size_t l = decodeValue(s.lTable, ls, bits);
            const size_t m = decodeValue(s.mTable, ms, bits);
            const size_t d = decodeValue(s.dTable, ds, bits);
            // D = 0 means the last distance again.
            if (d != 0)
                distance = d;
            else if (distance == 0)
                fail("LZFSE block repeats a distance before setting one");
            // These three tests must come before the copies, which do no checks of their own here.
            // Literals are written first and may be part of the match source, hence the + l in the
            // distance test. That test also applies when m is 0, so a triple of literals alone
            // still needs a valid distance.
            if (l > size_t(litEnd - lit))
                fail("LZFSE block uses more literals than it holds");
            if (l + m > size_t(dstEnd - dst))
                fail("LZFSE block decodes to more bytes than it declares");
            if (distance > size_t(dst - origin) + l)
                fail("LZFSE match reaches before the start of the data");
            // The literal array and the output both have kSlack spare bytes.
            if (l)
                wildCopy(dst, lit, l);
            dst += l;
            lit += l;
            if (m)
                dst = copyMatch(dst, distance, m);
        }
        bits.check();
    }
    // Literals left over are no fault, as the encoder pads their number to a multiple of four, but
    // the output size must be exact.
    if (dst != dstEnd)
        fail("LZFSE block decodes to fewer bytes than it declares");
    // Output is committed only once the whole block has decoded, so a failure above leaves none of
    // it counted.
    out.commit(dst - dstStart);
    return blockEnd;
}

// ---------------------------------------------------------------------------
// Encoding

namespace {

// Collects bits from the low end up and emits them in little-endian order. BackwardBitReader takes
// them from the other end, so what is written last is read first.
class BitWriter
{
public:
    explicit BitWriter(QByteArray& out) : m_out(out) {}

    void write(uint64_t value, int bits)
    {
        // Fewer than 32 bits are pending on entry, so up to 32 more fit. The value must have no
        // bits set above the given count, or they would spoil what is written next.
        m_acc |= value << m_bits;
        m_bits += bits;
        if (m_bits >= 32) {
            uchar b[4];
            qToLittleEndian<quint32>(uint32_t(m_acc), b);
            m_out.append(reinterpret_cast<const char*>(b), 4);
            m_acc >>= 32;
            m_bits -= 32;
        }
    }

    // Pads to a whole byte; returns minus the number of padding bits.
    int finish()
    {
        // With 13 bits pending, one full byte goes out, then the last 5 bits with 3 zero bits
        // above them, and the result is -3. The decoder insists on those zeros.
        while (m_bits >= 8) {
            m_out.append(char(m_acc & 0xFF));
            m_acc >>= 8;
            m_bits -= 8;
        }
        if (m_bits == 0)
            return 0;
        m_out.append(char(m_acc & 0xFF));
        const int padding = 8 - m_bits;
        m_acc = 0;
        m_bits = 0;
        return -padding;
    }

private:
    QByteArray& m_out;
    uint64_t m_acc = 0;
    int m_bits = 0;
};

// Scales symbol counts to frequencies adding up to exactly 2^logN, giving
// every symbol that occurs at least 1.
void normalize(const uint32_t* counts, int symbols, int logN, uint16_t* freq)
{
    const uint32_t n = 1u << logN;
    uint64_t total = 0;
    int largest = 0;
    for (int s = 0; s < symbols; ++s) {
        total += counts[s];
        if (counts[s] > counts[largest])
            largest = s;
    }
    // Happens for the literals of a block made up of matches only. Giving symbol 0 all states
    // keeps the sum at 2^logN.
    if (total == 0) {
        std::fill(freq, freq + symbols, uint16_t(0));
        freq[0] = uint16_t(n);
        return;
    }
    int64_t given = 0;
    for (int s = 0; s < symbols; ++s) {
        uint32_t f = 0;
        if (counts[s]) {
            // Rounds to nearest. Three symbols seen once each with n = 64 get 65 / 3 = 21, and the
            // missing state goes to the first of them, making 22 + 21 + 21 = 64. The minimum of 1
            // matters because a symbol without a state cannot be coded.
            f = uint32_t((uint64_t(counts[s]) * n + total / 2) / total);
            f = std::max<uint32_t>(f, 1);
        }
        freq[s] = uint16_t(f);
        given += f;
    }
    int64_t diff = int64_t(n) - given;
    if (diff > 0) {
        freq[largest] = uint16_t(freq[largest] + diff);
        return;
    }
    // Raising rare symbols to 1 can push the sum past n, which the decoder refuses. At most an
    // eighth of the current largest is taken per round, which spreads the loss: for an excess of 7
    // and a largest of 40, the first round takes 5.
    while (diff < 0) {
        int top = 0;
        for (int s = 1; s < symbols; ++s)
            if (freq[s] > freq[top])
                top = s;
        // The largest holds at least n / symbols >= 4 states here.
        const int64_t take = std::min<int64_t>(-diff, std::max<int64_t>(1, freq[top] / 8));
        freq[top] = uint16_t(freq[top] - take);
        diff += take;
    }
}

struct EncodeEntry
{
    uint16_t start;
    uint16_t freq;
    int k;
    uint32_t threshold; // states at or above it write k bits, below it k - 1
};

// Gives symbols their runs of states in the same order as forEachState(). For n = 64 and f = 5, k
// is 4 and the threshold is 80 - 64 = 16.
void buildEncodeTable(const uint16_t* freq, int symbols, int logN, EncodeEntry* table)
{
    const uint32_t n = 1u << logN;
    uint32_t start = 0;
    for (int s = 0; s < symbols; ++s) {
        const uint32_t f = freq[s];
        if (f == 0) {
            table[s] = {0, 0, 0, 0};
            continue;
        }
        const int k = logN - (std::bit_width(f) - 1);
        table[s] = {uint16_t(start), uint16_t(f), k, (f << k) - n};
        start += f;
    }
}

inline void encodeSymbol(const EncodeEntry& e, uint32_t& state, uint32_t n, BitWriter& out)
{
    // With that f = 5 entry, state 40 writes 4 bits holding 8 and moves to start + (104 >> 4) - 5
    // = start + 1. Decoding that state continues at 32, and adding the 8 gives 40 again. The
    // symbol must have a non-zero frequency, or the new state falls outside the table.
    const int bits = state >= e.threshold ? e.k : e.k - 1;
    out.write(state & ((1u << bits) - 1), bits);
    state = e.start + ((state + n) >> bits) - e.freq;
}

template<size_t N>
int symbolFor(const std::array<uint32_t, N>& base, uint32_t value)
{
    // Finds the last base not above the value, so the bases must ascend and start at 0. With bases
    // 0, 4 and 8, the value 5 gives symbol 1.
    return int(std::upper_bound(base.begin(), base.end(), value) - base.begin()) - 1;
}

struct CodedValue
{
    uint8_t symbol;
    uint8_t extraBits;
    uint32_t extra;
};

// L and M code their values below 16 as the symbol itself; D does not.
template<size_t N>
CodedValue codeValue(const std::array<uint32_t, N>& base, const std::array<uint8_t, N>& extraBits, uint32_t value)
{
    const int s = (value < 16 && base[15] == 15) ? int(value) : symbolFor(base, value);
    return {uint8_t(s), extraBits[size_t(s)], value - base[size_t(s)]};
}

// The inverse of the prefix code in readV2Frequencies(), low bits first. The value must not exceed
// 1047, the most that the 14-bit form can hold.
void writeFrequency(BitWriter& w, uint32_t v)
{
    if (v <= 1)
        w.write(v << 1, 2);
    else if (v <= 3)
        w.write(1 | ((v - 2) << 2), 3);
    else if (v <= 7)
        w.write(3 | ((v - 4) << 3), 5);
    else if (v <= 23)
        w.write(7 | ((v - 8) << 4), 8);
    else
        w.write(15 | ((v - 24) << 4), 14);
}

} // namespace

bool encodeFseBlock(const std::vector<Triple>& triples, const uchar* literals, uint32_t literalCount, QByteArray& out)
{
    const uint32_t nLiterals = (literalCount + 3) & ~3u;
    std::vector<uchar> lit(literals, literals + literalCount);
    // The padding is coded and counted like real literals, so its zero byte also gets a frequency.
    lit.resize(nLiterals, 0);

    // Values to code, with repeated distances written as D = 0.
    std::vector<CodedValue> coded(triples.size() * 3);
    uint32_t lCounts[kLSymbols] = {}, mCounts[kMSymbols] = {}, dCounts[kDSymbols] = {};
    uint32_t literalCounts[kLiteralSymbols] = {};
    uint64_t rawBytes = 0;
    uint32_t previous = 0;
    for (size_t i = 0; i < triples.size(); ++i) {
        const Triple& t = triples[i];
        uint32_t d = t.d;
        // Repeating the previous distance codes as D = 0. If there is none yet, 1 is within reach
        // as soon as the triple has a literal.
        if (t.m == 0)
            d = previous ? previous : 1; // any distance that passes the decoder's check
        const uint32_t codedD = d == previous ? 0 : d;
        previous = d;
        coded[3 * i] = codeValue(kLBase, kLExtraBits, t.l);
        coded[3 * i + 1] = codeValue(kMBase, kMExtraBits, t.m);
        coded[3 * i + 2] = codeValue(kDBase, kDExtraBits, codedD);
        ++lCounts[coded[3 * i].symbol];
        ++mCounts[coded[3 * i + 1].symbol];
        ++dCounts[coded[3 * i + 2].symbol];
        rawBytes += uint64_t(t.l) + t.m;
    }
    for (uchar c : lit)
        ++literalCounts[c];

    // One array in stream order L, M, D, literals, the order in which BlockHeader::freq is filled.
    uint16_t freq[kFrequencyCount];
    uint16_t* lFreq = freq;
    uint16_t* mFreq = freq + kLSymbols;
    uint16_t* dFreq = mFreq + kMSymbols;
    uint16_t* literalFreq = dFreq + kDSymbols;
    normalize(lCounts, kLSymbols, kLStateBits, lFreq);
    normalize(mCounts, kMSymbols, kMStateBits, mFreq);
    normalize(dCounts, kDSymbols, kDStateBits, dFreq);
    normalize(literalCounts, kLiteralSymbols, kLiteralStateBits, literalFreq);

    EncodeEntry lTable[kLSymbols], mTable[kMSymbols], dTable[kDSymbols], literalTable[kLiteralSymbols];
    buildEncodeTable(lFreq, kLSymbols, kLStateBits, lTable);
    buildEncodeTable(mFreq, kMSymbols, kMStateBits, mTable);
    buildEncodeTable(dFreq, kDSymbols, kDStateBits, dTable);
    buildEncodeTable(literalFreq, kLiteralSymbols, kLiteralStateBits, literalTable);

    // Both payloads are written backwards (last item first) so that the
    // decoder, reading from the end, meets them in order.
    QByteArray literalPayload;
    literalPayload.reserve(qsizetype(nLiterals) + 8);
    uint32_t literalState[4] = {0, 0, 0, 0};
    int literalBits;
    {
        BitWriter w(literalPayload);
        constexpr uint32_t n = 1u << kLiteralStateBits;
        // State 3 goes first because the decoder reads the four states of a group from 0 to 3.
        // Without literals nothing is written, and the payload is empty with a bit count of 0.
        for (uint32_t i = nLiterals; i > 0; i -= 4) {
            encodeSymbol(literalTable[lit[i - 1]], literalState[3], n, w);
            encodeSymbol(literalTable[lit[i - 2]], literalState[2], n, w);
            encodeSymbol(literalTable[lit[i - 3]], literalState[1], n, w);
            encodeSymbol(literalTable[lit[i - 4]], literalState[0], n, w);
        }
        literalBits = w.finish();
    }

    QByteArray lmdPayload;
    lmdPayload.reserve(qsizetype(triples.size()) * 7 + 16);
    uint32_t lState = 0, mState = 0, dState = 0;
    int lmdBits;
    {
        BitWriter w(lmdPayload);
        w.write(0, 32); // 64 leading zero bits keep the decoder's window inside the payload
        w.write(0, 32);
        for (size_t i = triples.size(); i > 0; --i) {
            const CodedValue* v = &coded[3 * (i - 1)];
            // The extra bits go before the state bits, and D before M before L. Read backwards,
            // this gives L first, with the state part on top, as decodeValue() expects.
            w.write(v[2].extra, v[2].extraBits);
            encodeSymbol(dTable[v[2].symbol], dState, 1u << kDStateBits, w);
            w.write(v[1].extra, v[1].extraBits);
            encodeSymbol(mTable[v[1].symbol], mState, 1u << kMStateBits, w);
            w.write(v[0].extra, v[0].extraBits);
            encodeSymbol(lTable[v[0].symbol], lState, 1u << kLStateBits, w);
        }
        lmdBits = w.finish();
    }

    // The payload sizes have 20-bit fields and the output size a 32-bit one. The test stands
    // before the first change to out, so a refused block leaves it untouched.
    if (literalPayload.size() >= (1 << 20) || lmdPayload.size() >= (1 << 20) || rawBytes > 0xFFFFFFFFu)
        return false;

    QByteArray tables;
    {
        BitWriter w(tables);
        for (uint16_t f : freq)
            writeFrequency(w, f);
        // The padding count is not needed, since the reader compares whole bytes only.
        w.finish();
    }
    const uint64_t headerSize = kV2FixedHeaderSize + uint64_t(tables.size());
    // The shifts mirror those in readV2Header(). The literal count stored is the padded one.
    const uint64_t w0 = uint64_t(nLiterals) | (uint64_t(literalPayload.size()) << 20) | (uint64_t(triples.size()) << 40)
                        | (uint64_t(literalBits + 7) << 60);
    const uint64_t w1 = uint64_t(literalState[0]) | (uint64_t(literalState[1]) << 10)
                        | (uint64_t(literalState[2]) << 20) | (uint64_t(literalState[3]) << 30)
                        | (uint64_t(lmdPayload.size()) << 40) | (uint64_t(lmdBits + 7) << 60);
    const uint64_t w2 = headerSize | (uint64_t(lState) << 32) | (uint64_t(mState) << 42) | (uint64_t(dState) << 52);

    uchar header[kV2FixedHeaderSize];
    qToLittleEndian<quint32>(kMagicFseV2, header);
    qToLittleEndian<quint32>(uint32_t(rawBytes), header + 4);
    qToLittleEndian<quint64>(w0, header + 8);
    qToLittleEndian<quint64>(w1, header + 16);
    qToLittleEndian<quint64>(w2, header + 24);
    out.reserve(out.size() + qsizetype(headerSize) + literalPayload.size() + lmdPayload.size());
    out.append(reinterpret_cast<const char*>(header), sizeof header);
    out.append(tables);
    out.append(literalPayload);
    out.append(lmdPayload);
    return true;
}

} // namespace sol::lzfse::detail
