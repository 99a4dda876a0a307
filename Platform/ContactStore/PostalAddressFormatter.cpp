/*
 * Builds the address as a list of trimmed lines and joins them at the end. The country code alone
 * decides the layout of the place line, and blank parts are dropped along the way or in one final
 * sweep.
 */
#include "Platform/ContactStore/PostalAddressFormatter.h"

#include <QSet>
#include <QStringList>

namespace sol {

namespace {

// Countries that write the postal code before the city ("10115 Berlin").
bool codeFirst(const QString& iso)
{
    static const QSet<QString> codes = {
        QStringLiteral("at"), QStringLiteral("be"), QStringLiteral("ch"), QStringLiteral("cz"), QStringLiteral("de"),
        QStringLiteral("dk"), QStringLiteral("es"), QStringLiteral("fi"), QStringLiteral("fr"), QStringLiteral("gr"),
        QStringLiteral("hr"), QStringLiteral("hu"), QStringLiteral("is"), QStringLiteral("it"), QStringLiteral("li"),
        QStringLiteral("lu"), QStringLiteral("nl"), QStringLiteral("no"), QStringLiteral("pl"), QStringLiteral("pt"),
        QStringLiteral("se"), QStringLiteral("si"), QStringLiteral("sk"), QStringLiteral("tr"),
    };
    // An empty or unlisted code gives false, so such an address puts the city first.
    return codes.contains(iso.trimmed().toLower());
}

QString joinNonEmpty(const QStringList& parts, const QString& sep)
{
    QStringList kept;
    for (const QString& p : parts)
        if (!p.trimmed().isEmpty())
            kept << p.trimmed();
    return kept.join(sep);
}

} // namespace

QString formatPostalAddress(const PostalAddress& a)
{
    QStringList lines;
    for (const QString& line : a.street.split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    if (!a.subLocality.trimmed().isEmpty())
        lines << a.subLocality.trimmed();
    // With "de", "10115" and "Berlin" share a line and the state follows on its own.
    if (codeFirst(a.isoCountryCode)) {
        lines << joinNonEmpty({a.postalCode, a.city}, QStringLiteral(" "));
        lines << a.state.trimmed();
    } else {
        // Joining in two steps keeps separators right when parts are missing: without a state,
        // "Springfield" and "62701" still have one space between them.
        const QString cityState = joinNonEmpty({a.city, a.state}, QStringLiteral(" "));
        lines << joinNonEmpty({cityState, a.postalCode}, QStringLiteral(" "));
    }
    lines << a.country.trimmed();
    // A missing place, state or country was added above as an empty string; without this it would
    // leave a blank line.
    lines.removeAll(QString());
    return lines.join(QLatin1Char('\n'));
}

} // namespace sol
