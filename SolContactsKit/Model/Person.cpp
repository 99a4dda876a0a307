/*
 * Turns the raw fields of a person into a shared record with the values that lists, sorting and
 * search read. Fields are first stored as a PersonBase; derive() then computes names, sort keys,
 * headings, phone values and the search block from it, and texts may be pooled last. A Person
 * holds that record by shared pointer, plus its own copy of the match block. with() makes a
 * changed copy and, where it can, reuses the derived values. Equality and hashing treat
 * canonically equivalent texts as the same and have to stay in step.
 */
#include "SolContactsKit/Model/Person.h"
#include "SolContactsKit/Model/PersonData.h"

#include "SolContactsKit/Model/AreaCodes.h"
#include "SolContactsKit/Model/Fold.h"
#include "SolContactsKit/Model/UnicodeText.h"

#include <QTextBoundaryFinder>
#include <algorithm>

namespace sol {

namespace {

// Heading letter of a sort key: the first grapheme when it is a single ASCII
// letter, in upper case; "#" for everything else. The 27 letters are shared.
QString sectionLetterOf(const QString& key)
{
    static const QList<QString> letters = [] {
        QList<QString> out;
        for (char c = 'A'; c <= 'Z'; ++c)
            out << QString(QLatin1Char(c));
        out << QStringLiteral("#");
        return out;
    }();
    // The "#" was appended last, so indexes 0 to 25 are A to Z.
    const QString& hash = letters.last();
    if (key.isEmpty())
        return hash;
    const char16_t c = key.at(0).unicode();
    const bool asciiLetter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    if (!asciiLetter)
        return hash;
    // A following non-ASCII code unit may extend the grapheme (a spacing
    // mark, a joiner): then the first character is no plain ASCII letter.
    if (key.size() > 1 && key.at(1).unicode() >= 0x80) {
        // The finder is built only for this rare case. An "a" followed by a zero width joiner has
        // its first boundary at 2 and files under "#"; an "a" followed by a precomposed é has it
        // at 1 and stays a letter.
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, key);
        if (graphemes.toNextBoundary() != 1)
            return hash;
    }
    // Only ASCII letters get here, so one comparison tells the cases apart: "d" and "D" both give
    // index 3.
    return letters.at((c >= u'a' ? c - u'a' : c - u'A'));
}

} // namespace

void PersonData::shareTexts(PersonTextPool& pool)
{
    // Names, companies and places repeat across a book; ids, numbers,
    // addresses and the sort and search texts are nearly always one of a
    // kind and are left alone.
    base.forEachCommonText([&pool](QString& s) { pool.share(s); });
    // These are filled by derive(), so pooling has to come after it, as build() does.
    for (QString* s : {&sectionLetter, &firstNameSectionLetter})
        pool.share(*s);
    for (QStringList* l : {&base.accountIDs, &base.postalCodes, &base.places, &areaCodes})
        pool.share(*l);
}

