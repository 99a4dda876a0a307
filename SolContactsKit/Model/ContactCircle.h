#pragma once
// Circles of closeness, after the layers of social relationships: each is
// about three times the one inside it. A circle sorts before the circles that
// contain it (closest < goodFriends < ... < acquaintance).
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace sol {

enum class ContactCircle { closest = 1, goodFriends, friends, meaningful, known, acquaintance };

int rawValue(ContactCircle c);
// The circle with that number (1 to 6); nullopt for any other number.
std::optional<ContactCircle> contactCircleFromRawValue(qint64 raw);
const QList<ContactCircle>& allContactCircles();
QString title(ContactCircle c);
QString badge(ContactCircle c);
std::optional<int> limit(ContactCircle c);
QString blurb(ContactCircle c);

// Coded form: the raw value as a bare integer. Decoding throws DecodingError
// for anything but a number from 1 to 6.
QJsonValue toJson(ContactCircle c);
ContactCircle contactCircleFromJson(const QJsonValue& v);

inline size_t qHash(ContactCircle c, size_t seed = 0) noexcept
{
    return ::qHash(int(c), seed);
}

// A stored guess of a person's circle: the record of "suggestion.json".
struct CircleSuggestion
{
    ContactCircle circle = ContactCircle::acquaintance;
    double confidence = 0;
    QStringList reasons;
    QString source;
    QDateTime madeAt;

    bool operator==(const CircleSuggestion&) const = default;

    // Dates are ISO 8601 in UTC with whole seconds.
    QJsonObject toJson() const;
    static CircleSuggestion fromJson(const QJsonObject& o);
};

} // namespace sol
