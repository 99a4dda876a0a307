// The vCard codec against the corpus of real-world shaped files (tests/data/vcard, with its decoded
// truth in expected.json), plus the writer's folding and escaping and the reader's limits.
#include "Platform/VCard/VCard.h"
#include "tests/common/TempDir.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <gtest/gtest.h>

using namespace sol::vcard;

// Readable failure messages: gtest would print Qt strings as lists of 2-byte objects, and a
// PrintTo overload here would clash with the instantiations of other test files.
static std::string str(const QString& s)
{
    return s.toStdString();
}
static std::string str(const QStringList& l)
{
    return "[" + l.join(QStringLiteral("|")).toStdString() + "]";
}
// Used in failure messages only: a TYPE parameter with two values prints as [TYPE=work|voice], and
// parameters follow one another in card order.
static std::string describeParameters(const QList<Parameter>& ps)
{
    std::string out;
    for (const Parameter& p : ps)
        out += "[" + p.name.toStdString() + "=" + p.values.join(QStringLiteral("|")).toStdString() + "]";
    return out;
}

namespace {

// The file is parsed once, on first use, and the same object then serves the list of test names
// and the tests themselves. Its keys are corpus file names with their extension. A file that
// cannot be parsed gives an empty object and so no corpus tests.
const QJsonObject& expectations()
{
    static const QJsonObject all =
        QJsonDocument::fromJson(sol::test::corpusCard(QStringLiteral("expected.json"))).object();
    return all;
}

std::vector<std::string> corpusNames()
{
    std::vector<std::string> names;
    for (const QString& key : expectations().keys())
        names.push_back(key.toStdString());
    return names;
}

QStringList toStringList(const QJsonValue& v)
{
    QStringList out;
    for (const QJsonValue& item : v.toArray())
        out << item.toString();
    return out;
}

// Collects the decoded text of the properties with this name, in card order. That order matters,
// because callers compare the list with the one in the JSON file position by position.
QStringList texts(const Card& card, const QString& name)
{
    QStringList out;
    for (const Property* p : card.all(name))
        out << p->text();
    return out;
}

// TYPE values keep the case they were written in, while the expected lists are in capitals, so
// callers raise the read values before comparing.
QStringList upper(QStringList l)
{
    for (QString& s : l)
        s = s.toUpper();
    return l;
}

// "item1.X-ABLabel" names a grouped property; "ADR.LABEL" names a parameter of an ungrouped one.
struct ValueLookup
{
    // Points into the card that was searched, so it is usable only while that card lives and its
    // property list is unchanged. Null means nothing was found. An empty parameter means the value
    // of the property itself is wanted.
    const Property* property = nullptr;
    QString parameter;
};

// A key with a dot is tried as group and name first. For item1.X-ABLabel the first property in
// group item1 with that name is returned; for ADR.LABEL no property has a group ADR, so the search
// falls back to the first ADR and hands LABEL on as a parameter name. Groups are compared exactly,
// names without regard to case.
ValueLookup lookUp(const Card& card, const QString& key)
{
    const qsizetype dot = key.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return {card.first(key), {}};
    const QString group = key.left(dot);
    const QString name = key.mid(dot + 1);
    for (const Property& p : card.properties) {
        if (p.group == group && p.name.compare(name, Qt::CaseInsensitive) == 0)
            return {&p, {}};
    }
    return {card.first(group), name};
}

// A property the expected card may lack: null there means the card has none.
void checkOptional(const Card& card, const QString& name, const QJsonValue& expected, bool structured)
{
    SCOPED_TRACE(name.toStdString());
    const Property* p = card.first(name);
    // A JSON null is a claim in itself: the property must not exist. That differs from a key left
    // out of the file, for which the caller does not come here at all.
    if (expected.isNull()) {
        EXPECT_EQ(p, nullptr);
        return;
    }
    ASSERT_NE(p, nullptr);
    if (structured)
        EXPECT_EQ(str(p->components()), str(toStringList(expected)));
    else
        EXPECT_EQ(str(p->text()), str(expected.toString()));
}

// Compares one card with its JSON description. Most keys are optional and checked only when given,
// so a description can stay short. The ASSERT macros return from this function alone: after one
// fails the caller still goes on to the next card, and the SCOPED_TRACE lines say which card and
// property were meant.
void checkCard(const Card& card, const QJsonObject& want, const QString& verdict)
{
    const struct
    {
        const char* key;
        const char* name;
        bool structured;
    } optionals[] = {{"fn", "FN", false}, {"n", "N", true}, {"org", "ORG", true}, {"uid", "UID", false}};
    for (const auto& o : optionals) {
        if (want.contains(QLatin1String(o.key)))
            checkOptional(card, QLatin1String(o.name), want.value(QLatin1String(o.key)), o.structured);
    }
    // Phone numbers and e-mail addresses are compared whether or not the keys are given. A missing
    // key reads as an empty list, so a card that holds a number the JSON file does not mention
    // fails here.
    EXPECT_EQ(str(texts(card, QStringLiteral("TEL"))), str(toStringList(want.value(QLatin1String("tel")))));
    EXPECT_EQ(str(texts(card, QStringLiteral("EMAIL"))), str(toStringList(want.value(QLatin1String("email")))));

    const QJsonObject values = want.value(QLatin1String("values")).toObject();
    for (auto it = values.begin(); it != values.end(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        const ValueLookup found = lookUp(card, it.key());
        ASSERT_NE(found.property, nullptr);
        // The JSON type chooses the comparison. A parameter key compares the parameter's text, a
        // plain string the decoded value, and an array the parts. Parts are split at semicolons,
        // except in CATEGORIES, whose raw value is a comma list and is split by splitEscaped so
        // that escaped commas stay inside their item.
        if (!found.parameter.isEmpty()) {
            EXPECT_EQ(str(found.property->parameterText(found.parameter)), str(it.value().toString()));
        } else if (!it.value().isArray()) {
            EXPECT_EQ(str(found.property->text()), str(it.value().toString()));
        } else if (found.property->name == QLatin1String("CATEGORIES")) {
            EXPECT_EQ(str(splitEscaped(found.property->rawValue, QLatin1Char(','))), str(toStringList(it.value())));
        } else {
            EXPECT_EQ(str(found.property->components()), str(toStringList(it.value())));
        }
    }

    if (want.contains(QLatin1String("photo"))) {
        const QJsonObject photo = want.value(QLatin1String("photo")).toObject();
        const Property* p = card.first(QStringLiteral("PHOTO"));
        ASSERT_NE(p, nullptr);
        // The JSON file holds only the length, the SHA-256 digest and the type of the picture. The
        // length is compared as well because it tells a cut picture from an altered one, which the
        // digest alone cannot.
        const QByteArray bytes = decodeBinary(*p);
        EXPECT_EQ(bytes.size(), photo.value(QLatin1String("bytes")).toInteger());
        EXPECT_EQ(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex(),
                  photo.value(QLatin1String("sha256")).toString().toLatin1());
        EXPECT_EQ(binaryMimeType(*p), photo.value(QLatin1String("mime")).toString());
    }
    if (want.contains(QLatin1String("photo_uri"))) {
        const Property* p = card.first(QStringLiteral("PHOTO"));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->text(), want.value(QLatin1String("photo_uri")).toString());
        EXPECT_TRUE(decodeBinary(*p).isEmpty()) << "a photo given as a URI is neither decoded nor fetched";
    }

    const QJsonValue telTypes = want.value(QLatin1String("tel_types"));
    if (telTypes.isArray()) {
        const QList<const Property*> tels = card.all(QStringLiteral("TEL"));
        const QJsonArray types = telTypes.toArray();
        // Two shapes are accepted. A list of lists gives the types of each phone number in turn,
        // and the counts must then agree; a flat list describes only the first number.
        if (!types.isEmpty() && types.first().isArray()) {
            ASSERT_EQ(tels.size(), types.size());
            for (qsizetype i = 0; i < tels.size(); ++i)
                EXPECT_EQ(upper(tels[i]->parameterValues(QStringLiteral("TYPE"))), toStringList(types[i]));
        } else {
            ASSERT_FALSE(tels.isEmpty());
            EXPECT_EQ(upper(tels.first()->parameterValues(QStringLiteral("TYPE"))), toStringList(telTypes));
        }
    }
    if (want.contains(QLatin1String("sort_as"))) {
        const Property* n = card.first(QStringLiteral("N"));
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->parameterValues(QStringLiteral("SORT-AS")), toStringList(want.value(QLatin1String("sort_as"))));
    }
    if (want.contains(QLatin1String("pref_email"))) {
        // If several addresses carry PREF=1 the last of them is compared, and with none the string
        // stays empty.
        QString pref;
        for (const Property* p : card.all(QStringLiteral("EMAIL"))) {
            if (p->parameterValues(QStringLiteral("PREF")).contains(QLatin1String("1")))
                pref = p->text();
        }
        EXPECT_EQ(pref, want.value(QLatin1String("pref_email")).toString());
    }
    if (want.contains(QLatin1String("birthday"))) {
        // Kept as written for the store to read, including Apple's year-omitted marker.
        ASSERT_NE(card.first(QStringLiteral("BDAY")), nullptr);
    }

    const QString warnings = card.warnings.join(QLatin1Char('\n'));
    // Expected warnings are fragments looked for in the joined text, so the reader's full wording
    // may change around them. Warnings beyond the listed ones are not an error at this point; the
    // verdict below decides whether there may be any.
    for (const QString& fragment : toStringList(want.value(QLatin1String("warnings"))))
        EXPECT_TRUE(warnings.contains(fragment)) << fragment.toStdString() << " not in: " << warnings.toStdString();

    // The verdict read stands for a card taken in completely: not damaged, not read-only and
    // without a warning. With another verdict one of the two flags must be set and a warning must
    // say why. The skip verdict never arrives here, because the calling test returns before it
    // looks at cards.
    if (verdict == QLatin1String("read")) {
        EXPECT_FALSE(card.damaged);
        EXPECT_FALSE(card.readOnly);
        EXPECT_TRUE(card.warnings.isEmpty()) << warnings.toStdString();
    } else {
        EXPECT_TRUE(card.damaged || card.readOnly) << "a partly read card must never be rewritten on its own";
        EXPECT_FALSE(card.warnings.isEmpty());
        EXPECT_EQ(card.readOnly, want.value(QLatin1String("read_only")).toBool());
    }
    // A replacement character in a raw value means that bytes were lost in decoding. It is
    // accepted only if the card's warnings mention quoted-printable, so that the loss has at least
    // been reported.
    for (const Property& p : card.properties)
        EXPECT_FALSE(p.rawValue.contains(QChar::ReplacementCharacter)
                     && !warnings.contains(QLatin1String("quoted-printable")))
            << p.name.toStdString() << " holds U+FFFD";
}

