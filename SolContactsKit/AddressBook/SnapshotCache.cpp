#include "SolContactsKit/AddressBook/SnapshotCache.h"
#include "Platform/Coding.h"
#include "Platform/FileRead.h"
#include "Platform/Parallel.h"
#include "Platform/XdgDirs.h"
#include "SolContactsKit/Model/PersonTextPool.h"

#include "SolContactsKit/SolLog.h"
#include "SolContactsKit/Tasks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentMap>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <vector>

namespace sol {

SnapshotCache::SnapshotCache(QString path)
    : m_path(std::move(path)), m_queue(std::make_unique<tasks::SerialQueue>(QStringLiteral("snapshot-cache")))
{
}

SnapshotCache::~SnapshotCache() = default;

SnapshotCache* SnapshotCache::shared()
{
    static SnapshotCache* cache = []() -> SnapshotCache* {
        QString caches = xdg::absoluteEnv("XDG_CACHE_HOME").value_or(QString());
        if (caches.isEmpty()) {
            const QString home = xdg::home();
            if (home.isEmpty())
                return nullptr;
            caches = xdg::cacheHome(home);
        }
        return new SnapshotCache(QDir(caches).filePath(fileName));
    }();
    return cache;
}

namespace {

// A list of [key, count] pairs.
template<typename Key>
QJsonArray pairsToJson(const QList<std::pair<Key, qint64>>& pairs)
{
    QJsonArray out;
    for (const auto& [key, count] : pairs)
        out.append(QJsonArray{key, count});
    return out;
}

template<typename Key>
QList<std::pair<Key, qint64>> pairsFromJson(const QJsonObject& o, const QString& name)
{
    QList<std::pair<Key, qint64>> out;
    for (const QJsonValue& v : coding::requireArray(o, name)) {
        const QJsonArray pair = v.toArray();
        const bool keyFits = std::is_same_v<Key, int> ? pair.at(0).isDouble() : pair.at(0).isString();
        if (pair.size() != 2 || !keyFits || !pair.at(1).isDouble())
            throw DecodingError(QStringLiteral("The data couldn't be read: \"%1\" holds no counts.").arg(name));
        if constexpr (std::is_same_v<Key, int>)
            out.append({pair.at(0).toInt(), pair.at(1).toInteger()});
        else
            out.append({pair.at(0).toString(), pair.at(1).toInteger()});
    }
    return out;
}

} // namespace

QJsonObject SnapshotHead::toJson() const
{
    QJsonArray rowArray;
    for (const Person& p : rows)
        rowArray.append(p.toJson());
    QJsonArray accountArray;
    for (const Account& a : accounts)
        accountArray.append(a.toJson());
    return QJsonObject{{QStringLiteral("order"), order},
                       {QStringLiteral("descending"), descending},
                       {QStringLiteral("rows"), rowArray},
                       {QStringLiteral("accounts"), accountArray},
                       {QStringLiteral("visible"), visible},
                       {QStringLiteral("hidden"), hidden},
                       {QStringLiteral("circles"), pairsToJson(circles)},
                       {QStringLiteral("accountCounts"), pairsToJson(accountCounts)},
                       {QStringLiteral("headings"), pairsToJson(headings)},
                       {QStringLiteral("headingKeys"), QJsonArray::fromStringList(headingKeys)}};
}

SnapshotHead SnapshotHead::fromJson(const QJsonObject& o)
{
    SnapshotHead h;
    h.order = coding::requireString(o, QStringLiteral("order"));
    h.descending = coding::requireBool(o, QStringLiteral("descending"));
    for (const QJsonValue& v : coding::requireArray(o, QStringLiteral("rows"))) {
        if (!v.isObject())
            throw DecodingError(QStringLiteral("The data couldn't be read: a person is not an object."));
        h.rows.append(Person::fromJson(v.toObject()));
    }
    for (const QJsonValue& v : coding::requireArray(o, QStringLiteral("accounts"))) {
        if (!v.isObject())
            throw DecodingError(QStringLiteral("The data couldn't be read: an account is not an object."));
        h.accounts.append(Account::fromJson(v.toObject()));
    }
    h.visible = coding::requireInt64(o, QStringLiteral("visible"));
    h.hidden = coding::requireInt64(o, QStringLiteral("hidden"));
    h.circles = pairsFromJson<int>(o, QStringLiteral("circles"));
    h.accountCounts = pairsFromJson<QString>(o, QStringLiteral("accountCounts"));
    h.headings = pairsFromJson<QString>(o, QStringLiteral("headings"));
    for (const QJsonValue& v : o.value(QStringLiteral("headingKeys")).toArray()) {
        if (!v.isString())
            throw DecodingError(QStringLiteral("The data couldn't be read: a heading's key is not a text."));
        h.headingKeys.append(v.toString());
    }
    return h;
}

namespace {

// The file holds the whole list: its thousands of person records are coded
// and decoded on all cores. The document around them is small and goes
// through Qt's JSON classes as usual.

// The person records, comma-separated, coded a chunk at a time and handed
// to sink as each chunk is done: a whole large book coded at once would hold
// the file's bytes in memory next to the people. Within a chunk, blocks of
// people are coded on all cores. False once the quit stops the coding or
// sink fails.
bool writePeople(const QList<Person>& people, const std::function<bool(QByteArrayView)>& sink)
{
    constexpr qsizetype kBlock = 256;
    const qsizetype chunk = kBlock * 4 * std::max(1, parallelPool().maxThreadCount());
    for (qsizetype chunkStart = 0; chunkStart < people.size(); chunkStart += chunk) {
        QList<qsizetype> blocks;
        for (qsizetype at = chunkStart; at < std::min(chunkStart + chunk, people.size()); at += kBlock)
            blocks.append(at);
        const QList<QByteArray> coded = QtConcurrent::blockingMapped<QList<QByteArray>>(
            &parallelPool(), blocks, [&](qsizetype from) {
                const qsizetype to = std::min(from + kBlock, people.size());
                QByteArray out;
                out.reserve((to - from) * 900);
                for (qsizetype i = from; i < to && !stopRequested(); ++i) {
                    if (i > 0)
                        out += ',';
                    people.at(i).appendCompactJson(out);
                }
                return out;
            });
        if (stopRequested())
            return false;
        for (const QByteArray& b : coded) {
            if (!sink(b))
                return false;
        }
    }
    return true;
}

// The whole file, handed to sink piece by piece; false when it stopped short.
bool writeDocument(const AddressBookSnapshot& snapshot, const std::optional<SnapshotHead>& head,
                   const std::function<bool(QByteArrayView)>& sink)
{
    // Everything but the people through Qt's writer, then the person records
    // in their place. A JSON text cannot hold the bytes "people":[]
    // anywhere but as this key: inside a string the quotes would be escaped.
    AddressBookSnapshot rest = snapshot;
    rest.people.clear();
    // Qt writes the keys sorted, which puts the head before the snapshot,
    // where a launch reads it first.
    QJsonObject file{{QStringLiteral("format"), SnapshotCache::format}, {QStringLiteral("snapshot"), rest.toJson()}};
    if (head)
        file.insert(QStringLiteral("head"), head->toJson());
    const QByteArray out = QJsonDocument(file).toJson(QJsonDocument::Compact);
    const QByteArrayView marker = "\"people\":[]";
    const qsizetype at = out.lastIndexOf(marker);
    if (at < 0)
        return false;
    const qsizetype split = at + marker.size() - 1;
    return sink(QByteArrayView(out).first(split)) && writePeople(snapshot.people, sink)
           && sink(QByteArrayView(out).sliced(split));
}

// A structural walk over the document's bytes that finds where each value
// starts and ends. It checks the separators between the values it walks;
// what lies inside each value is checked by Qt's parser afterwards.
class Scanner
{
public:
    explicit Scanner(QByteArrayView bytes) : m_b(bytes) {}