// Fills the derived values from d.base alone, which must be set before. The display name comes
// first because the sort keys and the search text use it.
void personDetail::derive(PersonData& d)
{
    const PersonBase& f = d.base;

    QStringList names;
    if (!f.givenName.isEmpty())
        names << f.givenName;
    if (!f.familyName.isEmpty())
        names << f.familyName;
    d.displayName = names.join(QLatin1Char(' '));
    // Neither the middle name nor the nickname counts here: a person with only a nickname is shown
    // as "No Name", though the nickname is still searchable.
    if (d.displayName.isEmpty()) {
        if (!f.organization.isEmpty())
            d.displayName = f.organization;
        else if (!f.emailAddresses.isEmpty())
            d.displayName = f.emailAddresses.first();
        else if (!f.phoneNumbers.isEmpty())
            d.displayName = f.phoneNumbers.first();
        else
            d.displayName = QStringLiteral("No Name");
    }

    // Ada Lovelace sorts by the folded "Lovelace Ada". Without a family name the display name
    // leads, so a plain "Ada" sorts by "Ada Ada" and a company by its name and a trailing blank.
    d.sortKey = fold((f.familyName.isEmpty() ? d.displayName : f.familyName) + QLatin1Char(' ') + f.givenName);
    d.sectionLetter = sectionLetterOf(d.sortKey);
    d.firstNameSortKey = fold((f.givenName.isEmpty() ? d.displayName : f.givenName) + QLatin1Char(' ') + f.familyName);
    d.firstNameSectionLetter = sectionLetterOf(d.firstNameSortKey);

    // Both lists are appended to below, so a record derived a second time would otherwise hold its
    // numbers twice.
    d.areaCodes.clear();
    d.phoneDigits.clear();
    d.phoneDigits.reserve(f.phoneNumbers.size());
    for (const QString& phone : f.phoneNumbers) {
        // Numbers without a code are skipped and repeated codes are kept, so areaCodes does not
        // line up with phoneNumbers by index. phoneDigits does, with one entry for each number.
        if (std::optional<QString> code = Person::areaCode(phone))
            d.areaCodes << *code;
        d.phoneDigits << text::numerals(phone);
    }

    QString joined;
    // The start value leaves room for the line feeds between the eight single texts, which the
    // sums do not count. A low estimate would only cost a reallocation.
    qsizetype size = 16;
    for (const QStringList* list : {&f.emailAddresses, &f.places, &f.postalCodes})
        for (const QString& s : *list)
            size += s.size() + 1;
    joined.reserve(size + f.givenName.size() + f.middleName().size() + f.familyName.size() + f.nickname().size()
                   + f.organization.size() + f.jobTitle.size() + f.department().size() + d.displayName.size());
    bool first = true;
    // The flag, rather than a test for an empty joined text, keeps the line feed after an empty
    // given name. Empty texts thus hold their place, and neighbouring texts never run together.
    const auto add = [&](const QString& s) {
        if (!first)
            joined += QLatin1Char('\n');
        joined += s;
        first = false;
    };
    for (const QString* s :
         std::initializer_list<const QString*>{&f.givenName, &f.middleName(), &f.familyName, &f.nickname(),
                                               &f.organization, &f.jobTitle, &f.department(), &d.displayName})
        add(*s);
    for (const QStringList* list : {&f.emailAddresses, &f.places, &f.postalCodes})
        for (const QString& s : *list)
            add(s);
    // Phone numbers are not in this text, except where the first one serves as the display name;
    // their numerals are kept in phoneDigits.
    d.buildMatchBlock(fold(joined));
}

namespace {

using personDetail::derive;

// Makes a complete record from raw fields. The derivedHere mark tells with() that the derived
// values match the fields and may be copied.
QSharedDataPointer<PersonData> build(const Person::Fields& fields, PersonTextPool* pool = nullptr)
{
    QSharedDataPointer<PersonData> d(new PersonData);
    d->base = PersonBase(fields);
    derive(*d);
    d->derivedHere = true;
    if (pool)
        d->shareTexts(*pool);
    return d;
}

bool isAscii(const QString& s)
{
    for (QChar c : s) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

// Texts are equal when canonically equivalent (é precomposed equals e with a
// combining accent). ASCII texts are already in normal form.
bool sameText(const QString& a, const QString& b)
{
    if (a == b)
        return true;
    // Both must be ASCII for a quick no: the Kelvin sign U+212A normalises to a plain "K", so an
    // ASCII text can equal one that is not.
    if (isAscii(a) && isAscii(b))
        return false;
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

bool sameTexts(const QStringList& a, const QStringList& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!sameText(a.at(i), b.at(i)))
            return false;
    }
    return true;
}

// An absent text and a present but empty one are different.
bool sameOptionalText(const std::optional<QString>& a, const std::optional<QString>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a || sameText(*a, *b);
}

bool sameSearchText(const PersonData& a, const PersonData& b)
{
    // Equal bytes are equal texts, unless one of them is not what its bytes say.
    if (a.unencodedSearchText.isNull() && b.unencodedSearchText.isNull() && a.searchBytes() == b.searchBytes())
        return true;
    // Different bytes are not yet a no, since they may spell canonically equivalent texts.
    return sameText(a.searchText(), b.searchText());
}

// Mixes values into one running seed, so the order of the add() calls matters. An int argument
// would be ambiguous between the overloads, hence the casts to size_t.
class Hasher
{
public:
    explicit Hasher(size_t seed) : m_seed(seed) {}
    size_t value() const { return m_seed; }