class VCardCorpus : public ::testing::TestWithParam<std::string>
{
};

TEST_P(VCardCorpus, ReadsWhatExpectedJsonLists)
{
    const QString name = QString::fromStdString(GetParam());
    const QJsonObject want = expectations().value(name).toObject();
    const QString verdict = want.value(QLatin1String("verdict")).toString();
    const ParseResult result = parse(sol::test::corpusCard(name));

    // A skipped file must give no cards but a reason. The comparison runs from the reader to the
    // file: the reader's reason has to occur within the longer explanation in the JSON, not the
    // other way round.
    if (verdict == QLatin1String("skip")) {
        EXPECT_TRUE(result.cards.isEmpty());
        const QString why = want.value(QLatin1String("why")).toString();
        // This check is needed beside the next one, because every string contains the empty string
        // and a missing reason would otherwise match.
        EXPECT_FALSE(result.skipReason.isEmpty());
        EXPECT_TRUE(why.contains(result.skipReason)) << result.skipReason.toStdString();
        return;
    }
    EXPECT_TRUE(result.skipReason.isEmpty());
    EXPECT_TRUE(result.warnings.isEmpty()) << result.warnings.join(QLatin1Char('\n')).toStdString();
    const QJsonArray cards = want.value(QLatin1String("cards")).toArray();
    ASSERT_EQ(result.cards.size(), cards.size());
    // A file with cards of different versions lists them with slashes, as in 2.1/3.0, one for each
    // card in order. A single version serves for the whole file, since positions past the end of
    // the list fall back to the first entry.
    const QStringList versions = want.value(QLatin1String("version")).toString().split(QLatin1Char('/'));
    for (qsizetype i = 0; i < cards.size(); ++i) {
        SCOPED_TRACE("card " + std::to_string(i));
        EXPECT_EQ(result.cards[i].version, versions.value(i, versions.first()));
        checkCard(result.cards[i], cards[i].toObject(), verdict);
    }
}

// Writing and reading again gives the same properties, and writing that again the same bytes; a
// card is written in its own version (4.0 as 4.0, the rest as 3.0).
TEST_P(VCardCorpus, RoundTripKeepsEveryProperty)
{
    const QString name = QString::fromStdString(GetParam());
    const ParseResult first = parse(sol::test::corpusCard(name));
    for (const Card& card : first.cards) {
        const bool v4 = card.version == QLatin1String("4.0");
        const QByteArray written = serialize(card);
        const ParseResult again = parse(written);
        ASSERT_EQ(again.cards.size(), 1);
        const Card& reread = again.cards.first();
        EXPECT_EQ(reread.version, v4 ? QStringLiteral("4.0") : QStringLiteral("3.0"));
        // A damaged card may warn again when its output is read, because lines that were kept
        // unread are still unreadable. For an undamaged card the writer's own output must read
        // without any complaint.
        if (!card.damaged) {
            EXPECT_TRUE(reread.warnings.isEmpty()) << reread.warnings.join(QLatin1Char('\n')).toStdString();
            EXPECT_FALSE(reread.damaged);
        }
        ASSERT_EQ(reread.properties.size(), card.properties.size());
        // Properties are paired by position, so a change of order fails as surely as a changed
        // value. The raw value is compared instead of the decoded text, which would hide a
        // difference in escaping.
        for (qsizetype i = 0; i < card.properties.size(); ++i) {
            const Property& a = card.properties[i];
            const Property& b = reread.properties[i];
            SCOPED_TRACE(a.name.toStdString());
            EXPECT_EQ(b.group, a.group);
            EXPECT_EQ(b.name, a.name);
            EXPECT_EQ(b.verbatim, a.verbatim);
            EXPECT_EQ(str(b.rawValue), str(a.rawValue));
            EXPECT_TRUE(b.parameters == a.parameters);
        }
        // Writing the reread card must give the same bytes, which shows that the output has
        // settled after one pass and does not drift with each save.
        EXPECT_EQ(serialize(reread).toStdString(), written.toStdString());
        // A card written afresh (no source to keep lines from) is folded at 75 octets.
        Card fresh = card;
        // The source holds the positions of the lines the card was read from, and the writer uses
        // it to give untouched lines back as they were. Clearing it makes the writer compose each
        // line itself, so that its own folding is what gets measured; kept lines may be longer
        // than 75 octets.
        fresh.source = {};
        for (const QByteArray& line : serialize(fresh).split('\n'))
            EXPECT_LE(line.size(), 76) << line.constData(); // 75 octets and the CR
    }
}

INSTANTIATE_TEST_SUITE_P(Files, VCardCorpus, ::testing::ValuesIn(corpusNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             // Corpus names end in .vcf, whose four characters are cut off before
                             // the other characters that GoogleTest does not allow are replaced. A
                             // name shorter than four characters would not survive this
                             // arithmetic.
                             std::string n = info.param.substr(0, info.param.size() - 4);
                             for (char& c : n) {
                                 if (!isalnum(uchar(c)))
                                     c = '_';
                             }
                             return n;
                         });

// A card written afresh (its source forgotten) for one file of each kind, compared line by line with
// a reviewed reference.
TEST(VCardWriter, MatchesReferenceFiles)
{
    const QDir dir(sol::test::testDataPath(QStringLiteral("vcard-written")));
    const QStringList references = dir.entryList({QStringLiteral("*.vcf")}, QDir::Files);
    ASSERT_FALSE(references.isEmpty());
    for (const QString& name : references) {
        SCOPED_TRACE(name.toStdString());
        // The reference folder decides which files are compared: each reference has the name of
        // the corpus file it was made from. That corpus file must hold exactly one card.
        const ParseResult result = parse(sol::test::corpusCard(name));
        ASSERT_EQ(result.cards.size(), 1);
        Card card = result.cards.first();
        card.source = {};
        const QList<QByteArray> written = serialize(card).split('\n');
        const QList<QByteArray> reference = sol::test::readFile(dir.filePath(name)).split('\n');
        // The loop runs to the longer of the two lists, and value() gives an empty array past the
        // end of the shorter one. Extra or missing lines are thus reported with their numbers
        // instead of reading out of range.
        for (qsizetype i = 0; i < std::max(written.size(), reference.size()); ++i)
            EXPECT_EQ(written.value(i).toStdString(), reference.value(i).toStdString()) << "line " << i + 1;
    }
}

