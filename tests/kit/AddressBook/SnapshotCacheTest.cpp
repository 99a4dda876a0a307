// The snapshot file: round trip, refusal of foreign, damaged and newer files,
// replacement by the next save, and saves that run one after the other.
#include "Platform/Coding.h"
#include "Platform/Parallel.h"
#include "SolContactsKit/AddressBook/SnapshotCache.h"
#include "SolContactsKit/SolLog.h"
#include "tests/kit/AddressBook/SystemAddressBookReadFixture.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <cstdlib>
#include <limits>

#include <sys/stat.h>
#include <unistd.h>

using namespace sol;
using namespace sol::test;

namespace {

AddressBookSnapshot sample(int people = 2)
{
    AddressBookSnapshot s;
    for (int i = 0; i < people; ++i)
        s.people << Person(Person::Fields{.id = QStringLiteral("id%1").arg(i),
                                          .givenName = QStringLiteral("Ann %1").arg(i),
                                          .familyName = QStringLiteral("Smith"),
                                          .phoneNumbers = {QStringLiteral("+1 212 555 0100")},
                                          .accountIDs = {QStringLiteral("local")},
                                          .filledCount = 3,
                                          .detailed = true,
                                          .solID = QStringLiteral("ABCD2345"),
                                          .circle = ContactCircle::friends});
    s.accounts = {Account{QStringLiteral("local"), QStringLiteral("On This Computer")}};
    s.historyToken = QByteArray("\x00\x01token\xff", 8);
    s.fullReadAt = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);
    return s;
}

void expectEqual(const AddressBookSnapshot& a, const AddressBookSnapshot& b)
{
    EXPECT_EQ(a.people, b.people);
    EXPECT_EQ(a.accounts, b.accounts);
    EXPECT_EQ(a.historyToken, b.historyToken);
    EXPECT_EQ(a.fullReadAt, b.fullReadAt);
}

QByteArray fileWith(const QJsonValue& format, const QJsonObject& snapshot, const QJsonObject& extra = {})
{
    QJsonObject o = extra;
    o.insert(QStringLiteral("format"), format);
    o.insert(QStringLiteral("snapshot"), snapshot);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

} // namespace

TEST(SnapshotCache, SaveThenLoadGivesTheSameSnapshot)
{
    TempDir dir;
    // The caches folder does not exist yet: the save creates it.
    SnapshotCache cache(dir.filePath(QStringLiteral("caches/deeper/solcontacts-snapshot.json")));
    EXPECT_FALSE(wait(cache.load()).has_value());

    wait(cache.save(sample()));
    const auto loaded = wait(cache.load());
    ASSERT_TRUE(loaded.has_value());
    expectEqual(*loaded, sample());

    // Without token and time they come back without them.
    AddressBookSnapshot quick = sample(1);
    quick.historyToken.reset();
    quick.fullReadAt.reset();
    wait(cache.save(quick));
    const auto again = wait(cache.load());
    ASSERT_TRUE(again.has_value());
    expectEqual(*again, quick);

    // The file is compact JSON with the format number 11.
    QFile f(cache.url());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_FALSE(bytes.contains('\n'));
    EXPECT_EQ(QJsonDocument::fromJson(bytes).object().value(QStringLiteral("format")).toInt(), 11);

    wait(cache.clear());
    EXPECT_FALSE(QFile::exists(cache.url()));
    EXPECT_FALSE(wait(cache.load()).has_value());
    wait(cache.clear()); // no file: nothing happens
}

