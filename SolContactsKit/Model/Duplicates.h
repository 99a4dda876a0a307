#pragma once
// Duplicate detection: people of the list who share a name, a phone number
// or an e-mail address, directly or through a chain of such matches, but
// whose cards were never tied together by an identity anchor.
//
// Each person yields match keys (the folded "given family" name, the phone
// key of each number, each lower-cased e-mail address); a key held by 2 to 6
// people joins them. People are never compared in pairs: one pass indexes
// the keys, a disjoint-set union joins, one pass collects, so the work grows
// with the number of people and keys. Pure; may run on any thread.
#include "SolContactsKit/Model/Person.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace sol {

struct DuplicateGroup
{
    // Two or more, in the order of the input list.
    QList<Person> people;
    // A non-empty selection of "same email", "same phone" and "same name",
    // in that order.
    QStringList reasons;

    // The member identifiers, sorted ascending, joined with "+".
    QString id() const;
    // True when some reason is not "same name".
    bool hasStrongReason() const;

    bool operator==(const DuplicateGroup&) const = default;
};

size_t qHash(const DuplicateGroup& group, size_t seed = 0) noexcept;

namespace Duplicates {

inline const QString sameEmail = QStringLiteral("same email");
inline const QString samePhone = QStringLiteral("same phone");
inline const QString sameName = QStringLiteral("same name");

// The groups of the list: those with a strong reason first, then larger
// groups, then by the sort key of the first member.
QList<DuplicateGroup> groups(const QList<Person>& people);

} // namespace Duplicates

} // namespace sol