// What a corpus file holds beyond the mapped fields is written back as read: unknown properties
// and parameters keep their bytes, and 2.1 quoted-printable becomes plain 3.0 text.
TEST(VCardWriter, WritesCorpusFilesAsExpected)
{
    struct Case
    {
        const char* file;
        QList<QByteArray> written;
        QList<QByteArray> absent;
    };
    // Fragments that begin and end with a line break must match a whole physical line; those
    // without may match inside one. The last case also checks for absence, since the old encoding
    // and charset parameters would be wrong beside text that has already been decoded.
    const QList<Case> cases = {
        {"icloud-macos-full.vcf",
         {"\r\nX-ABUID:3F1C9E7A-52B0-4D8E-9A61-0C7E2B94D15F\\:ABPerson\r\n",
          "\r\nBDAY;X-APPLE-OMIT-YEAR=1604:1604-11-23\r\n", "\r\nitem1.X-ABLabel:_$!<Mobile>!$_\r\n"},
         {}},
        {"bad-version-5.vcf", {"\r\nX-FUTURE-PROP;FOO=bar:something a 4.0 reader has never seen\r\n"}, {}},
        {"outlook-v21-qp.vcf",
         {"\r\nTEL;TYPE=WORK,VOICE:+49 30 5550 1234\r\n", "ADR;TYPE=WORK,PREF:;;Industriestraße 41\\nHalle 3;Lübbenau;",
          "Bevorzugt Anrufe vormittags\\, nie nach 16 Uhr."},
         {"QUOTED-PRINTABLE", "CHARSET"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const ParseResult r = parse(sol::test::corpusCard(QLatin1String(c.file)));
        ASSERT_EQ(r.cards.size(), 1);
        const QByteArray written = serialize(r.cards.first());
        for (const QByteArray& line : c.written)
            EXPECT_TRUE(written.contains(line)) << line.constData();
        for (const QByteArray& word : c.absent)
            EXPECT_FALSE(written.contains(word)) << word.constData();
    }
}

// The value bytes of every content line, unfolded (CRLF or LF, then one space or TAB, removed).
QList<QByteArray> valueBytes(QByteArray bytes)
{
    // The order matters: once CR LF has become LF, a fold is one pattern for either kind of file.
    // Only the single space or tab after the break is removed, so further blanks stay part of the
    // value.
    bytes.replace("\r\n", "\n");
    bytes.replace("\n ", "");
    bytes.replace("\n\t", "");
    QList<QByteArray> values;
    for (const QByteArray& line : bytes.split('\n')) {
        // A colon inside a quoted parameter does not end the name part: in X;P="a:b":v the value
        // is v. After the first unquoted colon the scan stops, so colons in the value itself, as
        // in a web address, are kept.
        bool quoted = false;
        for (qsizetype i = 0; i < line.size(); ++i) {
            if (line[i] == '"') {
                quoted = !quoted;
            } else if (line[i] == ':' && !quoted) {
                const QByteArray name = line.left(i).toUpper();
                // The lines that frame a card are left out, which limits the comparison to the
                // values of its properties.
                if (name != "BEGIN" && name != "END" && name != "VERSION")
                    values << line.mid(i + 1);
                break;
            }
        }
    }
    return values;
}

// What 3.0 and 4.0 files hold is written back byte for byte: Apple's "\:", NFD names, emoji,
// values folded inside a character, 4.0 URIs, Base64 and data: photos.
TEST(VCardWriter, WritesEveryValueOfValidFilesByteForByte)
{
    const QJsonObject all = expectations();
    for (auto it = all.begin(); it != all.end(); ++it) {
        const QJsonObject want = it.value().toObject();
        const QString version = want.value(QLatin1String("version")).toString();
        // Only files that read cleanly are compared byte for byte. Files with 2.1 cards are left
        // out because they are written as 3.0, which changes their escaping and encoding on
        // purpose.
        if (want.value(QLatin1String("verdict")).toString() != QLatin1String("read")
            || version.contains(QLatin1String("2.1")))
            continue;
        SCOPED_TRACE(it.key().toStdString());
        const QByteArray original = sol::test::corpusCard(it.key());
        QByteArray written;
        for (const Card& card : parse(original).cards)
            written += serialize(card);
        const QList<QByteArray> before = valueBytes(original);
        const QList<QByteArray> after = valueBytes(written);
        // The counts must agree before positions are compared, otherwise one lost line would make
        // each later value look wrong and the index could run past the end.
        ASSERT_EQ(after.size(), before.size());
        for (qsizetype i = 0; i < before.size(); ++i)
            EXPECT_EQ(after[i].toStdString(), before[i].toStdString());
    }
}

// Values chosen so a multi-byte character straddles the 75th octet at every offset.
TEST(VCardWriter, FoldsAt75OctetsWithoutSplittingCharacters)
{
    // These take 2, 3 and 4 bytes for each character in UTF-8, then a pair of 3-byte characters,
    // and a letter followed by a 2-byte combining mark.
    const QStringList wide = {QStringLiteral("ã"), QStringLiteral("€"), QStringLiteral("🦊"), QStringLiteral("物流"),
                              QStringLiteral("a\u0301")};
    for (const QString& chars : wide) {
        // The prefix shifts the characters against the fold. With euro signs and no prefix, NOTE:
        // takes 5 octets and 23 signs end at octet 74, so the next sign would cover octets 75 to
        // 77 and must move to the following line whole. With a prefix of one the 23rd sign ends
        // exactly at 75 and still fits.
        for (int prefix = 0; prefix < 8; ++prefix) {
            Card card;
            // The value ends in a space on purpose: blanks at the end of a line are easily
            // trimmed, and the comparison after reading back would notice.
            const QString value = QString(prefix, QLatin1Char('x')) + chars.repeated(120) + QStringLiteral(" end ");
            card.properties << Property::text(QStringLiteral("NOTE"), value);
            const QByteArray written = serialize(card);
            for (const QByteArray& line : written.split('\n')) {
                if (line.isEmpty())
                    continue;
                ASSERT_TRUE(line.endsWith('\r'));
                const QByteArray content = line.chopped(1);
                EXPECT_LE(content.size(), 75);
                // The decoder is new for each line and stateless, so half a character at the end
                // of the line is an error now instead of being held back for the next call.
                QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
                (void)strict.decode(content);
                EXPECT_FALSE(strict.hasError()) << "a physical line ends inside a character: " << content.constData();
            }
            const ParseResult again = parse(written);
            ASSERT_EQ(again.cards.size(), 1);
            ASSERT_NE(again.cards.first().first(QStringLiteral("NOTE")), nullptr);
            EXPECT_EQ(str(again.cards.first().first(QStringLiteral("NOTE"))->text()), str(value));
        }
    }
}

// Quoted-printable brings line breaks in literally; each kind (CR LF, a lone CR, a lone LF) becomes
// one \n escape, in 2.1's text form and in the later versions alike, and a 2.1 value keeps its
// other escapes.
TEST(VCardReader, QuotedPrintableLineBreaksOfEveryKindBecomeOneEscape)
{
    struct Case
    {
        const char* encoded;
        const char* raw;
    };
    // CR LF counts as one break, but LF followed by CR is two, since that order forms no pair.
    // Breaks at the very start and end of the value are included because no ordinary character
    // stands beside them there.
    const QList<Case> cases = {
        {"a=0D=0Ab", "a\\nb"},          {"a=0Db", "a\\nb"},       {"a=0Ab", "a\\nb"},
        {"a=0D=0A=0D=0Ab", "a\\n\\nb"}, {"a=0A=0Db", "a\\n\\nb"}, {"ends=0D", "ends\\n"},
        {"=0D=0Astarts", "\\nstarts"},
    };
    for (const char* version : {"2.1", "3.0"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(version) + " " + c.encoded);
            const QByteArray bytes = QByteArray("BEGIN:VCARD\r\nVERSION:") + version
                                     + "\r\nFN:Ann\r\nNOTE;ENCODING=QUOTED-PRINTABLE:" + c.encoded
                                     + "\r\nEND:VCARD\r\n";
            const ParseResult result = parse(bytes);
            ASSERT_EQ(result.cards.size(), 1);
            const Property* note = result.cards.first().first(QStringLiteral("NOTE"));
            ASSERT_NE(note, nullptr);
            // The raw value is compared, not the text, because the decoded text would show the
            // same line break however it was escaped inside.
            EXPECT_EQ(str(note->rawValue), str(QString::fromLatin1(c.raw)));
        }
    }
    // 2.1: a comma is literal, and a lone backslash is one.
    const ParseResult old = parse("BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Ann\r\n"
                                  "NOTE;ENCODING=QUOTED-PRINTABLE:x,y=0D=0A\\z\r\nEND:VCARD\r\n");
    ASSERT_EQ(old.cards.size(), 1);
    EXPECT_EQ(str(old.cards.first().first(QStringLiteral("NOTE"))->text()), "x,y\n\\z");
}

TEST(VCardWriter, EscapesEverySpecialCharacter)
{
    struct Case
    {
        QString value;
        QByteArray written;
        QString readBack;
    };
    // The value read back is listed separately because line breaks are not kept exactly: CR LF and
    // a lone CR are both written as \n and come back as a plain LF. The colon row shows the
    // opposite, a character that must not be escaped. In the row with a backslash before n,
    // doubling the backslash keeps it from turning into a line break.
    const QList<Case> cases = {
        {QStringLiteral("a,b"), "a\\,b", QStringLiteral("a,b")},
        {QStringLiteral("a;b"), "a\\;b", QStringLiteral("a;b")},
        {QStringLiteral("back\\slash"), "back\\\\slash", QStringLiteral("back\\slash")},
        {QStringLiteral("two\nlines"), "two\\nlines", QStringLiteral("two\nlines")},
        {QStringLiteral("crlf\r\nline"), "crlf\\nline", QStringLiteral("crlf\nline")},
        {QStringLiteral("cr\rline"), "cr\\nline", QStringLiteral("cr\nline")},
        {QStringLiteral("colon: stays"), "colon: stays", QStringLiteral("colon: stays")},
        {QStringLiteral("\\n is not a newline"), "\\\\n is not a newline", QStringLiteral("\\n is not a newline")},
        {QStringLiteral(" leading and trailing "), " leading and trailing ", QStringLiteral(" leading and trailing ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        Card card;
        card.properties << Property::text(QStringLiteral("NOTE"), c.value);
        const QByteArray written = serialize(card);
        // The line breaks on both sides tie the match to a complete line, so extra characters
        // before or after the value would be noticed.
        EXPECT_TRUE(written.contains("\r\nNOTE:" + c.written + "\r\n")) << written.constData();
        const ParseResult again = parse(written);
        ASSERT_EQ(again.cards.size(), 1);
        EXPECT_EQ(str(again.cards.first().first(QStringLiteral("NOTE"))->text()), str(c.readBack));
    }

    // Structured parts keep their separators.
    const QStringList parts = {QStringLiteral("Flat 3;\nRow"), QStringLiteral("a,b"), QString(),
                               QStringLiteral("c\\d")};
    Card card;
    // The writer has to escape separators inside a part while leaving those between parts bare.
    // The third part is empty and must stay in place, or the fourth would move forward. The name
    // is given in small letters to show that it is stored in capitals.
    card.properties << Property::structured(QStringLiteral("adr"), parts);
    EXPECT_EQ(card.properties.first().name, QStringLiteral("ADR"));
    const ParseResult again = parse(serialize(card));
    ASSERT_EQ(again.cards.size(), 1);
    EXPECT_EQ(again.cards.first().first(QStringLiteral("ADR"))->components(), parts);
}

TEST(VCardWriter, ParameterValuesAndNamesCannotBreakTheLine)
{
    // Builds a card through the public fields, past the functions that escape values, and checks
    // what the writer makes of it. A line break, a quote or a separator that went out unchanged
    // would end the line or the parameter early, and the text behind it would be read as
    // properties of its own.
    Card card;
    Property p = Property::text(QStringLiteral("X-THING"), QStringLiteral("v"));
    p.parameters << Parameter{QStringLiteral("LABEL"), {QStringLiteral("say \"hi\"\nnext ^ line")}}
                 << Parameter{QStringLiteral("X-LIST"),
                              {QStringLiteral("work,voice"), QStringLiteral("a:b"), QStringLiteral("c;d")}}
                 << Parameter{QStringLiteral("BAD NAME"), {QStringLiteral("x")}};
    card.properties << p;
    Property injected;
    injected.name = QStringLiteral("NOTE");
    injected.rawValue = QStringLiteral("first\r\nEND:VCARD\r\nBEGIN:VCARD\nFN:Mallory");
    card.properties << injected;
    Property badName;
    // A property with the name END would close the card in the middle. The writer leaves it out,
    // along with the property and the parameter whose names contain a space, so that of the four
    // properties two remain.
    badName.name = QStringLiteral("END");
    badName.rawValue = QStringLiteral("VCARD");
    card.properties << badName;
    card.properties << Property::text(QStringLiteral("TEL HOME"), QStringLiteral("1"));

    const QByteArray written = serialize(card);
    // Inside a parameter value a caret introduces the escapes: ^' stands for a double quote, ^n
    // for a line break and ^^ for the caret itself. Values with a comma, colon or semicolon are
    // put in quotes, each one separately, so that the commas between them still divide the list.
    EXPECT_TRUE(written.contains("X-THING;LABEL=say ^'hi^'^nnext ^^ line;X-LIST=\"work,voice\",\"a:b\",\"c;d\":v"))
        << written.constData();
    const ParseResult again = parse(written);
    ASSERT_EQ(again.cards.size(), 1);
    const Card& reread = again.cards.first();
    EXPECT_TRUE(reread.warnings.isEmpty());
    ASSERT_EQ(reread.properties.size(), 2);
    EXPECT_EQ(reread.properties[0].parameterValues(QStringLiteral("LABEL")),
              QStringList{QStringLiteral("say \"hi\"\nnext ^ line")});
    EXPECT_EQ(reread.properties[0].parameters[1].values,
              (QStringList{QStringLiteral("work,voice"), QStringLiteral("a:b"), QStringLiteral("c;d")}));
    // The raw value was meant as written, but its line breaks would have ended the line. They are
    // turned into \n escapes, so the text that looks like card framing comes back as part of the
    // note.
    EXPECT_EQ(reread.properties[1].text(), QStringLiteral("first\nEND:VCARD\nBEGIN:VCARD\nFN:Mallory"));
}

TEST(VCardBinary, WritesAndReadsPhotoBytes)
{
    QByteArray bytes;
    // Seven shares no factor with 256, so the bytes run through all 256 values, including zero,
    // line breaks and those above 127.
    for (int i = 0; i < 5000; ++i)
        bytes += char(i * 7 + 3);
    Card card;
    card.properties << binary(QStringLiteral("PHOTO"), bytes, QStringLiteral("image/jpeg"));
    const QByteArray written = serialize(card);
    // Without a version of its own the card is written as 3.0, where inline pictures are marked
    // ENCODING=b and the type is the short form JPEG. Reading has to turn that back into
    // image/jpeg.
    EXPECT_TRUE(written.contains("\r\nPHOTO;ENCODING=b;TYPE=JPEG:"));
    const ParseResult again = parse(written);
    ASSERT_EQ(again.cards.size(), 1);
    const Property* photo = again.cards.first().first(QStringLiteral("PHOTO"));
    ASSERT_NE(photo, nullptr);
    EXPECT_EQ(decodeBinary(*photo), bytes);
    EXPECT_EQ(binaryMimeType(*photo), QStringLiteral("image/jpeg"));
}

TEST(VCardBinary, DecodesDataUrisAndNeverPlainUris)
{
    struct Case
    {
        QByteArray line;
        QByteArray bytes;
        QString mime;
    };
    // The second row has the comma of the data address escaped as if it were text and must decode
    // like the first. In the third, %20 is decoded to a space because no base64 marker is present.
    // The two rows with VALUE=uri expect neither bytes nor a type: a picture given by its address
    // yields nothing here.
    const QList<Case> cases = {
        {"PHOTO:data:image/png;base64,iVBORw0K", QByteArray::fromBase64("iVBORw0K"), QStringLiteral("image/png")},
        {"PHOTO:data:image/png;base64\\,iVBORw0K", QByteArray::fromBase64("iVBORw0K"), QStringLiteral("image/png")},
        {"PHOTO:data:text/plain,a%20b", "a b", QStringLiteral("text/plain")},
        {"PHOTO;VALUE=uri:https://example.com/p.jpg", {}, {}},
        {"PHOTO;VALUE=uri:file:///etc/passwd", {}, {}},
        {"PHOTO;ENCODING=BASE64;TYPE=GIF:R0lGODlh", QByteArray::fromBase64("R0lGODlh"), QStringLiteral("image/gif")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.constData());
        const ParseResult r = parse("BEGIN:VCARD\r\nVERSION:3.0\r\n" + c.line + "\r\nEND:VCARD\r\n");
        ASSERT_EQ(r.cards.size(), 1);
        const Property* p = r.cards.first().first(QStringLiteral("PHOTO"));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(decodeBinary(*p), c.bytes);
        EXPECT_EQ(binaryMimeType(*p), c.mime);
    }
}

// Shapes of input the corpus does not hold.
TEST(VCardReader, LineEndingsAndByteOrderMarks)
{
    const QByteArray card = "BEGIN:VCARD\nVERSION:3.0\nFN:Jos\xC3\xA9\nNOTE:one\n two\nEND:VCARD\n";
    QByteArray cr = card;
    // CR alone as the line end leaves the whole file without a single LF, so a reader that splits
    // at LF would see one long line.
    cr.replace('\n', '\r');
    QByteArray utf16le("\xFF\xFE", 2);
    const QString text = QString::fromUtf8(card);
    // The two bytes in front announce little-endian UTF-16, while utf16() gives units in the
    // machine's own order, so this input is right on little-endian machines. The length is doubled
    // because size() counts 16-bit units.
    utf16le.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    for (const QByteArray& bytes : {card, cr, QByteArray("\xEF\xBB\xBF") + card, utf16le}) {
        const ParseResult r = parse(bytes);
        ASSERT_EQ(r.cards.size(), 1);
        const Card& c = r.cards.first();
        EXPECT_TRUE(c.warnings.isEmpty()) << c.warnings.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(c.first(QStringLiteral("FN"))->text(), QStringLiteral("José"));
        // Unfolding removes the break and exactly one space, so the halves join without a gap.
        EXPECT_EQ(c.first(QStringLiteral("NOTE"))->text(), QStringLiteral("onetwo"));
    }
}

// A file whose last byte is a bare CR: no line may reach past the data, and an unchanged card is
// written back as it was read.
TEST(VCardReader, ABareCrAtTheEndStaysInsideTheData)
{
    // The first two inputs stop before END and the third is complete; each ends in a CR with
    // nothing behind it, where a reader that expects an LF to follow could step one byte too far.
    for (const QByteArray& bytes : {QByteArray("BEGIN:VCARD\r"), QByteArray("BEGIN:VCARD\rVERSION:3.0\rFN:Ann\r"),
                                    QByteArray("BEGIN:VCARD\rVERSION:3.0\rFN:Ann\rEND:VCARD\r")}) {
        SCOPED_TRACE(bytes.constData());
        const ParseResult r = parse(bytes);
        for (const Card& card : r.cards) {
            const CardSource& s = card.source;
            // The positions the reader recorded are checked directly. Reading a byte past the end
            // might go unnoticed, but a span that ends beyond the size is certain to show.
            for (const CardSource::Span& span : QList<CardSource::Span>{s.begin, s.versionLine, s.end} + s.lines)
                EXPECT_LE(span.end, bytes.size());
        }
    }
    const Card ann = parse("BEGIN:VCARD\rVERSION:3.0\rFN:Ann\rEND:VCARD\r").cards.value(0);
    EXPECT_EQ(serialize(ann), QByteArray("BEGIN:VCARD\rVERSION:3.0\rFN:Ann\rEND:VCARD\r"));
}

TEST(VCardReader, CharsetsOf21Values)
{
    const QByteArray bytes = "BEGIN:VCARD\r\nVERSION:2.1\r\n"
                             "N;CHARSET=ISO-8859-1:M\xFCller;J\xF6rg\r\n"
                             "NOTE;ENCODING=QUOTED-PRINTABLE:Caf=E9 =80 5\r\n"
                             "TITLE;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Caf=C3=A9\r\n"
                             "ORG:A, B \\ C\\;D\r\n"
                             "X-CYRILLIC;CHARSET=WINDOWS-1251:\xCF\xE5\xF2\xF0\r\n"
                             "END:VCARD\r\n";
    // Each value has its own charset rule. N and X-CYRILLIC name theirs. NOTE names none, and its
    // byte E9 is not valid UTF-8 there, so the reader falls back to Windows-1252, in which 80 is
    // the euro sign. TITLE goes through both steps: quoted-printable gives the bytes C3 A9, and
    // UTF-8 makes them one letter.
    const ParseResult r = parse(bytes);
    ASSERT_EQ(r.cards.size(), 1);
    const Card& c = r.cards.first();
    EXPECT_EQ(c.first(QStringLiteral("N"))->components(),
              (QStringList{QStringLiteral("Müller"), QStringLiteral("Jörg")}));
    EXPECT_EQ(c.first(QStringLiteral("NOTE"))->text(), QStringLiteral("Café € 5"));
    EXPECT_EQ(c.first(QStringLiteral("TITLE"))->text(), QStringLiteral("Café"));
    EXPECT_EQ(c.first(QStringLiteral("X-CYRILLIC"))->text(), QStringLiteral("Петр"));
    // 2.1 commas and lone backslashes are literal; "\;" still separates nothing.
    EXPECT_EQ(c.first(QStringLiteral("ORG"))->components(), (QStringList{QStringLiteral("A, B \\ C;D")}));
    EXPECT_TRUE(c.warnings.join(QLatin1Char('\n')).contains(QLatin1String("Windows-1252")));
    // The raw values are already decoded, so leaving these parameters in place would make a later
    // reader decode them a second time.
    for (const Property& p : c.properties)
        EXPECT_TRUE(p.parameters.isEmpty()) << p.name.toStdString() << ": CHARSET and ENCODING are consumed";
}

TEST(VCardReader, TornCardFollowedByAnotherKeepsBoth)
{
    // Two BEGIN lines share one END. The END goes to the second card, and the first is kept with
    // what it had and marked damaged. When each BEGIN has its END, as in
    // DeepNestingEndsInLinearWork, the inner cards count as nested and only the outer one is
    // returned.
    const QByteArray bytes = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:First\r\n"
                             "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Second\r\nEND:VCARD\r\n";
    const ParseResult r = parse(bytes);
    ASSERT_EQ(r.cards.size(), 2);
    EXPECT_EQ(r.cards[0].first(QStringLiteral("FN"))->text(), QStringLiteral("First"));
    EXPECT_TRUE(r.cards[0].damaged);
    EXPECT_EQ(r.cards[1].first(QStringLiteral("FN"))->text(), QStringLiteral("Second"));
    EXPECT_FALSE(r.cards[1].damaged);
}

TEST(VCardReader, OtherNestedBlocksAreSkipped)
{
    // The block contains another of its own kind, so the reader must count depth: stopping at the
    // first END:VEVENT would leave the second one behind as a stray line. The address after the
    // block belongs to the card again.
    const QByteArray bytes = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Outer\r\n"
                             "BEGIN:VEVENT\r\nSUMMARY:x\r\nBEGIN:VEVENT\r\nEND:VEVENT\r\nEND:VEVENT\r\n"
                             "EMAIL:o@example.com\r\nEND:VCARD\r\n";
    const ParseResult r = parse(bytes);
    ASSERT_EQ(r.cards.size(), 1);
    const Card& c = r.cards.first();
    EXPECT_EQ(texts(c, QStringLiteral("EMAIL")), QStringList{QStringLiteral("o@example.com")});
    EXPECT_EQ(c.first(QStringLiteral("SUMMARY")), nullptr);
    // What was skipped is missing from the property list, so the card counts as damaged although
    // its own lines were read.
    EXPECT_TRUE(c.damaged);
}

// Pathological nesting must stay linear: every BEGIN without END, and every BEGIN matched.
TEST(VCardReader, DeepNestingEndsInLinearWork)
{
    const QByteArray begins = QByteArray("BEGIN:VCARD\r\n").repeated(30000);
    const ParseResult open = parse(begins);
    EXPECT_TRUE(open.cards.isEmpty());
    EXPECT_FALSE(open.skipReason.isEmpty());

    // One BEGIN in front and 30000 more need 30001 END lines, and the outermost card is the only
    // one returned. A search for the matching END that started anew at each BEGIN would take
    // hundreds of millions of steps here.
    const QByteArray nested = "BEGIN:VCARD\r\nFN:Deep\r\n" + begins + QByteArray("END:VCARD\r\n").repeated(30001);
    const ParseResult closed = parse(nested);
    ASSERT_EQ(closed.cards.size(), 1);
    EXPECT_EQ(closed.cards.first().first(QStringLiteral("FN"))->text(), QStringLiteral("Deep"));
    EXPECT_TRUE(closed.cards.first().damaged);
    // The cap leaves room for a hundred warnings and one more, however many thousand nested blocks
    // there are.
    EXPECT_LE(closed.cards.first().warnings.size(), 101);
}

TEST(VCardReader, LongFoldedLinesStayLinear)
{
    // A quote that never closes, continued by folds that each bring a ':' and a soft-break '='.
    const QByteArray bytes = "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Kept\r\nX-A;ENCODING=QUOTED-PRINTABLE;P=\"x"
                             + QByteArray("\r\n :=").repeated(200000) + "\r\n end\r\nTEL:1\r\nEND:VCARD\r\n";
    const ParseResult r = parse(bytes);
    ASSERT_EQ(r.cards.size(), 1);
    // The properties on both sides of the broken line must survive: FN stands before it, and TEL
    // is the first line after it that does not begin with a space.
    EXPECT_EQ(r.cards.first().first(QStringLiteral("FN"))->text(), QStringLiteral("Kept"));
    EXPECT_EQ(texts(r.cards.first(), QStringLiteral("TEL")), QStringList{QStringLiteral("1")});
}

TEST(VCardReader, Base64ContinuedWithoutIndentIn21)
{
    const QByteArray gif = QByteArray::fromBase64("R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==");
    // The lines of Base64 after the first have no leading space, so by the usual rule they would
    // be lines of their own. They belong to the picture until the blank line ends it. The bare
    // word GIF is a type without its TYPE= prefix, a form that 2.1 allows.
    const QByteArray bytes = "BEGIN:VCARD\r\nVERSION:2.1\r\nPHOTO;ENCODING=BASE64;GIF:R0lGODlh\r\n"
                             "AQABAIAAAP\r\n///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==\r\n\r\n"
                             "TEL;CELL:1\r\nEND:VCARD\r\n";
    const ParseResult r = parse(bytes);
    ASSERT_EQ(r.cards.size(), 1);
    const Card& c = r.cards.first();
    EXPECT_TRUE(c.warnings.isEmpty()) << c.warnings.join(QLatin1Char('\n')).toStdString();
    ASSERT_NE(c.first(QStringLiteral("PHOTO")), nullptr);
    EXPECT_EQ(decodeBinary(*c.first(QStringLiteral("PHOTO"))), gif);
    EXPECT_EQ(binaryMimeType(*c.first(QStringLiteral("PHOTO"))), QStringLiteral("image/gif"));
    EXPECT_EQ(texts(c, QStringLiteral("TEL")), QStringList{QStringLiteral("1")});
}

TEST(VCardReader, LimitsCapWithWarnings)
{
    const QByteArray icloud = sol::test::corpusCard(QStringLiteral("icloud-macos-full.vcf"));

    ParseLimits smallPhoto;
    smallPhoto.maxPhotoBytes = 100;
    ParseResult r = parse(icloud, smallPhoto);
    ASSERT_EQ(r.cards.size(), 1);
    // A picture past the limit is left out of what can be looked up by name, but its lines stay in
    // the card. That is how the write below can still return the whole file unchanged.
    EXPECT_EQ(r.cards.first().first(QStringLiteral("PHOTO")), nullptr);
    EXPECT_NE(r.cards.first().first(QStringLiteral("UID")), nullptr) << "what follows the photo is kept";
    EXPECT_TRUE(r.cards.first().damaged);
    EXPECT_TRUE(r.cards.first().warnings.join(QLatin1Char('\n')).contains(QLatin1String("PHOTO")));

    EXPECT_EQ(serialize(r.cards.first()), icloud) << "the photo is written back as it was read";

    ParseLimits fewProperties;
    fewProperties.maxProperties = 3;
    r = parse(icloud, fewProperties);
    ASSERT_EQ(r.cards.size(), 1);
    // Refers into r, so it must not be used after r is assigned again further down.
    const QList<Property>& props = r.cards.first().properties;
    // Lines past the limit are present as verbatim entries, which is why the list is counted by
    // that flag and its size is not compared with 3.
    EXPECT_EQ(std::count_if(props.cbegin(), props.cend(), [](const Property& p) { return !p.verbatim; }), 3);
    EXPECT_EQ(r.cards.first().all(QStringLiteral("TEL")).size(), 0) << "properties past the limit are not read";
    EXPECT_TRUE(r.cards.first().damaged);
    EXPECT_EQ(serialize(r.cards.first()), icloud) << "properties past the limit are written back as they were read";

    ParseLimits smallFile;
    // The cut falls inside the card, after FN. The result carries a warning for the file as a
    // whole, and the card that lost its end is marked damaged.
    smallFile.maxFileBytes = 200;
    r = parse(icloud, smallFile);
    EXPECT_FALSE(r.warnings.isEmpty());
    ASSERT_EQ(r.cards.size(), 1);
    EXPECT_TRUE(r.cards.first().damaged);
    EXPECT_EQ(r.cards.first().first(QStringLiteral("FN"))->text(), QStringLiteral("Marisol Quenneville"));
}

TEST(VCardReader, GarbageInsideACardNeverStopsTheRead)
{
    QByteArray bytes = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Kept\r\n";
    for (int i = 0; i < 5000; ++i)
        bytes += "no colon here\r\n";
    // The explicit length of 13 is needed because the piece starts with two zero bytes. The next
    // line has an empty name and a quote that never closes, which must not swallow the phone
    // number behind it. The final END has no line break.
    bytes += QByteArray("\0\0\x01\xFF;;;:::\"\"\"", 13) + "\r\n;=\"unclosed:value\r\nTEL:1\r\nEND:VCARD";
    const ParseResult r = parse(bytes);
    ASSERT_EQ(r.cards.size(), 1);
    const Card& c = r.cards.first();
    EXPECT_EQ(c.first(QStringLiteral("FN"))->text(), QStringLiteral("Kept"));
    EXPECT_EQ(texts(c, QStringLiteral("TEL")), QStringList{QStringLiteral("1")});
    EXPECT_TRUE(c.damaged);
    EXPECT_LE(c.warnings.size(), 101) << "warnings are capped";
}

TEST(VCardProperty, AccessorsAreCaseInsensitive)
{
    const ParseResult r = parse("BEGIN:VCARD\r\nVERSION:3.0\r\n"
                                "item1.tel;type=Cell;Type=\"voice,pref\";x-a=1:+1\r\n"
                                "END:VCARD\r\n");
    ASSERT_EQ(r.cards.size(), 1);
    const Card& c = r.cards.first();
    const Property* tel = c.first(QStringLiteral("Tel"));
    ASSERT_NE(tel, nullptr);
    EXPECT_EQ(tel->group, QStringLiteral("item1"));
    EXPECT_EQ(tel->name, QStringLiteral("TEL"));
    // Two TYPE parameters are merged into one list in the order they stand, and the quoted one is
    // still split at its comma. The values keep their case, while looking up the parameter and
    // asking hasType() ignore it.
    EXPECT_EQ(tel->parameterValues(QStringLiteral("type")),
              (QStringList{QStringLiteral("Cell"), QStringLiteral("voice"), QStringLiteral("pref")}));
    EXPECT_TRUE(tel->hasType(QStringLiteral("CELL")));
    EXPECT_TRUE(tel->hasType(QStringLiteral("Pref")));
    EXPECT_FALSE(tel->hasType(QStringLiteral("home")));
    EXPECT_EQ(tel->parameterValues(QStringLiteral("X-A")), QStringList{QStringLiteral("1")});
    EXPECT_EQ(c.all(QStringLiteral("tel")).size(), 1);
    EXPECT_EQ(c.first(QStringLiteral("EMAIL")), nullptr);
}

} // namespace

namespace {

// Damaged copies of every corpus file: reading never crashes or hangs, and whatever was read
// survives a write and a second read unchanged.
TEST(VCardReader, DamagedCopiesOfTheCorpusReadAndRoundTrip)
{
    // Pieces with a meaning in the format: line ends, a fold, separators, quotes, escape
    // characters and card framing, together with bytes that are not valid UTF-8 alone. Inserting
    // these reaches odd states far more often than random bytes would.
    const QByteArray specials[] = {"\r",
                                   "\n",
                                   "\r\n",
                                   "\r\n ",
                                   "=",
                                   "\"",
                                   ";",
                                   ":",
                                   ",",
                                   "\\",
                                   "^",
                                   "\xC3",
                                   "\x80",
                                   QByteArray(1, '\0'),
                                   "BEGIN:VCARD\r\n",
                                   "END:VCARD\r\n",
                                   "\t"};
    // A fixed seed repeats the same edits on each run, so the file name and round in a failure
    // message are enough to find the case again.
    QRandomGenerator rng(20240611);
    const QDir dir(sol::test::testDataPath(QStringLiteral("vcard")));
    for (const QString& name : dir.entryList({QStringLiteral("*.vcf")}, QDir::Files)) {
        const QByteArray original = sol::test::corpusCard(name);
        // Large files are passed over, since each of the others is parsed and written 150 times
        // over.
        if (original.size() > 100000)
            continue;
        for (int round = 0; round < 150; ++round) {
            QByteArray bytes = original;
            // Makes one to four edits. The check for empty input matters, because a cut at
            // position 0 can leave nothing and the random position below needs an upper bound
            // above zero.
            for (int edits = 1 + rng.bounded(4); edits > 0 && !bytes.isEmpty(); --edits) {
                const qsizetype at = rng.bounded(int(bytes.size()));
                switch (rng.bounded(4)) {
                case 0: bytes[at] = char(rng.bounded(256)); break;
                case 1: bytes.insert(at, specials[rng.bounded(int(std::size(specials)))]); break;
                case 2: bytes.remove(at, 1 + rng.bounded(20)); break;
                default: bytes.truncate(at); break;
                }
            }
            const ParseResult first = parse(bytes);
            for (const Card& card : first.cards) {
                // The comparison starts from what the first read made of the damaged bytes, not
                // from the original file. No particular reading of the damage is required, only
                // that writing and reading once more changes none of it.
                const ParseResult again = parse(serialize(card));
                ASSERT_EQ(again.cards.size(), 1) << name.toStdString() << " round " << round;
                const Card& reread = again.cards.first();
                ASSERT_EQ(reread.properties.size(), card.properties.size())
                    << name.toStdString() << " round " << round << serialize(card).toStdString() << "\nfrom\n"
                    << bytes.toStdString();
                for (qsizetype i = 0; i < card.properties.size(); ++i) {
                    EXPECT_EQ(reread.properties[i].group, card.properties[i].group);
                    EXPECT_EQ(reread.properties[i].name, card.properties[i].name);
                    EXPECT_EQ(str(reread.properties[i].rawValue), str(card.properties[i].rawValue))
                        << name.toStdString() << " round " << round;
                    EXPECT_TRUE(reread.properties[i].parameters == card.properties[i].parameters)
                        << name.toStdString() << " round " << round << " "
                        << describeParameters(card.properties[i].parameters) << " became "
                        << describeParameters(reread.properties[i].parameters);
                }
            }
        }
    }
}

} // namespace

namespace {

// What the reader cannot or will not interpret is carried through a write as it was read.
TEST(VCardKeeping, UninterpretedLinesAreWrittenBackAsRead)
{
    // 200000 commas make 200001 values, far past what the reader takes for one line.
    const QByteArray manyParameters = "TEL;TYPE=" + QByteArray(200000, ',') + ":+1 555 0100\r\n";
    struct Case
    {
        const char* what;
        QByteArray line;
        QString readName; // the property the line reads as; empty when it is kept unread
    };
    // The two names with an underscore are outside the standard's characters but are read all the
    // same, and the card stays undamaged. The other rows give no usable property, so the line is
    // kept as verbatim text and the card is marked damaged.
    const QList<Case> cases = {
        {"name with _", "X-MY_APP-ID:42\r\n", QStringLiteral("X-MY_APP-ID")},
        {"parameter with _", "TEL;X-SYNC_ID=abc:+1 555 0101\r\n", QStringLiteral("TEL")},
        {"illegal name", "X-FAVOURITE COLOUR:teal\r\n", {}},
        {"no colon", "just some words\r\n", {}},
        {"too many parameter values", manyParameters, {}},
        {"structured value of too many parts", "ADR:" + QByteArray(200000, ';') + "\r\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray bytes = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann\r\n" + c.line + "NOTE:after\r\nEND:VCARD\r\n";
        const ParseResult r = parse(bytes);
        ASSERT_EQ(r.cards.size(), 1);
        Card card = r.cards.first();
        ASSERT_EQ(card.properties.size(), 3);
        const Property& p = card.properties[1];
        if (c.readName.isEmpty()) {
            EXPECT_TRUE(p.verbatim);
            EXPECT_TRUE(card.damaged);
        } else {
            EXPECT_FALSE(p.verbatim);
            EXPECT_FALSE(card.damaged);
            EXPECT_EQ(p.name, c.readName);
        }
        // An edit of another property writes the line back as it stands.
        card.properties[2].rawValue = QStringLiteral("edited");
        const QByteArray written = serialize(card);
        // The note changes from after to edited, five letters to six, so the file must grow by
        // exactly one byte. Any other change to the untouched lines would show in this sum.
        EXPECT_EQ(written.size(), bytes.size() + 1);
        EXPECT_TRUE(written.contains("\r\nFN:Ann\r\n" + c.line + "NOTE:edited\r\n"));
    }
    const Card tel = parse("BEGIN:VCARD\r\nVERSION:3.0\r\nTEL;X-SYNC_ID=abc:1\r\nEND:VCARD\r\n").cards.value(0);
    ASSERT_EQ(tel.properties.size(), 1);
    EXPECT_EQ(tel.properties[0].parameterValues(QStringLiteral("X-SYNC_ID")), QStringList{QStringLiteral("abc")});
}

// A write changes only the lines of what changed: name case, parameter quoting, folding and line
// ends of the rest stay byte for byte.
TEST(VCardKeeping, UntouchedLinesKeepTheirBytes)
{
    for (const QByteArray& eol : {QByteArray("\r\n"), QByteArray("\n")}) {
        SCOPED_TRACE(eol == "\n" ? "LF" : "CRLF");
        // Each line here differs from what the writer would compose itself: a type list in quotes,
        // names in small letters and a fold at an unusual place. Rewriting a line that was not
        // edited would therefore show.
        QByteArray bytes = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann Example\r\n"
                           "item1.TEL;type=\"cell,voice\":+1 555 0100\r\nitem1.X-ABLabel:_$!<Mobile>!$_\r\n"
                           "NOTE:a long note folded by another writer at a place of its own cho\r\n  osing\r\n"
                           "email;Type=work:ann@example.com\r\nEND:VCARD\r\n";
        bytes.replace("\r\n", eol);
        Card card = parse(bytes).cards.value(0);
        ASSERT_EQ(card.properties.size(), 5);
        EXPECT_EQ(serialize(card), bytes) << "an unchanged card is written as it was read";

        card.properties[0].rawValue = QStringLiteral("Ann B. Example");
        card.properties << Property::text(QStringLiteral("TITLE"), QStringLiteral("Pilot"));
        // The expected file is the input with two replacements. The edited FN line keeps its
        // place, and the new property goes in before END with the line end of the file, which for
        // the second round is a bare LF.
        QByteArray expected = bytes;
        expected.replace("FN:Ann Example", "FN:Ann B. Example");
        expected.replace("END:VCARD", "TITLE:Pilot" + eol + "END:VCARD");
        EXPECT_EQ(serialize(card).toStdString(), expected.toStdString());
    }
}

// A 4.0 card stays 4.0 with its 4.0-only lines; 2.1 and 3.0 cards are written as 3.0.
TEST(VCardKeeping, CardsAreWrittenInTheirOwnVersion)
{
    const QByteArray v4 = "BEGIN:VCARD\r\nVERSION:4.0\r\nKIND:individual\r\nFN:Ann\r\nBDAY:--0229\r\n"
                          "TEL;VALUE=uri;TYPE=cell:tel:+45-20-55-50-11\r\nEND:VCARD\r\n";
    Card card = parse(v4).cards.value(0);
    // Index 1 is FN, as KIND comes first. Editing it makes the writer compose that line anew while
    // the lines around it are taken over.
    card.properties[1].rawValue = QStringLiteral("Ann B.");
    QByteArray jpeg("\xFF\xD8\xFF\xE0 not really", 15);
    card.properties << binary(QStringLiteral("PHOTO"), jpeg, QStringLiteral("image/jpeg"));
    const QByteArray written = serialize(card);
    EXPECT_TRUE(written.startsWith("BEGIN:VCARD\r\nVERSION:4.0\r\nKIND:individual\r\nFN:Ann B.\r\nBDAY:--0229\r\n"
                                   "TEL;VALUE=uri;TYPE=cell:tel:+45-20-55-50-11\r\n"))
        << written.constData();
    EXPECT_TRUE(written.contains("\r\nPHOTO:data:image/jpeg;base64," + jpeg.toBase64() + "\r\n"))
        << "4.0 has no ENCODING=b: " << written.constData();
    const Card reread = parse(written).cards.value(0);
    EXPECT_EQ(decodeBinary(*reread.first(QStringLiteral("PHOTO"))), jpeg);

    for (const char* version : {"2.1", "3.0"}) {
        SCOPED_TRACE(version);
        const Card old =
            parse(QByteArray("BEGIN:VCARD\r\nVERSION:") + version + "\r\nFN:Ann\r\nEND:VCARD\r\n").cards.value(0);
        EXPECT_TRUE(serialize(old).startsWith("BEGIN:VCARD\r\nVERSION:3.0\r\n"));
    }
}

// A quoted-printable line ending in a soft line break with nothing after it (END:VCARD, or the end
// of a cut file) is kept, but written so that it cannot take in the property written after it.
TEST(VCardKeeping, AnOpenSoftLineBreakNeverJoinsTheNextLine)
{
    // The equals sign at the end says that the value goes on in the next line, but no such line
    // follows. Written back unchanged with a new property behind it, it would take that property
    // in as more of the phone number.
    const QByteArray tel = "TEL;ENCODING=QUOTED-PRINTABLE:+234 803 555 0172=\r\n";
    // The first soft break is joined properly with the second line, which then ends in an open one
    // of its own.
    const QByteArray folded = "NOTE;ENCODING=QUOTED-PRINTABLE:first line=0D=0A=\r\nsecond=\r\n";
    struct Case
    {
        const char* what;
        QByteArray bytes;
        const char* name;
    };
    for (const Case& c :
         {Case{"before END", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Chidi\r\n" + tel + "END:VCARD\r\n", "TEL"},
          Case{"at the end of a cut file", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Chidi\r\n" + tel, "TEL"},
          Case{"after a joined soft break", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Chidi\r\n" + folded + "END:VCARD\r\n",
               "NOTE"},
          Case{"in a 2.1 card", "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Chidi\r\n" + tel + "END:VCARD\r\n", "TEL"}}) {
        SCOPED_TRACE(c.what);
        Card card = parse(c.bytes).cards.value(0);
        const Property* before = card.first(QLatin1String(c.name));
        ASSERT_NE(before, nullptr);
        // The text is copied before the new property is added. Appending may move the list to new
        // memory, after which the pointer must not be used.
        const QString value = before->text();
        card.properties << Property::text(QStringLiteral("TITLE"), QStringLiteral("Edited"));
        const QByteArray written = serialize(card);
        const Card reread = parse(written).cards.value(0);
        ASSERT_NE(reread.first(QLatin1String(c.name)), nullptr) << written.constData();
        EXPECT_EQ(reread.first(QLatin1String(c.name))->text(), value) << written.constData();
        ASSERT_NE(reread.first(QStringLiteral("TITLE")), nullptr) << written.constData();
        EXPECT_EQ(reread.first(QStringLiteral("TITLE"))->text(), QStringLiteral("Edited"));
    }
}

// A card cut by a torn write loses its last, possibly cut, property; nothing cut is written back.
TEST(VCardKeeping, TornCardDropsItsCutLastProperty)
{
    QByteArray photo;
    for (int i = 0; i < 3000; ++i)
        photo += char(i * 13);
    Card whole;
    whole.properties << Property::text(QStringLiteral("FN"), QStringLiteral("Ann"))
                     << binary(QStringLiteral("PHOTO"), photo, QStringLiteral("image/jpeg"));
    // The 3000 picture bytes become 4000 characters of Base64, so the first cut, 2000 bytes after
    // the name, falls well inside the value. The second lies right behind a line break, where the
    // remaining lines look complete although the rest is missing.
    const QByteArray bytes = serialize(whole);
    const qsizetype photoAt = bytes.indexOf("PHOTO");
    // Cut inside a line, at a fold, and before END:VCARD: a folded line without END can never be
    // told whole.
    for (const qsizetype cut :
         {photoAt + 2000, bytes.indexOf("\r\n", photoAt + 2000) + 2, bytes.indexOf("END:VCARD")}) {
        SCOPED_TRACE(cut);
        // The picture must be gone both from the lookup and from the written card. FN is complete
        // and stays, so a torn file still gives a usable card.
        const ParseResult r = parse(bytes.left(cut));
        ASSERT_EQ(r.cards.size(), 1);
        const Card& card = r.cards.first();
        EXPECT_TRUE(card.damaged);
        EXPECT_EQ(card.first(QStringLiteral("FN"))->text(), QStringLiteral("Ann"));
        EXPECT_EQ(card.first(QStringLiteral("PHOTO")), nullptr);
        EXPECT_FALSE(serialize(card).contains("PHOTO"));
    }
    // A short last line that ended with its line break is whole.
    const Card kept = parse("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann\r\nTEL:1\r\n").cards.value(0);
    EXPECT_EQ(texts(kept, QStringLiteral("TEL")), QStringList{QStringLiteral("1")});
}

// The line ends of the tables below: every kind a synced file may use, and all of them in one file.
QByteArray withLineEnds(QByteArray lfText, const char* kind)
{
    if (QByteArrayView(kind) == "LF")
        return lfText;
    if (QByteArrayView(kind) != "mixed")
        return lfText.replace("\n", QByteArrayView(kind) == "CR" ? "\r" : "\r\n");
    QByteArray out;
    int i = 0;
    // Gives the lines CR LF, LF and CR in turn. The empty piece that split() leaves after the last
    // LF is passed over, or the result would end in one line break too many. Callers must pass
    // text with LF line ends only.
    for (const QByteArray& line : lfText.split('\n')) {
        if (!line.isEmpty())
            out += line + QByteArrayList{"\r\n", "\n", "\r"}.at(i++ % 3);
    }
    return out;
}

// Lines the reader keeps unread, one after another, are one property, and are written back byte
// for byte with the card's other lines, whatever their line ends: unchanged, after an edit, and
// each line folded again on its own when the card is written in another version.
TEST(VCardKeeping, RunsOfUnreadLinesAreWrittenBackByteForByte)
{
    QByteArray noColon, pastLimit, mixed;
    for (int i = 0; i < 40; ++i) {
        noColon += "no colon " + QByteArray::number(i) + "\n";
        // The digits repeat after ten, but the name stays X-L in all forty lines. That shared name
        // is what lets the run carry a name at all.
        pastLimit += "X-L:" + QByteArray::number(i % 10) + "\n";
    }
    // A folded line, an illegal name, a line without ':' and one past the limit, touching.
    mixed = "X-FAVOURITE COLOUR:teal\nwords\n and more words\nX-L:1\nX-FAVOURITE FOOD:figs\n";
    struct Case
    {
        const char* what;
        QByteArray lines; // the unread lines, LF-ended
        int maxProperties;
        QString runName; // the name every line of the run shares; empty when none
    };
    // With a limit of 3, FN, TEL and NOTE are read and no line after them.
    const QList<Case> cases = {
        {"lines without ':'", noColon, 10000, {}},
        {"properties past the limit", pastLimit, 3, QStringLiteral("X-L")},
        {"lines unread for different reasons", mixed, 3, {}},
    };
    for (const char* eol : {"CRLF", "LF", "CR", "mixed"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", " + eol);
            const QByteArray bytes = withLineEnds(
                "BEGIN:VCARD\nVERSION:3.0\nFN:Ann\nTEL:1\nNOTE:before\n" + c.lines + "END:VCARD\n", eol);
            ParseLimits limits;
            // With the high limit the lines are unread because of their form, with the limit of 3
            // because FN, TEL and NOTE have used it up.
            limits.maxProperties = c.maxProperties;
            const ParseResult r = parse(bytes, limits);
            ASSERT_EQ(r.cards.size(), 1);
            Card card = r.cards.first();
            EXPECT_EQ(serialize(card), bytes) << "an unchanged card is written as it was read";

            // FN, TEL and NOTE make three, and the whole run, up to forty lines, is the fourth.
            ASSERT_EQ(card.properties.size(), 4) << "the run is one property";
            const Property& run = card.properties[3];
            EXPECT_TRUE(run.verbatim);
            // The run has a name only if its lines agree on one. In the mixed case the names
            // differ or are missing, so it is empty.
            EXPECT_EQ(str(run.name), str(c.runName));

            // An edit of the line before the run leaves the run's bytes and line ends as they were;
            // the edited line takes the card's line end, that of its BEGIN line.
            card.properties[2].rawValue = QStringLiteral("edited");
            // Returns the line end that starts at this position: two bytes for CR LF, otherwise
            // the single CR or LF.
            const auto lineEndAt = [&](qsizetype at) {
                return bytes.mid(at, 2) == "\r\n" ? bytes.mid(at, 2) : bytes.mid(at, 1);
            };
            const qsizetype note = bytes.indexOf("NOTE:before");
            QByteArray expected = bytes;
            // NOTE:before and BEGIN:VCARD are both 11 characters long, so the same number finds
            // the end of the note and that of the first line. In the mixed file BEGIN ends in CR
            // LF and the note, the fifth line, in LF: the edited note must change to CR LF while
            // its neighbours keep theirs.
            expected.replace(note, 11 + lineEndAt(note + 11).size(), "NOTE:edited" + lineEndAt(11));
            EXPECT_EQ(serialize(card).toStdString(), expected.toStdString());
        }
    }

    // Written as 4.0 instead of 3.0, each line of the run is unfolded and folded again alone: none
    // joins another, and the card's line ends come with the new version.
    Card card = parse("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann\r\n" + mixed.replace("\n", "\r\n") + "END:VCARD\r\n")
                    .cards.value(0);
    ASSERT_EQ(card.properties.size(), 4) << "FN, a run, X-L and a run";
    // The kept source lines belong to a 3.0 card, so a new version makes the writer compose the
    // whole card again. The fold in the second line disappears, and words and its continuation
    // join with one space removed.
    card.version = QStringLiteral("4.0");
    EXPECT_EQ(serialize(card).toStdString(),
              "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Ann\r\nX-FAVOURITE COLOUR:teal\r\nwordsand more words\r\nX-L:1\r\n"
              "X-FAVOURITE FOOD:figs\r\nEND:VCARD\r\n");
}

// The lines of a run count towards the property limit one by one, as lines kept apart would, and
// a card cut at the end of a file loses only the run's last line when that one may be cut.
TEST(VCardKeeping, RunsCountAndTearByTheirLines)
{
    ParseLimits limits;
    // The lines a, b and c form one run but count as three. With FN and the first number the limit
    // of five is reached, so the second number is not read.
    limits.maxProperties = 5;
    const Card limited = parse("BEGIN:VCARD\r\nVERSION:3.0\r\na\r\nb\r\nc\r\nFN:Ann\r\nTEL:1\r\nTEL:2\r\n"
                               "END:VCARD\r\n",
                               limits)
                             .cards.value(0);
    EXPECT_EQ(texts(limited, QStringLiteral("FN")), QStringList{QStringLiteral("Ann")});
    EXPECT_EQ(texts(limited, QStringLiteral("TEL")), QStringList{QStringLiteral("1")})
        << "three lines and two properties fill five";

    const QByteArray whole = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann\r\nfirst unread\r\nsecond unread\r\n";
    const QByteArray cut = "third unread, cut before its line break and too long to be told whole: "
                           + QByteArray(40, 'x');
    // The last line has no line break and the file no END, so it may be cut and is dropped. The
    // two unread lines before it belong to the same run and must stay. The writer then closes the
    // card with an END line of its own.
    const ParseResult r = parse(whole + cut);
    ASSERT_EQ(r.cards.size(), 1);
    EXPECT_EQ(serialize(r.cards.first()).toStdString(), (whole + "END:VCARD\r\n").toStdString());
    EXPECT_TRUE(
        r.cards.first().warnings.join(QLatin1Char('\n')).contains(QLatin1String("a line at the end of the file")));
}

// Many cards in one file: each written back unchanged gives its own bytes, so the file is the
// cards written one after another, read whole or card by card from parts of the file.
TEST(VCardKeeping, ManyCardsInOneFileAreWrittenBackByteForByte)
{
    for (const char* eol : {"CRLF", "LF", "CR", "mixed"}) {
        SCOPED_TRACE(eol);
        QByteArray lf;
        QList<qsizetype> starts;
        // Each third card has an unread line and each fifth a folded note. The changing number of
        // lines shifts the cycle of the mixed line ends, so BEGIN does not end the same way in all
        // cards: CR LF in the first, LF in the second, CR in the third.
        for (int i = 0; i < 300; ++i) {
            starts << lf.size();
            lf += "BEGIN:VCARD\nVERSION:3.0\nFN:Card " + QByteArray::number(i) + "\n";
            if (i % 3 == 0)
                lf += "no colon in card " + QByteArray::number(i) + "\n";
            if (i % 5 == 0)
                lf += "NOTE:folded\n  over two lines\n";
            lf += "END:VCARD\n";
        }
        // The line ends change the offsets: find the cards again in the file as it is.
        const QByteArray bytes = withLineEnds(lf, eol);
        QList<qsizetype> begins;
        for (qsizetype at = bytes.indexOf("BEGIN:VCARD"); at >= 0; at = bytes.indexOf("BEGIN:VCARD", at + 1))
            begins << at;
        ASSERT_EQ(begins.size(), 300);
        // The size of the file closes the list, so that the last card has an end position like the
        // others.
        begins << bytes.size();

        const ParseResult whole = parse(bytes);
        ASSERT_EQ(whole.cards.size(), 300);
        QByteArray written;
        for (const Card& c : whole.cards)
            written += serialize(c);
        EXPECT_EQ(written, bytes);

        for (int i = 0; i < 300; ++i) {
            // Reads only the bytes from one BEGIN to the next. The result must equal the one from
            // the full read, including the damaged flag, so a caller can fetch a single card
            // without parsing the file from the start.
            const ParseResult part = parse(bytes, begins[i], begins[i + 1]);
            ASSERT_EQ(part.cards.size(), 1);
            EXPECT_EQ(serialize(part.cards.first()), bytes.sliced(begins[i], begins[i + 1] - begins[i]))
                << "card " << i;
            EXPECT_EQ(part.cards.first().first(QStringLiteral("FN"))->text(), QStringLiteral("Card %1").arg(i));
            EXPECT_EQ(part.cards.first().damaged, whole.cards[i].damaged);
        }
    }
}

// A card of many lines with illegal names names a hundred of them in its warning and counts the rest.
TEST(VCardReader, IllegalNamesAreListedUpToACap)
{
    QByteArray bytes = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann\r\n";
    for (int i = 0; i < 1000; ++i)
        bytes += "X BAD" + QByteArray::number(i) + ":1\r\n";
    const Card card = parse(bytes + "END:VCARD\r\n").cards.value(0);
    const QString warnings = card.warnings.join(QLatin1Char('\n'));
    // Names are numbered from 0, so X BAD99 is the hundredth and 900 of the thousand remain to be
    // counted. The next line confirms that the list really stops there. The cap affects the
    // warning alone: all lines are written back.
    EXPECT_TRUE(warnings.contains(QLatin1String("X BAD99 and 900 more: illegal property names"))) << str(warnings);
    EXPECT_FALSE(warnings.contains(QLatin1String("X BAD100")));
    EXPECT_EQ(serialize(card), bytes + "END:VCARD\r\n");
}

// Shapes that used to cost quadratic time or unbounded memory; each must read in a blink.
TEST(VCardReader, PathologicalShapesReadLinearly)
{
    // 15 MB of CR-only lines: a note folded 300,000 times and many short properties.
    QByteArray crOnly = "BEGIN:VCARD\rVERSION:3.0\rFN:Ann\rNOTE:" + QByteArray("\r folded note line ").repeated(300000)
                        + "\r";
    // With FN and NOTE this makes 9002 properties, which stays below the reader's limit of 10,000,
    // so each of them has to be read.
    for (int i = 0; i < 9000; ++i)
        crOnly += "X-N:" + QByteArray::number(i) + "\r";
    crOnly += "END:VCARD\r";
    const ParseResult r = parse(crOnly);
    ASSERT_EQ(r.cards.size(), 1);
    EXPECT_EQ(r.cards.first().all(QStringLiteral("X-N")).size(), 9000);
    // Each fold brings a CR and one space that vanish and 17 characters that stay, the blank at
    // the end included.
    EXPECT_EQ(r.cards.first().first(QStringLiteral("NOTE"))->text().size(), 300000 * 17);
    EXPECT_EQ(serialize(r.cards.first()), crOnly);

    const QByteArray hugeParameters = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann\r\nTEL;TYPE=" + QByteArray(15'000'000, ',')
                                      + ":1\r\nTEL;TYPE=\"" + QByteArray(15'000'000, ',') + "\":2\r\nEND:VCARD\r\n";
    // The two parameter lists come to about 30 MB, so the file limit is raised to leave the number
    // of values as the limit that is met.
    ParseLimits roomy;
    roomy.maxFileBytes = 64 * 1024 * 1024;
    const ParseResult p = parse(hugeParameters, roomy);
    ASSERT_EQ(p.cards.size(), 1);
    EXPECT_TRUE(p.cards.first().damaged);
    // Neither number is read, whether its list of commas stands in quotes or not, yet both lines
    // return unchanged in the write.
    EXPECT_TRUE(p.cards.first().all(QStringLiteral("TEL")).isEmpty());
    EXPECT_EQ(serialize(p.cards.first()), hugeParameters);
}

} // namespace

// limitMet() says whether a read would keep part of the bytes unread, as the reader itself does:
// at each limit and one past it, and for bytes whose counts pass a limit that the read does not
// meet (lines that continue a value, separators escaped in text).
TEST(VCardLimits, LimitMetIsTheReadersOwnVerdict)
{
    const auto card = [](const QByteArray& body) { return "BEGIN:VCARD\r\nVERSION:3.0\r\n" + body + "END:VCARD\r\n"; };
    const auto repeated = [](const QByteArray& line, int times) {
        QByteArray out;
        for (int i = 0; i < times; ++i)
            out += line + QByteArray::number(i) + "\r\n";
        return out;
    };
    const auto list = [](const char* item, int items) {
        QByteArrayList parts;
        for (int i = 0; i < items; ++i)
            parts << item;
        return parts.join(',');
    };
    ParseLimits smallPhoto;
    // Pictures of 300 and 303 bytes are used because both divide by three: their Base64 has 400
    // and 404 characters and no padding.
    smallPhoto.maxPhotoBytes = 300;
    ParseLimits smallFile;
    smallFile.maxFileBytes = 200;
    // One property over 30 lines, each but the last ending in a soft line break.
    const QByteArray quotedPrintable = "NOTE;ENCODING=QUOTED-PRINTABLE:" + QByteArray("a=\r\n").repeated(30) + "z\r\n";
    const QString text = QString::fromLatin1(card("FN:Ann\r\n"));
    const QByteArray utf16 = QByteArray("\xFF\xFE", 2)
                             + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    struct Case
    {
        const char* what;
        QByteArray bytes;
        ParseLimits limits;
        Limit expected;
    };
    // The rows come in pairs around each limit. FN and 9999 numbers make 10,000 properties, one
    // more is too many, and the 31 quoted-printable lines count as a single property. A structured
    // value may have 1,001 parts, that is 1,000 semicolons, while a parameter stops at 1,000
    // values. The frame of a card and the FN line take 42 bytes, so 200 - 42 letters fill the file
    // limit exactly.
    const QList<Case> cases = {
        {"a plain card", card("FN:Ann\r\nTEL:1\r\n"), {}, Limit::none},
        {"10,000 properties", card("FN:Ann\r\n" + repeated("TEL:", 9999)), {}, Limit::none},
        {"10,001 properties", card("FN:Ann\r\n" + repeated("TEL:", 10000)), {}, Limit::properties},
        {"10,015 lines, 31 of them one quoted-printable value",
         card("FN:Ann\r\n" + repeated("TEL:", 9980) + quotedPrintable),
         {},
         Limit::none},
        {"2,000 escaped commas in a note", card("NOTE:" + QByteArray("a\\,").repeated(2000) + "\r\n"), {}, Limit::none},
        {"1,000 parameter values", card("FN:Ann\r\nTEL;TYPE=" + list("x", 1000) + ":1\r\n"), {}, Limit::none},
        {"1,001 parameter values", card("FN:Ann\r\nTEL;TYPE=" + list("x", 1001) + ":1\r\n"), {}, Limit::parameterValues},
        {"an organization of 1,001 parts", card("FN:Ann\r\nORG:" + QByteArray(1000, ';') + "\r\n"), {}, Limit::none},
        {"an organization of 1,002 parts",
         card("FN:Ann\r\nORG:" + QByteArray(1001, ';') + "\r\n"),
         {},
         Limit::parameterValues},
        {"a picture at the limit", card("FN:Ann\r\nPHOTO;ENCODING=b:" + QByteArray(300, 'x').toBase64() + "\r\n"),
         smallPhoto, Limit::none},
        {"a picture past the limit", card("FN:Ann\r\nPHOTO;ENCODING=b:" + QByteArray(303, 'x').toBase64() + "\r\n"),
         smallPhoto, Limit::photoBytes},
        {"a file at the limit", card("FN:" + QByteArray(200 - 42, 'a') + "\r\n"), smallFile, Limit::none},
        {"a file past the limit", card("FN:" + QByteArray(201 - 42, 'a') + "\r\n"), smallFile, Limit::fileBytes},
        {"a card in UTF-16", utf16, {}, Limit::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same answer is expected in three places: from the check alone, from the full read
        // and from the card. The values are compared as numbers so that a failure prints something
        // legible.
        EXPECT_EQ(int(limitMet(c.bytes, c.limits)), int(c.expected));
        const ParseResult read = parse(c.bytes, c.limits);
        EXPECT_EQ(int(read.limitMet), int(c.expected)) << "the read agrees";
        ASSERT_EQ(read.cards.size(), 1);
        // The file limit concerns the file and not one of its cards, so the card reports none in
        // that case.
        EXPECT_EQ(int(read.cards.first().limitMet), int(c.expected == Limit::fileBytes ? Limit::none : c.expected));
    }
}
