#include "Platform/ContactStore/HistoryJournal.h"

#include "Platform/ContactStore/StoreRoot.h"

#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <algorithm>

namespace sol {

namespace {

const QByteArray tokenMagic = QByteArrayLiteral("SOLH1");
constexpr quint32 baseMagic = 0x534f4c42;   // "SOLB"
constexpr quint32 logMagic = 0x534f4c4c;    // "SOLL", at the start of every log record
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
    for (IndexEntry& e : index)
        if (!e.stamp.isValid())
            if (const std::optional<FileStamp> s = FileStamp::of(e.path()))
                e.stamp = *s;
}

} // namespace

HistoryJournal::HistoryJournal(QString metaFolder)
    : m_folder(std::move(metaFolder) + QStringLiteral("/history"))
    , m_instance(QUuid::createUuid())
{
}

void HistoryJournal::record(ChangeHistoryEvent::Kind kind, const QString& cardId, const FileStamp& stamp)
{
    m_events.append({++m_sequence, ChangeHistoryEvent{kind, cardId}, stamp});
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
    QByteArray data;
    {
        QDataStream s(&data, QIODevice::WriteOnly);
        s.setVersion(streamVersion);
        s << baseMagic << m_instance << quint64(m_sequence) << quint32(index.size());
        for (const IndexEntry& e : std::as_const(index))
            s << e.cardId << e.stamp;
    }
    QDir().mkpath(m_folder);
    const bool first = !m_hasBase;
    QSaveFile f(m_folder + QLatin1Char('/') + baseName(m_instance));
    f.setDirectWriteFallback(false);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.commit()) {
        // Tokens still work within this process; other processes start over from them.
        qCWarning(lcStore) << "cannot keep the change history for later launches:" << f.errorString();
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
        r << e.sequence << quint8(e.event.kind) << e.event.contactIdentifier << e.stamp;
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

ChangeHistoryResult HistoryJournal::since(const QByteArray& token, QMap<QString, IndexEntry>& index)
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
                for (; it != m_events.cend(); ++it)
                    events->append(it->event);
            }
        } else if (!instance.isNull()) {
            events = followForeign(instance, at, index);
        }
    }
    result.events = events ? *events : QList<ChangeHistoryEvent>{{ChangeHistoryEvent::Kind::dropEverything, {}}};
    result.currentHistoryToken = handOut(index);
    return result;
}

std::optional<QList<ChangeHistoryEvent>> HistoryJournal::followForeign(const QUuid& instance, quint64 since,
                                                                       QMap<QString, IndexEntry>& index) const
{
    QFile baseFile(m_folder + QLatin1Char('/') + baseName(instance));
    if (!baseFile.open(QIODevice::ReadOnly))
        return std::nullopt;
    QDataStream b(&baseFile);
    b.setVersion(streamVersion);
    quint32 magic = 0;
    QUuid baseInstance;
    quint64 baseSequence = 0;
    quint32 count = 0;
    b >> magic >> baseInstance >> baseSequence >> count;
    if (b.status() != QDataStream::Ok || magic != baseMagic || baseInstance != instance || baseSequence > since)
        return std::nullopt;
    QHash<QString, FileStamp> then;
    then.reserve(qsizetype(std::min<quint32>(count, 1u << 22)));
    for (quint32 i = 0; i < count; ++i) {
        QString id;
        FileStamp st;
        b >> id >> st;
        if (b.status() != QDataStream::Ok)
            return std::nullopt;
        then.insert(id, st);
    }

    // The log may end in a record cut short by a writer that is still at it: everything before
    // that record is whole.
    QFile logFile(m_folder + QLatin1Char('/') + logName(instance));
    if (logFile.open(QIODevice::ReadOnly)) {
        const QByteArray log = logFile.readAll();
        qsizetype pos = 0;
        while (log.size() - pos >= 8) {
            QDataStream h(log.mid(pos, 8));
            h.setVersion(streamVersion);
            quint32 m = 0;
            quint32 length = 0;
            h >> m >> length;
            if (m != logMagic || qsizetype(length) > log.size() - pos - 8)
                break;
            QDataStream r(log.mid(pos + 8, length));
            r.setVersion(streamVersion);
            quint64 sequence = 0;
            quint8 kind = 0;
            QString id;
            FileStamp st;
            r >> sequence >> kind >> id >> st;
            if (r.status() != QDataStream::Ok)
                break;
            pos += 8 + length;
            if (sequence <= baseSequence)
                continue;
            if (sequence > since)
                break;
            if (ChangeHistoryEvent::Kind(kind) == ChangeHistoryEvent::Kind::deleteContact)
                then.remove(id);
            else
                then.insert(id, st);
        }
    }

    completeStamps(index);
    QList<ChangeHistoryEvent> events;
    for (const IndexEntry& e : std::as_const(index)) {
        const auto it = then.constFind(e.cardId);
        if (it == then.cend())
            events.append({ChangeHistoryEvent::Kind::addContact, e.cardId});
        else if (!(it.value() == e.stamp) || !e.stamp.isValid())
            events.append({ChangeHistoryEvent::Kind::updateContact, e.cardId});
    }
    for (auto it = then.cbegin(); it != then.cend(); ++it)
        if (!index.contains(it.key()))
            events.append({ChangeHistoryEvent::Kind::deleteContact, it.key()});
    return events;
}

void HistoryJournal::removeStaleFiles() const
{
    // A process that still runs appends to its log even when its base is old: an instance is
    // stale only when neither of its files changed for a long time.
    const QDateTime cutoff = QDateTime::currentDateTimeUtc().addSecs(-staleAfterSeconds);
    const QFileInfoList files = QDir(m_folder).entryInfoList({QStringLiteral("*.base"), QStringLiteral("*.log")}, QDir::Files);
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

} // namespace sol
