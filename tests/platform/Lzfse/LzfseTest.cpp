/*
 * Checks the LZFSE codec from both sides: decode against stored streams with known results, and
 * encode by decoding its output again. The parameterized suites take their cases from the data
 * folder, where a name beginning with bad- marks a stream that must be refused with LzfseError and
 * the other names have a .bin file beside them holding the expected bytes. Further tests build
 * streams by hand or alter good ones to reach single checks in the decoder. Generated input comes
 * from seeded generators, so a failure can be repeated, and blockKinds reads back which block
 * types the encoder chose.
 */
#include "Platform/Lzfse/Lzfse.h"

#include "tests/common/TempDir.h"

#include <QDir>
#include <QFileInfo>
#include <QtEndian>
#include <algorithm>
#include <limits>
#include <random>
#include <gtest/gtest.h>

using sol::lzfse::LzfseError;
using sol::test::testDataPath;

namespace {

QByteArray vector(const QString& name)
{
    return sol::test::testData(QStringLiteral("lzfse/") + name);
}

// One flag splits the folder in two: comparing the prefix test with bad keeps the bad- files when
// it is true and the rest when it is false, so a new file joins one suite just by its name. A
// missing folder yields an empty list and no error, which is why VectorFolderIsFound exists.
std::vector<std::string> vectorNames(bool bad)
{
    std::vector<std::string> names;
    const QDir dir(testDataPath(QStringLiteral("lzfse")));
    for (const QString& file : dir.entryList({QStringLiteral("*.lzfse")}, QDir::Files, QDir::Name)) {
        const QString base = QFileInfo(file).completeBaseName();
        if (base.startsWith(QStringLiteral("bad-")) == bad)
            names.push_back(base.toStdString());
    }
    return names;
}

// GoogleTest accepts only letters, digits and underscores in a parameterized test name, so
// contact-json-v1 becomes contact_json_v1. Names must also stay unique, so two files may not
// differ in punctuation alone.
std::string testName(const testing::TestParamInfo<std::string>& info)
{
    std::string name = info.param;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

// Least significant byte first, the order of the block header fields: 5 becomes 05 00 00 00.
QByteArray le32(uint32_t v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char((v >> (8 * i)) & 0xFF);
    return b;
}

// Word text with repeats at all distances, like contact notes and exports.
QByteArray makeText(qsizetype size, uint32_t seed)
{
    static const char* words[] = {"contact",     "Anna",        "street",  "phone",   "+44 20 7946", "email",
                                  "birthday",    "note",        "meeting", "the",     "of",          "and",
                                  "Solmira",     "work",        "home",    "address", "Berlin",      "\n",
                                  "{\"name\": ", "\"id\": 12,", "group",   "family"};
    // The output sequence of mt19937 is fixed by the C++ standard, and plain remainders are used
    // instead of the library's distributions, whose results may differ between implementations.
    // The same seed therefore gives the same text everywhere.
    std::mt19937 rng(seed);
    QByteArray text;
    // The loop can overshoot, because it adds a whole word and its tail once the text is still
    // short by one byte. The longest word has 11 characters and a number has at most 5 digits, so
    // 32 spare bytes avoid a reallocation before the cut.
    text.reserve(size + 32);
    while (text.size() < size) {
        text += words[rng() % std::size(words)];
        text += (rng() % 7 == 0) ? QByteArray::number(rng() % 100000) : QByteArray(" ");
    }
    text.truncate(size);
    return text;
}

QByteArray makeRandom(qsizetype size, uint32_t seed)
{
    std::mt19937 rng(seed);
    QByteArray bytes(size, '\0');
    for (char& c : bytes)
        c = char(rng() & 0xFF);
    return bytes;
}

// Block kinds in a stream, read from the magics; only for our own output.
QByteArray blockKinds(const QByteArray& stream)
{
    QByteArray kinds;
    qsizetype p = 0;
    auto u32 = [&](qsizetype at) { return qFromLittleEndian<quint32>(stream.constData() + at); };
    auto u64 = [&](qsizetype at) { return qFromLittleEndian<quint64>(stream.constData() + at); };
    while (p + 4 <= stream.size()) {
        // The fourth byte of the magic tells the block types apart. It is recorded before it is
        // acted on, so an unexpected kind still shows up in the result and then ends the walk.
        const char kind = stream[p + 3];
        kinds += kind;
        if (kind == '$')
            break;
        // Each kind gives its length in its own way. A raw block is 8 header bytes plus its raw
        // size, an LZVN block 12 plus its payload size. A v2 block adds its header size and two
        // 20-bit payload sizes packed into the header: with 100, 700 and 300 the next block starts
        // 1100 bytes on.
        if (kind == '-')
            p += 8 + u32(p + 4);
        else if (kind == 'n')
            p += 12 + u32(p + 8);
        else if (kind == '2')
            p += (u64(p + 24) & 0xFFFFFFFF) + ((u64(p + 8) >> 20) & 0xFFFFF) + ((u64(p + 16) >> 40) & 0xFFFFF);
        else
            break;
    }
    return kinds;
}

} // namespace

class LzfseVector : public testing::TestWithParam<std::string>
{
};

TEST_P(LzfseVector, DecodesToOriginal)
{
    const QString name = QString::fromStdString(GetParam());
    const QByteArray compressed = vector(name + ".lzfse");
    const QByteArray original = vector(name + ".bin");
    // Even the stream of empty data holds an end marker, so an empty array here means the file was
    // not read. The .bin file may rightly be empty and is not checked.
    ASSERT_FALSE(compressed.isEmpty());
    const QByteArray decoded = sol::lzfse::decode(compressed);
    // Comparing sizes first gives a short message for the common failure, and the plain boolean
    // comparison below keeps whole buffers out of the log.
    ASSERT_EQ(decoded.size(), original.size());
    EXPECT_TRUE(decoded == original);
}

INSTANTIATE_TEST_SUITE_P(Lzfse, LzfseVector, testing::ValuesIn(vectorNames(false)), testName);

class LzfseBadVector : public testing::TestWithParam<std::string>
{
};

TEST_P(LzfseBadVector, FailsWithLzfseError)
{
    // Without this check a file that could not be read would pass unnoticed, because decode throws
    // LzfseError for empty input too.
    const QByteArray compressed = vector(QString::fromStdString(GetParam()) + ".lzfse");
    ASSERT_FALSE(compressed.isEmpty());
    EXPECT_THROW(sol::lzfse::decode(compressed), LzfseError);
}

INSTANTIATE_TEST_SUITE_P(Lzfse, LzfseBadVector, testing::ValuesIn(vectorNames(true)), testName);

TEST(Lzfse, VectorFolderIsFound)
{
    // An empty folder would leave the tables above silently empty.
    const auto good = vectorNames(false);
    const auto bad = vectorNames(true);
    EXPECT_NE(std::find(good.begin(), good.end(), "mixed-kinds"), good.end());
    EXPECT_NE(std::find(bad.begin(), bad.end(), "bad-magic"), bad.end());
}

// Header fields of a valid block changed one at a time must be rejected.
TEST(Lzfse, BadBlockHeaderFields)
{
    struct Case
    {
        const char* what;
        const char* vectorName;
        int offset; // byte offset of a little-endian u64 holding the field
        int bit;    // first bit of the field in that u64
        int width;
        uint64_t value;
    };
    // Values sit just outside what the decoder may accept. The raw size of contact-json is 4983,
    // so 4984 and 4982 miss it by one on either side; an L state runs from 0 to 63 and a D state
    // from 0 to 255, so 64 and 256 are the first bad ones. Replacing contact-json or its v1 form
    // with other data means working out these numbers again.
    const Case cases[] = {
        {"v2 raw size one too large", "contact-json", 4, 0, 32, 4984},
        {"v2 raw size one too small", "contact-json", 4, 0, 32, 4982},
        {"v2 too many literals", "contact-json", 8, 0, 20, 40004},
        {"v2 literal count beyond its payload", "contact-json", 8, 0, 20, 1904},
        {"v2 too many matches", "contact-json", 8, 40, 20, 10001},
        {"v2 more matches than coded", "contact-json", 8, 40, 20, 400},
        {"v2 L state out of range", "contact-json", 24, 32, 10, 64},
        {"v2 D state out of range", "contact-json", 24, 52, 10, 256},
        {"v2 header size below 32", "contact-json", 24, 0, 32, 31},
        {"v2 header size past the tables", "contact-json", 24, 0, 32, 201},
        {"v2 literal payload longer than the input", "contact-json", 8, 20, 20, 0xFFFFF},
        {"v1 literal bit count out of range", "contact-json-v1", 28, 0, 32, 1},
        {"v1 L/M/D bit count out of range", "contact-json-v1", 40, 0, 32, uint32_t(-8)},
        {"v1 M state out of range", "contact-json-v1", 46, 0, 16, 64},
        {"v1 literal table adds up to more than 1024", "contact-json-v1", 258, 0, 16, 1024},
    };
    for (const Case& c : cases) {
        QByteArray stream = vector(QString::fromLatin1(c.vectorName) + ".lzfse");
        ASSERT_GE(stream.size(), c.offset + 8) << c.what;
        uint64_t word = qFromLittleEndian<quint64>(stream.constData() + c.offset);
        // Width 10 at bit 32 selects bits 32 to 41. Widths in the table stay at 32 or below, so
        // the shift is defined, and the mask keeps the neighbouring fields in the same word as
        // they were, leaving one changed field as the cause of the refusal.
        const uint64_t mask = ((uint64_t(1) << c.width) - 1) << c.bit;
        word = (word & ~mask) | ((c.value << c.bit) & mask);
        qToLittleEndian<quint64>(word, stream.data() + c.offset);
        EXPECT_THROW(sol::lzfse::decode(stream), LzfseError) << c.what;
    }
}

TEST(Lzfse, StreamEdges)
{
    const QByteArray end = "bvx$";
    // A bare end marker is the empty stream; bytes after it are not read.
    EXPECT_EQ(sol::lzfse::decode(end), QByteArray());
    EXPECT_EQ(sol::lzfse::decode("bvx-" + le32(2) + "hi" + end + "garbage"), QByteArray("hi"));
    // Raw, then LZVN reaching back into the raw block's bytes.
    const QByteArray lzvnCopy = QByteArray::fromHex("1002") + QByteArray::fromHex("0600000000000000"); // M=5, D=2
    // The opcode 10 02 has no literals, a match of 5 and a distance of 2. The match is longer than
    // its distance, so it reads bytes it has just written: ab grows by ababa to abababa. The block
    // declares 5 bytes, its own output without the raw block's two.
    EXPECT_EQ(sol::lzfse::decode("bvx-" + le32(2) + "ab" + "bvxn" + le32(5) + le32(lzvnCopy.size()) + lzvnCopy + end),
              QByteArray("abababa"));

    struct Case
    {
        const char* what;
        QByteArray stream;
    };
    const QByteArray eos = QByteArray::fromHex("0600000000000000");
    // In the LZVN rows E1 copies one literal byte and E5 five, so E56162 asks for five bytes where
    // two remain. The opcode 4000 followed by a is one literal and a match of three at distance 0:
    // those four bytes agree with the declared size, which leaves the distance as the thing to
    // refuse.
    const Case bad[] = {
        {"empty input", QByteArray()},
        {"no end marker after a block", "bvx-" + le32(2) + "hi"},
        {"cut inside the end marker", "bvx-" + le32(0) + "bvx"},
        {"raw block longer than the input", "bvx-" + le32(100) + "hi" + end},
        {"empty LZVN block", "bvxn" + le32(0) + le32(8) + eos + end},
        {"LZVN match with no distance yet",
         "bvxn" + le32(4) + le32(10) + QByteArray::fromHex("E161F3") + eos.left(7) + end},
        {"LZVN distance 0", "bvxn" + le32(4) + le32(11) + QByteArray::fromHex("4000") + "a" + eos + end},
        {"LZVN output shorter than declared",
         "bvxn" + le32(5) + le32(10) + QByteArray::fromHex("E261") + "b" + eos + end},
        {"LZVN output longer than declared",
         "bvxn" + le32(1) + le32(10) + QByteArray::fromHex("E261") + "b" + eos + end},
        {"LZVN end marker before the payload end",
         "bvxn" + le32(1) + le32(11) + QByteArray::fromHex("E161") + eos + "x" + end},
        {"LZVN payload without end marker", "bvxn" + le32(1) + le32(2) + QByteArray::fromHex("E161") + end},
        {"LZVN literal past the payload", "bvxn" + le32(5) + le32(3) + QByteArray::fromHex("E56162") + end},
        {"LZVN claims more output than its payload can hold", "bvxn" + le32(0x7FFFFFFF) + le32(8) + eos + end},
        {"v2 header size below 32", "bvx2" + le32(0) + QByteArray(16, '\0') + le32(8) + le32(0) + end},
    };
    for (const Case& c : bad)
        EXPECT_THROW(sol::lzfse::decode(c.stream), LzfseError) << c.what;
}

TEST(Lzfse, OutputLimit)
{
    const QByteArray original = vector("repetitive-200k.bin");
    const QByteArray compressed = vector("repetitive-200k.lzfse");
    // The limit is inclusive: output of exactly that size is accepted, and one byte less is
    // refused. The lines below repeat this for an encoder-made stream and an LZVN one.
    EXPECT_EQ(sol::lzfse::decode(compressed, original.size()), original);
    EXPECT_THROW(sol::lzfse::decode(compressed, original.size() - 1), LzfseError);
    EXPECT_THROW(sol::lzfse::decode(sol::lzfse::encode(QByteArray(5000, 'x')), 4999), LzfseError);
    EXPECT_THROW(sol::lzfse::decode(vector("lzvn-1000.lzfse"), 10), LzfseError);
    // Zero is a real limit and not a way to say unlimited, and a negative limit refuses output as
    // well.
    EXPECT_THROW(sol::lzfse::decode(vector("one-byte.lzfse"), 0), LzfseError);
    EXPECT_THROW(sol::lzfse::decode(vector("one-byte.lzfse"), -1), LzfseError);
    // The largest possible limit shows that the decoder's limit arithmetic does not overflow into
    // a refusal.
    EXPECT_EQ(sol::lzfse::decode(vector("mixed-kinds.lzfse"), std::numeric_limits<qsizetype>::max()),
              vector("mixed-kinds.bin"));
}

TEST(Lzfse, RoundTrips)
{
    QByteArray zeros(300000, '\0');
    QByteArray mixed = makeText(200000, 7) + makeRandom(70000, 8) + makeText(300000, 9);
    struct Case
    {
        const char* what;
        QByteArray input;
        QByteArray kinds; // expected block kinds, or empty to skip
    };
    // The expected kinds pin the encoder's choices: input of 4095 bytes still goes to LZVN and
    // 4096 to LZFSE, while data that does not shrink is stored raw. Empty input gives a raw block
    // of size 0 and the end marker, and 65536 random bytes need two raw blocks.
    const Case cases[] = {
        {"empty", QByteArray(), "-$"},
        {"one byte", "Q", "-$"},
        {"seven bytes", "abcabca", "-$"},
        {"eight bytes that do not shrink", "abcdefgh", "-$"},
        {"short text", makeText(300, 1), "n$"},
        {"just under the LZVN limit", makeText(4095, 2), "n$"},
        {"at the LZFSE switch-over", makeText(4096, 3), "2$"},
        {"small random", makeRandom(3000, 4), "-$"},
        {"random 64k", makeRandom(65536, 5), "--$"},
        {"long runs of one byte", zeros, "2$"},
        {"text, random and text", mixed, {}},
        {"contact JSON", vector("contact-json.bin"), "2$"},
        {"many blocks", vector("mixed-3m.bin"), {}},
        {"literal-heavy blocks", vector("multiblock-literals.bin"), {}},
    };
    // The size bound at the end allows 8 header bytes for each started 40000 bytes of input and 4
    // for the end marker. Empty input may take 12 bytes, and 65536 random bytes may take 65536 +
    // 16 + 4 = 65556.
    for (const Case& c : cases) {
        const QByteArray compressed = sol::lzfse::encode(c.input);
        EXPECT_EQ(sol::lzfse::decode(compressed), c.input) << c.what;
        if (!c.kinds.isEmpty()) {
            EXPECT_EQ(blockKinds(compressed), c.kinds) << c.what;
        }
        // Stored fallback costs at most the block headers.
        EXPECT_LE(compressed.size(), c.input.size() + 8 * (c.input.size() / 40000 + 1) + 4) << c.what;
    }
}

TEST(Lzfse, EncoderCompresses)
{
    struct Case
    {
        const char* what;
        QByteArray input;
        double maxRatio; // compressed / original
    };
    // The ratios are upper bounds, not exact sizes, so the encoder may change its matching without
    // breaking them. For the 100-byte example the output must stay under 50 bytes, and for the
    // 1048576 zeros under 10486.
    const Case cases[] = {
        {"worked example", QByteArray("0123456789").repeated(10), 0.5},
        {"short text", makeText(2000, 11), 0.6},
        {"contact JSON", vector("contact-json.bin"), 0.5},
        {"mixed text", vector("mixed-3m.bin"), 0.45},
        {"repeated log lines", vector("repetitive-200k.bin"), 0.02},
        {"zeros", QByteArray(1 << 20, '\0'), 0.01},
    };
    for (const Case& c : cases) {
        const QByteArray compressed = sol::lzfse::encode(c.input);
        EXPECT_LT(double(compressed.size()) / double(c.input.size()), c.maxRatio) << c.what;
    }
    // A block of random bytes is stored, and text around it still compresses.
    const QByteArray mixed = makeText(100000, 12) + makeRandom(100000, 13) + makeText(100000, 14);
    // Only the presence of both kinds is checked, since where the encoder cuts its blocks around
    // the random part is not fixed here.
    const QByteArray kinds = blockKinds(sol::lzfse::encode(mixed));
    EXPECT_TRUE(kinds.contains('-')) << kinds.constData();
    EXPECT_TRUE(kinds.contains('2')) << kinds.constData();
}

// Flipped, cut and inserted bytes must decode to something or throw
// LzfseError; anything else (a crash, another exception) fails the test.
TEST(Lzfse, MutatedStreamsDecodeOrThrow)
{
    const char* names[] = {"contact-json", "contact-json-v1", "lzvn-1000",   "lzvn-small-100",
                           "lzfse-4096",   "mixed-kinds",     "short-ascii", "empty"};
    std::mt19937 rng(20261214);
    int decoded = 0, rejected = 0;
    for (const char* name : names) {
        const QByteArray original = vector(QString::fromLatin1(name) + ".lzfse");
        ASSERT_FALSE(original.isEmpty()) << name;
        for (int i = 0; i < 400; ++i) {
            QByteArray m = original;
            const int edits = 1 + int(rng() % 3);
            for (int e = 0; e < edits; ++e) {
                // The position may equal the size, which lets an insertion append at the end and
                // keeps the divisor above zero after a cut to nothing. A bit flip at that position
                // has no byte to change, hence the check below.
                const qsizetype at = qsizetype(rng() % uint32_t(m.size() + 1));
                // Cases 0 and 1 share the flip, so about half the edits are flips and a quarter
                // each are cuts and insertions.
                switch (rng() % 4) {
                case 0: // flip one bit
                case 1:
                    if (at < m.size())
                        m[at] = char(m[at] ^ char(1 << (rng() % 8)));
                    break;
                case 2: // cut
                    m.truncate(at);
                    break;
                default: // insert a byte
                    m.insert(at, char(rng() & 0xFF));
                    break;
                }
            }
            try {
                // A changed header may claim a huge output, so the limit of 1 MiB bounds the
                // memory a single round can take.
                const QByteArray out = sol::lzfse::decode(m, 1 << 20);
                EXPECT_LE(out.size(), 1 << 20);
                ++decoded;
            } catch (const LzfseError&) {
                ++rejected;
            }
        }
    }
    // Both counters must move, or the edits would be exercising only one of the two outcomes.
    EXPECT_GT(rejected, 0);
    EXPECT_GT(decoded, 0);
}
