/*
 * Lets an entry of a card keep the identifier the app knows after an edit changes its derived one.
 * Tables from derived to kept identifiers sit in one JSON file per card, which tables() caches and
 * rereads when the folder's state differs. On a read, keep() applies a card's table to its fields.
 * On a save, toDerived() maps the identifiers back, and once the card is written and read again,
 * after() works out the table for store(). The mapping functions are static and share no state;
 * m_mutex guards the cache.
 */
#include "Platform/ContactStore/EntryIdentities.h"

#include "Platform/ContactStore/StorePaths.h"
#include "Platform/ContactStore/StoreRoot.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSet>
#include <QUuid>
#include <sys/stat.h>

namespace sol {

namespace {

// Calls fn(key, member) for every list field of a contact.
template<typename F>
void forEachList(F&& fn)
{
    // The value type differs between lists, so fn has to take the member as auto. A list left out
    // here would get no kept identifiers.
    fn(ContactKey::phoneNumbers, &ContactFields::phoneNumbers);
    fn(ContactKey::emailAddresses, &ContactFields::emailAddresses);
    fn(ContactKey::postalAddresses, &ContactFields::postalAddresses);
    fn(ContactKey::urlAddresses, &ContactFields::urlAddresses);
    fn(ContactKey::dates, &ContactFields::dates);
    fn(ContactKey::contactRelations, &ContactFields::contactRelations);
    fn(ContactKey::socialProfiles, &ContactFields::socialProfiles);
    fn(ContactKey::instantMessageAddresses, &ContactFields::instantMessageAddresses);
}

// A stable identifier of its own for an entry whose derived identifier another entry keeps.
QString displaced(const QString& derived)
{
    // A name-based UUID depends only on its inputs, so the entry gets the same replacement on
    // every read without a table row.
    return QUuid::createUuidV5(QUuid::fromString(derived), QStringLiteral("displaced"))
        .toString(QUuid::WithoutBraces)
        .toUpper();
}

// Two passes, because an entry may come before the one that takes over its identifier. With the
// row A -> K and the list [K, A], the first pass collects K and the second gives [displaced(K),
// K].
template<typename T>
void keepList(QList<LabeledValue<T>>& list, const EntryIdentities::Table& table)
{
    QSet<QString> kept;
    for (const LabeledValue<T>& e : std::as_const(list))
        if (const auto it = table.constFind(e.identifier); it != table.cend())
            kept.insert(it.value());
    if (kept.isEmpty())
        return;
    for (LabeledValue<T>& e : list) {
        // An entry's own row goes first, since after() may have recorded a displaced identifier as
        // a row for K itself.
        if (const auto it = table.constFind(e.identifier); it != table.cend())
            e.identifier = it.value();
        else if (kept.contains(e.identifier))
            e.identifier = displaced(e.identifier);
    }
}

struct DirState
{
    // Stays -1 when stat fails, which tables() takes to mean that there is no folder to read.
    qint64 mtimeNs = -1;
    qint64 ctimeNs = -1;
    quint64 inode = 0;
    bool operator==(const DirState&) const = default;
};

DirState stateOf(const QString& folder)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0)
        return {};
    return {qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec, quint64(st.st_ino)};
}

} // namespace

std::shared_ptr<EntryIdentities> EntryIdentities::forRoot(const QString& rootPath)
{
    static QMutex mutex;
    // Never freed, so it is not destroyed at exit. Roots are compared as text: two spellings of
    // one folder give two objects.
    static auto* registry = new QHash<QString, std::shared_ptr<EntryIdentities>>;
    QMutexLocker lock(&mutex);
    std::shared_ptr<EntryIdentities>& ids = (*registry)[rootPath];
    if (!ids)
        ids.reset(new EntryIdentities(rootPath));
    return ids;
}

EntryIdentities::EntryIdentities(QString rootPath)
    : m_folder(std::move(rootPath) + QStringLiteral("/.solcontacts/entries"))
{
}

// The hash cannot be turned back into a card identifier, so store() also writes the identifier
// under "card" for tables() to read.
QString EntryIdentities::fileOf(const QString& cardId) const
{
    // Card identifiers can be longer than a file name may be.
    return m_folder + QLatin1Char('/')
           + QString::fromLatin1(QCryptographicHash::hash(cardId.toUtf8(), QCryptographicHash::Sha1).toHex())
           + QStringLiteral(".json");
}

QHash<QString, EntryIdentities::Table> EntryIdentities::tables()
{
    QMutexLocker lock(&m_mutex);
    // Every write renames a file into the folder, which changes the folder's times.
    const DirState now = stateOf(m_folder);
    if (m_loaded && now == DirState{m_seenMtimeNs, m_seenCtimeNs, m_seenInode})
        return m_tables;
    m_tables.clear();
    if (now.mtimeNs >= 0) {
        const QStringList files = QDir(m_folder).entryList({QStringLiteral("*.json")}, QDir::Files);
        for (const QString& name : files) {
            QFile f(m_folder + QLatin1Char('/') + name);
            if (!f.open(QIODevice::ReadOnly))
                continue;
            // Text that does not parse gives an empty object, which the check below skips; that
            // card then shows its derived identifiers.
            const QJsonObject o = QJsonDocument::fromJson(f.read(1 << 20)).object();
            const QString card = o.value(QStringLiteral("card")).toString();
            const QJsonObject ids = o.value(QStringLiteral("ids")).toObject();
            if (card.isEmpty() || ids.isEmpty())
                continue;
            Table t;
            for (auto it = ids.begin(); it != ids.end(); ++it)
                if (it.value().isString())
                    t.insert(it.key(), it.value().toString());
            m_tables.insert(card, t);
        }
    }
    // This state was taken before the files were read, so a change made meanwhile differs from it
    // and the next call loads again.
    m_seenMtimeNs = now.mtimeNs;
    m_seenCtimeNs = now.ctimeNs;
    m_seenInode = now.inode;
    m_loaded = true;
    return m_tables;
}

