/*
 * Reads typed values out of JSON objects and converts points in time to and from their stored
 * forms. Each require reader fetches its value through require(), directly or by way of another
 * reader, so a missing key or a null is rejected before the type is looked at. The type is tested
 * before the conversion because Qt's toString(), toBool() and the like return a default on a
 * mismatch instead of reporting it. Failures leave as a DecodingError that names the key or, for a
 * date, the text.
 */
#include "Platform/Coding.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <cmath>

namespace sol::coding {
namespace {

[[noreturn]] void fail(const QString& key, const char* what)
{
    throw DecodingError(QStringLiteral("The data couldn't be read: \"%1\" %2.").arg(key, QLatin1String(what)));
}

const QDateTime& referenceDate()
{
    // Fixed to UTC, so stored seconds mean the same moment in whatever zone the machine runs.
    static const QDateTime ref(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return ref;
}

} // namespace

QJsonValue require(const QJsonObject& o, const QString& key)
{
    const auto it = o.constFind(key);
    if (it == o.constEnd())
        fail(key, "is missing");
    if (it->isNull() || it->isUndefined())
        fail(key, "is null");
    return *it;
}

QString requireString(const QJsonObject& o, const QString& key)
{
    const QJsonValue v = require(o, key);
    if (!v.isString())
        fail(key, "is not a string");
    return v.toString();
}

bool requireBool(const QJsonObject& o, const QString& key)
{
    const QJsonValue v = require(o, key);
    if (!v.isBool())
        fail(key, "is not a Boolean");
    return v.toBool();
}

qint64 requireInt64(const QJsonObject& o, const QString& key)
{
    const QJsonValue v = require(o, key);
    // isDouble() is true for whole numbers too, so they pass here.
    if (!v.isDouble())
        fail(key, "is not a number");
    // Qt keeps a whole number written without fraction or exponent as a
    // 64-bit integer; going through toDouble() would round it above 2^53.
    // A number that is not whole, or out of range, gives each fallback back.
    const qint64 n = v.toInteger(0);
    // 1.5 yields 0 above and 1 here, so it throws; a stored 0 yields 0 both times and passes.
    if (n != v.toInteger(1))
        fail(key, "is not an integer");
    return n;
}

double requireDouble(const QJsonObject& o, const QString& key)
{
    const QJsonValue v = require(o, key);
    if (!v.isDouble())
        fail(key, "is not a number");
    return v.toDouble();
}

QStringList requireStringList(const QJsonObject& o, const QString& key)
{
    const QJsonArray a = requireArray(o, key);
    QStringList out;
    out.reserve(a.size());
    for (const QJsonValue& v : a) {
        if (!v.isString())
            fail(key, "holds a value that is not a string");
        out << v.toString();
    }
    return out;
}

QJsonArray requireArray(const QJsonObject& o, const QString& key)
{
    const QJsonValue v = require(o, key);
    if (!v.isArray())
        fail(key, "is not an array");
    return v.toArray();
}

QJsonObject requireObject(const QJsonObject& o, const QString& key)
{
    const QJsonValue v = require(o, key);
    if (!v.isObject())
        fail(key, "is not an object");
    return v.toObject();
}

std::optional<QString> optionalString(const QJsonObject& o, const QString& key)
{
    // value() gives Undefined for a missing key, where require() would throw.
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isString())
        fail(key, "is not a string");
    return v.toString();
}

std::optional<qint64> optionalInt64(const QJsonObject& o, const QString& key)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    return requireInt64(o, key);
}

QJsonArray toArray(const QStringList& list)
{
    return QJsonArray::fromStringList(list);
}

double referenceSeconds(const QDateTime& t)
{
    return double(referenceDate().msecsTo(t)) / 1000.0;
}

QDateTime fromReferenceSeconds(double seconds)
{
    // Rounded, not cut: 1.005 * 1000.0 comes out just below 1005 in binary, and a plain cast would
    // lose a millisecond.
    return referenceDate().addMSecs(qint64(std::llround(seconds * 1000.0)));
}

QString isoDate(const QDateTime& t)
{
    // The Z is literal text, so without toUTC() a local time would be labelled as UTC.
    return t.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

QDateTime parseIsoDate(const QString& text)
{
    // Checked first because Qt::ISODate also takes other forms, such as a date alone.
    static const QRegularExpression form(
        QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(Z|[+-]\d{2}:?\d{2})$)"));
    if (!form.match(text).hasMatch())
        throw DecodingError(QStringLiteral("The data couldn't be read: \"%1\" is not an ISO 8601 date.").arg(text));
    const QDateTime t = QDateTime::fromString(text, Qt::ISODate);
    // The pattern looks only at digits and signs: 2025-02-30 passes it and is caught here.
    if (!t.isValid())
        throw DecodingError(QStringLiteral("The data couldn't be read: \"%1\" is not an ISO 8601 date.").arg(text));
    return t.toUTC();
}

QDateTime requireIsoDate(const QJsonObject& o, const QString& key)
{
    return parseIsoDate(requireString(o, key));
}

} // namespace sol::coding
