#include "Platform/ContactStore/HistoryJournal.h"

#include "Platform/ContactStore/StorePaths.h"
#include "Platform/ContactStore/StoreReport.h"
#include "Platform/ContactStore/StoreRoot.h"
#include "Platform/Parallel.h"

#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QtConcurrent/QtConcurrentMap>
#include <QtEndian>
#include <algorithm>
#include <cstdio>

namespace sol {

namespace {

const QByteArray tokenMagic = QByteArrayLiteral("SOLH1");
constexpr quint32 baseMagic = 0x534f4c42; // "SOLB"
constexpr quint32 logMagic = 0x534f4c4c;  // "SOLL", at the start of every log record
constexpr qsizetype journalLimit = 200000;
// Journal files of processes that stopped writing this long ago are removed: a token that old
// is not followed anyway (the list reads everything again after a day).
constexpr qint64 staleAfterSeconds = 7 * 24 * 3600;
constexpr auto streamVersion = QDataStream::Qt_6_4;

QDataStream& operator<<(QDataStream& s, const FileStamp& st)
{
    return s << st.device << st.inode << st.size << st.mtimeNs << st.ctimeNs;
}

QDataStream& operator>>(QDataStream& s, FileStamp& st)
{
    return s >> st.device >> st.inode >> st.size >> st.mtimeNs >> st.ctimeNs;
}

using FileState = HistoryJournal::FileState;

// The base of a large book is read at every launch: plain little-endian fields, no framing.
void put32(QByteArray& out, quint32 v)
{
    v = qToLittleEndian(v);
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

void put64(QByteArray& out, quint64 v)
{
    v = qToLittleEndian(v);
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

void putStamp(QByteArray& out, const FileStamp& st)
{
    put64(out, st.device);
    put64(out, st.inode);
    put64(out, quint64(st.size));
    put64(out, quint64(st.mtimeNs));
    put64(out, quint64(st.ctimeNs));
}

// Reads fields off a byte array; once past its end, every read gives zero and ok() is false.
class Reader
{
public:
    explicit Reader(QByteArrayView bytes) : m_p(bytes.data()), m_end(bytes.data() + bytes.size()) {}
    bool ok() const { return m_ok; }
    QByteArrayView take(qsizetype n)
    {
        if (!m_ok || n < 0 || n > m_end - m_p) {
            m_ok = false;
            return {};
        }
        const QByteArrayView v(m_p, n);
        m_p += n;
        return v;
    }
    quint32 u32()
    {
        const QByteArrayView v = take(4);
        return m_ok ? qFromLittleEndian<quint32>(v.data()) : 0;
    }
    quint64 u64()
    {
        const QByteArrayView v = take(8);
        return m_ok ? qFromLittleEndian<quint64>(v.data()) : 0;
    }
    FileStamp stamp()
    {
        FileStamp st;
        st.device = u64();
        st.inode = u64();
        st.size = qint64(u64());
        st.mtimeNs = qint64(u64());
        st.ctimeNs = qint64(u64());
        return st;
    }

private:
    const char* m_p;
    const char* m_end;
    bool m_ok = true;
};

QString baseName(const QUuid& instance)
{
    return instance.toString(QUuid::WithoutBraces) + QStringLiteral(".base");
}

QString logName(const QUuid& instance)
{
    return instance.toString(QUuid::WithoutBraces) + QStringLiteral(".log");
}

// Gives every entry whose file was only listed so far the stamp of its file as it is now.
void completeStamps(QMap<QString, IndexEntry>& index)
{
    QList<IndexEntry*> need;
    for (IndexEntry& e : index)
        if (!e.stamp.isValid())
            need << &e;
    const auto stat = [](IndexEntry* e) {
        if (stopRequested())
            return;
        if (const std::optional<FileStamp> s = FileStamp::of(e->path()))
            e->stamp = *s;
    };
    // After a launch every file was only listed: many small waits on the file system, in parallel.
    if (need.size() < 64)
        std::for_each(need.begin(), need.end(), stat);
    else
        QtConcurrent::blockingMap(&parallelPool(), need, stat);
}

using Later = QHash<QString, std::optional<FileState>>;

// The state of a file at the token: the log's last word on it, else the base's.
std::optional<FileState> effective(const Later& later, const QString& fileId, const std::optional<FileState>& base)
{
    const auto it = later.constFind(fileId);
    return it != later.cend() ? it.value() : base;
}

QStringList cardsOf(const QString& fileId, const FileState& state)
{
    return state.cards.isEmpty() ? QStringList{fileId} : state.cards;
}

// One file then (none: no file) against now (none: no entry), told card by card.
void diffFile(const QString& fileId, const std::optional<FileState>& then, const IndexEntry* now,
              const HistoryJournal::CardsNow& cardsNow, QList<ChangeHistoryEvent>& events)
{
    if (!now) {
        if (then)
            for (const QString& id : cardsOf(fileId, *then))
                events.append({ChangeHistoryEvent::Kind::deleteContact, id});
        return;
    }
    const QStringList before = then ? cardsOf(fileId, *then) : QStringList();
    if (then && then->stamp == now->stamp && now->stamp.isValid()) {
        // The same file; but when its cards were not read again after its last change, those that
        // came or went with that change were not told yet.
        if (then->cardsStale) {
            const QStringList after = cardsNow(*now);
            for (const QString& id : before)
                if (!after.contains(id))
                    events.append({ChangeHistoryEvent::Kind::deleteContact, id});
            for (const QString& id : after)
                if (!before.contains(id))
                    events.append({ChangeHistoryEvent::Kind::addContact, id});
        }
        return;
    }
    const QStringList after = cardsNow(*now);
    for (const QString& id : before)
        if (!after.contains(id))
            events.append({ChangeHistoryEvent::Kind::deleteContact, id});
    for (const QString& id : after)
        events.append(
            {before.contains(id) ? ChangeHistoryEvent::Kind::updateContact : ChangeHistoryEvent::Kind::addContact, id});
}

} // namespace

HistoryJournal::HistoryJournal(QString metaFolder)
    : m_folder(std::move(metaFolder) + QStringLiteral("/history")), m_instance(QUuid::createUuid())
{
}

HistoryJournal::FileState HistoryJournal::stateOf(const IndexEntry& e)
{
    if (e.parsed && !e.parsed->cards.isEmpty()) {
        QStringList cards = e.parsed->cardIds();
        const bool stale = e.parsed->stamp != e.stamp;
        const bool one = cards.size() == 1 && cards.first() == e.cardId;
        if (one)
            cards.clear();
        return {e.stamp, cards, stale, one && !stale};
    }
    return {e.stamp, {}, false, e.oneCard};
}

void HistoryJournal::record(ChangeHistoryEvent::Kind kind, const QString& cardId, const QString& fileId,
                            const std::optional<FileState>& state)
{
    m_events.append({++m_sequence, ChangeHistoryEvent{kind, cardId}, fileId, state});
    if (m_hasBase)
        ++m_unlogged;
    if (m_events.size() > journalLimit) {
        // What other processes need of the events dropped here goes to the log first.
        appendLog();
        const qsizetype drop = m_events.size() - journalLimit / 2;
        m_floor = m_events[drop - 1].sequence;
        m_events.remove(0, drop);
    }
}

QByteArray HistoryJournal::tokenAt(quint64 sequence) const
{
    QByteArray token = tokenMagic;
    token += m_instance.toRfc4122();
    QDataStream s(&token, QIODevice::Append);
    s << quint64(sequence);
    return token;
}

QByteArray HistoryJournal::handOut(QMap<QString, IndexEntry>& index)
{
    // A log much longer than the book is folded into a new base, so a later launch reads less.
    if (!m_hasBase || m_loggedSinceBase + m_unlogged > std::max<qsizetype>(4096, 2 * m_baseEntries))
        writeBase(index);
    else
        appendLog();
    return tokenAt(m_sequence);
}

void HistoryJournal::writeBase(QMap<QString, IndexEntry>& index)
{
    if (m_baseFailed)
        return;
    completeStamps(index);
    // In the index's order (by card identifier), which a reader relies on.
    QByteArray data;
    data.reserve(32 + index.size() * 100);
    put32(data, baseMagic);
    data += m_instance.toRfc4122();
    put64(data, m_sequence);
    put32(data, quint32(index.size()));
    for (const IndexEntry& e : std::as_const(index)) {
        const QByteArray id = e.cardId.toUtf8();
        put32(data, quint32(id.size()));
        data += id;
        const FileState state = stateOf(e);
        putStamp(data, state.stamp);
        // The cards of a file of several; none for the usual file of one, whose card is the file.
        // Flags: 1 its cards are stale, 2 it was read and holds its one card.
        put32(data, quint32(state.cardsStale ? 1 : 0) | quint32(state.oneCard ? 2 : 0));
        put32(data, quint32(state.cards.size()));
        for (const QString& card : state.cards) {
            const QByteArray c = card.toUtf8();
            put32(data, quint32(c.size()));
            data += c;
        }
    }
    // The folder sits in the root's metadata folder: never written through a link leading out.
    if (!storepaths::makeOwnFolder(m_folder.chopped(QStringLiteral("/.solcontacts/history").size()), m_folder)) {
        qCWarning(lcStore) << "cannot write the change history: its folder is not inside the address book" << m_folder;
        return;
    }
    const bool first = !m_hasBase;
    // Written beside and renamed into place, without waiting for the disk: a base lost or cut by
    // a crash reads as damaged, and its tokens then start over.
    const QString path = m_folder + QLatin1Char('/') + baseName(m_instance);
    QFile f(path + QStringLiteral(".new"));
    bool written = f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
    f.close();
    written = written && f.error() == QFileDevice::NoError
              && ::rename(QFile::encodeName(f.fileName()).constData(), QFile::encodeName(path).constData()) == 0;
    if (!written) {
        // Tokens still work within this process; other processes start over from them.
        qCWarning(lcStore) << "cannot keep the change history for later launches:" << f.errorString();
        QFile::remove(f.fileName());
        m_baseFailed = true;
        return;
    }
    // Events up to the base are in it; the old log is of no use any more.
    QFile::remove(m_folder + QLatin1Char('/') + logName(m_instance));
    m_hasBase = true;
    m_baseSequence = m_sequence;
    m_baseEntries = index.size();
    m_loggedSinceBase = 0;
    m_unlogged = 0;
    if (first)
        removeStaleFiles();
}

void HistoryJournal::appendLog()
{
    if (!m_hasBase || m_unlogged == 0)
        return;
    QByteArray data;
    for (qsizetype i = m_events.size() - m_unlogged; i < m_events.size(); ++i) {
        const Event& e = m_events[i];
        QByteArray record;
        QDataStream r(&record, QIODevice::WriteOnly);
        r.setVersion(streamVersion);
        r << e.sequence << quint8(e.event.kind) << e.event.contactIdentifier << e.fileId << bool(e.state);
        if (e.state)
            r << e.state->stamp << e.state->cards << e.state->cardsStale;
        QDataStream s(&data, QIODevice::Append);
        s.setVersion(streamVersion);
        s << logMagic << quint32(record.size());
        data += record;
    }
    // One append of whole records: a reader sees a prefix of them at worst, and stops at a cut one.
    QFile f(m_folder + QLatin1Char('/') + logName(m_instance));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append) || f.write(data) != data.size()) {
        // Other processes then rebuild an older state and report more changes than happened.
        qCWarning(lcStore) << "cannot write the change history log:" << f.errorString();
        return;
    }
    m_loggedSinceBase += m_unlogged;
    m_unlogged = 0;
}

ChangeHistoryResult HistoryJournal::since(const QByteArray& token, QMap<QString, IndexEntry>& index,
                                          const CardsNow& cardsNow)
{
    ChangeHistoryResult result;
    const qsizetype expected = tokenMagic.size() + 16 + 8;
    std::optional<QList<ChangeHistoryEvent>> events;
    if (token.size() == expected && token.startsWith(tokenMagic)) {
        const QUuid instance = QUuid::fromRfc4122(QByteArrayView(token).sliced(tokenMagic.size(), 16));
        quint64 at = 0;
        QDataStream s(token.mid(tokenMagic.size() + 16));
        s >> at;
        if (instance == m_instance) {
            if (at >= m_floor && at <= m_sequence) {
                // The journal is ordered by sequence; start after the first event past `at`.
                auto it = std::upper_bound(m_events.cbegin(), m_events.cend(), at,
                                           [](quint64 value, const Event& e) { return value < e.sequence; });
                events.emplace();
                for (; it != m_events.cend(); ++it) {
                    // A file's change is the change of every card it holds now.
                    const auto entry = it->event.kind == ChangeHistoryEvent::Kind::deleteContact
                                           ? index.cend()
                                           : index.constFind(it->event.contactIdentifier);
                    if (entry == index.cend()) {
                        events->append(it->event);
                        continue;
                    }
                    for (const QString& id : StoreRoot::knownCardIds(*entry))
                        events->append({it->event.kind, id});
                }
            }
        } else if (!instance.isNull()) {
            events = followForeign(instance, at, index, cardsNow);
        }
    }
    result.events = events ? *events : QList<ChangeHistoryEvent>{{ChangeHistoryEvent::Kind::dropEverything, {}}};
    result.currentHistoryToken = handOut(index);
    return result;
}

std::optional<QList<ChangeHistoryEvent>> HistoryJournal::followForeign(const QUuid& instance, quint64 since,
                                                                       QMap<QString, IndexEntry>& index,
                                                                       const CardsNow& cardsNow) const
{
    QFile baseFile(m_folder + QLatin1Char('/') + baseName(instance));
    if (!baseFile.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray baseBytes = baseFile.readAll();
    Reader b(baseBytes);
    const quint32 magic = b.u32();
    const QUuid baseInstance = QUuid::fromRfc4122(b.take(16));
    const quint64 baseSequence = b.u64();
    const quint32 count = b.u32();
    if (!b.ok() || magic != baseMagic || baseInstance != instance) {
        reportDamage(baseFile.fileName(), baseBytes.size(),
                     QStringLiteral("the change history is damaged; every card is read again"));
        return std::nullopt;
    }
    if (baseSequence > since)
        return std::nullopt;
    // The base is in the order of card identifiers; anything else is damage.
    QList<std::pair<QString, FileState>> base;
    base.reserve(qsizetype(std::min<quint32>(count, quint32(baseBytes.size() / 52))));
    for (quint32 i = 0; i < count; ++i) {
        QString id = QString::fromUtf8(b.take(b.u32()));
        FileState st;
        st.stamp = b.stamp();
        const quint32 flags = b.u32();
        st.cardsStale = (flags & 1) != 0;
        st.oneCard = (flags & 2) != 0;
        const quint32 cards = b.u32();
        for (quint32 c = 0; c < cards && b.ok(); ++c)
            st.cards << QString::fromUtf8(b.take(b.u32()));
        if (!b.ok() || (!base.isEmpty() && !(base.last().first < id))) {
            reportDamage(baseFile.fileName(), baseBytes.size(),
                         QStringLiteral("the change history is damaged; every card is read again"));
            return std::nullopt;
        }
        base.append({std::move(id), std::move(st)});
    }

    // The events after the base up to the token, on top of it (none: the file was deleted then).
    // The log may end in a record cut short by a writer that is still at it: everything before
    // that record is whole.
    Later later;
    QFile logFile(m_folder + QLatin1Char('/') + logName(instance));
    if (logFile.open(QIODevice::ReadOnly)) {
        const QByteArray log = logFile.readAll();
        qsizetype pos = 0;
        bool cut = false;
        while (log.size() - pos >= 8) {
            QDataStream h(log.mid(pos, 8));
            h.setVersion(streamVersion);
            quint32 m = 0;
            quint32 length = 0;
            h >> m >> length;
            if (m != logMagic || qsizetype(length) > log.size() - pos - 8) {
                cut = true;
                break;
            }
            QDataStream r(log.mid(pos + 8, length));
            r.setVersion(streamVersion);
            quint64 sequence = 0;
            quint8 kind = 0;
            QString id;
            QString fileId;
            bool present = false;
            FileState st;
            r >> sequence >> kind >> id >> fileId >> present;
            if (present)
                r >> st.stamp >> st.cards >> st.cardsStale;
            if (r.status() != QDataStream::Ok) {
                cut = true;
                break;
            }
            pos += 8 + length;
            if (sequence <= baseSequence)
                continue;
            if (sequence > since)
                break;
            later.insert(fileId, present ? std::optional(st) : std::nullopt);
        }
        if (cut)
            reportDamage(logFile.fileName(), log.size(),
                         QStringLiteral("the change history log is cut or damaged at byte %1; what follows is not read")
                             .arg(pos));
    }

    completeStamps(index);
    if (stopRequested())
        return std::nullopt;
    QList<ChangeHistoryEvent> events;
    // Both lists are in file-identifier order: one pass over the two.
    auto b2 = base.cbegin();
    auto n = index.begin();
    while (b2 != base.cend() || n != index.end()) {
        if (n == index.end() || (b2 != base.cend() && b2->first < n.key())) {
            diffFile(b2->first, effective(later, b2->first, b2->second), nullptr, cardsNow, events);
            ++b2;
        } else if (b2 == base.cend() || n.key() < b2->first) {
            diffFile(n.key(), effective(later, n.key(), std::nullopt), &n.value(), cardsNow, events);
            ++n;
        } else {
            const std::optional<FileState> then = effective(later, n.key(), b2->second);
            diffFile(n.key(), then, &n.value(), cardsNow, events);
            if (then && then->oneCard && then->stamp == n->stamp && n->stamp.isValid() && !n->parsed)
                n->oneCard = true;
            ++b2;
            ++n;
        }
    }
    // Files the log saw come after the base and go again: gone now as well.
    for (auto it = later.cbegin(); it != later.cend(); ++it)
        if (it.value() && !index.contains(it.key())
            && !std::binary_search(base.cbegin(), base.cend(), std::pair<QString, FileState>{it.key(), {}},
                                   [](const auto& x, const auto& y) { return x.first < y.first; }))
            diffFile(it.key(), it.value(), nullptr, cardsNow, events);
    return events;
}

void HistoryJournal::removeStaleFiles() const
{
    // A process that still runs appends to its log even when its base is old: an instance is
    // stale only when neither of its files changed for a long time.
    const QDateTime cutoff = QDateTime::currentDateTimeUtc().addSecs(-staleAfterSeconds);
    const QFileInfoList files = QDir(m_folder).entryInfoList(
        {QStringLiteral("*.base"), QStringLiteral("*.log"), QStringLiteral("*.new")}, QDir::Files);
    QHash<QString, QDateTime> newest;
    for (const QFileInfo& info : files) {
        QDateTime& t = newest[info.completeBaseName()];
        t = std::max(t, info.lastModified());
    }
    const QString own = m_instance.toString(QUuid::WithoutBraces);
    for (const QFileInfo& info : files)
        if (info.completeBaseName() != own && newest.value(info.completeBaseName()) < cutoff)
            QFile::remove(info.filePath());
}

void HistoryJournal::reportDamage(const QString& path, qint64 size, const QString& reason) const
{
    const auto it = m_reportedDamage.constFind(path);
    if (it != m_reportedDamage.cend() && *it == size)
        return;
    m_reportedDamage.insert(path, size);
    storereport::report(path, reason);
}

} // namespace sol
