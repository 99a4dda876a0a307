/*
 * Translates between the TYPE values of a vCard property and address-book labels, in both
 * directions. Reading drops neutral values, tests the rest from the narrow phone labels down to
 * the general ones, and takes an unknown value as a custom label. Writing maps only labels that a
 * fixed TYPE value can carry and returns nothing for others, which tells the caller to store the
 * label another way.
 */
#include "Platform/ContactStore/VCardLabels.h"

#include "Platform/ContactStore/Labels.h"

#include <QSet>

namespace sol::vcardlabels {

bool isNeutralType(const QString& typeValue)
{
    static const QSet<QString> neutral = {
        QStringLiteral("pref"),   QStringLiteral("voice"), QStringLiteral("internet"), QStringLiteral("x400"),
        QStringLiteral("msg"),    QStringLiteral("text"),  QStringLiteral("video"),    QStringLiteral("postal"),
        QStringLiteral("parcel"), QStringLiteral("dom"),   QStringLiteral("intl"),     QStringLiteral("textphone"),
    };
    return neutral.contains(typeValue.toLower());
}

std::optional<QString> labelFromTypes(Kind kind, const QStringList& typeValues)
{
    // Lower-case copies serve the comparisons only; the fallback at the end goes back to
    // typeValues.
    QStringList types;
    for (const QString& t : typeValues)
        if (!t.isEmpty() && !isNeutralType(t))
            types << t.toLower();
    if (types.isEmpty())
        return std::nullopt;
    // Social profiles and messaging services name their service in TYPE, never a label.
    if (kind == Kind::social)
        return std::nullopt;
    const auto has = [&](const char* t) { return types.contains(QLatin1String(t)); };
    if (kind == Kind::phone) {
        // Fax is tested before the general labels, or HOME,FAX would read as plain home. FAX with
        // neither HOME nor WORK becomes the other-fax label.
        if (has("fax"))
            return has("home") ? labels::phoneHomeFax : has("work") ? labels::phoneWorkFax : labels::phoneOtherFax;
        // "TYPE=IPHONE,CELL" is the iPhone label; CELL alone is mobile.
        if (has("iphone"))
            return labels::phoneIPhone;
        if (has("cell") || has("mobile"))
            return labels::phoneMobile;
        if (has("main"))
            return labels::phoneMain;
        if (has("pager"))
            return labels::phonePager;
    }
    if (has("home"))
        return labels::home;
    if (has("work"))
        return labels::work;
    if (has("other"))
        return labels::other;
    if (has("school"))
        return labels::school;
    // The first non-neutral value is returned with its own upper and lower case, since it is shown
    // as a custom label.
    for (const QString& t : typeValues)
        if (!t.isEmpty() && !isNeutralType(t))
            return t;
    return std::nullopt;
}

std::optional<QStringList> typesForLabel(Kind kind, const QString& label)
{
    // Even home or work yields no TYPE for these kinds.
    if (kind == Kind::date || kind == Kind::relation || kind == Kind::social)
        return std::nullopt;
    if (kind == Kind::phone) {
        if (label == labels::phoneMobile)
            return QStringList{QStringLiteral("CELL")};
        if (label == labels::phoneMain)
            return QStringList{QStringLiteral("MAIN")};
        if (label == labels::phoneIPhone)
            return QStringList{QStringLiteral("IPHONE")};
        if (label == labels::phoneHomeFax)
            return QStringList{QStringLiteral("HOME"), QStringLiteral("FAX")};
        if (label == labels::phoneWorkFax)
            return QStringList{QStringLiteral("WORK"), QStringLiteral("FAX")};
        if (label == labels::phoneOtherFax)
            return QStringList{QStringLiteral("OTHER"), QStringLiteral("FAX")};
        if (label == labels::phonePager)
            return QStringList{QStringLiteral("PAGER")};
    }
    if (label == labels::home)
        return QStringList{QStringLiteral("HOME")};
    if (label == labels::work)
        return QStringList{QStringLiteral("WORK")};
    if (label == labels::other)
        return QStringList{QStringLiteral("OTHER")};
    // School ends here too, although labelFromTypes reads a SCHOOL value.
    return std::nullopt;
}

} // namespace sol::vcardlabels