    void add(size_t h) { m_seed ^= h + 0x9e3779b97f4a7c15ULL + (m_seed << 6) + (m_seed >> 2); }
    // Has to follow sameText(): texts that are equal there must hash alike, so anything not ASCII
    // is normalised to the same form first.
    void add(const QString& s) { add(isAscii(s) ? qHash(s) : qHash(s.normalized(QString::NormalizationForm_C))); }
    void add(const QStringList& list)
    {
        // The count keeps neighbouring lists apart: "a" then "b", "c" would otherwise feed the
        // same values as "a", "b" then "c".
        add(size_t(list.size()));
        for (const QString& s : list)
            add(s);
    }
    void add(bool b) { add(size_t(b ? 1 : 2)); }
    void add(qint64 n) { add(::qHash(n)); }
    void add(const std::optional<QString>& s)
    {
        add(s.has_value());
        if (s)
            add(*s);
    }
    void add(const std::optional<ContactCircle>& c) { add(size_t(c ? rawValue(*c) : 0)); }

private:
    size_t m_seed;
};

} // namespace

// Default people share one record, built on first use, so making them folds no text again. Their
// display name is "No Name", not empty.
Person::Person()
{
    static const QSharedDataPointer<PersonData> empty = build(Fields{});
    d = empty;
    m_match = d->matchBlock;
}

// Members are initialised in the order the class declares them, so d has to be declared before
// m_match, which reads through it.
Person::Person(const Fields& fields, PersonTextPool* pool) : d(build(fields, pool)), m_match(d->matchBlock) {}

// Fields is filled by position, so this list must keep the order of its members. Two swapped texts
// would still compile.
Person::Person(QString id, QString givenName, QString middleName, QString familyName, QString nickname,
               QString organization, QString jobTitle, QString department, QStringList phoneNumbers,
               QStringList emailAddresses, QStringList accountIDs, bool hasImage, QStringList postalCodes,
               QStringList places, qint64 filledCount, bool detailed, std::optional<QString> solID, bool hidden,
               std::optional<ContactCircle> circle, bool isPrimaryCard, QStringList memberIDs)
    : Person(Fields{std::move(id),
                    std::move(givenName),
                    std::move(middleName),
                    std::move(familyName),
                    std::move(nickname),
                    std::move(organization),
                    std::move(jobTitle),
                    std::move(department),
                    std::move(phoneNumbers),
                    std::move(emailAddresses),
                    std::move(accountIDs),
                    hasImage,
                    std::move(postalCodes),
                    std::move(places),
                    filledCount,
                    detailed,
                    std::move(solID),
                    hidden,
                    circle,
                    isPrimaryCard,
                    std::move(memberIDs)})
{
}

Person::Person(QSharedDataPointer<PersonData> data) : d(std::move(data)), m_match(d->matchBlock) {}
Person::Person(const Person&) = default;
// Leaves the source without a record, so a moved-from person may only be assigned to or destroyed;
// its getters would follow a null pointer.
Person::Person(Person&&) noexcept = default;
Person& Person::operator=(const Person&) = default;
Person& Person::operator=(Person&&) noexcept = default;
Person::~Person() = default;

// Getters that return a reference point into the shared record. It lasts until this person is
// assigned to or destroyed, or longer while another copy holds the same record.
const QString& Person::id() const
{
    return d->base.id;
}
const QString& Person::givenName() const
{
    return d->base.givenName;
}
const QString& Person::middleName() const
{
    return d->base.middleName();
}
const QString& Person::familyName() const
{
    return d->base.familyName;
}
const QString& Person::nickname() const
{
    return d->base.nickname();
}
const QString& Person::organization() const
{
    return d->base.organization;
}
const QString& Person::jobTitle() const
{
    return d->base.jobTitle;
}
const QString& Person::department() const
{
    return d->base.department();
}
const QStringList& Person::phoneNumbers() const
{
    return d->base.phoneNumbers;
}
const QStringList& Person::emailAddresses() const
{
    return d->base.emailAddresses;
}
const QStringList& Person::accountIDs() const
{
    return d->base.accountIDs;
}
bool Person::hasImage() const
{
    return d->base.hasImage;
}
const QStringList& Person::postalCodes() const
{
    return d->base.postalCodes;
}
const QStringList& Person::places() const
{
    return d->base.places;
}
qint64 Person::filledCount() const
{
    return d->base.filledCount;
}
bool Person::detailed() const
{
    return d->base.detailed;
}
const std::optional<QString>& Person::solID() const
{
    return d->base.solID();
}
bool Person::hidden() const
{
    return d->base.hidden;
}
std::optional<ContactCircle> Person::circle() const
{
    return d->base.circle;
}
bool Person::isPrimaryCard() const
{
    return d->base.isPrimaryCard;
}
const QStringList& Person::memberIDs() const
{
    return d->base.memberIDs;
}