TEST(SnapshotCache, ForeignOrDamagedFilesLoadAsNothingAndAreReplaced)
{
    const QJsonObject good = sample().toJson();
    QJsonObject personMissingKey = good;
    QJsonArray people = good.value(QStringLiteral("people")).toArray();
    QJsonObject first = people.first().toObject();
    first.remove(QStringLiteral("familyName"));
    people.replace(0, first);
    personMissingKey.insert(QStringLiteral("people"), people);
    QJsonObject noAccounts = good;
    noAccounts.remove(QStringLiteral("accounts"));
    QJsonObject badToken = good;
    badToken.insert(QStringLiteral("historyToken"), QStringLiteral("*not base64*"));
    const QByteArray full = fileWith(11, good);

    const QList<std::pair<const char*, QByteArray>> cases = {
        {"older format", fileWith(10, good)},
        {"newer format", fileWith(12, good)},
        {"format as text", fileWith(QStringLiteral("11"), good)},
        {"fractional format", fileWith(11.5, good)},
        {"truncated", full.left(full.size() / 2)},
        {"empty", QByteArray()},
        {"not JSON", QByteArray("\x89PNG\r\n")},
        {"an array", QByteArray("[1,2]")},
        {"a person lacks a key", fileWith(11, personMissingKey)},
        {"no accounts", fileWith(11, noAccounts)},
        {"token not Base64", fileWith(11, badToken)},
    };
    for (const auto& [what, bytes] : cases) {
        TempDir dir;
        const QString path = dir.write(QStringLiteral("solcontacts-snapshot.json"), bytes);
        SnapshotCache cache(path);
        EXPECT_FALSE(wait(cache.load()).has_value()) << what;
        wait(cache.save(sample(1)));
        const auto loaded = wait(cache.load());
        ASSERT_TRUE(loaded.has_value()) << what;
        expectEqual(*loaded, sample(1));
    }

    // Further keys beside "format" and "snapshot" are passed over.
    TempDir dir;
    SnapshotCache cache(
        dir.write(QStringLiteral("s.json"), fileWith(11, good, {{QStringLiteral("writer"), QStringLiteral("x")}})));
    const auto loaded = wait(cache.load());
    ASSERT_TRUE(loaded.has_value());
    expectEqual(*loaded, sample());
}

TEST(SnapshotCache, TextThatLooksLikeTheLayoutStaysText)
{
    TempDir dir;
    SnapshotCache cache(dir.filePath(QStringLiteral("solcontacts-snapshot.json")));
    AddressBookSnapshot s = sample(3);
    s.people[1] = Person(Person::Fields{.id = QStringLiteral("odd"),
                                        .givenName = QStringLiteral("\"people\":[]},{\\"),
                                        .familyName = QStringLiteral("]}\u00e9\u0000\n\"format\":9"),
                                        .organization = QStringLiteral("{\"snapshot\":{}}")});
    s.accounts << Account{QStringLiteral("a\"people\":[]"), QStringLiteral("[\"x\"]")};
    wait(cache.save(s));
    auto loaded = wait(cache.load());
    ASSERT_TRUE(loaded.has_value());
    expectEqual(*loaded, s);

    // The same file as another writer might lay it out: indented, keys in
    // another order.
    const QJsonObject snapshot = s.toJson();
    QByteArray indented = QJsonDocument(
                              QJsonObject{{QStringLiteral("snapshot"), snapshot}, {QStringLiteral("format"), 11}})
                              .toJson(QJsonDocument::Indented);
    SnapshotCache other(dir.write(QStringLiteral("other.json"), indented));
    loaded = wait(other.load());
    ASSERT_TRUE(loaded.has_value());
    expectEqual(*loaded, s);
}

SnapshotHead sampleHead()
{
    SnapshotHead h;
    h.order = QStringLiteral("firstName");
    h.descending = true;
    h.rows = sample(2).people;
    h.accounts = sample().accounts;
    h.visible = 40000;
    h.hidden = 3;
    h.circles = {{3, 12}, {6, 1}};
    h.accountCounts = {{QStringLiteral("local"), 39000}};
    h.headings = {{QStringLiteral("Z"), 2}, {QStringLiteral("\"people\":[]"), 39998}};
    h.headingKeys = {QStringLiteral("initial:Z"), QStringLiteral("postalCode:\"people\":[]")};
    return h;
}