    qsizetype pos() const { return m_i; }
    bool atEnd() const { return m_i >= m_b.size(); }

    void skipSpace()
    {
        while (m_i < m_b.size() && (m_b[m_i] == ' ' || m_b[m_i] == '\n' || m_b[m_i] == '\r' || m_b[m_i] == '\t'))
            ++m_i;
    }

    bool take(char c)
    {
        skipSpace();
        if (m_i < m_b.size() && m_b[m_i] == c) {
            ++m_i;
            return true;
        }
        return false;
    }

    bool peek(char c)
    {
        skipSpace();
        return m_i < m_b.size() && m_b[m_i] == c;
    }

    // Past one value; false when the document ends inside it.
    bool skipValue()
    {
        skipSpace();
        if (m_i >= m_b.size())
            return false;
        const char c = m_b[m_i];
        if (c == '"')
            return skipString();
        if (c == '{' || c == '[') {
            int depth = 0;
            while (m_i < m_b.size()) {
                const char d = m_b[m_i];
                if (d == '"') {
                    if (!skipString())
                        return false;
                    continue;
                }
                if (d == '{' || d == '[')
                    ++depth;
                else if (d == '}' || d == ']') {
                    if (--depth == 0) {
                        ++m_i;
                        return true;
                    }
                }
                ++m_i;
            }
            return false;
        }
        const qsizetype start = m_i;
        while (m_i < m_b.size() && !QByteArrayView(",]} \n\r\t").contains(m_b[m_i]))
            ++m_i;
        return m_i > start;
    }

