#pragma once
// Finds the first postal address in free text: a pasted address on one line
// with commas or on several lines, or an address inside a short note. It
// knows the usual forms of North American, British, Australian and continental
// European addresses:
//
//   12 Elm Street, Apt 3, Springfield, IL 62701, USA
//   221B Baker Street\nLondon NW1 6XE\nUnited Kingdom
//   Unter den Linden 77, 10117 Berlin, Germany
//   500 Main St Springfield IL 62701        (no commas at all)
//
// The anchor of an address is its locality: a state or province with a postal
// code, a city with a postal code, or, failing those, a state on its own after
// a city. The street is taken from the lines or comma-separated parts before
// it, the country from the part after it. Components are returned as written;
// tidying them (case, unit lines) is left to the caller.
#include <QString>
#include <optional>

namespace sol {

struct DetectedAddress
{
    // Absent when the text holds no such component.
    std::optional<QString> street{};
    std::optional<QString> city{};
    std::optional<QString> state{};
    std::optional<QString> zip{};
    std::optional<QString> country{};

    bool isEmpty() const { return !street && !city && !state && !zip && !country; }
    bool operator==(const DetectedAddress&) const = default;
};

class AddressDetector
{
public:
    AddressDetector() = delete;

    // The first address in the text, searched from its first to its last
    // character; nullopt when there is none. A street with no city, state or
    // postal code is not taken as an address.
    static std::optional<DetectedAddress> firstAddress(const QString& text);
};

} // namespace sol
