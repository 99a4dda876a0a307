#pragma once
// What a section of the people list stands for, apart from the words that
// name it: an initial, a circle, an area code, a postal code, a number of
// filled fields, a picture, or one of the groups of people who have none of
// these. The list groups, finds, filters and orders its sections by key; the
// title the user reads is made from the key only when it is shown, through
// the translator, so no order or filter depends on the language shown.
//
// A plain value, copied freely and used on any thread; title() reads the
// installed translators and is meant for the GUI thread.
#include "SolContactsKit/Model/ContactCircle.h"
#include "SolContactsKit/PeopleList/SortOrder.h"

#include <QCoreApplication>
#include <QHashFunctions>
#include <QString>
#include <optional>

namespace sol {

class SectionKey
{
    Q_DECLARE_TR_FUNCTIONS(SectionKey)

public:
    enum class Kind : quint8 {
        initial,   // text: the first letter of the name order's key
        noInitial, // names that start with no letter ("#")
        circle,    // number: the circle's raw value
        noCircle,
        areaCode,     // text: the first area or calling code ("212", "+44")
        otherNumbers, // phone numbers without an area code
        noPhone,
        postalCode, // text: the first piece of the first postal code
        noAddress,
        fields, // number: filled fields
        picture,
        noPicture,
    };

    // The name orders' "#" stands for every name without a letter.
    static SectionKey initial(const QString& letter);
    static SectionKey circle(std::optional<ContactCircle> circle);
    static SectionKey areaCode(const QString& code) { return {Kind::areaCode, code}; }
    static SectionKey postalCode(const QString& code) { return {Kind::postalCode, code}; }
    static SectionKey fields(qint64 count) { return {Kind::fields, {}, count}; }
    static SectionKey of(Kind kind) { return {kind}; }

    SectionKey() = default;

    Kind kind() const { return m_kind; }
    const QString& text() const { return m_text; }
    qint64 number() const { return m_number; }

    // What the user reads over the section: "A", "#", "Friends · 50",
    // "212 · New York · Northeast", "1 field", "No Picture"...
    QString title() const;
    // The groups of people without a value stay at the end of a reversed list.
    bool trailing() const;

    // The stored form ("initial:A", "circle:3", "noPhone"), the same in
    // every language; fromStored gives nothing for what is not one.
    QString stored() const;
    static std::optional<SectionKey> fromStored(const QString& text);
    // The key of a title as an earlier snapshot stored it, in English, for a
    // list in the given order; nothing when the title fits no section of it.
    static std::optional<SectionKey> fromEnglishTitle(SortOrder order, const QString& title);

    bool operator==(const SectionKey&) const = default;

private:
    SectionKey(Kind kind, QString text = {}, qint64 number = 0)
        : m_kind(kind), m_text(std::move(text)), m_number(number)
    {
    }

    Kind m_kind = Kind::noInitial;
    QString m_text;
    qint64 m_number = 0;
};

inline size_t qHash(const SectionKey& key, size_t seed = 0) noexcept
{
    return qHashMulti(seed, int(key.kind()), key.text(), key.number());
}

} // namespace sol
