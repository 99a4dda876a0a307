#pragma once
// A card as a write of several steps will leave it, for AddressBook::checkWrites: the draft saved
// into the card its id names, then the card's anchor, its picture (given, or copied from another
// card) and its note written. A part left absent stays as the card has it.
#include "SolContactsKit/Model/ContactDraft.h"
#include "SolContactsKit/Model/SolID.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace sol {

struct CardWrite
{
    ContactDraft draft;
    std::optional<SolID::Anchor> anchor{};
    std::optional<QByteArray> photo{};
    // The card whose picture is copied when no picture is given; one without a picture gives none.
    std::optional<QString> photoFrom{};
    std::optional<QString> note{};
};

// What AddressBook::saveChange did: wrote the change into the card `cardID`
// names, or, where another program changed what the change changes too,
// wrote nothing and tells the card as it is now (`current`) and what both
// changed (`conflicts`), so that the caller can keep that version before it
// writes over it.
struct ChangeOutcome
{
    QString cardID;
    std::optional<ContactDraft> current{};
    QStringList conflicts{};

    bool written() const { return !current.has_value(); }
};

} // namespace sol
