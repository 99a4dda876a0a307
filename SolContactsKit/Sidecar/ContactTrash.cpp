/*
 * Keeps deleted contacts as LZFSE-compressed JSON records, one file per deletion in a single
 * folder, where the file name doubles as the record's id. Adding turns the record into JSON,
 * checks its size, compresses it and writes it under a free name; reading runs the same steps
 * backwards and throws on a damaged record. Listing instead leaves a damaged file out and logs it,
 * after a parallel pass under a small size cap and a second pass on one thread for what did not
 * fit. The public calls hand this blocking work to the store's queue, on which the search for a
 * free name and the write that follows rely. The folder is read anew by each listing; what stays
 * in memory between calls is the record of skips already logged.
 */
#include "SolContactsKit/Sidecar/ContactTrash.h"
#include "Platform/Parallel.h"

#include "Platform/Coding.h"
#include "Platform/Lzfse/Lzfse.h"
#include "Platform/VCard/VCard.h"
#include "SolContactsKit/Tasks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>

namespace sol {
namespace {

const QString kVersion = QStringLiteral("version");
const QString kName = QStringLiteral("name");
const QString kDeletedAt = QStringLiteral("deletedAt");
const QString kCards = QStringLiteral("cards");
const QString kAccountID = QStringLiteral("accountID");
const QString kAccountName = QStringLiteral("accountName");
const QString kVcard = QStringLiteral("vcard");
const QString kNote = QStringLiteral("note");

// QFileInfo::exists() follows a link and is false for one whose target is gone. Counting the link
// itself keeps addNow from taking its name and lets removeNow delete it.
bool present(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

// --- coded forms ---

QJsonObject TrashFile::Card::toJson() const
{
    QJsonObject o{
        {kAccountID, accountID}, {kAccountName, accountName}, {kVcard, QString::fromLatin1(vcard.toBase64())}};
    // An empty note is written like an absent one, so it comes back as no note at all, not as an
    // empty string.
    if (note && !note->isEmpty())
        o.insert(kNote, *note);
    return o;
}

TrashFile::Card TrashFile::Card::fromJson(const QJsonObject& o)
{
    Card card;
    card.accountID = coding::requireString(o, kAccountID);
    card.accountName = coding::requireString(o, kAccountName);
    // Without the abort flag Qt skips characters that are not Base64 and returns a shortened card
    // without complaint. Characters outside Latin-1 become "?" in toLatin1(), which is not Base64
    // either, so they fail too.
    const auto bytes = QByteArray::fromBase64Encoding(coding::requireString(o, kVcard).toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes)
        throw DecodingError(QStringLiteral("The data couldn't be read: \"vcard\" is not Base64."));
    card.vcard = *bytes;
    card.note = coding::optionalString(o, kNote);
    return card;
}

QJsonObject TrashFile::toJson() const
{
    QJsonArray array;
    for (const Card& card : cards)
        array.append(card.toJson());
    // The time of deletion is stored as a number of seconds, independent of the time zone, whereas
    // the stamp in the file name is local time. Reading uses this value and does not parse the
    // file name.
    return {{kVersion, version}, {kName, name}, {kDeletedAt, coding::referenceSeconds(deletedAt)}, {kCards, array}};
}

TrashFile TrashFile::fromJson(const QJsonObject& o)
{
    TrashFile file;
    file.version = coding::requireInt64(o, kVersion);
    file.name = coding::requireString(o, kName);
    file.deletedAt = coding::fromReferenceSeconds(coding::requireDouble(o, kDeletedAt));
    // One bad card throws and so rejects the whole record; a contact is not restored with some of
    // its cards silently gone.
    for (const QJsonValue& v : coding::requireArray(o, kCards)) {
        if (!v.isObject())
            throw DecodingError(QStringLiteral("The data couldn't be read: a card is not an object."));
        file.cards << Card::fromJson(v.toObject());
    }
    return file;
}

// A hash may only use what equality compares, or equal items could land in different buckets; keep
// the two in step when a field is added.
size_t qHash(const TrashItem& item, size_t seed) noexcept
{
    return qHashMulti(seed, item.id, item.name, item.deletedAt, item.accounts, item.organization, item.email);
}

// --- the store ---

ContactTrash::ContactTrash(const QString& root)
    : m_root(QDir::cleanPath(root)),
      m_queue(std::make_unique<tasks::SerialQueue>(QStringLiteral("com.tirnakel.solcontacts.trash")))
{
}

ContactTrash::~ContactTrash() = default;

QString ContactTrash::fileName(const QDateTime& deletedAt, const QString& name, int number)
{
    const QString stamp = deletedAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HHmmss")) + QLatin1Char(' ');
    // The first candidate carries no number; the second ends in " 2" before the extension, the
    // third in " 3".
    const QString suffix = (number > 1 ? QStringLiteral(" %1").arg(number) : QString()) + fileExtension;
    // File-name limits count bytes, so both parts are measured in UTF-8 and not in QString's
    // UTF-16 units. Only the contact's name is cut to fit: the stamp, the number and the extension
    // stay whole, so numbered candidates still differ when a long name is shortened.
    const int room = Sidecar::maxFileNameBytes - int(stamp.toUtf8().size()) - int(suffix.toUtf8().size());
    return stamp + Sidecar::fitBytes(Sidecar::replaceUnsafe(name), room) + suffix;
}

namespace {

QByteArray jsonOf(const TrashFile& file)
{
    return QJsonDocument(file.toJson()).toJson(QJsonDocument::Compact);
}

// The decompressed text is let go before the cards' Base64 is decoded, so
// the two never take memory side by side.
TrashFile decodeWithin(const QByteArray& stored, qint64 maxBytes)
{
    QJsonObject object;
    {
        // The cap applies to the decompressed size, so a small file that inflates enormously is
        // stopped here with an LzfseError, which itemAt tells apart from the errors thrown below.
        const QByteArray json = lzfse::decode(stored, maxBytes);
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            throw DecodingError(QStringLiteral("The data couldn't be read because it isn't in the correct format."));
        object = doc.object();
    }
    return TrashFile::fromJson(object);
}

} // namespace

// Applies no size limit. addNow therefore does the two steps itself, to measure the JSON between
// them.
QByteArray ContactTrash::encode(const TrashFile& file)
{
    return lzfse::encode(jsonOf(file));
}

TrashFile ContactTrash::decode(const QByteArray& stored)
{
    return decodeWithin(stored, maxDecodedBytes);
}

// Every id from a caller passes through here before a file is touched. An id that is not a plain
// name, or a path that does not lie inside the root, throws instead of reading or deleting
// something elsewhere.
QString ContactTrash::pathOf(const QString& id) const
{
    const QString path = m_root + QLatin1Char('/') + id;
    if (!Sidecar::isPlainName(id) || !Sidecar::isInside(m_root, path))
        throw FileError::refused(QStringLiteral("The Trash file name \u201C%1\u201D").arg(id));
    return path;
}

QString ContactTrash::addNow(const TrashFile& file) const
{
    if (!QDir().mkpath(m_root))
        throw FileError::fileSystem(QStringLiteral("create the folder"), m_root,
                                    QStringLiteral("the folder can't be made here."));
    QString name;
    // Two contacts of the same name deleted within the same second get the same stamp, so the
    // number is what separates them. The check and the later write are separate steps, which is
    // why addNow must run on the store's queue.
    for (int number = 1; number < 100'000; ++number) {
        const QString candidate = fileName(file.deletedAt, file.name, number);
        if (!present(m_root + QLatin1Char('/') + candidate)) {
            name = candidate;
            break;
        }
    }
    // A candidate always holds at least the extension, so an empty name means that all 99,999
    // numbers are taken.
    if (name.isEmpty())
        throw FileError::writeUnknown();
    const QString path = pathOf(name);
    const auto tooLarge = [&file](qint64 bytes) {
        return FileError(FileError::Code::writeUnknown,
                         QStringLiteral("\u201C%1\u201D is too large for the Trash (%2 MB; at most %3 MB).")
                             .arg(file.name)
                             .arg(bytes / (1024 * 1024))
                             .arg(maxDecodedBytes / (1024 * 1024)));
    };
    // The cards' Base64 alone tells most records that cannot fit, before
    // the text is made.
    qint64 base64 = 0;
    // Base64 turns each started group of three bytes into four characters: 3 bytes give (3 + 2) /
    // 3 * 4 = 4, and 4 bytes give 6 / 3 * 4 = 8.
    for (const TrashFile::Card& card : file.cards)
        base64 += (card.vcard.size() + 2) / 3 * 4;
    if (base64 > maxDecodedBytes)
        throw tooLarge(base64);
    const QByteArray json = jsonOf(file);
    // This is the cap that decode applies, so a record accepted here is not refused later for its
    // decompressed size.
    if (json.size() > maxDecodedBytes)
        throw tooLarge(json.size());
    Sidecar::writeAtomically(path, lzfse::encode(json));
    return name;
}

TrashFile ContactTrash::fileNow(const QString& id) const
{
    const QString path = pathOf(id);
    // Checked first so that a missing file is reported as such, and not as one that can't be read.
    if (!present(path))
        throw FileError::noSuchFile();
    const auto bytes = Sidecar::readCapped(path, maxFileBytes);
    if (!bytes)
        throw FileError::fileSystem(QStringLiteral("read"), path, QStringLiteral("the file can't be read."));
    return decode(*bytes);
}

// Runs on several pool threads at once during the first pass, so it must not touch the store's
// changeable state; it returns the reason for a skip and leaves the logging to itemsNow. With full
// set, nothing is deferred again and a failure is final.
ContactTrash::Listed ContactTrash::itemAt(const QString& name, bool full) const
{
    const QString path = m_root + QLatin1Char('/') + name;
    // This result has neither an item nor a reason, so the entry is left out of the list without a
    // log line.
    if (!Sidecar::isInside(m_root, path))
        return {};
    // Declared outside the block so that the stored bytes are freed at its end, before the cards
    // are parsed.
    TrashFile file;
    {
        // LZFSE stores little more than its input, so a file larger on disk
        // than the smaller cap decodes to more than it as well.
        const auto bytes = Sidecar::readCapped(path, full ? maxFileBytes : parallelDecodedBytes);
        if (!bytes)
            return {std::nullopt, !full, QStringLiteral("cannot be read, or is larger than a Trash file can be")};
        try {
            file = decodeWithin(*bytes, full ? maxDecodedBytes : parallelDecodedBytes);
        } catch (const lzfse::LzfseError& e) {
            // Past the smaller cap, or damaged: the full cap decides.
            return {std::nullopt, !full, QStringLiteral("cannot be decompressed: ") + QString::fromUtf8(e.what())};
        } catch (const std::exception& e) {
            // damaged or foreign: left out of the list
            return {std::nullopt, false, QStringLiteral("is damaged: ") + QString::fromUtf8(e.what())};
        }
    }
    // Distinct names, compared in their composed form, ordered by code points.
    QList<QPair<QList<uint>, QString>> accounts;
    for (const TrashFile::Card& card : file.cards) {
        const QString composed = card.accountName.normalized(QString::NormalizationForm_C);
        // QString compares UTF-16 units, which puts U+1F600 (first unit D83D) before U+FB01; as
        // code points they sort the other way round. Composing first makes "é" and "e" with a
        // combining accent one account.
        QList<uint> key = composed.toUcs4();
        if (std::none_of(accounts.cbegin(), accounts.cend(), [&](const auto& a) { return a.first == key; }))
            accounts.append({std::move(key), composed});
    }
    std::sort(accounts.begin(), accounts.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    TrashItem item{name, file.name, file.deletedAt, {}, {}, {}};
    for (const auto& a : accounts)
        item.accounts << a.second;
    // The organization and the email are each the first non-empty one found, so they may come from
    // different cards: if the first card has only an ORG and the second an EMAIL, the item shows
    // both. The first ORG component is the organization's name; units follow it.
    for (const TrashFile::Card& card : file.cards) {
        for (const vcard::Card& read : vcard::parse(card.vcard).cards) {
            if (const vcard::Property* org = read.first(QStringLiteral("ORG")); org && item.organization.isEmpty())
                item.organization = org->components().value(0).trimmed();
            if (const vcard::Property* email = read.first(QStringLiteral("EMAIL")); email && item.email.isEmpty())
                item.email = email->text().trimmed();
        }
        if (!item.organization.isEmpty() && !item.email.isEmpty())
            break;
    }
    return {item, false, {}};
}

QList<TrashItem> ContactTrash::itemsNow() const
{
    // A folder that cannot be listed, such as one not made yet, counts as an empty Trash.
    QStringList names = Sidecar::entryNames(m_root).value_or(QStringList());
    names.removeIf([](const QString& name) { return !name.endsWith(fileExtension); });
    // Small files are read and decoded side by side. One that turns out
    // larger is decoded afterwards on this thread alone, so however many
    // large or inflating files the folder holds, at most one is in memory in
    // full. The results keep the listing order.
    QList<Listed> found = QtConcurrent::blockingMapped<QList<Listed>>(
        &parallelPool(), names, [this](const QString& name) { return itemAt(name, false); });
    // Results and names are matched by index, so the names must not be reordered or filtered once
    // the first pass has begun.
    for (qsizetype i = 0; i < found.size(); ++i)
        if (found.at(i).deferred)
            found[i] = itemAt(names.at(i), true);
    QList<TrashItem> items;
    for (qsizetype i = 0; i < found.size(); ++i) {
        if (found.at(i).item)
            items << *found.at(i).item;
        else if (!found.at(i).skipped.isEmpty())
            logSkipped(names.at(i), found.at(i).skipped);
    }
    // Newest first; the stable sort keeps items deleted at the same moment in listing order.
    std::stable_sort(items.begin(), items.end(),
                     [](const TrashItem& a, const TrashItem& b) { return a.deletedAt > b.deletedAt; });
    return items;
}

// Listing repeats often, so a skipped file is logged once for each size and modification time;
// only a changed file is logged again. The map has no lock and must be used from the queue's
// thread alone, never from the parallel pass.
void ContactTrash::logSkipped(const QString& name, const QString& reason) const
{
    const QFileInfo info(m_root + QLatin1Char('/') + name);
    const QPair<qint64, QDateTime> state{info.size(), info.lastModified()};
    const auto it = m_loggedSkips.constFind(name);
    if (it != m_loggedSkips.cend() && *it == state)
        return;
    m_loggedSkips.insert(name, state);
    Sidecar::log().error(QStringLiteral("Trash file left out of the list: %1 %2").arg(info.filePath(), reason));
}

void ContactTrash::removeNow(const QString& id) const
{
    const QString path = pathOf(id);
    if (!present(path))
        throw FileError::noSuchFile();
    QFile file(path);
    if (!file.remove())
        throw FileError::fileSystem(QStringLiteral("delete"), path, file.errorString());
}

// Carries the names already deleted, so that a caller can drop them from its own list although the
// call failed.
ContactTrash::EmptiedInPart::EmptiedInPart(const FileError& error, QStringList removed)
    : FileError(error), m_removed(std::move(removed))
{
}

QStringList ContactTrash::removeAllNow() const
{
    const auto names = Sidecar::entryNames(m_root);
    if (!names)
        return {};
    // One entry that cannot go (a folder named like a Trash file, say) must
    // not keep the others: everything removable goes, then the rest is named.
    QStringList removed;
    QList<QPair<QString, QString>> failures; // name, reason
    for (const QString& name : *names) {
        if (!name.endsWith(fileExtension))
            continue;
        // A link is removed itself, never what it leads to.
        QFile file(m_root + QLatin1Char('/') + name);
        if (file.remove())
            removed.append(name);
        else
            failures.append({name, file.errorString()});
    }
    if (failures.isEmpty())
        return removed;
    if (failures.size() == 1)
        throw EmptiedInPart(
            FileError::fileSystem(QStringLiteral("delete"), failures.first().first, failures.first().second), removed);
    // With five failures the text names three and ends in " and 2 more"; with three it names them
    // all and has no such ending.
    constexpr qsizetype named = 3;
    QStringList list;
    for (qsizetype i = 0; i < std::min(named, failures.size()); ++i)
        list << QStringLiteral("\u201C%1\u201D (%2)").arg(failures.at(i).first, failures.at(i).second);
    QString text = list.join(QStringLiteral(", "));
    if (failures.size() > named)
        text += QStringLiteral(" and %1 more").arg(failures.size() - named);
    throw EmptiedInPart(FileError(FileError::Code::fileSystem,
                                  QStringLiteral("Couldn't delete %1 Trash files: %2.").arg(failures.size()).arg(text)),
                        removed);
}

// --- the asynchronous calls ---
// Each runs its blocking counterpart on the store's own queue.

QCoro::Task<QString> ContactTrash::add(TrashFile file)
{
    // The record is taken by value and moved on, so the queued work does not depend on the
    // caller's copy staying alive.
    return m_queue->call(this, &ContactTrash::addNow, std::move(file));
}

QCoro::Task<TrashFile> ContactTrash::file(QString id)
{
    return m_queue->call(this, &ContactTrash::fileNow, std::move(id));
}

QCoro::Task<QList<TrashItem>> ContactTrash::items()
{
    return m_queue->call(this, &ContactTrash::itemsNow);
}

QCoro::Task<void> ContactTrash::remove(QString id)
{
    return m_queue->call(this, &ContactTrash::removeNow, std::move(id));
}

QCoro::Task<QStringList> ContactTrash::removeAll()
{
    return m_queue->call(this, &ContactTrash::removeAllNow);
}

} // namespace sol