const QString& Person::displayName() const
{
    return d->displayName;
}
const QString& Person::sortKey() const
{
    return d->sortKey;
}
const QString& Person::sectionLetter() const
{
    return d->sectionLetter;
}
const QString& Person::firstNameSortKey() const
{
    return d->firstNameSortKey;
}
const QString& Person::firstNameSectionLetter() const
{
    return d->firstNameSectionLetter;
}
const QStringList& Person::areaCodes() const
{
    return d->areaCodes;
}
QString Person::searchText() const
{
    return d->searchText();
}
const QStringList& Person::phoneDigits() const
{
    return d->phoneDigits;
}

// Gives the raw fields only; a person built from them computes its derived values anew.
Person::Fields Person::fields() const
{
    return d->base.fields();
}

// This person stays as it is. A change that is not set keeps the field, while one set to an empty
// list clears it.
Person Person::with(const Changes& changes) const
{
    const auto apply = [&changes](PersonBase& f) {
        if (changes.accountIDs)
            f.accountIDs = *changes.accountIDs;
        if (changes.hidden)
            f.hidden = *changes.hidden;
        if (changes.circle)
            f.circle = *changes.circle;
        if (changes.solID)
            f.setSolID(*changes.solID);
        if (changes.isPrimaryCard)
            f.isPrimaryCard = *changes.isPrimaryCard;
        if (changes.memberIDs)
            f.memberIDs = *changes.memberIDs;
    };
    if (!d->derivedHere) {
        // Derived fields taken as decoded are computed anew.
        PersonBase f = d->base;
        apply(f);
        return Person(f.fields());
    }
    // None of the fields a change can touch goes into a derived field, so
    // the copy shares them (and the matching block) with this person instead
    // of folding every text again: a large book's people get their accounts
    // this way after the names pass.
    QSharedDataPointer<PersonData> copy(new PersonData(*d));
    // If a field that can be changed here ever feeds derive(), this path must derive again, or the
    // copy would keep stale values.
    apply(copy->base);
    return Person(std::move(copy));
}

// A list with a single member does not count as merged; it takes two.
bool Person::isMerged() const
{
    return d->base.memberIDs.size() > 1;
}

// Gives three numerals for a North American number, "+" and the calling code for others, and
// nothing when the number fits no rule. "212-555-0100" and "+1 212 555 0100" both give "212".
std::optional<QString> Person::areaCode(const QString& phoneNumber)
{
    // Only the count of numerals and the first few of them matter: the rules
    // look at no more than one skipped "1" or "00" and a three-digit code.
    constexpr size_t kKept = 8;
    // Not initialised, so the reads below first check count. The furthest one is index 5: two
    // skipped noughts, a "1" and three numerals.
    char32_t lead[kKept];
    size_t count = 0;
    text::forEachCodePoint(phoneNumber, [&](char32_t c, qsizetype, qsizetype) {
        if (text::isNumber(c)) {
            if (count < kKept)
                lead[count] = c;
            // Counts on past the kept numerals, because the rules compare the full length with 10
            // and 11.
            ++count;
        }
    });
    const char32_t* digits = lead;
    const auto part = [&](size_t from, size_t n) {
        // Numerals nearly always lie in the Basic Multilingual Plane: copy
        // those as they are.
        QString s(qsizetype(n), Qt::Uninitialized);
        QChar* o = s.data();
        for (size_t i = 0; i < n; ++i) {
            // Such a numeral takes two UTF-16 units, so the text sized at one unit each is dropped
            // and built anew.
            if (digits[from + i] > 0xFFFF)
                return QString::fromUcs4(digits + from, qsizetype(n));
            o[i] = QChar(char16_t(digits[from + i]));
        }
        return s;
    };

    const QStringView trimmed = text::trimmedSpaces(phoneNumber);
    bool international = trimmed.startsWith(QLatin1Char('+'));
    // The noughts are among the collected numerals and are stepped over. "001 212 555 0100" has
    // 13, leaving 11 that start with "1", which gives "212".
    if (!international && trimmed.startsWith(QLatin1String("00"))) {
        digits += 2;
        count -= 2;
        international = true;
    }

    if (!international) {
        // A North American number written nationally, perhaps with its leading 1.
        if (count == 11 && digits[0] == U'1') {
            ++digits;
            --count;
        }
        // The test is on ASCII digits from 2 to 9, so "030 1234567" has ten numerals but gives
        // nothing.
        if (count != 10 || digits[0] < U'2' || digits[0] > U'9')
            return std::nullopt;
        return part(0, 3);
    }

    // A North American number with its country code files under its area code.
    if (count == 11 && digits[0] == U'1')
        return part(1, 3);
    // The minimum keeps a number with fewer than two numerals from reading unset entries; a lone
    // "+" passes an empty text.
    const size_t n = size_t(AreaCodes::callingCodeLength(part(0, std::min<size_t>(count, 2))));
    // At least four numerals must follow the calling code. With a code of length 2, "+49 112" has
    // five in all and gives nothing, while "+49 1123" has six and gives "+49".
    if (count <= n + 3)
        return std::nullopt;
    return QLatin1Char('+') + part(0, n);
}

