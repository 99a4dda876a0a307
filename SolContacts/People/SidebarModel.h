#pragma once
// The rows of the sidebar with their live counts: All Contacts, the
// accounts, the circles, Find Duplicates, the Trash and the Archive. The
// model keeps no selection: Sidebar derives it from the list's filters.
#include "SolContactsKit/Model/ContactCircle.h"

#include <QAbstractListModel>
#include <QTimer>
#include <optional>

namespace sol {

class PeopleList;

namespace sidebar {

inline const QString allKey = QStringLiteral("__all__");
inline const QString trashKey = QStringLiteral("__trash__");
inline const QString hiddenKey = QStringLiteral("__hidden__");

QString circleKey(ContactCircle circle);

enum class AccountSymbol { cloud, google, generic };
// "iCloud" exactly is the cloud; a name containing "gmail" in any case, or
// "Google" exactly, is the mail service; anything else a plain address book.
AccountSymbol symbol(const QString& accountName);

// The key of the row that the list's filters choose.
QString selectionKey(const PeopleList& list);
// Applies a chosen row's key to the list's filters (none: All Contacts).
void select(PeopleList& list, const std::optional<QString>& key);

// "7/15" for a circle with a limit (the people in it and in every closer
// circle), the acquaintance circle's own count otherwise.
// A row's count, through the translator ("%n").
QString countText(qint64 count);
QString circleCountText(const PeopleList& list, ContactCircle circle);

} // namespace sidebar

class SidebarModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum class Kind { all, header, account, circle, findDuplicates, trash, archive };
    struct Row
    {
        Kind kind;
        QString key; // empty for headers and the button
        QString title;
        QString count; // the count text, empty for headers and the button
        std::optional<ContactCircle> circle;
        QString accountName;
    };
    static constexpr int keyRole = Qt::UserRole;
    static constexpr int countRole = Qt::UserRole + 1;
    static constexpr int kindRole = Qt::UserRole + 2;

    explicit SidebarModel(PeopleList& list, QObject* parent = nullptr);

    const QList<Row>& rows() const { return m_rows; }
    int rowOfKey(const QString& key) const;
    bool isDropTarget(int row) const;
    // Rebuilds now rather than on the next turn.
    void rebuild();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    void rebuilt();

private:
    PeopleList& m_list;
    QList<Row> m_rows;
    QTimer m_coalesce;
};

} // namespace sol