bool EntryIdentities::store(const QString& cardId, const Table& table)
{
    QMutexLocker lock(&m_mutex);
    const QString path = fileOf(cardId);
    bool ok = true;
    if (table.isEmpty()) {
        ok = !QFile::exists(path) || QFile::remove(path);
    } else {
        QJsonObject ids;
        for (auto it = table.cbegin(); it != table.cend(); ++it)
            ids.insert(it.key(), it.value());
        const QByteArray bytes = QJsonDocument(
                                     QJsonObject{{QStringLiteral("card"), cardId}, {QStringLiteral("ids"), ids}})
                                     .toJson(QJsonDocument::Compact);
        // Never written through a link among the store's folders that leads out of the root.
        if (!storepaths::makeOwnFolder(m_folder.chopped(QStringLiteral("/.solcontacts/entries").size()), m_folder)) {
            qCWarning(lcStore) << "cannot keep the entry identifiers of" << cardId
                               << ": their folder is not inside the address book";
            return false;
        }
        QSaveFile f(path);
        // Without the fallback, a folder that takes no temporary file makes the save fail instead
        // of overwriting the old table in place.
        f.setDirectWriteFallback(false);
        ok = f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit();
        if (!ok)
            qCWarning(lcStore) << "cannot keep the entry identifiers of" << cardId << ":" << f.errorString();
    }
    // The cache follows only what reached the disk. The recorded folder state is left alone, so
    // after a rename or removal the next tables() call loads again.
    if (ok) {
        if (table.isEmpty())
            m_tables.remove(cardId);
        else
            m_tables.insert(cardId, table);
    }
    return ok;
}

void EntryIdentities::keep(ContactFields& fields, const Table& table)
{
    if (table.isEmpty())
        return;
    forEachList([&](ContactKey, auto member) { keepList(fields.*member, table); });
}

// Rewrites wanted in place, while after() needs the identifiers the app knows, so after() must get
// a copy from before this call.
void EntryIdentities::toDerived(ContactFields& wanted, const ContactFields& current, const Table& table,
                                const ContactKeys& keys)
{
    // keep() changes identifiers but not order or count, so index i is the same entry in both
    // lists.
    ContactFields visible = current;
    keep(visible, table);
    forEachList([&](ContactKey key, auto member) {
        if (!keys.contains(key))
            return;
        const auto& derivedList = current.*member;
        const auto& visibleList = visible.*member;
        QHash<QString, QString> toDerivedId;
        for (qsizetype i = 0; i < visibleList.size(); ++i)
            toDerivedId.insert(visibleList[i].identifier, derivedList[i].identifier);
        for (auto& e : wanted.*member)
            e.identifier = toDerivedId.value(e.identifier);
    });
}

EntryIdentities::Table EntryIdentities::after(const ContactFields& wanted, const ContactFields& written,
                                              const Table& before, const ContactKeys& keys)
{
    Table table;
    forEachList([&](ContactKey key, auto member) {
        const auto& written_ = written.*member;
        if (!keys.contains(key)) {
            // Entries of a list not written keep their derived identifiers, and with them what
            // they stood for.
            for (const auto& e : written_)
                if (const auto it = before.constFind(e.identifier); it != before.cend())
                    table.insert(e.identifier, it.value());
            return;
        }
        const auto& wanted_ = wanted.*member;
        QSet<QString> used;
        const auto link = [&](const QString& kept, const QString& derived) {
            // A phone known as K that gets a new number and reads back as B gives the row B -> K.
            // If the old number returns, it reads back as K and needs no row. A second use of K is
            // refused, as two entries would then share it.
            if (kept.isEmpty() || kept == derived || used.contains(kept))
                return;
            used.insert(kept);
            table.insert(derived, kept);
        };
        if (wanted_.size() == written_.size()) {
            // The writer puts the entries in the order given: one for one.
            for (qsizetype i = 0; i < wanted_.size(); ++i)
                link(wanted_[i].identifier, written_[i].identifier);
            return;
        }
        // Some entry did not read back (nothing readable in it): pair the rest by content, in order.
        qsizetype j = 0;
        // Wanted [a, b, c] against written [a, c]: a pairs, b is passed over while j waits at c,
        // then c pairs. A missing label equals an empty one.
        for (qsizetype i = 0; i < wanted_.size() && j < written_.size(); ++i) {
            if (wanted_[i].value == written_[j].value
                && wanted_[i].label.value_or(QString()) == written_[j].label.value_or(QString())) {
                link(wanted_[i].identifier, written_[j].identifier);
                ++j;
            }
        }
    });
    return table;
}

} // namespace sol
