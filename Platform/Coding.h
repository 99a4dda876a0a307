#pragma once
// Helpers for the coded (JSON) forms of stored records. Readers are strict:
// a missing key, a null or a value of the wrong type throws DecodingError,
// which fails the whole enclosing record, as a typed decoder would.
#include "Platform/Error.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>
#include <optional>

namespace sol {

class DecodingError : public Error
{
public:
    using Error::Error;
};

namespace coding {

QJsonValue require(const QJsonObject& o, const QString& key);
QString requireString(const QJsonObject& o, const QString& key);
bool requireBool(const QJsonObject& o, const QString& key);
qint64 requireInt64(const QJsonObject& o, const QString& key);
double requireDouble(const QJsonObject& o, const QString& key);
QStringList requireStringList(const QJsonObject& o, const QString& key);
QJsonArray requireArray(const QJsonObject& o, const QString& key);
QJsonObject requireObject(const QJsonObject& o, const QString& key);
// Absent when the key is missing or null; throws on any other type.
std::optional<QString> optionalString(const QJsonObject& o, const QString& key);
std::optional<qint64> optionalInt64(const QJsonObject& o, const QString& key);

QJsonArray toArray(const QStringList& list);

// "Default coding" of a point in time: seconds since 2001-01-01 00:00:00 UTC.
double referenceSeconds(const QDateTime& t);
QDateTime fromReferenceSeconds(double seconds);

// ISO 8601 date-time in UTC with whole seconds ("2025-03-01T09:30:00Z"), as
// the sidecar's JSON records write it. Parsing accepts exactly that form
// (a "Z" or numeric zone is allowed; fractional seconds are not) and throws
// DecodingError otherwise.
QString isoDate(const QDateTime& t);
QDateTime parseIsoDate(const QString& text);
QDateTime requireIsoDate(const QJsonObject& o, const QString& key);

} // namespace coding
} // namespace sol
