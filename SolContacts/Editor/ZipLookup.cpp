/*
 * Answers which single ZIP code a US city has, from a tab-separated resource that is parsed once
 * into two hashes. zip() brings its input to the form of the keys, turns a full state name into
 * its code, and looks up state and city together.
 */
#include "SolContacts/Editor/ZipLookup.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTextStream>

namespace sol::ZipLookup {

namespace {

struct Table
{
    // "ST|CITY" → its ZIP codes, comma-separated.
    QHash<QString, QString> places;
    // Full state name, upper-cased → two-letter code.
    QHash<QString, QString> states;
};

// The static is filled on the first call, and other threads calling meanwhile wait for it. If the
// resource cannot be opened, the table stays empty for the rest of the run.
const Table& table()
{
    static const Table loaded = [] {
        Table t;
        QFile file(QStringLiteral(":/ziptable/zipcodes.tsv"));
        if (!file.open(QIODevice::ReadOnly))
            return t;
        QTextStream in(&file);
        QString line;
        while (in.readLineInto(&line)) {
            const QStringList parts = line.split(QLatin1Char('\t'));
            // The first column tells the two kinds of line apart; lines of another shape are
            // skipped. Keys are stored as they stand, so the resource must already match
            // normalized().
            if (parts.size() == 3 && parts[0] == QLatin1String("S"))
                t.states.insert(parts[1], parts[2]);
            else if (parts.size() == 4 && parts[0] == QLatin1String("Z"))
                t.places.insert(parts[1] + QLatin1Char('|') + parts[2], parts[3]);
        }
        return t;
    }();
    return loaded;
}

QString normalized(const QString& text)
{
    return text.simplified().toUpper();
}

bool unitedStates(const QString& country)
{
    static const QSet<QString> names{QString(), QStringLiteral("US"), QStringLiteral("USA"),
                                     QStringLiteral("UNITED STATES"), QStringLiteral("UNITED STATES OF AMERICA")};
    // Dots go too, so "u.s.a." becomes "USA" and is found.
    return names.contains(normalized(country).remove(QLatin1Char('.')));
}

} // namespace

std::optional<QString> zip(const QString& city, const QString& state, const QString& country)
{
    if (!unitedStates(country))
        return std::nullopt;
    const Table& t = table();
    QString st = normalized(state).remove(QLatin1Char('.'));
    // "n.y." becomes "NY" and is used as it is; "new  york" becomes "NEW YORK" and goes through
    // the state table. An unknown name comes back empty and ends the search below.
    if (st.size() != 2)
        st = t.states.value(st);
    const QString place = normalized(city);
    if (st.isEmpty() || place.isEmpty())
        return std::nullopt;
    const QString zips = t.places.value(st + QLatin1Char('|') + place);
    // A place with several ZIP codes gives no answer: guessing one would
    // fill a wrong ZIP that looks right.
    if (zips.isEmpty() || zips.contains(QLatin1Char(',')))
        return std::nullopt;
    return zips;
}

qsizetype placeCount()
{
    return table().places.size();
}

} // namespace sol::ZipLookup
