#pragma once
// Area codes of the North American Numbering Plan and international calling
// codes: the tables and the heading text of an area-code key, for the list's
// area-code order. A key is three digits ("212") or "+" and one to three
// digits ("+44"); Person::areaCode() takes the key out of a phone number.
#include <QHash>
#include <QSet>
#include <QString>

namespace sol {

class AreaCodes
{
public:
    AreaCodes() = delete;

    struct Place
    {
        QString place;
        // Census region of a state, "Canada", "US Territory", "Caribbean",
        // "Atlantic", or empty for the toll-free codes.
        QString region;

        bool operator==(const Place&) const = default;
    };

    // Three-digit area code → (place, region); 442 entries.
    static const QHash<QString, Place>& northAmerica();
    // Calling code without "+" → country name; 91 entries.
    static const QHash<QString, QString>& countries();
    // The 44 two-digit country calling codes.
    static const QSet<QString>& twoDigitCallingCodes();

    // The number of leading digits that form the calling code of an
    // international number given without "+" or "00": 0 for an empty text,
    // 1 for 1 and 7, 2 for the two-digit codes, 3 otherwise.
    static int callingCodeLength(const QString& digits);

    // "212 · New York · Northeast", "800 · Toll-free", "+44 · United Kingdom";
    // a key in neither table is its own heading.
    static QString label(const QString& key);
};

} // namespace sol
