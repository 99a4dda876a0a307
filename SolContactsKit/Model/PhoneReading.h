#pragma once
// PhoneReading: what the phone numbers compared together mean. Built once
// from every text of a number that one comparison meets (the versions of a
// card in a three-way change; all of a person's cards and their versions
// when a change goes from one card to the others), so one text reads one way
// in every version and on every card. Pure; any thread; the object itself is
// not shared between threads.
//
// Each text reads as the phone-number library reads it in one country: its
// national prefixes for parsing (a trunk prefix, a carrier code, a dialling
// prefix, a mobile's "15"), its international prefix, letters on a keypad,
// an extension where the library reads one. A number written with its
// country code ("+33 6 12 34 56 78", "+44 (0)20 7946 0018", or "00" before
// a number valid abroad) is read as written. One written without it is
// read, per distinct text, in
//   1. the country of a code another compared text writes this very number
//      with (read there, the text is that text's number: "06 12 34 56 78"
//      beside "+33 6 12 34 56 78"; the device that wrote the code said where
//      it is); of countries named equally often, the locale's, else none;
//   2. else the user's locale's country, where it is a valid number there;
//   3. else the country of the code the compared texts are written with
//      most (counted once per number), where it is valid there (of equals,
//      the locale's, else none);
//   4. else the locale's country where it reads as a number there at all;
//      else it is taken by its digits.
// A text of digits and punctuation whose number no other compared text
// could be (none ends in its last digits, which every form of a number
// shares) needs no country: it is taken by its digits, as nothing it is
// compared with could mean the same. A text of digits and punctuation is
// read by the library's tables without asking the library where they give
// its reading (PhoneReadingLibraryTest holds this for every region).
//
// A reading's key is the national number without leading zeros (the same
// written nationally or internationally, and whatever trunk prefix), its
// extension after ";"; its meaning the country code and the national number
// as the country has it (Italy's keep their 0). What is taken by its digits
// is keyed the same way: its digits without leading zeros.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace sol {

class PhoneReading
{
public:
    struct Read
    {
        // The number without its country: "612345678", "3125551931;12"
        // (pairing finds a number by its meaning).
        QString key;
        // What it says: "+33612345678", "+390212345678",
        // "+13125551931;ext=12"; "#" and the key for what is taken by its
        // digits.
        QString meaning;
    };

    // Reads every text of `texts` as one comparison; `region` (ISO 3166,
    // "FR") is the user's country, the default locale's where empty (the
    // United States where that names none).
    explicit PhoneReading(const QStringList& texts, const QString& region = {});

    // The reading of `text`: one of the texts given, else read alone.
    Read of(const QString& text) const;

    // `text` read alone in `region` ("ZZ": only with its code), as the
    // phone-number library reads it; nothing where it reads no number.
    static std::optional<Read> readIn(const QString& text, const QString& region);

    // The user's country as the default locale names it.
    static QString localeRegion();

    // Loads the phone-number library's tables (tens of milliseconds the
    // first time in a process); call once off the GUI thread at start.
    static void warmUp();

private:
    // Each text's form, and each form's reading.
    QHash<QString, qsizetype> m_classOf;
    QList<Read> m_reads;
    QString m_region;
};

} // namespace sol
