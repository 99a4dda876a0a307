#pragma once
// Splits a pasted postal address into street, city, state, postal code and
// country: the first address the address detector finds in the text, tidied.
// The street is cut before a trailing apartment or suite part ("Apt 4B",
// "#12"), words written all in lower case get a capital first letter, and a
// two-letter state and the postal code are upper-cased. Everything here is
// static, pure and never fails; what finds nothing returns nullopt.
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <optional>

namespace sol {

class AddressParser
{
public:
    AddressParser() = delete;

    struct Parsed
    {
        // Street lines joined by "\n"; every field is "" when not found.
        QString street{};
        QString city{};
        QString state{};
        QString postalCode{};
        QString country{};

        bool operator==(const Parsed&) const = default;
    };

    // The unit part at the end of a street line, in capture group 1:
    // a unit word (apt, suite, fl, ...) or "#" followed by a word.
    static const QRegularExpression& unitPattern();

    // The tidied first address in the text; nullopt when there is none or
    // when it has no city, state or postal code.
    static std::optional<Parsed> parse(const QString& text);
    static Parsed tidy(const Parsed& parsed);
    // The non-empty, trimmed lines of a street; a street of one line is split
    // before its unit part.
    static QStringList streetLines(const QString& street);
    // Gives every all-lower-case word a capital first letter; words with any
    // capital or not starting with a letter are left alone.
    static QString titleCased(const QString& text);
};

} // namespace sol
