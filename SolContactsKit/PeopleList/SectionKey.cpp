/*
 * Makes section keys, words them for the user, and turns them into text that can be stored and
 * read back. A key made here is a kind with at most one value, a text or a number; two small
 * helpers say which of these a kind carries, so that writing and reading agree. Titles go through
 * the translator, while the stored form uses a fixed table of names and is the same in every
 * language. Older snapshots kept the title instead of a key, and a separate reader turns those
 * back into keys for a given sort order.
 */
#include "SolContactsKit/PeopleList/SectionKey.h"

#include "SolContactsKit/Model/AreaCodes.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <limits>
#include <utility>

namespace sol {

namespace {

using Kind = SectionKey::Kind;

// The stored name of each kind, in the order of the enumeration.
constexpr std::array<std::pair<Kind, const char*>, 12> storedNames{{
    {Kind::initial, "initial"},
    {Kind::noInitial, "noInitial"},
    {Kind::circle, "circle"},
    {Kind::noCircle, "noCircle"},
    {Kind::areaCode, "areaCode"},
    {Kind::otherNumbers, "otherNumbers"},
    {Kind::noPhone, "noPhone"},
    {Kind::postalCode, "postalCode"},
    {Kind::noAddress, "noAddress"},
    {Kind::fields, "fields"},
    {Kind::picture, "picture"},
    {Kind::noPicture, "noPicture"},
}};

bool holdsText(Kind kind)
{
    return kind == Kind::initial || kind == Kind::areaCode || kind == Kind::postalCode;
}

bool holdsNumber(Kind kind)
{
    return kind == Kind::circle || kind == Kind::fields;
}

// Keeps a 64-bit count within what tr() takes as its plural number; a larger count shows as the
// largest int instead of wrapping round.
int clampedInt(qint64 n)
{
    return int(std::clamp<qint64>(n, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

SectionKey SectionKey::initial(const QString& letter)
{
    return letter == QLatin1String("#") ? SectionKey(Kind::noInitial) : SectionKey(Kind::initial, letter);
}

SectionKey SectionKey::circle(std::optional<ContactCircle> circle)
{
    return circle ? SectionKey(Kind::circle, {}, rawValue(*circle)) : SectionKey(Kind::noCircle);
}

QString SectionKey::title() const
{
    switch (m_kind) {
    case Kind::initial: return m_text;
    case Kind::noInitial: return QStringLiteral("#");
    case Kind::circle: {
        // A number read back from stored text is not checked against the known circles, so one
        // that fits none is shown as the bare number.
        const std::optional<ContactCircle> c = contactCircleFromRawValue(m_number);
        if (!c)
            return QString::number(m_number);
        // A circle with a limit shows it after the name, as in "Friends · 50"; one without shows
        // the name alone.
        if (const std::optional<int> l = limit(*c))
            return sol::title(*c) + QStringLiteral(" \u00B7 ") + QString::number(*l);
        return sol::title(*c);
    }
    case Kind::noCircle: return tr("No Circle");
    case Kind::areaCode: return AreaCodes::label(m_text);
    case Kind::otherNumbers: return tr("Other Numbers");
    case Kind::noPhone: return tr("No Phone");
    case Kind::postalCode: return m_text;
    case Kind::noAddress: return tr("No Address");
    case Kind::fields:
        // English says "1 field" and "0 fields"; a translation gives each text its language's forms.
        return m_number == 1 ? tr("%n field", nullptr, 1) : tr("%n fields", nullptr, clampedInt(m_number));
    case Kind::picture: return tr("Picture");
    case Kind::noPicture: return tr("No Picture");
    }
    return {};
}

bool SectionKey::trailing() const
{
    switch (m_kind) {
    case Kind::noInitial:
    case Kind::noCircle:
    case Kind::otherNumbers:
    case Kind::noPhone:
    case Kind::noAddress:
    case Kind::noPicture: return true;
    default: return false;
    }
}

QString SectionKey::stored() const
{
    // The kind is used as an index here, so the table must keep the order of the enumeration, with
    // a row for each kind.
    const QString name = QLatin1String(storedNames.at(size_t(m_kind)).second);
    if (holdsText(m_kind))
        return name + QLatin1Char(':') + m_text;
    if (holdsNumber(m_kind))
        return name + QLatin1Char(':') + QString::number(m_number);
    return name;
}

// Accepts just the shape that stored() writes for the kind: a value where one belongs and no colon
// where none does. "circle:3" is read, while "circle", "fields:x" and "noPhone:1" give nothing.
std::optional<SectionKey> SectionKey::fromStored(const QString& text)
{
    // Only the first colon separates name and value, so a text value may hold colons itself.
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    const QStringView name = QStringView(text).left(colon < 0 ? text.size() : colon);
    for (const auto& [kind, each] : storedNames) {
        if (name != QLatin1String(each))
            continue;
        if (holdsText(kind))
            return colon < 0 ? std::nullopt : std::optional(SectionKey(kind, text.mid(colon + 1)));
        if (holdsNumber(kind)) {
            bool ok = false;
            // Without a colon ok stays false, so a number kind without its number is refused
            // rather than read as 0.
            const qint64 n = colon < 0 ? 0 : text.mid(colon + 1).toLongLong(&ok);
            return ok ? std::optional(SectionKey(kind, {}, n)) : std::nullopt;
        }
        return colon < 0 ? std::optional(SectionKey(kind)) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<SectionKey> SectionKey::fromEnglishTitle(SortOrder order, const QString& title)
{
    // The titles of the groups without a value, as every earlier snapshot wrote them.
    static const QHash<QString, Kind> fixed{
        {QStringLiteral("No Circle"), Kind::noCircle}, {QStringLiteral("Other Numbers"), Kind::otherNumbers},
        {QStringLiteral("No Phone"), Kind::noPhone},   {QStringLiteral("No Address"), Kind::noAddress},
        {QStringLiteral("Picture"), Kind::picture},    {QStringLiteral("No Picture"), Kind::noPicture}};
    const auto known = fixed.constFind(title);
    // Gives the key of a fixed title only if its kind belongs to the order asked for: "No Phone"
    // is known, but not in the circle order.
    auto fixedOf = [&](std::initializer_list<Kind> kinds) -> std::optional<SectionKey> {
        if (known != fixed.cend() && std::find(kinds.begin(), kinds.end(), *known) != kinds.end())
            return of(*known);
        return std::nullopt;
    };
    switch (order) {
    case SortOrder::lastName:
    case SortOrder::firstName: return initial(title);
    case SortOrder::circle:
        if (const auto key = fixedOf({Kind::noCircle}))
            return key;
        for (ContactCircle c : allContactCircles()) {
            if (circle(c).title() == title)
                return circle(c);
        }
        return std::nullopt;
    case SortOrder::areaCode:
        // The fixed titles have to be tried first, because any other text is taken as an area
        // code, and "No Phone" would become one. The postal code order below does the same for its
        // own.
        if (const auto key = fixedOf({Kind::otherNumbers, Kind::noPhone}))
            return key;
        // A label starts with its code.
        return areaCode(title.section(QStringLiteral(" · "), 0, 0));
    case SortOrder::zip:
        if (const auto key = fixedOf({Kind::noAddress}))
            return key;
        return postalCode(title);
    case SortOrder::completeness: {
        // The title is built again from its number and compared whole: "12 fields" gives 12, while
        // "1 fields" and "12 fields more" are refused.
        const QString number = title.section(QLatin1Char(' '), 0, 0);
        bool ok = false;
        const qint64 n = number.toLongLong(&ok);
        if (!ok || title != number + (n == 1 ? QStringLiteral(" field") : QStringLiteral(" fields")))
            return std::nullopt;
        return fields(n);
    }
    case SortOrder::photo: return fixedOf({Kind::picture, Kind::noPicture});
    }
    return std::nullopt;
}

} // namespace sol