    // The text of a key, decoded by Qt's parser.
    std::optional<QString> key()
    {
        skipSpace();
        const qsizetype start = m_i;
        if (!peek('"') || !skipString())
            return std::nullopt;
        const QJsonValue v = parseValue(m_b.sliced(start, m_i - start));
        if (!v.isString())
            return std::nullopt;
        return v.toString();
    }

    // One value of the document, parsed on its own.
    static QJsonValue parseValue(QByteArrayView slice)
    {
        QByteArray wrapped;
        wrapped.reserve(slice.size() + 2);
        wrapped += '[';
        wrapped += slice;
        wrapped += ']';
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(wrapped, &error);
        if (error.error != QJsonParseError::NoError || doc.array().size() != 1)
            return QJsonValue(QJsonValue::Undefined);
        return doc.array().first();
    }

private:
    bool skipString()
    {
        ++m_i; // the opening quote
        const char* const begin = m_b.data();
        const char* const end = begin + m_b.size();
        const char* p = begin + m_i;
        for (;;) {
            // The next quote ends the text unless an odd run of backslashes
            // escapes it.
            const char* quote = static_cast<const char*>(std::memchr(p, '"', size_t(end - p)));
            if (!quote) {
                m_i = m_b.size();
                return false;
            }
            qsizetype backslashes = 0;
            for (const char* q = quote; q > p && q[-1] == '\\'; --q)
                ++backslashes;
            p = quote + 1;
            if (backslashes % 2 == 0) {
                m_i = p - begin;
                return true;
            }
        }
    }

