/*
 * Converts a circle of closeness between its enum value, its number, its display texts and its
 * JSON form. Decoding is a chain: a suggestion's circle goes through contactCircleFromJson, which
 * goes through contactCircleFromRawValue, so one range check serves both. The texts and limits
 * come from switches over the six circles, and the badge is derived from the limit.
 */
#include "SolContactsKit/Model/ContactCircle.h"

#include "Platform/Coding.h"

namespace sol {

int rawValue(ContactCircle c)
{
    return static_cast<int>(c);
}

std::optional<ContactCircle> contactCircleFromRawValue(qint64 raw)
{
    // A scoped enum can hold any int, so the cast alone would let 0 or 7 through. The upper bound
    // is a plain number: a seventh circle would need it raised, along with the list and the
    // switches below.
    if (raw < 1 || raw > 6)
        return std::nullopt;
    return static_cast<ContactCircle>(raw);
}

const QList<ContactCircle>& allContactCircles()
{
    // Innermost first, the same order as the raw values. Built once on the first call; callers
    // share the one list by reference.
    static const QList<ContactCircle> all = {ContactCircle::closest, ContactCircle::goodFriends,
                                             ContactCircle::friends, ContactCircle::meaningful,
                                             ContactCircle::known,   ContactCircle::acquaintance};
    return all;
}

QString title(ContactCircle c)
{
    switch (c) {
    case ContactCircle::closest: return QStringLiteral("Closest");
    case ContactCircle::goodFriends: return QStringLiteral("Good Friends");
    case ContactCircle::friends: return QStringLiteral("Friends");
    case ContactCircle::meaningful: return QStringLiteral("Meaningful");
    case ContactCircle::known: return QStringLiteral("Known");
    case ContactCircle::acquaintance: return QStringLiteral("Acquaintance");
    }
    return {};
}

std::optional<int> limit(ContactCircle c)
{
    switch (c) {
    case ContactCircle::closest: return 5;
    case ContactCircle::goodFriends: return 15;
    case ContactCircle::friends: return 50;
    case ContactCircle::meaningful: return 150;
    case ContactCircle::known: return 500;
    case ContactCircle::acquaintance: return std::nullopt;
    }
    return std::nullopt;
}

QString badge(ContactCircle c)
{
    // The badge follows the limit: 5 gives "5", and the circle without a limit gives "A".
    const auto l = limit(c);
    return l ? QString::number(*l) : QStringLiteral("A");
}

QString blurb(ContactCircle c)
{
    switch (c) {
    case ContactCircle::closest: return QStringLiteral("Your most intimate contacts.");
    case ContactCircle::goodFriends: return QStringLiteral("Friends you count on and love spending time with.");
    case ContactCircle::friends: return QStringLiteral("Close friends and the colleagues you value most.");
    case ContactCircle::meaningful: return QStringLiteral("People you have a real relationship with.");
    case ContactCircle::known: return QStringLiteral("People you know and enjoy running into.");
    case ContactCircle::acquaintance: return QStringLiteral("Faces you can put a name to.");
    }
    return {};
}

QJsonValue toJson(ContactCircle c)
{
    return rawValue(c);
}

ContactCircle contactCircleFromJson(const QJsonValue& v)
{
    const double d = v.toDouble(-1);
    // JSON numbers arrive as doubles, so the number must come back unchanged from qint64: 3.0
    // passes, while 3.5 becomes 3, differs and is refused.
    const auto c = v.isDouble() && d == double(qint64(d)) ? contactCircleFromRawValue(qint64(d)) : std::nullopt;
    if (!c)
        throw DecodingError(QStringLiteral("The data couldn't be read: not a circle number."));
    return *c;
}

QJsonObject CircleSuggestion::toJson() const
{
    // The sol:: is needed: inside this method a bare toJson would name the member, which hides the
    // free function.
    return QJsonObject{
        {QStringLiteral("circle"), sol::toJson(circle)},       {QStringLiteral("confidence"), confidence},
        {QStringLiteral("reasons"), coding::toArray(reasons)}, {QStringLiteral("source"), source},
        {QStringLiteral("madeAt"), coding::isoDate(madeAt)},
    };
}

CircleSuggestion CircleSuggestion::fromJson(const QJsonObject& o)
{
    CircleSuggestion s;
    // The keys must match those toJson writes. A circle number such as 0 or 7 throws here, before
    // a suggestion is returned.
    s.circle = contactCircleFromJson(coding::require(o, QStringLiteral("circle")));
    s.confidence = coding::requireDouble(o, QStringLiteral("confidence"));
    s.reasons = coding::requireStringList(o, QStringLiteral("reasons"));
    s.source = coding::requireString(o, QStringLiteral("source"));
    s.madeAt = coding::requireIsoDate(o, QStringLiteral("madeAt"));
    return s;
}

} // namespace sol
