#pragma once
// The list's sections as one line a test compares: "Title: id id | Title: id".
#include "SolContactsKit/PeopleList/PeopleList.h"

#include <QString>
#include <QStringList>

namespace sol::test {

inline QString shape(const QList<PeopleList::Section>& sections)
{
    QStringList parts;
    for (const PeopleList::Section& s : sections) {
        QStringList ids;
        for (const Person& p : s.people)
            ids.append(p.id());
        parts.append(s.key.title() + QStringLiteral(": ") + ids.join(QLatin1Char(' ')));
    }
    return parts.join(QStringLiteral(" | "));
}

} // namespace sol::test