TEST(SnapshotCache, ALargeBookWrittenPieceByPieceReadsBackWholeAndInOrder)
{
    // Many times what one round of coding on every core takes, and not a
    // multiple of it: every seam between two pieces lies inside the list.
    const int count = 2 * 1024 * std::max(1, parallelPool().maxThreadCount()) + 37;
    const AddressBookSnapshot big = sample(count);
    TempDir dir;
    SnapshotCache cache(dir.filePath(QStringLiteral("solcontacts-snapshot.json")));
    wait(cache.save(big, sampleHead()));

    const QByteArray bytes = dir.read(QStringLiteral("solcontacts-snapshot.json"));
    EXPECT_EQ(bytes, SnapshotCache::encode(big, sampleHead()));
    // Qt's own parser, which the quick decoding falls back on, reads the
    // same file.
    const QJsonArray records = QJsonDocument::fromJson(bytes)
                                   .object()
                                   .value(QStringLiteral("snapshot"))
                                   .toObject()
                                   .value(QStringLiteral("people"))
                                   .toArray();
    ASSERT_EQ(records.size(), count);
    EXPECT_EQ(Person::fromJson(records.last().toObject()), big.people.last());
    const auto loaded = wait(cache.load());
    ASSERT_TRUE(loaded.has_value());
    expectEqual(*loaded, big);
}

TEST(SnapshotCache, TheHeadIsReadFromTheStartOfTheFileAlone)
{
    TempDir dir;
    SnapshotCache cache(dir.filePath(QStringLiteral("solcontacts-snapshot.json")));
    EXPECT_FALSE(wait(cache.loadHead()).has_value());

    // A snapshot far larger than the part of the file the head is read from.
    const AddressBookSnapshot big = sample(8000);
    wait(cache.save(big, sampleHead()));
    ASSERT_GT(QFileInfo(cache.url()).size(), SnapshotCache::maxHeadBytes);
    const std::optional<SnapshotHead> head = wait(cache.loadHead());
    ASSERT_TRUE(head.has_value());
    EXPECT_EQ(*head, sampleHead());
    const auto loaded = wait(cache.load());
    ASSERT_TRUE(loaded.has_value());
    expectEqual(*loaded, big);

    // A head longer than the start read first is read from a longer one.
    SnapshotHead longHead = sampleHead();
    longHead.rows = big.people.mid(0, 2000);
    wait(cache.save(big, longHead));
    const qsizetype headBytes = SnapshotCache::encode(AddressBookSnapshot{}, longHead).size();
    ASSERT_GT(headBytes, SnapshotCache::firstHeadBytes);
    ASSERT_LT(headBytes, SnapshotCache::maxHeadBytes);
    const std::optional<SnapshotHead> fromLonger = wait(cache.loadHead());
    ASSERT_TRUE(fromLonger.has_value());
    EXPECT_EQ(*fromLonger, longHead);

    // A save without a head leaves none behind.
    wait(cache.save(sample(1)));
    EXPECT_FALSE(wait(cache.loadHead()).has_value());
    ASSERT_TRUE(wait(cache.load()).has_value());
}

