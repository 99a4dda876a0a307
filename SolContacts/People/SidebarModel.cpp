/*
 * Builds the sidebar's rows from the people list and translates between a row's key and the list's
 * filters. Signals from the list start a zero-interval timer, whose timeout runs rebuild() once
 * for a burst of changes. rebuild() makes a fresh set of rows, then either updates the view in
 * place or resets the model, and announces the result with rebuilt(). select() writes the filters
 * and selectionKey() reads them back, so the chosen row can be worked out again after a rebuild.
 */
#include "SolContacts/People/SidebarModel.h"

#include "SolContacts/Widgets/ListRows.h"
#include "SolContactsKit/PeopleList/PeopleList.h"

namespace sol {

namespace sidebar {

// select() parses this form back, so the prefix and the plain decimal digits must stay the same in
// both places.
QString circleKey(ContactCircle circle)
{
    return QStringLiteral("circle:") + QString::number(rawValue(circle));
}

AccountSymbol symbol(const QString& accountName)
{
    if (accountName == QStringLiteral("iCloud"))
        return AccountSymbol::cloud;
    // A name such as "Work GMail" matches in any case, but "google" in small letters does not and
    // gets the generic symbol.
    if (accountName.contains(QStringLiteral("gmail"), Qt::CaseInsensitive) || accountName == QStringLiteral("Google"))
        return AccountSymbol::google;
    return AccountSymbol::generic;
}

// The order decides when several filters are set: Trash wins over Archive, Archive over a circle,
// a circle over an account. With none set the result is the All Contacts key.
QString selectionKey(const PeopleList& list)
{
    if (list.showingTrash())
        return trashKey;
    if (list.showingHidden())
        return hiddenKey;
    if (list.circleFilter())
        return circleKey(*list.circleFilter());
    return list.accountFilter().value_or(allKey);
}

void select(PeopleList& list, const std::optional<QString>& key)
{
    if (!key || *key == allKey) {
        list.showAll();
        return;
    }
    static const QString circlePrefix = QStringLiteral("circle:");
    if (key->startsWith(circlePrefix)) {
        // Only a non-empty run of the digits 0 to 9 counts as a circle. "circle:" alone or
        // "circle:+3" falls through and is taken as an account key; checking by hand matters
        // because toLongLong() would accept the sign.
        const QString rest = key->mid(circlePrefix.size());
        bool ok = !rest.isEmpty();
        for (const QChar c : rest)
            ok = ok && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (ok) {
            // Digits too long for 64 bits leave fits false, so the circle filter is cleared after
            // showAll() and no circle is chosen.
            bool fits = false;
            const qint64 n = rest.toLongLong(&fits);
            list.showAll();
            list.setCircleFilter(fits ? contactCircleFromRawValue(n) : std::nullopt);
            return;
        }
    }
    // Each filter is written, including those this key does not use, so that nothing of the
    // previous choice stays behind.
    list.setHeadingFilter(std::nullopt);
    list.setCircleFilter(std::nullopt);
    list.setShowingTrash(*key == trashKey);
    list.setShowingHidden(*key == hiddenKey);
    // The Trash and Archive keys are not account IDs and clear the account filter; other keys that
    // reach this point are passed on as an account ID without a check that such an account exists.
    list.setAccountFilter(*key == trashKey || *key == hiddenKey ? std::nullopt : key);
    list.scrollToTop();
}

QString countText(qint64 count)
{
    return SidebarModel::tr("%n", nullptr, int(count));
}

QString circleCountText(const PeopleList& list, ContactCircle circle)
{
    const std::optional<int> most = limit(circle);
    if (!most)
        return countText(list.circleCounts().value(circle));
    // Adds up the circles in the order of allContactCircles() until it reaches this one, so that
    // order must run from the closest outwards. With 2 people in the first circle and 5 in the
    // second, a second circle limited to 15 shows "7/15".
    qint64 inside = 0;
    for (const ContactCircle each : allContactCircles()) {
        inside += list.circleCounts().value(each);
        if (each == circle)
            break;
    }
    return SidebarModel::tr("%1/%2").arg(inside).arg(*most);
}

} // namespace sidebar

SidebarModel::SidebarModel(PeopleList& list, QObject* parent) : QAbstractListModel(parent), m_list(list)
{
    // A start() while the timer is pending restarts it, so several signals in one turn of the
    // event loop cost one rebuild.
    m_coalesce.setSingleShot(true);
    m_coalesce.setInterval(0);
    connect(&m_coalesce, &QTimer::timeout, this, &SidebarModel::rebuild);
    for (auto signal : {&PeopleList::accountsChanged, &PeopleList::peopleChanged, &PeopleList::circleCountsChanged,
                        &PeopleList::hiddenCountChanged, &PeopleList::trashItemsChanged})
        connect(&list, signal, &m_coalesce, qOverload<>(&QTimer::start));
    // Runs directly rather than through the timer, so a view attached right after construction
    // finds rows.
    rebuild();
}

void SidebarModel::rebuild()
{
    // A direct call also covers a pending timer, which would otherwise rebuild the same rows
    // again.
    m_coalesce.stop();
    QList<Row> rows;
    rows.append({Kind::all,
                 sidebar::allKey,
                 QStringLiteral("All Contacts"),
                 sidebar::countText(m_list.visibleCount()),
                 std::nullopt,
                 {}});
    rows.append({Kind::header, {}, QStringLiteral("Accounts"), {}, std::nullopt, {}});
    for (const Account& account : m_list.accounts())
        rows.append({Kind::account, account.id, account.name, sidebar::countText(m_list.count(account.id)),
                     std::nullopt, account.name});
    rows.append({Kind::header, {}, QStringLiteral("Circles"), {}, std::nullopt, {}});
    for (const ContactCircle circle : allContactCircles())
        rows.append({Kind::circle,
                     sidebar::circleKey(circle),
                     title(circle),
                     sidebar::circleCountText(m_list, circle),
                     circle,
                     {}});
    rows.append({Kind::findDuplicates, {}, QStringLiteral("Find Duplicates\u2026"), {}, std::nullopt, {}});
    rows.append({Kind::trash,
                 sidebar::trashKey,
                 QStringLiteral("Trash"),
                 sidebar::countText(m_list.trashItems().size()),
                 std::nullopt,
                 {}});
    rows.append({Kind::archive,
                 sidebar::hiddenKey,
                 QStringLiteral("Archive"),
                 sidebar::countText(m_list.hiddenCount()),
                 std::nullopt,
                 {}});

    // Kind and key make up the shape. A renamed account or a new count leaves it alone; an account
    // added, removed or moved changes it and leads to a reset.
    bool sameShape = rows.size() == m_rows.size();
    for (qsizetype i = 0; sameShape && i < rows.size(); ++i)
        sameShape = rows[i].kind == m_rows[i].kind && rows[i].key == m_rows[i].key;
    if (sameShape) {
        // Counts and names change in place, so the view keeps its selection.
        m_rows = std::move(rows);
        if (!m_rows.isEmpty())
            emit dataChanged(index(0), index(int(m_rows.size()) - 1));
    } else {
        // A reset makes views forget their selection and current row, so it is kept for changes of
        // shape.
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    }
    // Sent after both branches, when m_rows is already new, so a receiver can call rowOfKey() at
    // once and restore the selection.
    emit rebuilt();
}

// Headings and the Find Duplicates button have empty keys and are skipped, so an empty key gives
// -1 like an unknown one.
int SidebarModel::rowOfKey(const QString& key) const
{
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        if (!m_rows[i].key.isEmpty() && m_rows[i].key == key)
            return int(i);
    return -1;
}

bool SidebarModel::isDropTarget(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return false;
    const Kind kind = m_rows[row].kind;
    // Keep this in step with the rows that flags() marks Qt::ItemIsDropEnabled.
    return kind == Kind::account || kind == Kind::trash || kind == Kind::archive;
}

int SidebarModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is itself a row and has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant SidebarModel::data(const QModelIndex& index, int role) const
{
    if (!listrows::holds(this, index, m_rows.size()))
        return {};
    const Row& row = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole: return row.title;
    case keyRole: return row.key;
    case countRole: return row.count;
    case kindRole: return int(row.kind);
    case Qt::ToolTipRole: return row.circle ? QVariant(title(*row.circle)) : QVariant();
    default: return {};
    }
}

Qt::ItemFlags SidebarModel::flags(const QModelIndex& index) const
{
    if (!listrows::holds(this, index, m_rows.size()))
        return Qt::NoItemFlags;
    switch (m_rows[index.row()].kind) {
    // Enabled but not selectable: the heading is drawn as active text, yet a click or a key cannot
    // choose it.
    case Kind::header: return Qt::ItemIsEnabled;
    case Kind::findDuplicates: return Qt::ItemIsEnabled;
    case Kind::account:
    case Kind::trash:
    case Kind::archive: return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled;
    default: return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    }
}

} // namespace sol
