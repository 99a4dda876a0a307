#pragma once
// vCard reading and writing for the contact store.
//
// parse() reads vCard 2.1, 3.0 and 4.0 from the bytes of one .vcf file (one or more cards) and never
// throws, crashes or stalls on bad input: a bad file yields what could be read, with warnings, or a
// skip reason. Folded lines are joined on bytes before any decoding; 2.1 quoted-printable is decoded
// over the whole value, then its charset; text that is not UTF-8 is read as Windows-1252 (with a
// warning) rather than with replacement characters. Values of every version are held in the escaped
// text form of 3.0, so a 2.1 comma becomes "\," and a quoted-printable line break "\n".
//
// serialize() writes one card in its own version: 4.0 as 4.0, every other version as 3.0. A property
// that is unchanged since it was read, in a card written in the version it was read in, is written
// as the bytes it was read from (name case, quoting, folding and line ends kept), so an edit changes
// only the lines it touched. Other lines are written with the card's own line ends (CRLF for a new
// card), folded at 75 octets without splitting a UTF-8 character. Values are written exactly as
// held, so properties and parameters the codec does not understand survive a read and a write
// unchanged; nothing a card holds can break the line structure (line breaks are escaped, illegal
// names left out).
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

} // namespace sol::vcard

// The codec's values hold only Qt's implicitly shared containers and plain values, so a list of
// them grows by moving bytes (a file of hundreds of thousands of cards or lines would otherwise
// move each element one at a time, every time its list grows). A member that keeps a pointer into
// itself would have to end this.
Q_DECLARE_TYPEINFO(sol::vcard::Parameter, Q_RELOCATABLE_TYPE);

namespace sol::vcard {

struct Property
{
    QString group;               // "item1"; empty when ungrouped
    QString name;                // upper-case: "TEL", "X-ABLABEL"
    QList<Parameter> parameters; // in file order
    QString rawValue;            // after unfolding, quoted-printable and charset decoding; vCard escapes in place
    // A line the reader could not or would not interpret (an illegal name, no ':', a value over the
    // size limits, too many parameters, a property past the count limit), or a run of such lines
    // that follow one another with nothing between them: the run is kept as one property, so a file
    // of millions of such lines costs one property, not millions. Group and name are set where they
    // could be read and every line of the run has the same; parameters and value stay empty, and
    // the lines are written back as they were read. Card::first() and Card::all() never return one.
    bool verbatim = false;
    int sourceLine = -1; // index into the card's CardSource; -1 for a property made here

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

    // Equal content; where a property was read from does not count.
    bool operator==(const Property& o) const
    {
        return group == o.group && name == o.name && parameters == o.parameters && rawValue == o.rawValue
               && verbatim == o.verbatim;
    }
};

} // namespace sol::vcard

Q_DECLARE_TYPEINFO(sol::vcard::Property, Q_RELOCATABLE_TYPE);

namespace sol::vcard {

// The bytes a card was read from, so a write can keep the lines it did not change. Copying it is
// cheap: the file's bytes and the list of properties are shared, not copied.
struct CardSource
{
    struct Span
    {
        qsizetype start = 0;
        qsizetype end = 0; // after the line break; start == end when absent
        // The line ends in a quoted-printable soft break with nothing after it: written as read,
        // it would continue into the line written after it, so the writer leaves the '=' out.
        bool openSoftBreak = false;
        bool operator==(const Span&) const = default;
    };
    QByteArray bytes;   // the whole file
    QString version;    // the version its lines are written in ("" when it had none)
    QByteArray lineEnd; // of its BEGIN line
    Span begin, versionLine, end;
    QList<Span> lines;          // per property read (all the lines of a verbatim run), indexed by Property::sourceLine
    QList<Property> properties; // every property as read, same index
};

// One of the ParseLimits below, as a read meets it: the file's size, a card's property count, a
// binary value's size, a line's parameter values (or the parts of an N, ADR or ORG).
enum class Limit { none, fileBytes, properties, photoBytes, parameterValues };

struct Card
{
    QString version;            // as read: "2.1", "3.0", "4.0"
    QList<Property> properties; // in file order; BEGIN, END and VERSION are not in the list
    QStringList warnings;       // what was dropped, repaired or capped while reading
    // Read only partly or by a guess (missing END, dropped lines or parameters, a nested card, bad
    // quoted-printable, a Windows-1252 fallback, a capped photo): never rewrite it automatically.
    bool damaged = false;
    bool readOnly = false; // a format that is not ours (e.g. VERSION 5.0), read with 4.0 rules
    // The first of the ParseLimits the read met, which kept something unread (the card is damaged).
    Limit limitMet = Limit::none;
    CardSource source; // empty for a card made here

    const Property* first(const QString& name) const;
    QList<const Property*> all(const QString& name) const;
};

} // namespace sol::vcard

Q_DECLARE_TYPEINFO(sol::vcard::Card, Q_RELOCATABLE_TYPE);

namespace sol::vcard {

// Beyond these the reader reads the first maxFileBytes; a larger binary value, a property with more
// parameter values than maxParameterValues (or an N, ADR or ORG with more parts), and the properties
// after maxProperties of one card are kept verbatim, uninterpreted, each with a warning, and the card
// is marked damaged.
struct ParseLimits
{
    qsizetype maxFileBytes = 16 * 1024 * 1024;
    qsizetype maxPhotoBytes = 8 * 1024 * 1024;
    int maxProperties = 10000;
    int maxParameterValues = 1000;
};

struct ParseResult
{
    QList<Card> cards;
    QString skipReason;   // set when no card was read: "empty file", "not a vCard", "no readable card"
    QStringList warnings; // about the file as a whole
    // The first limit the read met: the file's size, or one a card met (a card kept or dropped).
    Limit limitMet = Limit::none;
};

ParseResult parse(const QByteArray& bytes, const ParseLimits& limits = {});
// The same as parse(file.sliced(begin, end - begin)), but the cards keep the whole file as the bytes
// they were read from, shared, instead of a copy of their part: reading each card of a file of
// many alone costs no copy of each.
ParseResult parse(const QByteArray& file, qsizetype begin, qsizetype end, const ParseLimits& limits = {});
QByteArray serialize(const Card& card);

// Whether a read of these bytes (a file, or one card of one) with these limits would read them whole:
// Limit::none when it would, else the limit that would keep something unread. Exact, as it is the
// reader's own verdict; bytes too small to meet a limit (the usual card) are answered from a count of
// their line starts and separators without reading them, so checking a card costs little beside
// writing it.
Limit limitMet(const QByteArray& bytes, const ParseLimits& limits = {});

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
