#pragma once
// A container of the contact store: one folder of the address book (one account).
#include <QString>

namespace sol {

enum class ContainerType {
    unassigned = 0,
    local = 1,
    exchange = 2,
    cardDAV = 3,
};

struct Container
{
    QString identifier; // the folder name
    QString name;       // the folder's "displayname" file, first line; empty when there is none
    ContainerType type = ContainerType::unassigned;

    bool operator==(const Container&) const = default;
};

} // namespace sol