TEST(SnapshotCache, AHeadOfAnotherFormatOrDamagedIsNotShown)
{
    const QByteArray whole = SnapshotCache::encode(sample(3), sampleHead());
    const qsizetype snapshotAt = whole.indexOf("\"snapshot\":");
    ASSERT_GT(snapshotAt, 0);
    QByteArray olderFormat = whole;
    olderFormat.replace("{\"format\":11,", "{\"format\":10,");
    QByteArray headLacksKey = whole;
    headLacksKey.replace("\"hidden\":3,", "");
    // A head written before sections had keys names them by title alone.
    const QByteArray keys =
        "\"headingKeys\":"
        + QJsonDocument(QJsonArray::fromStringList(sampleHead().headingKeys)).toJson(QJsonDocument::Compact) + ",";
    ASSERT_TRUE(whole.contains(keys));
    QByteArray headBeforeKeys = whole;
    headBeforeKeys.replace(keys, "");
    QByteArray keyNotText = whole;
    keyNotText.replace("\"initial:Z\"", "7");

    struct Case
    {
        const char* what;
        QByteArray bytes;
        bool headLoads;
        bool snapshotLoads;
    };
    const QList<Case> cases = {
        {"whole", whole, true, true},
        {"older format", olderFormat, false, false},
        {"cut inside the head", whole.left(snapshotAt / 2), false, false},
        // The first screen is shown, then the rest is found damaged.
        {"cut inside the people", whole.left(whole.size() - 40), true, false},
        // A damaged head only costs the early first screen.
        {"head lacks a key", headLacksKey, false, true},
        {"head written before keys", headBeforeKeys, true, true},
        {"a heading's key is not a text", keyNotText, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        SnapshotCache cache(dir.write(QStringLiteral("solcontacts-snapshot.json"), c.bytes));
        const std::optional<SnapshotHead> head = wait(cache.loadHead());
        EXPECT_EQ(head.has_value(), c.headLoads);
        if (head) {
            EXPECT_EQ(head->headings, sampleHead().headings);
        }
        EXPECT_EQ(wait(cache.load()).has_value(), c.snapshotLoads);
    }
}

TEST(SnapshotCache, SavesRunInTheOrderTheyArriveAndTheLastWins)
{
    TempDir dir;
    SnapshotCache cache(dir.filePath(QStringLiteral("solcontacts-snapshot.json")));
    // Start many saves without waiting; the last one started must be on disk.
    std::vector<QCoro::Task<void>> saves;
    for (int i = 1; i <= 20; ++i)
        saves.push_back(cache.save(sample(i)));
    const auto loaded = wait(cache.load());
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->people.size(), 20);
    for (auto& s : saves)
        wait(std::move(s));
}

TEST(SnapshotCache, SharedCacheLivesInTheCachesFolder)
{
    SnapshotCache* shared = SnapshotCache::shared();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared, SnapshotCache::shared());
    EXPECT_EQ(shared->url(), qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/solcontacts-snapshot.json"));
}

TEST(SnapshotCache, ASaveThatCannotWriteFailsQuietly)
{
    TempDir dir;
    // The caches "folder" is a file: no folder can be made, nothing written.
    dir.write(QStringLiteral("caches"), "a file");
    SnapshotCache cache(dir.filePath(QStringLiteral("caches/solcontacts-snapshot.json")));
    wait(cache.save(sample(1)));
    EXPECT_FALSE(wait(cache.load()).has_value());
    EXPECT_EQ(dir.read(QStringLiteral("caches")), QByteArray("a file"));
}

TEST(SnapshotCache, WholeNumbersBeyondADoubleReadBackExactly)
{
    // 2^53 + 1 is the first whole number a double cannot hold.
    const qint64 cases[] = {(qint64(1) << 53) + 1, -((qint64(1) << 53) + 1), std::numeric_limits<qint64>::max(),
                            std::numeric_limits<qint64>::min()};
    for (const qint64 n : cases) {
        SCOPED_TRACE(n);
        AddressBookSnapshot s = sample(1);
        Person::Fields plain = s.people.first().fields();
        plain.filledCount = n;
        // A control character is written in the \u form, which only the
        // general JSON reader takes: both ways of reading a record are tried.
        Person::Fields escaped = plain;
        escaped.id = QStringLiteral("id\x01");
        s.people = {Person(plain), Person(escaped)};

        const std::optional<AddressBookSnapshot> decoded = SnapshotCache::decode(SnapshotCache::encode(s));
        ASSERT_TRUE(decoded.has_value());
        ASSERT_EQ(decoded->people.size(), 2);
        EXPECT_EQ(decoded->people.at(0).filledCount(), n);
        EXPECT_EQ(decoded->people.at(1).filledCount(), n);
        expectEqual(*decoded, s);
    }
    // A number with a fraction is still refused, and so is one too large for 64 bits.
    for (const char* number : {"3.5", "9223372036854775808"}) {
        SCOPED_TRACE(number);
        QByteArray record = QJsonDocument(sample(1).people.first().toJson()).toJson(QJsonDocument::Compact);
        record.replace("\"filledCount\":3", QByteArray("\"filledCount\":") + number);
        EXPECT_FALSE(Person::fromPlainJson(record).has_value());
        EXPECT_THROW(Person::fromJson(QJsonDocument::fromJson(record).object()), DecodingError);
    }
}

