#pragma once
// One person as the people list shows it: one card, or a group of cards tied
// together by the identity anchor.
//
// A Person is an immutable, implicitly shared value: copies are cheap and a
// changed person is a new value (with(), or a new read). Besides its 21 base
// fields it carries derived fields computed once when the value is built
// (display name, two sort keys with their section letters, area codes, the
// folded search text and the digits of every phone number), so that sorting
// and searching never fold text at query time.
//
// Equality and qHash cover all 29 fields in field order; texts compare by
// Unicode canonical equivalence. The coded form (toJson/fromJson) is the
// person record of the snapshot file: decoding is strict and takes the
// derived fields as stored.
#include "SolContactsKit/Model/ContactCircle.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QSharedDataPointer>
#include <QString>
#include <QStringList>
#include <optional>

namespace sol {

class SearchQuery;
class PersonData;
class PersonTextPool;

// Overrides for Person::with(): an absent member keeps the current value.
struct PersonChanges
{
    std::optional<QStringList> accountIDs{};
    std::optional<bool> hidden{};
    // Absent keeps the circle; a present empty optional removes it
    // (.circle = std::optional<ContactCircle>{}); a circle sets it.
    std::optional<std::optional<ContactCircle>> circle{};
    // A given identifier replaces the current one; it cannot be removed.
    std::optional<QString> solID{};
    std::optional<bool> isPrimaryCard{};
    std::optional<QStringList> memberIDs{};
};

class Person
{
public:
    // The 21 base fields, in the order of the designated initializer. Built
    // with designated initializers: Person({.id = "c1", .givenName = "Ann"}).
    struct Fields
    {
        QString id{};
        QString givenName{};
        QString middleName{};
        QString familyName{};
        QString nickname{};
        QString organization{};
        QString jobTitle{};
        QString department{};
        QStringList phoneNumbers{};
        QStringList emailAddresses{};
        QStringList accountIDs{};
        bool hasImage = false;
        QStringList postalCodes{};
        QStringList places{};
        qint64 filledCount = 0;
        bool detailed = false;
        std::optional<QString> solID{};
        bool hidden = false;
        std::optional<ContactCircle> circle{};
        bool isPrimaryCard = false;
        QStringList memberIDs{};
    };

    using Changes = PersonChanges;

    // A person with every base field empty ("No Name").
    Person();
    // With a pool, the texts people tend to have in common are shared
    // through it (PersonTextPool).
    explicit Person(const Fields& fields, PersonTextPool* pool = nullptr);
    Person(QString id, QString givenName, QString middleName, QString familyName, QString nickname,
           QString organization, QString jobTitle, QString department, QStringList phoneNumbers,
           QStringList emailAddresses, QStringList accountIDs, bool hasImage, QStringList postalCodes,
           QStringList places, qint64 filledCount, bool detailed, std::optional<QString> solID, bool hidden,
           std::optional<ContactCircle> circle, bool isPrimaryCard, QStringList memberIDs);
    Person(const Person&);
    Person(Person&&) noexcept;
    Person& operator=(const Person&);
    Person& operator=(Person&&) noexcept;
    ~Person();

    const QString& id() const;
    const QString& givenName() const;
    const QString& middleName() const;
    const QString& familyName() const;
    const QString& nickname() const;
    const QString& organization() const;
    const QString& jobTitle() const;
    const QString& department() const;
    const QStringList& phoneNumbers() const;
    const QStringList& emailAddresses() const;
    const QStringList& accountIDs() const;
    bool hasImage() const;
    const QStringList& postalCodes() const;
    const QStringList& places() const;
    qint64 filledCount() const;
    bool detailed() const;
    const std::optional<QString>& solID() const;
    bool hidden() const;
    std::optional<ContactCircle> circle() const;
    bool isPrimaryCard() const;
    const QStringList& memberIDs() const;

    const QString& displayName() const;
    const QString& sortKey() const;
    const QString& sectionLetter() const;
    const QString& firstNameSortKey() const;
    const QString& firstNameSectionLetter() const;
    const QStringList& areaCodes() const;
    QString searchText() const;
    const QStringList& phoneDigits() const;

    // The base fields of this value.
    Fields fields() const;

    // A copy with the given fields replaced; derived fields are recomputed.
    Person with(const Changes& changes = {}) const;
    // True when this person stands for more than one card.
    bool isMerged() const;

    // The area-code key of one phone number as written on a card ("212",
    // "+44"), or nullopt when the number has none.
    static std::optional<QString> areaCode(const QString& phoneNumber);

    // Search matching. The per-person test allocates and folds nothing: it
    // looks for the query's bytes in the stored UTF-8 of searchText, of the
    // extra text and of the phone digits. The extra text, when given, must be
    // folded with sol::fold and passed as UTF-8 bytes.
    bool matches(const SearchQuery& query, std::optional<QByteArrayView> extraUtf8 = std::nullopt) const;
    // Convenience: prepares a SearchQuery of the text and matches without extra text.
    bool matches(const QString& text) const;
    // The plain form: an empty folded query or one inside searchText matches;
    // otherwise a non-empty digits text inside one phone's digits matches.
    bool matches(const QString& folded, const QString& digits) const;

    QJsonObject toJson() const;
    // Throws DecodingError for a missing, null or mistyped key and for a
    // circle number outside 1 to 6.
    static Person fromJson(const QJsonObject& object, PersonTextPool* pool = nullptr);

    // The coded form as compact JSON appended to out: byte for byte what
    // QJsonDocument(toJson()).toJson(QJsonDocument::Compact) writes, without
    // building the object.
    void appendCompactJson(QByteArray& out) const;
    // One coded form read straight from its JSON bytes, when they hold just
    // one object in the plain layout: each key of the coded form once, the
    // short escapes only (none of the u form), integers without fraction or
    // exponent.
    // Returns nullopt for anything else, valid or not: parse those with
    // QJsonDocument and fromJson, which decide. A result equals what that way
    // gives for the same bytes.
    static std::optional<Person> fromPlainJson(QByteArrayView json, PersonTextPool* pool = nullptr);

    friend bool operator==(const Person& a, const Person& b);
    friend bool operator!=(const Person& a, const Person& b) { return !(a == b); }

private:
    explicit Person(QSharedDataPointer<PersonData> d);
    QSharedDataPointer<PersonData> d;
    // Start of d's block of matching bytes, kept beside d so that a search
    // over a list of people reads one run of memory per person.
    const char* m_match = nullptr;
};

size_t qHash(const Person& person, size_t seed = 0) noexcept;

} // namespace sol