    QByteArrayView m_b;
    qsizetype m_i = 0;
};

struct Range
{
    qsizetype start;
    qsizetype end;
};

// The records of the array that starts at the scanner, each an object, as
// ranges; the scanner ends past the array.
std::optional<QList<Range>> recordRanges(Scanner& s)
{
    QList<Range> records;
    if (!s.take('['))
        return std::nullopt;
    if (s.take(']'))
        return records;
    for (;;) {
        s.skipSpace();
        const qsizetype start = s.pos();
        if (!s.peek('{') || !s.skipValue())
            return std::nullopt;
        records.append(Range{start, s.pos()});
        if (s.take(','))
            continue;
        if (s.take(']'))
            return records;
        return std::nullopt;
    }
}

// The members of the object that starts at the scanner, as key -> value
// range. walk takes the scanner past each value; a value it walks member by
// member is walked once instead of once for every level it sits in.
using Walk = std::function<bool(const QString& key, Scanner& s)>;
std::optional<QList<std::pair<QString, Range>>> members(Scanner& s, const Walk& walk)
{
    QList<std::pair<QString, Range>> out;
    if (!s.take('{'))
        return std::nullopt;
    if (s.take('}'))
        return out;
    for (;;) {
        const std::optional<QString> key = s.key();
        if (!key || !s.take(':'))
            return std::nullopt;
        s.skipSpace();
        const qsizetype start = s.pos();
        if (!walk(*key, s))
            return std::nullopt;
        out.append({*key, Range{start, s.pos()}});
        if (s.take(','))
            continue;
        if (s.take('}'))
            return out;
        return std::nullopt;
    }
}

// The person records of the file, decoded on all cores; absent when any
// part of the document is not valid or not of this layout.
std::optional<AddressBookSnapshot> decodeSplit(const QByteArray& bytes)
{
    const QByteArrayView all(bytes);
    // One walk over the document: the snapshot's members, and in it the
    // person records one by one. A key seen twice leaves the judgement to
    // the whole parse.
    std::optional<QList<std::pair<QString, Range>>> snapshotMembers;
    std::optional<QList<Range>> records;
    const Walk walkRecords = [&](const QString& key, Scanner& s) {
        if (key != QLatin1String("people"))
            return s.skipValue();
        if (records)
            return false;
        records = recordRanges(s);
        return records.has_value();
    };
    Scanner top(all);
    const auto topMembers = members(top, [&](const QString& key, Scanner& s) {
        if (key != QLatin1String("snapshot"))
            return s.skipValue();
        if (snapshotMembers)
            return false;
        snapshotMembers = members(s, walkRecords);
        return snapshotMembers.has_value();
    });
    top.skipSpace();
    if (!topMembers || !top.atEnd() || !snapshotMembers || !records)
        return std::nullopt;
    QJsonValue format(QJsonValue::Undefined);
    for (const auto& [key, range] : *topMembers) {
        // The head is read on its own, before; a damaged head costs only the
        // early first screen.
        if (key == QLatin1String("snapshot") || key == QLatin1String("head"))
            continue;
        const QJsonValue v = Scanner::parseValue(all.sliced(range.start, range.end - range.start));
        if (v.isUndefined())
            return std::nullopt;
        if (key == QLatin1String("format"))
            format = v;
    }
    if (!format.isDouble() || format.toDouble() != double(SnapshotCache::format))
        return std::nullopt;

    QJsonObject rest;
    for (const auto& [key, range] : *snapshotMembers) {
        if (key == QLatin1String("people"))
            continue;
        const QJsonValue v = Scanner::parseValue(all.sliced(range.start, range.end - range.start));
        if (v.isUndefined())
            return std::nullopt;
        rest.insert(key, v);
    }

    // Each worker decodes one run of records straight into its slots of the
    // final list. A map with one item per record pays for a queued result per
    // person (an allocation and a lock each), which costs more than the
    // decoding itself at this size.
    QList<Person> people(records->size());
    Person* const into = people.data();
    const qsizetype workers = std::max(1, parallelPool().maxThreadCount());
    const qsizetype run = std::max<qsizetype>(64, (records->size() + 4 * workers - 1) / (4 * workers));
    std::vector<qsizetype> runs;
    for (qsizetype at = 0; at < records->size(); at += run)
        runs.push_back(at);
    std::atomic<bool> failed{false};
    const auto decodeOne = [&](const Range& r, PersonTextPool& pool) -> std::optional<Person> {
        const QByteArrayView record = all.sliced(r.start, r.end - r.start);
        if (std::optional<Person> plain = Person::fromPlainJson(record, &pool))
            return plain;
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromRawData(record.data(), record.size()),
                                                          &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            return std::nullopt;
        try {
            return Person::fromJson(doc.object(), &pool);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    };
    QtConcurrent::blockingMap(&parallelPool(), runs.begin(), runs.end(), [&](qsizetype from) {
        const qsizetype to = std::min(from + run, records->size());
        // One pool per run: the runs decode at the same time.
        PersonTextPool pool;
        for (qsizetype i = from; i < to; ++i) {
            if (failed.load(std::memory_order_relaxed) || stopRequested()) {
                failed = true;
                return;
            }
            std::optional<Person> person = decodeOne(records->at(i), pool);
            if (!person) {
                failed = true;
                return;
            }
            into[i] = std::move(*person);
        }
    });
    if (failed)
        return std::nullopt;
    try {
        rest.insert(QStringLiteral("people"), QJsonArray());
        AddressBookSnapshot snapshot = AddressBookSnapshot::fromJson(rest);
        snapshot.people = std::move(people);
        return snapshot;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The plain way, through one parse of the whole document.
std::optional<AddressBookSnapshot> decodeWhole(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject file = doc.object();
    const QJsonValue formatValue = file.value(QStringLiteral("format"));
    const QJsonValue snapshotValue = file.value(QStringLiteral("snapshot"));
    // A whole number is required; 10.5 or "10" is not this layout.
    if (!formatValue.isDouble() || formatValue.toDouble() != double(SnapshotCache::format) || !snapshotValue.isObject())
        return std::nullopt;
    try {
        return AddressBookSnapshot::fromJson(snapshotValue.toObject());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

QByteArray SnapshotCache::encode(const AddressBookSnapshot& snapshot, const std::optional<SnapshotHead>& head)
{
    QByteArray bytes;
    const bool whole = writeDocument(snapshot, head, [&bytes](QByteArrayView piece) {
        bytes += piece;
        return true;
    });
    return whole ? bytes : QByteArray();
}

std::optional<AddressBookSnapshot> SnapshotCache::decode(const QByteArray& bytes)
{
    if (std::optional<AddressBookSnapshot> fast = decodeSplit(bytes))
        return fast;
    // Whatever the walk did not take is judged by the whole parse, so a
    // valid file never depends on the walk alone.
    return decodeWhole(bytes);
}

std::optional<SnapshotHead> SnapshotCache::decodeHead(QByteArrayView bytes)
{
    // {"format":11,"head":{...}: the two members the file starts with.
    Scanner s(bytes);
    if (!s.take('{') || s.key() != QStringLiteral("format") || !s.take(':'))
        return std::nullopt;
    s.skipSpace();
    qsizetype start = s.pos();
    if (!s.skipValue())
        return std::nullopt;
    const QJsonValue formatValue = Scanner::parseValue(bytes.sliced(start, s.pos() - start));
    if (!formatValue.isDouble() || formatValue.toDouble() != double(format))
        return std::nullopt;
    if (!s.take(',') || s.key() != QStringLiteral("head") || !s.take(':'))
        return std::nullopt;
    s.skipSpace();
    start = s.pos();
    if (!s.skipValue() || !s.peek(','))
        return std::nullopt;
    const QJsonValue value = Scanner::parseValue(bytes.sliced(start, s.pos() - start));
    if (!value.isObject())
        return std::nullopt;
    try {
        return SnapshotHead::fromJson(value.toObject());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QCoro::Task<std::optional<SnapshotHead>> SnapshotCache::loadHead()
{
    const QString path = m_path;
    auto task = tasks::run(m_queue->pool(), [path]() -> std::optional<SnapshotHead> {
        for (const qint64 prefix : {firstHeadBytes, maxHeadBytes}) {
            const files::FileRead read = files::readRegularStart(path, maxFileBytes, prefix);
            if (!read.bytes)
                return std::nullopt;
            if (std::optional<SnapshotHead> head = decodeHead(*read.bytes))
                return head;
            // The whole file was read: a longer start holds nothing more.
            if (read.bytes->size() < prefix)
                return std::nullopt;
        }
        return std::nullopt;
    });
    co_return co_await std::move(task);
}

QCoro::Task<std::optional<AddressBookSnapshot>> SnapshotCache::load()
{
    const QString path = m_path;
    auto task = tasks::run(m_queue->pool(), [this, path]() -> std::optional<AddressBookSnapshot> {
        files::FileRead read = files::readRegular(path, maxFileBytes);
        std::optional<AddressBookSnapshot> snapshot;
        if (read.bytes) {
            snapshot = decode(*read.bytes);
            if (!snapshot)
                read.refusal = QStringLiteral("damaged or of another format, rebuilt from the address book");
        }
        if (!read.refusal.isEmpty() && read.refusal != m_loggedRefusal) {
            m_loggedRefusal = read.refusal;
            SolLog(QString::fromLatin1(SolLog::subsystem), QStringLiteral("snapshot"))
                .error(QStringLiteral("snapshot cache %1 not used: %2").arg(path, read.refusal));
        } else if (read.refusal.isEmpty()) {
            m_loggedRefusal.clear();
        }
        return snapshot;
    });
    co_return co_await std::move(task);
}

QCoro::Task<void> SnapshotCache::save(AddressBookSnapshot snapshot, std::optional<SnapshotHead> head)
{
    const QString path = m_path;
    auto task = tasks::run(m_queue->pool(), [path, snapshot = std::move(snapshot), head = std::move(head)] {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QSaveFile file(path);
        file.setDirectWriteFallback(false);
        if (!file.open(QIODevice::WriteOnly))
            return;
        // Written as it is coded; a save cut short by the quit would hold
        // part of the people and is not committed.
        const bool whole = writeDocument(snapshot, head, [&file](QByteArrayView piece) {
            return file.write(piece.data(), piece.size()) == piece.size();
        });
        if (whole && !stopRequested())
            file.commit();
        // A failed write leaves the previous file in place; QSaveFile drops
        // its temporary file.
    });
    co_await std::move(task);
}

QCoro::Task<void> SnapshotCache::clear()
{
    const QString path = m_path;
    auto task = tasks::run(m_queue->pool(), [path] { QFile::remove(path); });
    co_await std::move(task);
}

} // namespace sol
