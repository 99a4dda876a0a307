/*
 * Writes a made-up address book to disk as vCard 3.0 files, with every choice drawn from one
 * seeded random generator. writeBook makes the account folders, draws each person's name and id,
 * and hands the generator on to card, which draws the fields and collects them in a CardWriter;
 * the finished bytes go to writeFile. Because all steps share the generator, adding, dropping or
 * reordering a single draw changes everything after it, and so the whole book for a given seed.
 * Values are escaped as they are added, while folding waits until the lines are complete.
 */
#include "tests/common/BookGenerator.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QUuid>

namespace sol::test {

namespace {

const QStringList givenNames =
    QStringLiteral(
        "Ada Alma Anouk Bela Cato Dario Edda Elio Fenna Gaspar Hedda Ilse Joris Kaia Lenn Mira Nadia Oskar Pia Quirin "
        "Rosa Sven Tilda Ugo Vemi Wendel Xenia Yara Zeno Émile Søren Zoë")
        .split(QLatin1Char(' '));
const QStringList familyNames =
    QStringLiteral(
        "Abernethy Brevell Castagna Dunmore Eklund Fairweather Gorrin Halloran Ivers Jarrow Kettering Lindqvist "
        "Marchetti Novak Orsay Pellham Quist Rowntree Sallow Thorne Underhill Valdane Wexford Yelland Zellner Øster "
        "Núñez")
        .split(QLatin1Char(' '));
const QStringList companies = QStringLiteral("Tandrill Corp|Northwind Labs|Acme Widgets|Bluefield Partners|"
                                             "Cedar Health|Orbit Freight|Lumen Studio|Harbor Bank")
                                  .split(QLatin1Char('|'));
const QStringList titles = {QStringLiteral("Engineer"), QStringLiteral("Manager"), QStringLiteral("Designer"),
                            QStringLiteral("Director"), QStringLiteral("Analyst")};
const QStringList streets = {QStringLiteral("Main St"), QStringLiteral("Ocean Ave"), QStringLiteral("Sunset Blvd"),
                             QStringLiteral("Elm St")};
const QStringList domains = {QStringLiteral("gmail.com"), QStringLiteral("example.org"),
                             QStringLiteral("mail.example.net"), QStringLiteral("tandrill.com")};
// Kept together so that a card's phone numbers and postal address agree on one place.
struct City
{
    const char* name;
    const char* state;
    const char* zip;
    const char* areaCode;
};
const City cities[] = {{"Los Angeles", "CA", "90012", "213"}, {"Santa Monica", "CA", "90401", "310"},
                       {"Burbank", "CA", "91502", "818"},     {"New York", "NY", "10001", "212"},
                       {"Chicago", "IL", "60601", "312"},     {"Austin", "TX", "78701", "512"},
                       {"Seattle", "WA", "98101", "206"}};

// Text that must stay text wherever it shows: direction controls that would
// turn a value around, markup, a link, a mnemonic, a very long run.
const QStringList hostileTexts = {
    QStringLiteral("\u202Emoc.elpmaxe@eve"),
    QStringLiteral("<b>bold</b> <i>and</i> <a href=\"https://example.com\">a link</a>"),
    QStringLiteral("<img src=\"file:///etc/passwd\"> &amp; &lt;tag&gt;"),
    QStringLiteral("R&D && &&Co"),
    QStringLiteral("\u202B\u05E9\u05DC\u05D5\u05DD \u2067isolate\u2069 \u200Fmark"),
    QStringLiteral("%1 %n %s \\n \\, ;;;"),
    QString(300, QLatin1Char('W')),
    QStringLiteral("😀👩‍👩‍👧‍👦 \u0301\u0301\u0301 Zalgo"),
};

// Collects a card's lines in order and turns them into bytes at the end. Callers choose between
// add, which takes the value as it is, and addText, which escapes it. A value whose semicolons
// separate parts must go through add, with each part escaped beforehand.
class CardWriter
{
public:
    void add(const QString& name, const QString& value) { m_lines.append(name + QLatin1Char(':') + value); }
    void addText(const QString& name, const QString& value) { add(name, escaped(value)); }
    QByteArray bytes() const
    {
        QByteArray out = "BEGIN:VCARD\r\nVERSION:3.0\r\n";
        // Folded after conversion to UTF-8, since the limit counts octets, not characters.
        for (const QString& line : m_lines)
            out += folded(line.toUtf8());
        return out + "END:VCARD\r\n";
    }