// Copies that share a record are equal at once. Derived values are compared too, because decoded
// ones need not match what derive() would give for the same fields.
bool operator==(const Person& a, const Person& b)
{
    if (a.d == b.d)
        return true;
    const PersonBase& x = a.d->base;
    const PersonBase& y = b.d->base;
    return sameText(x.id, y.id) && sameText(x.givenName, y.givenName) && sameText(x.middleName(), y.middleName())
           && sameText(x.familyName, y.familyName) && sameText(x.nickname(), y.nickname())
           && sameText(x.organization, y.organization) && sameText(x.jobTitle, y.jobTitle)
           && sameText(x.department(), y.department()) && sameTexts(x.phoneNumbers, y.phoneNumbers)
           && sameTexts(x.emailAddresses, y.emailAddresses) && sameTexts(x.accountIDs, y.accountIDs)
           && x.hasImage == y.hasImage && sameTexts(x.postalCodes, y.postalCodes) && sameTexts(x.places, y.places)
           && x.filledCount == y.filledCount && x.detailed == y.detailed && sameOptionalText(x.solID(), y.solID())
           && x.hidden == y.hidden && x.circle == y.circle && x.isPrimaryCard == y.isPrimaryCard
           && sameTexts(x.memberIDs, y.memberIDs) && sameText(a.displayName(), b.displayName())
           && sameText(a.sortKey(), b.sortKey()) && sameText(a.sectionLetter(), b.sectionLetter())
           && sameText(a.firstNameSortKey(), b.firstNameSortKey())
           && sameText(a.firstNameSectionLetter(), b.firstNameSectionLetter())
           && sameTexts(a.areaCodes(), b.areaCodes()) && sameSearchText(*a.d, *b.d)
           && sameTexts(a.phoneDigits(), b.phoneDigits());
}

// Covers the fields operator== compares. A field added here but not there could give equal people
// different hashes. It walks all the texts, so hashing a person is not cheap.
size_t qHash(const Person& p, size_t seed) noexcept
{
    Hasher h(seed);
    h.add(p.id());
    h.add(p.givenName());
    h.add(p.middleName());
    h.add(p.familyName());
    h.add(p.nickname());
    h.add(p.organization());
    h.add(p.jobTitle());
    h.add(p.department());
    h.add(p.phoneNumbers());
    h.add(p.emailAddresses());
    h.add(p.accountIDs());
    h.add(p.hasImage());
    h.add(p.postalCodes());
    h.add(p.places());
    h.add(p.filledCount());
    h.add(p.detailed());
    h.add(p.solID());
    h.add(p.hidden());
    h.add(p.circle());
    h.add(p.isPrimaryCard());
    h.add(p.memberIDs());
    h.add(p.displayName());
    h.add(p.sortKey());
    h.add(p.sectionLetter());
    h.add(p.firstNameSortKey());
    h.add(p.firstNameSectionLetter());
    h.add(p.areaCodes());
    // Hashes the text and not its stored bytes, since people whose bytes differ can still be
    // equal.
    h.add(p.searchText());
    h.add(p.phoneDigits());
    return h.value();
}

} // namespace sol
