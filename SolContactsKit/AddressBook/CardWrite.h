#pragma once
// A card as a write of several steps will leave it, for AddressBook::checkWrites: the draft saved
// into the card its id names, then the card's anchor, its picture (given, or copied from another
// card) and its note written. A part left absent stays as the card has it.
#include "SolContactsKit/Model/ContactDraft.h"
#include "SolContactsKit/Model/SolID.h"

#include <QByteArray>
#include <QString>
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

} // namespace sol