    static QString escaped(QString text)
    {
        // The backslash has to go first: done after the comma, it would double the backslash just
        // added, and "a,b" would end as "a\\,b" instead of "a\,b".
        text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        text.replace(QLatin1Char(','), QStringLiteral("\\,"));
        text.replace(QLatin1Char(';'), QStringLiteral("\\;"));
        text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
        return text;
    }

private:
    // Lines folded at 75 octets, never inside a UTF-8 character.
    static QByteArray folded(const QByteArray& line)
    {
        QByteArray out;
        qsizetype at = 0;
        // Later lines take only 74 octets, because the space that marks a continuation counts too.
        // A line of 200 ASCII bytes is cut into 75, 74 and 51.
        qsizetype width = 75;
        while (line.size() - at > width) {
            qsizetype cut = at + width;
            // Bytes of the form 10xxxxxx continue a character, so the cut moves back to that
            // character's first byte. If the second byte of an é is at index 75, the cut falls at
            // 74 and the é starts the next line whole.
            while (cut > at && (uchar(line[cut]) & 0xC0) == 0x80)
                --cut;
            out += line.mid(at, cut - at) + "\r\n ";
            at = cut;
            width = 74;
        }
        return out + line.mid(at) + "\r\n";
    }

    QStringList m_lines;
};

// A square of one random hue, as base64, whose alphabet holds nothing that needs escaping.
QByteArray photo(QRandomGenerator& rng)
{
    QImage image(48, 48, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(rng.bounded(360), 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 80);
    return bytes.toBase64();
}

QByteArray card(QRandomGenerator& rng, const QString& uid, const QString& given, const QString& family,
                const BookShape& shape)
{
    // With 4 percent, draws 0 to 3 of 0 to 99 are hostile; 0 gives none and 100 makes every card
    // so.
    const bool hostile = int(rng.bounded(100)) < shape.hostilePercent;
    const auto pick = [&rng](const QStringList& from) { return from.at(rng.bounded(int(from.size()))); };
    const auto hostileText = [&] { return pick(hostileTexts); };
    const City& city = cities[rng.bounded(int(std::size(cities)))];
    CardWriter c;
    c.add(QStringLiteral("UID"), uid);
    // The coin is tossed only for a hostile card, so changing hostilePercent also shifts the later
    // draws of the book.
    const QString shownGiven = hostile && rng.bounded(2) ? hostileText() : given;
    // The semicolons between the parts must stay bare while those inside a name are escaped;
    // otherwise the hostile text with ";;;" would spill into further parts.
    c.add(QStringLiteral("N"),
          CardWriter::escaped(family) + QLatin1Char(';') + CardWriter::escaped(shownGiven) + QStringLiteral(";;;"));
    c.addText(QStringLiteral("FN"), shownGiven + QLatin1Char(' ') + family);
    if (rng.bounded(10) < 6) {
        c.addText(QStringLiteral("ORG"), hostile && rng.bounded(2) ? hostileText() : pick(companies));
        c.addText(QStringLiteral("TITLE"), pick(titles));
    }
    const char* phoneTypes[] = {"CELL", "HOME", "WORK"};
    // The count, one to three, is drawn in the initialiser so that it is drawn once; in the
    // condition it would be drawn anew on each pass.
    for (int i = 0, n = 1 + int(rng.bounded(3)); i < n; ++i) {
        // The last four digits are padded with zeros: a draw of 42 in Los Angeles gives "+1 (213)
        // 555-0042".
        QString number = QStringLiteral("+1 (%1) 555-%2")
                             .arg(QLatin1String(city.areaCode))
                             .arg(rng.bounded(10000), 4, 10, QLatin1Char('0'));
        if (hostile && i == 0)
            number = QStringLiteral("\u202E") + number;
        c.add(QStringLiteral("TEL;TYPE=") + QLatin1String(phoneTypes[rng.bounded(3)]), number);
    }
    for (int i = 0, n = int(rng.bounded(3)); i < n; ++i) {
        QString address = QStringLiteral("%1.%2%3@%4")
                              .arg(given.toLower(), family.toLower())
                              .arg(1 + rng.bounded(99))
                              .arg(pick(domains));
        // Relies on the first hostile text being the reversed address, so new texts belong after
        // it.
        if (hostile && i == 0)
            address = hostileTexts.first();
        c.addText(QStringLiteral("EMAIL;TYPE=") + (rng.bounded(2) ? QStringLiteral("HOME") : QStringLiteral("WORK")),
                  address);
    }
    if (rng.bounded(10) < 7) {
        const QString street = QStringLiteral("%1 %2").arg(1 + rng.bounded(9999)).arg(pick(streets));
        // The four values go in through a single arg call, which doesn't look for placeholders in
        // what it has just inserted. One of the hostile texts contains "%1", which chained calls
        // would fill with the next value.
        c.add(QStringLiteral("ADR;TYPE=HOME"),
              QStringLiteral(";;%1;%2;%3;%4;USA")
                  .arg(CardWriter::escaped(hostile ? street + QLatin1Char('\n') + hostileText() : street),
                       QLatin1String(city.name), QLatin1String(city.state), QLatin1String(city.zip)));
    }
    // Days stop at 28 so that every month has them; years run from 1950 to 2005.
    if (rng.bounded(10) < 2)
        c.add(QStringLiteral("BDAY"), QStringLiteral("%1-%2-%3")
                                          .arg(1950 + rng.bounded(56))
                                          .arg(1 + rng.bounded(12), 2, 10, QLatin1Char('0'))
                                          .arg(1 + rng.bounded(28), 2, 10, QLatin1Char('0')));
    if (hostile) {
        // One to forty texts joined by line breaks, which escaping then turns into "\n", so the
        // note remains one property.
        QStringList note;
        for (int i = 0, n = 1 + int(rng.bounded(40)); i < n; ++i)
            note.append(hostileText());
        c.addText(QStringLiteral("NOTE"), note.join(QLatin1Char('\n')));
    } else if (rng.bounded(10) == 0) {
        c.addText(QStringLiteral("NOTE"), QStringLiteral("Met at the spring meetup, likes hiking."));
    }
    if (int(rng.bounded(100)) < shape.photoPercent)
        c.add(QStringLiteral("PHOTO;ENCODING=b;TYPE=JPEG"), QString::fromLatin1(photo(rng)));
    return c.bytes();
}

// True only if the file opened and took every byte. An existing file is replaced, but the folder
// must already be there.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Built from the generator's own draws, as QUuid::createUuid would give other ids, and so other
// file names, on each run.
QString uuidFrom(QRandomGenerator& rng)
{
    const quint32 a = rng.generate();
    const quint16 b = quint16(rng.generate()), c = quint16(rng.generate());
    uchar d[8];
    for (uchar& byte : d)
        byte = uchar(rng.bounded(256));
    return QUuid(a, b, c, d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7]).toString(QUuid::WithoutBraces);
}

} // namespace

// Only card files that were written in full are counted, not the displayname files. With any
// people to write, shape.accounts needs at least one name, since its size is the divisor below.
int writeBook(const QString& root, const BookShape& shape)
{
    QRandomGenerator rng(shape.seed);
    QStringList folders;
    for (const QString& name : shape.accounts) {
        const QString folder = root + QLatin1Char('/') + name.toLower();
        QDir().mkpath(folder);
        writeFile(folder + QStringLiteral("/displayname"), name.toUtf8() + '\n');
        folders.append(folder);
    }
    int written = 0;
    for (int i = 0; i < shape.people; ++i) {
        const QString given = givenNames.at(rng.bounded(int(givenNames.size())));
        const QString family = familyNames.at(rng.bounded(int(familyNames.size())));
        const QString uid = uuidFrom(rng);
        // People go round the accounts in turn: with three, persons 0 to 3 land in folders 0, 1, 2
        // and 0.
        const qsizetype account = i % folders.size();
        written += writeFile(folders[account] + QLatin1Char('/') + uid + QStringLiteral(".vcf"),
                             card(rng, uid, given, family, shape));
        // The second card goes to the next folder, wrapping from the last to the first, so it is
        // never beside the first card. It shares the drawn name but has its own id, and card draws
        // its other fields afresh.
        if (folders.size() > 1 && int(rng.bounded(100)) < shape.duplicatePercent) {
            const QString other = uuidFrom(rng);
            written += writeFile(folders[(account + 1) % folders.size()] + QLatin1Char('/') + other
                                     + QStringLiteral(".vcf"),
                                 card(rng, other, given, family, shape));
        }
    }
    return written;
}

} // namespace sol::test