TEST(SnapshotCache, APipeDeviceOrOversizedFileIsRefusedAndNamedOnceInTheLog)
{
    TempDir logs;
    AppLog::setFolder(logs.path());
    struct Case
    {
        const char* what;
        std::function<void(const QString& path)> make;
        const char* reason;
    };
    const QList<Case> cases = {
        // Read whole, this grows the app without end.
        {"link to an endless device",
         [](const QString& p) { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), p)); }, "not a regular file"},
        // A blocking open of a pipe nobody writes to never returns.
        {"pipe", [](const QString& p) { ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0); },
         "not a regular file"},
        {"folder", [](const QString& p) { ASSERT_TRUE(QDir().mkpath(p)); }, "not a regular file"},
        // Sparse: no disk is used, yet the size is over the cap.
        {"oversized",
         [](const QString& p) {
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             ASSERT_TRUE(f.resize(SnapshotCache::maxFileBytes + 1));
         },
         "over the limit"},
        {"damaged",
         [](const QString& p) {
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("{\"format\":10,");
         },
         "damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const QString path = dir.filePath(QStringLiteral("solcontacts-snapshot.json"));
        c.make(path);
        SnapshotCache cache(path);
        EXPECT_FALSE(wait(cache.load()).has_value());
        EXPECT_FALSE(wait(cache.load()).has_value());
        AppLog::flush();
        const QString log = QString::fromUtf8(logs.read(QStringLiteral("app.log")));
        // One line for the two loads, with the file and the reason.
        EXPECT_EQ(log.count(path), 1) << qPrintable(log);
        EXPECT_TRUE(log.contains(QLatin1String(c.reason))) << qPrintable(log);
        QFile::remove(logs.filePath(QStringLiteral("app.log")));
    }

    // A missing file is the first launch, not a fault: nothing is logged.
    TempDir dir;
    SnapshotCache cache(dir.filePath(QStringLiteral("solcontacts-snapshot.json")));
    EXPECT_FALSE(wait(cache.load()).has_value());
    wait(cache.save(sample(1)));
    ASSERT_TRUE(wait(cache.load()).has_value());
    AppLog::flush();
    EXPECT_FALSE(QFile::exists(logs.filePath(QStringLiteral("app.log"))));
    AppLog::setFolder({});
}

TEST(SnapshotCacheDeathTest, ASaveUnderWayWhenTheAppQuitsLeavesThePreviousFileWhole)
{
    // The stop flag stays up for the rest of the process: the case runs in a
    // process of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("solcontacts-snapshot.json"));
    EXPECT_EXIT(
        {
            SnapshotCache cache(path);
            wait(cache.save(sample(1)));
            const QByteArray before = dir.read(QStringLiteral("solcontacts-snapshot.json"));
            requestStop();
            wait(cache.save(sample(3000)));
            const bool whole = dir.read(QStringLiteral("solcontacts-snapshot.json")) == before;
            const bool noLeftovers = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size() == 1;
            std::fprintf(stderr, "whole=%d leftovers=%d\n", int(whole), int(!noLeftovers));
            std::exit(whole && noLeftovers ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "whole=1 leftovers=0");
}
