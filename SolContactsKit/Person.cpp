#include "SolContactsKit/Person.h"

#include "Platform/Coding.h"
#include "SolContactsKit/AreaCodes.h"
#include "SolContactsKit/Fold.h"
#include "SolContactsKit/SearchQuery.h"
#include "SolContactsKit/UnicodeText.h"

#include <QJsonArray>
#include <QTextBoundaryFinder>
#include <cstring>
#include <string>

namespace sol {

class PersonData : public QSharedData
{
public:
    Person::Fields base;

    QString displayName;
    QString sortKey;
    QString sectionLetter;
    QString firstNameSortKey;
    QString firstNameSectionLetter;
    QStringList areaCodes;
    QString searchText;
    QStringList phoneDigits;

    // UTF-8 forms that matching searches byte-wise: the search text, and the
    // phone digits joined by line feeds. A digit query holds only numerals,
    // so it can never match across the line feed between two numbers.
    QByteArray searchUtf8;
    QByteArray phoneDigitsUtf8;

    void cacheMatchingBytes()
    {
        searchUtf8 = searchText.toUtf8();
        phoneDigitsUtf8 = phoneDigits.join(QLatin1Char('\n')).toUtf8();
    }
};

namespace {

// Heading letter of a sort key: the first grapheme when it is a single ASCII
// letter, in upper case; "#" for everything else.
QString sectionLetterOf(const QString& key)
{
    static const QString hash = QStringLiteral("#");
    if (key.isEmpty())
        return hash;
    const char16_t c = key.at(0).unicode();
    const bool asciiLetter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    if (!asciiLetter)
        return hash;
    // A following non-ASCII code unit may extend the grapheme (a spacing
    // mark, a joiner): then the first character is no plain ASCII letter.
    if (key.size() > 1 && key.at(1).unicode() >= 0x80) {
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, key);
        if (graphemes.toNextBoundary() != 1)
            return hash;
    }
    return QString(QChar(c >= u'a' ? char16_t(c - 32) : c));
}

void derive(PersonData& d)
{
    const Person::Fields& f = d.base;

    QStringList names;
    if (!f.givenName.isEmpty())
        names << f.givenName;
    if (!f.familyName.isEmpty())
        names << f.familyName;
    d.displayName = names.join(QLatin1Char(' '));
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

    d.sortKey = fold((f.familyName.isEmpty() ? d.displayName : f.familyName) + QLatin1Char(' ') + f.givenName);
    d.sectionLetter = sectionLetterOf(d.sortKey);
    d.firstNameSortKey = fold((f.givenName.isEmpty() ? d.displayName : f.givenName) + QLatin1Char(' ') + f.familyName);
    d.firstNameSectionLetter = sectionLetterOf(d.firstNameSortKey);

    d.areaCodes.clear();
    d.phoneDigits.clear();
    d.phoneDigits.reserve(f.phoneNumbers.size());
    for (const QString& phone : f.phoneNumbers) {
        if (std::optional<QString> code = Person::areaCode(phone))
            d.areaCodes << *code;
        d.phoneDigits << text::numerals(phone);
    }

    QStringList parts{f.givenName, f.middleName, f.familyName, f.nickname, f.organization,
                      f.jobTitle, f.department, d.displayName};
    parts << f.emailAddresses << f.places << f.postalCodes;
    d.searchText = fold(parts.join(QLatin1Char('\n')));

    d.cacheMatchingBytes();
}

QSharedDataPointer<PersonData> build(const Person::Fields& fields)
{
    QSharedDataPointer<PersonData> d(new PersonData);
    d->base = fields;
    derive(*d);
    return d;
}

bool contains(QByteArrayView haystack, QByteArrayView needle)
{
    if (needle.isEmpty())
        return true;
    if (needle.size() > haystack.size())
        return false;
    return ::memmem(haystack.data(), size_t(haystack.size()), needle.data(), size_t(needle.size())) != nullptr;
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

bool sameOptionalText(const std::optional<QString>& a, const std::optional<QString>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a || sameText(*a, *b);
}

class Hasher
{
public:
    explicit Hasher(size_t seed) : m_seed(seed) {}
    size_t value() const { return m_seed; }

    void add(size_t h) { m_seed ^= h + 0x9e3779b97f4a7c15ULL + (m_seed << 6) + (m_seed >> 2); }
    void add(const QString& s) { add(isAscii(s) ? qHash(s) : qHash(s.normalized(QString::NormalizationForm_C))); }
    void add(const QStringList& list)
    {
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

[[noreturn]] void badCircle()
{
    throw DecodingError(QStringLiteral("The data couldn't be read: \"circle\" is not a circle number from 1 to 6."));
}

} // namespace

Person::Person()
{
    static const QSharedDataPointer<PersonData> empty = build(Fields{});
    d = empty;
}

Person::Person(const Fields& fields) : d(build(fields)) {}

Person::Person(QString id, QString givenName, QString middleName, QString familyName, QString nickname,
               QString organization, QString jobTitle, QString department, QStringList phoneNumbers,
               QStringList emailAddresses, QStringList accountIDs, bool hasImage, QStringList postalCodes,
               QStringList places, qint64 filledCount, bool detailed, std::optional<QString> solID, bool hidden,
               std::optional<ContactCircle> circle, bool isPrimaryCard, QStringList memberIDs)
    : Person(Fields{std::move(id), std::move(givenName), std::move(middleName), std::move(familyName),
                    std::move(nickname), std::move(organization), std::move(jobTitle), std::move(department),
                    std::move(phoneNumbers), std::move(emailAddresses), std::move(accountIDs), hasImage,
                    std::move(postalCodes), std::move(places), filledCount, detailed, std::move(solID), hidden,
                    circle, isPrimaryCard, std::move(memberIDs)})
{
}

Person::Person(QSharedDataPointer<PersonData> data) : d(std::move(data)) {}
Person::Person(const Person&) = default;
Person::Person(Person&&) noexcept = default;
Person& Person::operator=(const Person&) = default;
Person& Person::operator=(Person&&) noexcept = default;
Person::~Person() = default;

const QString& Person::id() const { return d->base.id; }
const QString& Person::givenName() const { return d->base.givenName; }
const QString& Person::middleName() const { return d->base.middleName; }
const QString& Person::familyName() const { return d->base.familyName; }
const QString& Person::nickname() const { return d->base.nickname; }
const QString& Person::organization() const { return d->base.organization; }
const QString& Person::jobTitle() const { return d->base.jobTitle; }
const QString& Person::department() const { return d->base.department; }
const QStringList& Person::phoneNumbers() const { return d->base.phoneNumbers; }
const QStringList& Person::emailAddresses() const { return d->base.emailAddresses; }
const QStringList& Person::accountIDs() const { return d->base.accountIDs; }
bool Person::hasImage() const { return d->base.hasImage; }
const QStringList& Person::postalCodes() const { return d->base.postalCodes; }
const QStringList& Person::places() const { return d->base.places; }
qint64 Person::filledCount() const { return d->base.filledCount; }
bool Person::detailed() const { return d->base.detailed; }
const std::optional<QString>& Person::solID() const { return d->base.solID; }
bool Person::hidden() const { return d->base.hidden; }
std::optional<ContactCircle> Person::circle() const { return d->base.circle; }
bool Person::isPrimaryCard() const { return d->base.isPrimaryCard; }
const QStringList& Person::memberIDs() const { return d->base.memberIDs; }

const QString& Person::displayName() const { return d->displayName; }
const QString& Person::sortKey() const { return d->sortKey; }
const QString& Person::sectionLetter() const { return d->sectionLetter; }
const QString& Person::firstNameSortKey() const { return d->firstNameSortKey; }
const QString& Person::firstNameSectionLetter() const { return d->firstNameSectionLetter; }
const QStringList& Person::areaCodes() const { return d->areaCodes; }
const QString& Person::searchText() const { return d->searchText; }
const QStringList& Person::phoneDigits() const { return d->phoneDigits; }

Person::Fields Person::fields() const
{
    return d->base;
}

Person Person::with(const Changes& changes) const
{
    Fields f = d->base;
    if (changes.accountIDs)
        f.accountIDs = *changes.accountIDs;
    if (changes.hidden)
        f.hidden = *changes.hidden;
    if (changes.circle)
        f.circle = *changes.circle;
    if (changes.solID)
        f.solID = *changes.solID;
    if (changes.isPrimaryCard)
        f.isPrimaryCard = *changes.isPrimaryCard;
    if (changes.memberIDs)
        f.memberIDs = *changes.memberIDs;
    return Person(f);
}

bool Person::isMerged() const
{
    return d->base.memberIDs.size() > 1;
}

std::optional<QString> Person::areaCode(const QString& phoneNumber)
{
    std::u32string digits;
    text::forEachCodePoint(phoneNumber, [&](char32_t c, qsizetype, qsizetype) {
        if (text::isNumber(c))
            digits.push_back(c);
    });
    const auto part = [&](size_t from, size_t count) {
        return QString::fromUcs4(digits.data() + from, qsizetype(count));
    };

    const QString trimmed = text::trimmedSpaces(phoneNumber);
    bool international = trimmed.startsWith(QLatin1Char('+'));
    if (!international && trimmed.startsWith(QLatin1String("00"))) {
        digits.erase(0, 2);
        international = true;
    }

    if (!international) {
        // A North American number written nationally, perhaps with its leading 1.
        if (digits.size() == 11 && digits.front() == U'1')
            digits.erase(0, 1);
        if (digits.size() != 10 || digits.front() < U'2' || digits.front() > U'9')
            return std::nullopt;
        return part(0, 3);
    }

    // A North American number with its country code files under its area code.
    if (digits.size() == 11 && digits.front() == U'1')
        return part(1, 3);
    const size_t n = size_t(AreaCodes::callingCodeLength(part(0, digits.size())));
    if (digits.size() <= n + 3)
        return std::nullopt;
    return QLatin1Char('+') + part(0, n);
}

bool Person::matches(const SearchQuery& query, std::optional<QByteArrayView> extraUtf8) const
{
    if (query.wholeBytes.isEmpty())
        return true;
    const QByteArrayView text(d->searchUtf8);
    if (contains(text, query.wholeBytes))
        return true;
    if (extraUtf8 && contains(*extraUtf8, query.wholeBytes))
        return true;
    if (query.words.isEmpty())
        return false;
    const bool hasPhones = !d->phoneDigits.isEmpty();
    for (const SearchQuery::Word& word : query.words) {
        if (word.bytes.isEmpty() || contains(text, word.bytes))
            continue;
        if (extraUtf8 && contains(*extraUtf8, word.bytes))
            continue;
        if (!word.digitBytes.isEmpty() && hasPhones && contains(d->phoneDigitsUtf8, word.digitBytes))
            continue;
        return false;
    }
    return true;
}

bool Person::matches(const QString& text) const
{
    return matches(SearchQuery(text));
}

bool Person::matches(const QString& folded, const QString& digits) const
{
    if (folded.isEmpty() || d->searchText.contains(folded))
        return true;
    if (digits.isEmpty())
        return false;
    for (const QString& entry : d->phoneDigits) {
        if (entry.contains(digits))
            return true;
    }
    return false;
}

QJsonObject Person::toJson() const
{
    const Fields& f = d->base;
    QJsonObject o;
    o.insert(QLatin1String("id"), f.id);
    o.insert(QLatin1String("givenName"), f.givenName);
    o.insert(QLatin1String("middleName"), f.middleName);
    o.insert(QLatin1String("familyName"), f.familyName);
    o.insert(QLatin1String("nickname"), f.nickname);
    o.insert(QLatin1String("organization"), f.organization);
    o.insert(QLatin1String("jobTitle"), f.jobTitle);
    o.insert(QLatin1String("department"), f.department);
    o.insert(QLatin1String("phoneNumbers"), coding::toArray(f.phoneNumbers));
    o.insert(QLatin1String("emailAddresses"), coding::toArray(f.emailAddresses));
    o.insert(QLatin1String("accountIDs"), coding::toArray(f.accountIDs));
    o.insert(QLatin1String("hasImage"), f.hasImage);
    o.insert(QLatin1String("postalCodes"), coding::toArray(f.postalCodes));
    o.insert(QLatin1String("places"), coding::toArray(f.places));
    o.insert(QLatin1String("filledCount"), f.filledCount);
    o.insert(QLatin1String("detailed"), f.detailed);
    if (f.solID)
        o.insert(QLatin1String("solID"), *f.solID);
    o.insert(QLatin1String("hidden"), f.hidden);
    if (f.circle)
        o.insert(QLatin1String("circle"), sol::toJson(*f.circle));
    o.insert(QLatin1String("isPrimaryCard"), f.isPrimaryCard);
    o.insert(QLatin1String("memberIDs"), coding::toArray(f.memberIDs));
    o.insert(QLatin1String("displayName"), d->displayName);
    o.insert(QLatin1String("sortKey"), d->sortKey);
    o.insert(QLatin1String("sectionLetter"), d->sectionLetter);
    o.insert(QLatin1String("firstNameSortKey"), d->firstNameSortKey);
    o.insert(QLatin1String("firstNameSectionLetter"), d->firstNameSectionLetter);
    o.insert(QLatin1String("areaCodes"), coding::toArray(d->areaCodes));
    o.insert(QLatin1String("searchText"), d->searchText);
    o.insert(QLatin1String("phoneDigits"), coding::toArray(d->phoneDigits));
    return o;
}

Person Person::fromJson(const QJsonObject& o)
{
    using namespace coding;
    QSharedDataPointer<PersonData> d(new PersonData);
    Fields& f = d->base;
    f.id = requireString(o, QStringLiteral("id"));
    f.givenName = requireString(o, QStringLiteral("givenName"));
    f.middleName = requireString(o, QStringLiteral("middleName"));
    f.familyName = requireString(o, QStringLiteral("familyName"));
    f.nickname = requireString(o, QStringLiteral("nickname"));
    f.organization = requireString(o, QStringLiteral("organization"));
    f.jobTitle = requireString(o, QStringLiteral("jobTitle"));
    f.department = requireString(o, QStringLiteral("department"));
    f.phoneNumbers = requireStringList(o, QStringLiteral("phoneNumbers"));
    f.emailAddresses = requireStringList(o, QStringLiteral("emailAddresses"));
    f.accountIDs = requireStringList(o, QStringLiteral("accountIDs"));
    f.hasImage = requireBool(o, QStringLiteral("hasImage"));
    f.postalCodes = requireStringList(o, QStringLiteral("postalCodes"));
    f.places = requireStringList(o, QStringLiteral("places"));
    f.filledCount = requireInt64(o, QStringLiteral("filledCount"));
    f.detailed = requireBool(o, QStringLiteral("detailed"));
    f.solID = optionalString(o, QStringLiteral("solID"));
    f.hidden = requireBool(o, QStringLiteral("hidden"));
    if (const std::optional<qint64> raw = optionalInt64(o, QStringLiteral("circle"))) {
        f.circle = contactCircleFromRawValue(*raw);
        if (!f.circle)
            badCircle();
    }
    f.isPrimaryCard = requireBool(o, QStringLiteral("isPrimaryCard"));
    f.memberIDs = requireStringList(o, QStringLiteral("memberIDs"));
    // The derived fields are taken as stored, so a decoded person equals the
    // person that was encoded.
    d->displayName = requireString(o, QStringLiteral("displayName"));
    d->sortKey = requireString(o, QStringLiteral("sortKey"));
    d->sectionLetter = requireString(o, QStringLiteral("sectionLetter"));
    d->firstNameSortKey = requireString(o, QStringLiteral("firstNameSortKey"));
    d->firstNameSectionLetter = requireString(o, QStringLiteral("firstNameSectionLetter"));
    d->areaCodes = requireStringList(o, QStringLiteral("areaCodes"));
    d->searchText = requireString(o, QStringLiteral("searchText"));
    d->phoneDigits = requireStringList(o, QStringLiteral("phoneDigits"));
    d->cacheMatchingBytes();
    return Person(std::move(d));
}

bool operator==(const Person& a, const Person& b)
{
    if (a.d == b.d)
        return true;
    const Person::Fields& x = a.d->base;
    const Person::Fields& y = b.d->base;
    return sameText(x.id, y.id) && sameText(x.givenName, y.givenName) && sameText(x.middleName, y.middleName)
        && sameText(x.familyName, y.familyName) && sameText(x.nickname, y.nickname)
        && sameText(x.organization, y.organization) && sameText(x.jobTitle, y.jobTitle)
        && sameText(x.department, y.department) && sameTexts(x.phoneNumbers, y.phoneNumbers)
        && sameTexts(x.emailAddresses, y.emailAddresses) && sameTexts(x.accountIDs, y.accountIDs)
        && x.hasImage == y.hasImage && sameTexts(x.postalCodes, y.postalCodes) && sameTexts(x.places, y.places)
        && x.filledCount == y.filledCount && x.detailed == y.detailed && sameOptionalText(x.solID, y.solID)
        && x.hidden == y.hidden && x.circle == y.circle && x.isPrimaryCard == y.isPrimaryCard
        && sameTexts(x.memberIDs, y.memberIDs) && sameText(a.displayName(), b.displayName())
        && sameText(a.sortKey(), b.sortKey()) && sameText(a.sectionLetter(), b.sectionLetter())
        && sameText(a.firstNameSortKey(), b.firstNameSortKey())
        && sameText(a.firstNameSectionLetter(), b.firstNameSectionLetter())
        && sameTexts(a.areaCodes(), b.areaCodes()) && sameText(a.searchText(), b.searchText())
        && sameTexts(a.phoneDigits(), b.phoneDigits());
}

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
    h.add(p.searchText());
    h.add(p.phoneDigits());
    return h.value();
}

} // namespace sol
