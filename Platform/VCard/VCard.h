#pragma once
// vCard reading and writing for the contact store.
//
// parse() reads vCard 2.1, 3.0 and 4.0 from the bytes of one .vcf file (one or more cards) and never
// throws: a bad file yields what could be read, with warnings, or a skip reason. serialize() writes
// one card as vCard 3.0 with CRLF line ends, folded at 75 octets without splitting a UTF-8 character.
// Properties and parameters the codec does not understand keep their value text unchanged, so a
// read followed by a write loses nothing.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace sol::vcard {

// One parameter of a property. The name is upper-case; values are unquoted and caret-decoded
// (RFC 6868), an unquoted comma list split into several values. While reading, bare 2.1 parameters
// (TEL;WORK;VOICE) become one TYPE parameter, ENCODING=BASE64 becomes ENCODING=b, and CHARSET and
// ENCODING=QUOTED-PRINTABLE are consumed by decoding the value, so they do not appear here.
struct Parameter
{
    QString name;
    QStringList values;

    bool operator==(const Parameter&) const = default;
};

struct Property
{
    QString group;                 // "item1"; empty when ungrouped
    QString name;                  // upper-case: "TEL", "X-ABLABEL"
    QList<Parameter> parameters;   // in file order
    QString rawValue;              // after unfolding, quoted-printable and charset decoding; vCard escapes in place

    // The value unescaped (\n \N \, \; \\) as one text.
    QString text() const;
    // A structured value (N, ADR, ORG) split at unescaped ';', each part unescaped.
    QStringList components() const;
    // Every value of that parameter (case-insensitive name), comma lists split.
    QStringList parameterValues(const QString& name) const;
    // The first value of that parameter as written, commas kept (LABEL="a, b"); empty when absent.
    QString parameterText(const QString& name) const;
    // Case-insensitive membership in the TYPE values.
    bool hasType(const QString& type) const;

    static Property text(const QString& name, const QString& value);
    static Property structured(const QString& name, const QStringList& parts);

    bool operator==(const Property&) const = default;
};

struct Card
{
    QString version;               // as read: "2.1", "3.0", "4.0"
    QList<Property> properties;    // in file order; BEGIN, END and VERSION are not in the list
    QStringList warnings;          // what was dropped, repaired or capped while reading
    bool damaged = false;          // read only partly (torn file, stray lines): never rewrite it automatically
    bool readOnly = false;         // a format that is not ours (e.g. VERSION 5.0)

    const Property* first(const QString& name) const;
    QList<const Property*> all(const QString& name) const;
};

struct ParseLimits
{
    qsizetype maxFileBytes = 16 * 1024 * 1024;
    qsizetype maxPhotoBytes = 8 * 1024 * 1024;
    int maxProperties = 10000;
};

struct ParseResult
{
    QList<Card> cards;
    QString skipReason;            // set when nothing was read, e.g. "empty file", "not a vCard"
    QStringList warnings;          // about the file as a whole
};

ParseResult parse(const QByteArray& bytes, const ParseLimits& limits = {});
QByteArray serialize(const Card& card);

// Escapes a text value (\\ \, \; and line breaks as \n), the inverse of Property::text().
QString escapeText(const QString& value);
// Splits at unescaped separators and unescapes each part.
QStringList splitEscaped(const QString& raw, QChar separator);

// The bytes of a PHOTO/LOGO/SOUND property: ENCODING=b / BASE64, or a data: URI. Empty for a plain
// URI, which is never fetched.
QByteArray decodeBinary(const Property& p);
// The media type of a binary property ("image/jpeg") from its data: URI, MEDIATYPE or TYPE; empty
// when unknown.
QString binaryMimeType(const Property& p);
// A vCard 3.0 ENCODING=b property holding the bytes.
Property binary(const QString& name, const QByteArray& bytes, const QString& mimeType);

} // namespace sol::vcard
