/*
 * Converts a parsed vCard into contact fields and writes chosen fields back into the same card.
 * For reading, properties are sorted by kind, joined with the companions of their group, and given
 * identifiers derived from the card id and their content. Writing reads the card again to
 * recompute those identifiers and matches wanted entries against them, so the same card id must be
 * passed both times. Matched entries are edited as copies, and the property list is replaced once
 * the whole kind has been worked out. Names and organization are written before the formatted
 * name, which is composed from a fresh read of the card.
 */
#include "Platform/ContactStore/VCardMapping.h"

#include "Platform/ContactStore/Labels.h"
#include "Platform/ContactStore/VCardLabels.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QSet>
#include <QUrl>
#include <QUuid>
#include <array>
#include <functional>
#include <limits>

namespace sol::vcardmapping {

using vcard::Card;
using vcard::Parameter;
using vcard::Property;
using vcardlabels::Kind;

namespace {

// The namespace goes into the hash behind each entry identifier. With another value all
// identifiers would change, and those handed out earlier would no longer match in writeList.
const QUuid& entryNamespace()
{
    static const QUuid ns = QUuid::fromString(QStringLiteral("{6c3e1c2a-51a4-4f3e-9c53-2a1f0d7b9e41}"));
    return ns;
}

bool is(const Property& p, QLatin1String name)
{
    // Names read by the codec are upper-case already; the case-insensitive test is the fallback.
    return p.name == name || (p.name.size() == name.size() && p.name.compare(name, Qt::CaseInsensitive) == 0);
}

bool isAny(const Property& p, const QList<QLatin1String>& names)
{
    for (QLatin1String n : names)
        if (is(p, n))
            return true;
    return false;
}

// The property names read as entries of each kind. Every Kind needs a row here, because the
// look-up at the end uses the result of find without testing it.
const QList<QLatin1String>& propertyNames(Kind kind)
{
    static const QHash<int, QList<QLatin1String>> names = {
        {int(Kind::phone), {QLatin1String("TEL")}},
        {int(Kind::email), {QLatin1String("EMAIL")}},
        {int(Kind::url), {QLatin1String("URL")}},
        {int(Kind::address), {QLatin1String("ADR")}},
        {int(Kind::date), {QLatin1String("X-ABDATE"), QLatin1String("ANNIVERSARY"), QLatin1String("X-ANNIVERSARY")}},
        {int(Kind::relation),
         {QLatin1String("X-ABRELATEDNAMES"), QLatin1String("RELATED"), QLatin1String("X-SPOUSE"),
          QLatin1String("X-MANAGER"), QLatin1String("X-ASSISTANT")}},
        {int(Kind::social), {QLatin1String("X-SOCIALPROFILE")}},
        {int(Kind::message),
         {QLatin1String("IMPP"), QLatin1String("X-AIM"), QLatin1String("X-JABBER"), QLatin1String("X-SKYPE"),
          QLatin1String("X-SKYPE-USERNAME"), QLatin1String("X-MSN"), QLatin1String("X-YAHOO"), QLatin1String("X-ICQ"),
          QLatin1String("X-QQ"), QLatin1String("X-GADUGADU"), QLatin1String("X-GOOGLE-TALK")}},
    };
    return names.find(int(kind)).value();
}

// Relies on message being the last enumerator of Kind. It sizes the per-kind arrays and bounds the
// loop in kindOf, so a kind added after message would be left out of both.
constexpr int kKinds = int(Kind::message) + 1;

// The kind of list a property belongs to, or -1: one look-up per property instead of one scan of
// every kind's names.
int kindOf(const Property& p)
{
    // Built once by turning propertyNames round. A name listed under two kinds would end up with
    // the later one, because insert replaces the earlier value.
    static const QHash<QString, int> kinds = [] {
        QHash<QString, int> out;
        for (int k = 0; k < kKinds; ++k)
            for (QLatin1String name : propertyNames(Kind(k)))
                out.insert(QString(name), k);
        return out;
    }();
    // A verbatim property belongs to no kind, so it is neither read as an entry nor replaced by
    // writeList.
    if (p.verbatim)
        return -1;
    const auto it = kinds.constFind(p.name);
    if (it != kinds.cend())
        return *it;
    // Names read by the codec are upper-case already; another case is the rare fallback.
    return kinds.value(p.name.toUpper(), -1);
}

// The indices of the properties of each kind, in card order.
std::array<QList<int>, kKinds> propertiesByKind(const Card& card)
{
    // The lists hold positions in card.properties, so they are out of date as soon as a property
    // is added or removed. writeList therefore computes them afresh for the card as it then
    // stands.
    std::array<QList<int>, kKinds> out;
    for (int i = 0; i < card.properties.size(); ++i)
        if (const int k = kindOf(card.properties[i]); k >= 0)
            out[k] << i;
    return out;
}

// The number becomes part of the identifier seed, so reordering the enumerators of Kind would
// change the identifiers of existing entries.
QString kindTag(Kind kind)
{
    return QString::number(int(kind));
}

// --- values -------------------------------------------------------------------------------

const QHash<QString, QString>& serviceOfOldProperty()
{
    // The keys are upper-case and must be looked up that way. Two names give Skype, so a service
    // alone does not tell which property it came from.
    static const QHash<QString, QString> map = {
        {QStringLiteral("X-AIM"), QStringLiteral("AIM")},
        {QStringLiteral("X-JABBER"), QStringLiteral("Jabber")},
        {QStringLiteral("X-SKYPE"), QStringLiteral("Skype")},
        {QStringLiteral("X-SKYPE-USERNAME"), QStringLiteral("Skype")},
        {QStringLiteral("X-MSN"), QStringLiteral("MSN")},
        {QStringLiteral("X-YAHOO"), QStringLiteral("Yahoo")},
        {QStringLiteral("X-ICQ"), QStringLiteral("ICQ")},
        {QStringLiteral("X-QQ"), QStringLiteral("QQ")},
        {QStringLiteral("X-GADUGADU"), QStringLiteral("GaduGadu")},
        {QStringLiteral("X-GOOGLE-TALK"), QStringLiteral("GoogleTalk")},
    };
    return map;
}

const QHash<QString, QString>& serviceOfScheme()
{
    // The keys are lower-case; readMessage lowers the scheme before looking it up.
    static const QHash<QString, QString> map = {
        {QStringLiteral("aim"), QStringLiteral("AIM")},     {QStringLiteral("xmpp"), QStringLiteral("Jabber")},
        {QStringLiteral("skype"), QStringLiteral("Skype")}, {QStringLiteral("msnim"), QStringLiteral("MSN")},
        {QStringLiteral("ymsgr"), QStringLiteral("Yahoo")}, {QStringLiteral("icq"), QStringLiteral("ICQ")},
        {QStringLiteral("qq"), QStringLiteral("QQ")},       {QStringLiteral("gg"), QStringLiteral("GaduGadu")},
    };
    return map;
}

// Reduces a service name to its ASCII letters in lower case and uses that as the scheme unless the
// table knows a different one. "GaduGadu" becomes "gadugadu" and then "gg", while "Skype" gives
// "skype" directly. A name without ASCII letters gets the general scheme "im".
QString schemeOfService(const QString& service)
{
    QString letters;
    for (QChar c : service)
        if (c.isLetter() && c.unicode() < 128)
            letters += c.toLower();
    static const QHash<QString, QString> map = {
        {QStringLiteral("jabber"), QStringLiteral("xmpp")},
        {QStringLiteral("msn"), QStringLiteral("msnim")},
        {QStringLiteral("yahoo"), QStringLiteral("ymsgr")},
        {QStringLiteral("gadugadu"), QStringLiteral("gg")},
    };
    if (letters.isEmpty())
        return QStringLiteral("im");
    return map.value(letters, letters);
}

// Reads n ASCII digits at pos, moving past them; -1 when they are not there.
int digitsAt(QStringView s, qsizetype& pos, int n)
{
    // On failure pos is left where it was; it moves only once all n digits have been read.
    if (pos + n > s.size())
        return -1;
    int value = 0;
    for (int k = 0; k < n; ++k) {
        const char16_t c = s[pos + k].unicode();
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    pos += n;
    return value;
}

// The dash is optional at each place, which lets one pass in parseDate read both the extended and
// the basic form.
void skipDash(QStringView s, qsizetype& pos)
{
    if (pos < s.size() && s[pos] == QLatin1Char('-'))
        ++pos;
}

// A date as 3.0 and 4.0 write it: 1985-04-12 or 19850412, and without a year --04-12 or --0412; a
// time after 'T' is ignored.
std::optional<DateComponents> parseDate(const Property& p)
{
    const QString text = p.text();
    QStringView v = QStringView(text).trimmed();
    const qsizetype t = v.indexOf(QLatin1Char('T'));
    // Cuts off the time. A text that begins with 'T' is left whole and then fails at the first
    // digit.
    if (t > 0)
        v = v.first(t);
    DateComponents d;
    qsizetype pos = 0;
    // For "--0412" the reading starts at 2, takes month 4 and day 12 and ends at 6, the length of
    // the text. The year stays unset.
    if (v.startsWith(QLatin1String("--"))) {
        pos = 2;
    } else {
        const int year = digitsAt(v, pos, 4);
        if (year < 0)
            return std::nullopt;
        d.year = year;
        skipDash(v, pos);
    }
    const int month = digitsAt(v, pos, 2);
    if (month < 0)
        return std::nullopt;
    skipDash(v, pos);
    const int day = digitsAt(v, pos, 2);
    // Both a day and the end of the text are required, so "1985-04" and a date with trailing
    // characters count as unreadable.
    if (day < 0 || pos != v.size())
        return std::nullopt;
    d.month = month;
    d.day = day;
    // Some writers put a placeholder year in the value and name it in this parameter. With
    // X-APPLE-OMIT-YEAR=1604, the value 1604-04-12 reads as 12 April without a year; a year that
    // differs from the parameter is kept.
    if (d.year) {
        const QStringList omit = p.parameterValues(QStringLiteral("X-APPLE-OMIT-YEAR"));
        if (!omit.isEmpty() && omit.first().toInt() == *d.year)
            d.year.reset();
    }
    if (!d.isValid())
        return std::nullopt;
    return d;
}

// 3.0 writes dates in the extended form (1985-04-12, --04-12), 4.0 in the basic form it requires
// (19850412, --0412).
QString formatDate(const DateComponents& d, bool v4)
{
    // A missing month or day is written as 01. The year is padded to four digits because parseDate
    // reads exactly four.
    const QString sep = v4 ? QString() : QStringLiteral("-");
    const QString md = QStringLiteral("%1%2%3")
                           .arg(d.month.value_or(1), 2, 10, QLatin1Char('0'))
                           .arg(sep)
                           .arg(d.day.value_or(1), 2, 10, QLatin1Char('0'));
    if (d.year)
        return QStringLiteral("%1").arg(*d.year, 4, 10, QLatin1Char('0')) + sep + md;
    return QStringLiteral("--") + md;
}

// Each part is escaped before joining, so a semicolon inside a part cannot be taken for a
// separator between parts.
QString joinStructured(const QStringList& parts)
{
    QStringList escaped;
    for (const QString& s : parts)
        escaped << vcard::escapeText(s);
    return escaped.join(QLatin1Char(';'));
}

QString firstParam(const Property& p, const QString& name)
{
    const QStringList v = p.parameterValues(name);
    return v.isEmpty() ? QString() : v.first();
}

// Replaces every parameter of that name, in any case, by a single one at the end of the list. An
// empty list, or a list of one empty string, only removes, so callers can pass an optional value
// as it is and an empty one leaves no parameter behind.
void setParam(Property& p, const QString& name, const QStringList& values)
{
    p.parameters.removeIf([&](const Parameter& x) { return x.name.compare(name, Qt::CaseInsensitive) == 0; });
    if (!values.isEmpty() && !(values.size() == 1 && values.first().isEmpty()))
        p.parameters << Parameter{name.toUpper(), values};
}

// --- one entry and its grouped companions -------------------------------------------------

struct Entry
{
    // A copy of the card's property: changes to an entry reach the card only when writeList emits
    // them.
    Property prop;
    QList<Property> companions; // properties of the same group: X-ABLABEL, X-ABADR, ...
    // Where the label and the country code are among the companions, found once per group; valid
    // while indexed, that is until the companions change.
    qsizetype labelAt = -1;
    qsizetype countryAt = -1;
    bool indexed = false;
    // The first companion of each name: what an entry that leaves a shared group takes along.
    QList<Property> distinctCompanions;
};

// Finds the first companion of that name, or null. The pointer leads into e.companions and must
// not be used after that list changes.
const Property* companion(const Entry& e, QLatin1String name)
{
    if (e.indexed) {
        // In the index -1 means that the group has no such companion, while -2 marks a name the
        // index does not cover and sends the search on to the scan below.
        const qsizetype at = name == QLatin1String("X-ABLABEL") ? e.labelAt
                             : name == QLatin1String("X-ABADR") ? e.countryAt
                                                                : -2;
        if (at != -2)
            return at >= 0 ? &e.companions[at] : nullptr;
    }
    for (const Property& c : e.companions)
        if (is(c, name))
            return &c;
    return nullptr;
}

void setCompanion(Entry& e, QLatin1String name, const QString& text, const std::function<QString()>& newGroup)
{
    // Removing or adding a companion shifts the stored positions, so the index is given up before
    // the list is touched.
    e.indexed = false;
    e.companions.removeIf([&](const Property& c) { return is(c, name); });
    // An empty text means removal only, and then no group name is taken from the allocator.
    if (text.isEmpty())
        return;
    // A companion is tied to its property by the group name alone, so a property without a group
    // needs one before the companion can be added.
    if (e.prop.group.isEmpty())
        e.prop.group = newGroup();
    Property c = Property::text(QString(name), text);
    c.group = e.prop.group;
    e.companions << c;
}

std::optional<QString> computeLabelOfTypes(Kind kind, const Property& p)
{
    std::optional<QString> label = vcardlabels::labelFromTypes(kind, p.parameterValues(QStringLiteral("TYPE")));
    // A custom label may be the display name of a known one. When fromDisplayName recognizes it,
    // the label it returns replaces the text from TYPE.
    if (label && !labels::predefined().contains(*label))
        if (const auto raw = labels::fromDisplayName(*label))
            return raw;
    return label;
}

// The label a property's TYPE values give. A book repeats a handful of TYPE combinations, so the
// answers are remembered per thread (the read runs on a pool), in a small bounded table.
std::optional<QString> labelOfTypes(Kind kind, const Property& p)
{
    // The kind is part of the key because the same TYPE can mean different labels: CELL is mobile
    // on a phone but a custom label on an email. The values go in with their case unchanged, since
    // a custom label keeps its case.
    QString key = kindTag(kind);
    for (const Parameter& param : p.parameters) {
        if (param.name != QLatin1String("TYPE") && param.name.compare(QLatin1String("TYPE"), Qt::CaseInsensitive) != 0)
            continue;
        for (const QString& v : param.values) {
            // A value that contains the separator could form the same key as two separate values,
            // so its label is computed without the table.
            if (v.contains(QLatin1Char('\x1f')))
                return computeLabelOfTypes(kind, p);
            key += QLatin1Char('\x1f');
            key += v;
        }
    }
    thread_local QHash<QString, std::optional<QString>> known;
    if (const auto it = known.constFind(key); it != known.cend())
        return *it;
    std::optional<QString> label = computeLabelOfTypes(kind, p);
    // The whole table is dropped when it reaches 256 keys; dropped answers are simply computed
    // again.
    if (known.size() >= 256)
        known.clear();
    known.insert(key, label);
    return label;
}

// Looks for the label in order of precedence: an explicit X-ABLABEL, then a property name that
// implies a label, then TYPE. The explicit one has to win because writeLabel leaves the property
// name alone: an X-SPOUSE that gets a new label stays X-SPOUSE and gains an X-ABLABEL.
std::optional<QString> readLabel(Kind kind, const Entry& e)
{
    if (const Property* l = companion(e, QLatin1String("X-ABLABEL")))
        return l->text();
    if (is(e.prop, QLatin1String("ANNIVERSARY")) || is(e.prop, QLatin1String("X-ANNIVERSARY")))
        return labels::dateAnniversary;
    if (is(e.prop, QLatin1String("X-SPOUSE")))
        return QStringLiteral("_$!<Spouse>!$_");
    if (is(e.prop, QLatin1String("X-MANAGER")))
        return QStringLiteral("_$!<Manager>!$_");
    if (is(e.prop, QLatin1String("X-ASSISTANT")))
        return QStringLiteral("_$!<Assistant>!$_");
    return labelOfTypes(kind, e.prop);
}

// Removes the old label from both places it can be in before writing the new one to one of them. A
// phone with TYPE=HOME,VOICE that is relabelled work first keeps VOICE only and then gets
// TYPE=WORK,VOICE.
void writeLabel(Kind kind, Entry& e, const std::optional<QString>& label, const std::function<QString()>& newGroup)
{
    // On a social profile TYPE names the service, so it is left alone and the label goes to
    // X-ABLABEL.
    if (kind != Kind::social) {
        QStringList kept;
        for (const QString& t : e.prop.parameterValues(QStringLiteral("TYPE")))
            if (vcardlabels::isNeutralType(t))
                kept << t;
        setParam(e.prop, QStringLiteral("TYPE"), kept);
    }
    e.indexed = false;
    e.companions.removeIf([](const Property& c) { return is(c, QLatin1String("X-ABLABEL")); });
    if (!label || label->isEmpty())
        return;
    if (const auto types = vcardlabels::typesForLabel(kind, *label)) {
        // TYPE now holds the neutral values only, so reading it again here does not bring the old
        // label back.
        QStringList all = *types + e.prop.parameterValues(QStringLiteral("TYPE"));
        setParam(e.prop, QStringLiteral("TYPE"), all);
        return;
    }
    setCompanion(e, QLatin1String("X-ABLABEL"), *label, newGroup);
}

// Reading and writing the value of each kind.
QString readText(const Entry& e)
{
    return e.prop.text();
}

// Reads the seven ADR components by position, with the country code taken from the X-ABADR
// companion. The first two components have no field here; writeAddress carries them over.
PostalAddress readAddress(const Entry& e)
{
    QStringList c = e.prop.components();
    // Short values are padded so that the fixed positions below exist.
    while (c.size() < 7)
        c << QString();
    PostalAddress a;
    a.street = c[2];
    a.city = c[3];
    a.state = c[4];
    a.postalCode = c[5];
    a.country = c[6];
    a.subLocality = firstParam(e.prop, QStringLiteral("X-APPLE-SUBLOCALITY"));
    a.subAdministrativeArea = firstParam(e.prop, QStringLiteral("X-APPLE-SUBADMINISTRATIVEAREA"));
    if (const Property* iso = companion(e, QLatin1String("X-ABADR")))
        a.isoCountryCode = iso->text();
    return a;
}

void writeAddress(Entry& e, const PostalAddress& a, const std::function<QString()>& newGroup)
{
    // Starting from the present components keeps the first two, and those after the seventh, when
    // an address is edited. A new entry has no raw value and starts with seven empty ones.
    QStringList c = e.prop.rawValue.isEmpty() ? QStringList() : e.prop.components();
    while (c.size() < 7)
        c << QString();
    c[2] = a.street;
    c[3] = a.city;
    c[4] = a.state;
    c[5] = a.postalCode;
    c[6] = a.country;
    e.prop.rawValue = joinStructured(c);
    setParam(e.prop, QStringLiteral("X-APPLE-SUBLOCALITY"), {a.subLocality});
    setParam(e.prop, QStringLiteral("X-APPLE-SUBADMINISTRATIVEAREA"), {a.subAdministrativeArea});
    // An empty country code removes the companion instead of writing an empty one.
    setCompanion(e, QLatin1String("X-ABADR"), a.isoCountryCode, newGroup);
}

SocialProfile readSocial(const Entry& e)
{
    SocialProfile s;
    s.urlString = e.prop.text();
    s.username = firstParam(e.prop, QStringLiteral("X-USER"));
    s.userIdentifier = firstParam(e.prop, QStringLiteral("X-USERID"));
    // The first TYPE value that is not neutral is the service; writeSocial puts the service in
    // front so that it is found here again.
    for (const QString& t : e.prop.parameterValues(QStringLiteral("TYPE")))
        if (!vcardlabels::isNeutralType(t)) {
            s.service = t;
            break;
        }
    return s;
}

void writeSocial(Entry& e, const SocialProfile& s)
{
    e.prop.rawValue = vcard::escapeText(s.urlString);
    QStringList types;
    // Neutral values survive, while the old service is dropped and replaced by the new one.
    for (const QString& t : e.prop.parameterValues(QStringLiteral("TYPE")))
        if (vcardlabels::isNeutralType(t))
            types << t;
    if (!s.service.isEmpty())
        types.prepend(s.service);
    setParam(e.prop, QStringLiteral("TYPE"), types);
    setParam(e.prop, QStringLiteral("X-USER"), {s.username});
    setParam(e.prop, QStringLiteral("X-USERID"), {s.userIdentifier});
}

InstantMessageAddress readMessage(const Entry& e)
{
    InstantMessageAddress m;
    const QString name = e.prop.name.toUpper();
    // The older properties name the service themselves and hold the bare user name, so no scheme
    // is split off.
    if (name != QLatin1String("IMPP")) {
        m.service = serviceOfOldProperty().value(name);
        m.username = e.prop.text();
        return m;
    }
    const QString value = e.prop.text();
    // "skype:ann" gives the scheme "skype" and the user name "ann". A value without a colon, or
    // with one at the very start, has no scheme and is the user name as a whole.
    const int colon = value.indexOf(QLatin1Char(':'));
    const QString scheme = colon > 0 ? value.left(colon).toLower() : QString();
    m.username = colon > 0 ? value.mid(colon + 1) : value;
    m.service = firstParam(e.prop, QStringLiteral("X-SERVICE-TYPE"));
    // X-SERVICE-TYPE takes precedence over the scheme. Without it the scheme is translated, and an
    // unknown scheme serves as the service name itself.
    if (m.service.isEmpty())
        m.service = serviceOfScheme().value(scheme, scheme);
    return m;
}

void writeMessage(Entry& e, const InstantMessageAddress& m)
{
    const QString name = e.prop.name.toUpper();
    const bool fresh = e.prop.name.isEmpty();
    // An older property such as X-AIM is kept as long as the service is still the one its name
    // stands for. With any other service it is rewritten as IMPP below.
    if (!fresh && name != QLatin1String("IMPP") && serviceOfOldProperty().value(name) == m.service) {
        e.prop.rawValue = vcard::escapeText(m.username);
        return;
    }
    QString scheme;
    // An unchanged service keeps the scheme already in use. GoogleTalk stored under "xmpp:" stays
    // so, where schemeOfService would give "googletalk". This must run before rawValue is
    // replaced, because it reads the old value.
    if (!fresh && name == QLatin1String("IMPP") && readMessage(e).service == m.service) {
        const QString old = e.prop.text();
        const int colon = old.indexOf(QLatin1Char(':'));
        if (colon > 0)
            scheme = old.left(colon);
    }
    if (scheme.isEmpty())
        scheme = schemeOfService(m.service);
    e.prop.name = QStringLiteral("IMPP");
    e.prop.rawValue = vcard::escapeText(scheme + QLatin1Char(':') + m.username);
    // Keeps the exact service name, which the scheme alone may not give back on reading.
    setParam(e.prop, QStringLiteral("X-SERVICE-TYPE"), {m.service});
}

// --- lists --------------------------------------------------------------------------------

// The groups of a card, built once per card. A group's companions are gathered once per kind and
// shared by every entry of the group, so a group of thousands of entries costs no more than
// thousands of groups.
class Groups
{
public:
    // Keeps a reference to the card and positions in it, so the card must outlive this object and
    // its property list must not change meanwhile. Group names are compared without regard to
    // case, hence the lower-case keys.
    explicit Groups(const Card& card) : m_card(card)
    {
        for (int i = 0; i < card.properties.size(); ++i) {
            const Property& p = card.properties[i];
            if (!p.group.isEmpty() && !p.verbatim)
                m_members[p.group.toLower()] << i;
        }
    }

    QList<int> members(const QString& group) const { return m_members.value(group.toLower()); }

    // Returns a copy of property i together with the companions of its group, or the bare property
    // when it has no group. i must be a valid position in the card.
    Entry entry(int i, Kind kind)
    {
        Entry e;
        e.prop = m_card.properties[i];
        if (e.prop.group.isEmpty())
            return e;
        const QString key = e.prop.group.toLower();
        // Kept per kind because the companions differ by kind: two TELs in one group are entries
        // beside each other, not companions, while to an EMAIL in that group they are companions.
        QHash<QString, Entry>& cache = m_companions[int(kind)];
        auto it = cache.find(key);
        if (it == cache.end()) {
            Entry shared;
            for (int j : m_members.value(key))
                if (!isAny(m_card.properties[j], propertyNames(kind)))
                    shared.companions << m_card.properties[j];
            QSet<QString> names;
            for (qsizetype k = 0; k < shared.companions.size(); ++k) {
                const Property& c = shared.companions[k];
                // The first match wins, as it does in the scan in companion.
                if (shared.labelAt < 0 && is(c, QLatin1String("X-ABLABEL")))
                    shared.labelAt = k;
                if (shared.countryAt < 0 && is(c, QLatin1String("X-ABADR")))
                    shared.countryAt = k;
                if (!names.contains(c.name.toUpper())) {
                    names.insert(c.name.toUpper());
                    shared.distinctCompanions << c;
                }
            }
            shared.indexed = true;
            it = cache.insert(key, shared);
        }
        // Qt lists share their data until one of them is changed, so giving each entry the whole
        // list copies no properties.
        e.companions = it->companions;
        e.labelAt = it->labelAt;
        e.countryAt = it->countryAt;
        e.indexed = true;
        e.distinctCompanions = it->distinctCompanions;
        return e;
    }

private:
    const Card& m_card;
    QHash<QString, QList<int>> m_members;
    // The outer key is the kind, the inner one the lower-case group name.
    QHash<int, QHash<QString, Entry>> m_companions;
};

// Smaller means more preferred. A missing or non-numeric PREF gives the largest int and so loses
// to any smaller number.
int preference(const Property& p)
{
    bool ok = false;
    const int pref = p.parameterText(QStringLiteral("PREF")).toInt(&ok);
    return ok ? pref : std::numeric_limits<int>::max();
}

// Properties of one kind that are alternative representations of one value (4.0 ALTID, an
// address in two scripts) read as one entry: the preferred one, else the first. The others are
// listed under the one read, to be written back beside it.
struct Alternatives
{
    // Positions that readEntries passes over because another property stands for them.
    QSet<int> hidden;
    // From the chosen position to the other positions of its set, in card order.
    QHash<int, QList<int>> of;
};

bool hasAltId(const Property& p)
{
    for (const Parameter& param : p.parameters)
        if (param.name == QLatin1String("ALTID")
            || param.name.compare(QLatin1String("ALTID"), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

Alternatives alternativesOf(const Card& card, const QList<int>& candidates)
{
    Alternatives out;
    QHash<QString, QList<int>> sets;
    // QHash has no dependable order, so the keys are also listed in the order in which they first
    // appear in the card.
    QStringList order;
    for (int i : candidates) {
        const Property& p = card.properties[i];
        if (!hasAltId(p))
            continue;
        const QString altId = p.parameterText(QStringLiteral("ALTID"));
        if (altId.isEmpty())
            continue;
        // Only properties with the same name and the same ALTID are alternatives; the same ALTID
        // under another name is a separate set.
        const QString key = p.name.toUpper() + QLatin1Char('\x1f') + altId;
        QList<int>& set = sets[key];
        if (set.isEmpty())
            order << key;
        set << i;
    }
    for (const QString& key : std::as_const(order)) {
        const QList<int>& set = sets[key];
        // A single property with an ALTID has no alternative and is read like any other.
        if (set.size() < 2)
            continue;
        int chosen = set.first();
        // The comparison is strict, so the earliest property wins a tie. With PREF missing, 2 and
        // 1 the third is chosen; with none given the first one stays.
        for (int i : set)
            if (preference(card.properties[i]) < preference(card.properties[chosen]))
                chosen = i;
        for (int i : set) {
            if (i == chosen)
                continue;
            out.hidden.insert(i);
            out.of[chosen] << i;
        }
    }
    return out;
}

template<typename T>
struct ReadEntries
{
    // Runs parallel to indices: writeList uses one position in both to get from a value to its
    // property.
    QList<LabeledValue<T>> values;
    QList<int> indices; // property index of each value
    Alternatives alternatives;
};

// The identifier of an entry: a name-based UUID of the card, the kind, the value and how many equal
// values came before it, in upper-case hex.
QString entryIdentifier(const QString& seed)
{
    const QUuid uuid = QUuid::createUuidV5(entryNamespace(), seed);
    const QByteArray rfc = uuid.toRfc4122();
    static constexpr char hex[] = "0123456789ABCDEF";
    // The string starts uninitialized and must be filled exactly: 16 bytes give 32 digits, and
    // four dashes make 36.
    QString out(36, Qt::Uninitialized);
    QChar* d = out.data();
    for (int b = 0; b < 16; ++b) {
        // Dashes before bytes 4, 6, 8 and 10 give the usual 8-4-4-4-12 grouping.
        if (b == 4 || b == 6 || b == 8 || b == 10)
            *d++ = QLatin1Char('-');
        *d++ = QLatin1Char(hex[uchar(rfc[b]) >> 4]);
        *d++ = QLatin1Char(hex[uchar(rfc[b]) & 0xF]);
    }
    return out;
}

// Reads the candidates in card order into values with identifiers and labels. Hidden alternatives
// and properties for which read returns nothing are left out and do not count as occurrences.
template<typename T, typename Read>
ReadEntries<T> readEntries(const Card& card, const QString& cardId, Kind kind, Read read, Groups& groups,
                           const QList<int>& candidates)
{
    ReadEntries<T> out;
    if (candidates.isEmpty())
        return out;
    QHash<QString, int> seen;
    const QString prefix = cardId + QLatin1Char('\x1f') + kindTag(kind) + QLatin1Char('\x1f');
    out.alternatives = alternativesOf(card, candidates);
    for (int i : candidates) {
        const Property& p = card.properties[i];
        if (out.alternatives.hidden.contains(i))
            continue;
        const Entry e = groups.entry(i, kind);
        // Empty for a date that parseDate cannot read, for example.
        std::optional<T> value = read(e);
        if (!value)
            continue;
        // The seed names the card, the kind, the value and how many equal values came before it.
        QString seed;
        seed.reserve(prefix.size() + p.name.size() + p.rawValue.size() + 8);
        seed += prefix;
        seed += p.name.toUpper();
        seed += QLatin1Char('\x1f');
        seed += p.rawValue;
        seed += QLatin1Char('\x1f');
        // The count is taken before the number is appended, so equal values share one counter. Two
        // TEL properties with the same raw value get 0 and 1 and thus different identifiers. Label
        // and parameters are not in the seed, so relabelling keeps an identifier while a new raw
        // value changes it.
        const int occurrence = seen[seed]++;
        seed += QString::number(occurrence);
        LabeledValue<T> lv;
        lv.identifier = entryIdentifier(seed);
        lv.label = readLabel(kind, e);
        lv.value = std::move(*value);
        out.values << lv;
        out.indices << i;
    }
    return out;
}

template<typename T, typename Read>
QList<LabeledValue<T>> readList(const Card& card, const QString& cardId, Kind kind, Read read, Groups& groups,
                                const std::array<QList<int>, kKinds>& byKind)
{
    return readEntries<T>(card, cardId, kind, read, groups, byKind[int(kind)]).values;
}

// Hands out group names that the card does not use. writeFields passes one object to all its
// lists, so a name given out for one kind is not given out again for the next.
class GroupAllocator
{
public:
    explicit GroupAllocator(const Card& card)
    {
        for (const Property& p : card.properties)
            if (!p.group.isEmpty())
                m_used.insert(p.group.toLower());
    }
    QString next()
    {
        // With item1 and item3 in the card, the first call skips item1 and returns item2, and the
        // second skips item3 and returns item4.
        for (;;) {
            const QString g = QStringLiteral("item%1").arg(++m_n);
            if (!m_used.contains(g)) {
                m_used.insert(g);
                return g;
            }
        }
    }

private:
    QSet<QString> m_used;
    int m_n = 0;
};

// Makes the entries of one kind equal to wanted, in that order. An entry with a known identifier
// is edited from its present property, one with an unknown identifier is added as new, and a
// present entry that is not wanted disappears because it is consumed but not emitted again.
template<typename T, typename Read, typename Write>
void writeList(Card& card, const QString& cardId, Kind kind, const QList<LabeledValue<T>>& wanted, Read read,
               Write write, const QString& newName, GroupAllocator& allocator)
{
    Groups groups(card);
    // Gives the same identifiers as the earlier read as long as the card id and the raw values are
    // unchanged. It is also the state that wanted is compared with.
    const ReadEntries<T> current = readEntries<T>(card, cardId, kind, read, groups, propertiesByKind(card)[int(kind)]);
    QHash<QString, int> byId;
    for (int k = 0; k < current.values.size(); ++k)
        byId.insert(current.values[k].identifier, k); // identifiers are unique within a kind

    // Every entry, its alternatives and the members of its group are written anew below.
    QSet<int> consumed;
    QHash<QString, int> entriesInGroup;
    for (int i : current.indices) {
        consumed.insert(i);
        for (int j : current.alternatives.of.value(i))
            consumed.insert(j);
        const QString g = card.properties[i].group.toLower();
        // Counts the entries in each group, and collects the group's members just once, when its
        // first entry is met.
        if (!g.isEmpty() && entriesInGroup[g]++ == 0)
            for (int j : groups.members(g))
                consumed.insert(j);
    }
    // Properties of the kind that hold no readable value (a TEL with nothing in it) stay as they are.
    const std::function<QString()> newGroup = [&allocator] { return allocator.next(); };

    QList<Property> emitted;
    QSet<QString> used;
    QSet<QString> groupsWritten;
    for (const LabeledValue<T>& w : wanted) {
        Entry e;
        bool companionsOnce = false; // a group shared by several entries is written once
        const auto it = byId.constFind(w.identifier);
        // An identifier matches once only; if wanted repeats it, the second occurrence is written
        // as a new entry.
        if (it != byId.cend() && !used.contains(w.identifier)) {
            used.insert(w.identifier);
            const LabeledValue<T>& cur = current.values[*it];
            const int index = current.indices[*it];
            e = groups.entry(index, kind);
            // Value and label are compared separately and only what differs is written, so an
            // untouched property keeps its raw text and parameters. A missing label and an empty
            // one count as equal.
            const bool valueChanged = !(cur.value == w.value);
            const bool labelChanged = cur.label.value_or(QString()) != w.label.value_or(QString());
            const QString g = e.prop.group.toLower();
            // Other entries depend on the same companions. If two TELs share one X-ABLABEL,
            // changing it in place for one would relabel the other as well.
            if (!g.isEmpty() && entriesInGroup.value(g) > 1) {
                if (valueChanged || labelChanged) {
                    // It changes alone: it moves to a group of its own with copies of its companions.
                    e.prop.group = newGroup();
                    e.companions = e.distinctCompanions;
                    // The index was made for the full companion list and its positions do not fit
                    // the shorter one.
                    e.indexed = false;
                    for (Property& c : e.companions)
                        c.group = e.prop.group;
                } else {
                    companionsOnce = true;
                }
            }
            if (valueChanged)
                write(e, w.value, newGroup);
            if (labelChanged)
                writeLabel(kind, e, w.label, newGroup);
            emitted << e.prop;
            // The alternatives are written back unchanged, straight after the property that stands
            // for them.
            for (int j : current.alternatives.of.value(index))
                emitted << card.properties[j];
        } else {
            // The empty name tells the write functions that the entry is new, so it must stay
            // empty until write has run; newName is filled in only if write has not set a name
            // itself.
            e.prop.name = QString();
            write(e, w.value, newGroup);
            if (e.prop.name.isEmpty())
                e.prop.name = newName;
            // The label comes after the value because it builds on the TYPE that write may have
            // set: a new 3.0 email gets INTERNET first and, with the home label, ends as
            // HOME,INTERNET.
            writeLabel(kind, e, w.label, newGroup);
            // A group name serves only to tie companions to the property, so without companions it
            // is dropped.
            if (e.companions.isEmpty())
                e.prop.group.clear();
            emitted << e.prop;
        }
        if (companionsOnce) {
            // The first entry written from a shared group brings the companions along, and the
            // later ones rely on them.
            if (!groupsWritten.contains(e.prop.group.toLower())) {
                groupsWritten.insert(e.prop.group.toLower());
                emitted << e.companions;
            }
        } else {
            emitted << e.companions;
        }
    }

    QList<Property> out;
    out.reserve(card.properties.size() + emitted.size());
    bool placed = false;
    for (int i = 0; i < card.properties.size(); ++i) {
        if (consumed.contains(i)) {
            // The whole new list goes where the first consumed property stood; the other consumed
            // ones are passed over, and all remaining properties keep their order.
            if (!placed) {
                out << emitted;
                placed = true;
            }
            continue;
        }
        out << card.properties[i];
    }
    // Nothing was consumed, so the kind had no entries yet and the new ones go to the end.
    if (!placed)
        out << emitted;
    card.properties = out;
}

// --- scalar properties --------------------------------------------------------------------

void setText(Card& card, const QString& name, const QString& value)
{
    // The position of the first property of that name, or -1. Verbatim properties are passed over
    // here and in the removal below.
    const int first = [&] {
        for (int i = 0; i < card.properties.size(); ++i)
            if (!card.properties[i].verbatim && card.properties[i].name.compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }();
    // An empty value removes every property of that name, not just the first.
    if (value.isEmpty()) {
        card.properties.removeIf(
            [&](const Property& p) { return !p.verbatim && p.name.compare(name, Qt::CaseInsensitive) == 0; });
        return;
    }
    // Only the raw value is replaced, so the property keeps its place, group and parameters.
    if (first >= 0)
        card.properties[first].rawValue = vcard::escapeText(value);
    else
        card.properties << Property::text(name, value);
}

// Returns a pointer into card.properties, which is valid only until a property is added or
// removed.
Property* findFirst(Card& card, QLatin1String name)
{
    for (Property& p : card.properties)
        if (!p.verbatim && is(p, name))
            return &p;
    return nullptr;
}

// Joins the parts in reading order, which differs from their order in N, and leaves out blank ones
// so that no double spaces appear: "Dr.", "Ann" and "Lee" with no middle name give "Dr. Ann Lee".
QString composedName(const ContactFields& f)
{
    QStringList parts;
    for (const QString& s : {f.namePrefix, f.givenName, f.middleName, f.familyName, f.nameSuffix})
        if (!s.trimmed().isEmpty())
            parts << s.trimmed();
    return parts.join(QLatin1Char(' '));
}

// Tells the type from the first bytes of the data; whatever is neither PNG nor GIF is declared as
// JPEG.
QString mimeOf(const QByteArray& image)
{
    if (image.startsWith("\x89PNG"))
        return QStringLiteral("image/png");
    if (image.startsWith("GIF8"))
        return QStringLiteral("image/gif");
    return QStringLiteral("image/jpeg");
}

// Wraps the text in an optional, the form readEntries expects. An empty text still counts as a
// value.
std::optional<QString> someText(const Entry& e)
{
    return readText(e);
}

// A phone number held as a tel: URI (4.0) reads as the number it names.
std::optional<QString> phoneText(const Entry& e)
{
    const QString text = e.prop.text();
    if (!text.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive))
        return text;
    // The four characters of "tel:" are cut off and percent escapes are undone, so "tel:%2B1-555"
    // reads as "+1-555".
    return QUrl::fromPercentEncoding(QStringView(text).sliced(4).toUtf8());
}

bool isUriValue(const Property& p)
{
    return p.parameterText(QStringLiteral("VALUE")).compare(QLatin1String("uri"), Qt::CaseInsensitive) == 0;
}

// Whether a number can stand in a tel: URI as it is: visual separators are allowed there, spaces
// are not, so a number with spaces stays text (which 4.0 allows too) rather than change.
bool fitsTelUri(const QString& number)
{
    // An empty number would leave a bare "tel:", so it is written as text.
    if (number.isEmpty())
        return false;
    for (QChar c : number) {
        const char16_t u = c.unicode();
        const bool ok = (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '+'
                        || u == '-' || u == '.' || u == '(' || u == ')' || u == '*' || u == '#' || u == ';' || u == '=';
        if (!ok)
            return false;
    }
    return true;
}

// 4.0 prefers phones as tel: URIs; 3.0 knows only text, and a value that is no longer a URI must
// not keep VALUE=uri.
void writePhone(Entry& e, const QString& number, bool v4)
{
    // In a 4.0 card "+1-555-0100" is stored as "tel:+1-555-0100" with VALUE=uri. "+1 555 0100" has
    // spaces, so it is stored as escaped text and loses any VALUE=uri it had.
    if (v4 && fitsTelUri(number)) {
        e.prop.rawValue = QStringLiteral("tel:") + number;
        if (!isUriValue(e.prop))
            setParam(e.prop, QStringLiteral("VALUE"), {QStringLiteral("uri")});
        return;
    }
    e.prop.rawValue = vcard::escapeText(number);
    if (isUriValue(e.prop))
        setParam(e.prop, QStringLiteral("VALUE"), {});
}

} // namespace

// Builds the contact fields from the card without changing it. cardId goes into the entry
// identifiers, so writeFields must later be given the same one.
ContactFields readFields(const Card& card, const QString& cardId)
{
    ContactFields f;
    Groups groups(card);
    // The grouping and the sorting by kind are done once and used by all the lists below.
    const std::array<QList<int>, kKinds> byKind = propertiesByKind(card);
    if (const Property* n = card.first(QStringLiteral("N"))) {
        QStringList c = n->components();
        // N holds family, given, middle, prefix and suffix in that order; a shorter value is
        // padded so that the positions exist.
        while (c.size() < 5)
            c << QString();
        f.familyName = c[0];
        f.givenName = c[1];
        f.middleName = c[2];
        f.namePrefix = c[3];
        f.nameSuffix = c[4];
    }
    if (const Property* p = card.first(QStringLiteral("NICKNAME")))
        f.nickname = p->text();
    if (const Property* p = card.first(QStringLiteral("X-PHONETIC-FIRST-NAME")))
        f.phoneticGivenName = p->text();
    if (const Property* p = card.first(QStringLiteral("X-PHONETIC-LAST-NAME")))
        f.phoneticFamilyName = p->text();
    if (const Property* p = card.first(QStringLiteral("ORG"))) {
        const QStringList c = p->components();
        // value returns an empty string for a missing component, so an ORG without a department
        // needs no padding.
        f.organizationName = c.value(0);
        f.departmentName = c.value(1);
    }
    if (const Property* p = card.first(QStringLiteral("TITLE")))
        f.jobTitle = p->text();
    // A card with a formatted name only: the formatted name is the name.
    if (f.givenName.isEmpty() && f.familyName.isEmpty() && f.middleName.isEmpty() && f.organizationName.isEmpty())
        if (const Property* fn = card.first(QStringLiteral("FN")); fn && !card.first(QStringLiteral("N")))
            f.givenName = fn->text();

    f.phoneNumbers = readList<QString>(card, cardId, Kind::phone, phoneText, groups, byKind);
    f.emailAddresses = readList<QString>(card, cardId, Kind::email, someText, groups, byKind);
    f.postalAddresses = readList<PostalAddress>(
        card, cardId, Kind::address, [](const Entry& e) { return std::optional(readAddress(e)); }, groups, byKind);
    f.urlAddresses = readList<QString>(card, cardId, Kind::url, someText, groups, byKind);
    f.dates = readList<DateComponents>(
        card, cardId, Kind::date, [](const Entry& e) { return parseDate(e.prop); }, groups, byKind);
    f.contactRelations = readList<ContactRelation>(
        card, cardId, Kind::relation, [](const Entry& e) { return std::optional(ContactRelation{e.prop.text()}); },
        groups, byKind);
    f.socialProfiles = readList<SocialProfile>(
        card, cardId, Kind::social, [](const Entry& e) { return std::optional(readSocial(e)); }, groups, byKind);
    f.instantMessageAddresses = readList<InstantMessageAddress>(
        card, cardId, Kind::message, [](const Entry& e) { return std::optional(readMessage(e)); }, groups, byKind);
    // A BDAY that parseDate cannot read leaves the birthday unset.
    if (const Property* b = card.first(QStringLiteral("BDAY")))
        f.birthday = parseDate(*b);
    if (const Property* p = card.first(QStringLiteral("NOTE")))
        f.note = p->text();
    // The first PHOTO that decodes to any bytes is used, and those that decode to nothing are
    // passed over.
    for (const Property* p : card.all(QStringLiteral("PHOTO"))) {
        const QByteArray bytes = vcard::decodeBinary(*p);
        if (!bytes.isEmpty()) {
            f.imageData = bytes;
            break;
        }
    }
    return f;
}

// Writes only the fields named in keys; other values in f are ignored. Each step finds its
// properties anew, because the steps before it may have replaced or moved them.
void writeFields(Card& card, const QString& cardId, const ContactFields& f, ContactKeys keys)
{
    GroupAllocator groups(card);
    const bool v4 = card.version == QLatin1String("4.0");
    const bool names = keys.contains(ContactKey::namePrefix) || keys.contains(ContactKey::givenName)
                       || keys.contains(ContactKey::middleName) || keys.contains(ContactKey::familyName)
                       || keys.contains(ContactKey::nameSuffix);
    if (names) {
        Property* n = findFirst(card, QLatin1String("N"));
        QStringList c;
        if (n) {
            // The present components are the starting point, so name parts without a key keep
            // their value.
            c = n->components();
        } else {
            // Without N the name was read from FN: the parts not changed here keep what was shown.
            const ContactFields cur = readFields(card, cardId);
            c = QStringList{cur.familyName, cur.givenName, cur.middleName, cur.namePrefix, cur.nameSuffix};
        }
        while (c.size() < 5)
            c << QString();
        if (keys.contains(ContactKey::familyName))
            c[0] = f.familyName;
        if (keys.contains(ContactKey::givenName))
            c[1] = f.givenName;
        if (keys.contains(ContactKey::middleName))
            c[2] = f.middleName;
        if (keys.contains(ContactKey::namePrefix))
            c[3] = f.namePrefix;
        if (keys.contains(ContactKey::nameSuffix))
            c[4] = f.nameSuffix;
        // Reading the card in between did not change its property list, so n still points at the N
        // property. Setting only the raw value keeps its parameters.
        if (n)
            n->rawValue = joinStructured(c);
        else
            card.properties.prepend(Property::structured(QStringLiteral("N"), c));
    }
    if (keys.contains(ContactKey::nickname))
        setText(card, QStringLiteral("NICKNAME"), f.nickname);
    if (keys.contains(ContactKey::phoneticGivenName))
        setText(card, QStringLiteral("X-PHONETIC-FIRST-NAME"), f.phoneticGivenName);
    if (keys.contains(ContactKey::phoneticFamilyName))
        setText(card, QStringLiteral("X-PHONETIC-LAST-NAME"), f.phoneticFamilyName);
    const bool org = keys.contains(ContactKey::organizationName) || keys.contains(ContactKey::departmentName);
    if (org) {
        Property* o = findFirst(card, QLatin1String("ORG"));
        QStringList c = o ? o->components() : QStringList();
        // Components after the second are kept, so further organizational units survive a change
        // of company or department.
        while (c.size() < 2)
            c << QString();
        if (keys.contains(ContactKey::organizationName))
            c[0] = f.organizationName;
        if (keys.contains(ContactKey::departmentName))
            c[1] = f.departmentName;
        // Trailing empty components are dropped: "Works" with no department becomes one component.
        // A department without a company keeps both, since the empty part is then at the front.
        while (c.size() > 1 && c.last().isEmpty())
            c.removeLast();
        const bool empty = c.size() == 1 && c[0].isEmpty();
        // This makes o invalid if it was set, which is why it is not used again after this point.
        if (empty)
            card.properties.removeIf([](const Property& p) { return is(p, QLatin1String("ORG")); });
        else if (o)
            o->rawValue = joinStructured(c);
        else
            card.properties << Property::structured(QStringLiteral("ORG"), c);
    }
    if (keys.contains(ContactKey::jobTitle))
        setText(card, QStringLiteral("TITLE"), f.jobTitle);
    if (names || org) {
        // The formatted name follows the name parts (or the company when there are none).
        const ContactFields now = readFields(card, cardId);
        QString fn = composedName(now);
        if (fn.isEmpty())
            fn = now.organizationName.trimmed();
        Property* p = findFirst(card, QLatin1String("FN"));
        if (p)
            p->rawValue = vcard::escapeText(fn);
        else
            card.properties.prepend(Property::text(QStringLiteral("FN"), fn));
    }

    const auto textWriter = [](Entry& e, const QString& v, const std::function<QString()>&) {
        e.prop.rawValue = vcard::escapeText(v);
    };
    if (keys.contains(ContactKey::phoneNumbers))
        writeList<QString>(
            card, cardId, Kind::phone, f.phoneNumbers, phoneText,
            [v4](Entry& e, const QString& v, const std::function<QString()>&) { writePhone(e, v, v4); },
            QStringLiteral("TEL"), groups);
    if (keys.contains(ContactKey::emailAddresses))
        writeList<QString>(
            card, cardId, Kind::email, f.emailAddresses, someText,
            [v4](Entry& e, const QString& v, const std::function<QString()>&) {
                e.prop.rawValue = vcard::escapeText(v);
                // Only a new entry still has an empty name here, so an existing email does not
                // gain a TYPE it never had.
                if (e.prop.name.isEmpty() && !v4)
                    e.prop.parameters << Parameter{QStringLiteral("TYPE"), {QStringLiteral("INTERNET")}};
            },
            QStringLiteral("EMAIL"), groups);
    if (keys.contains(ContactKey::postalAddresses))
        writeList<PostalAddress>(
            card, cardId, Kind::address, f.postalAddresses,
            [](const Entry& e) { return std::optional(readAddress(e)); },
            [](Entry& e, const PostalAddress& a, const std::function<QString()>& g) { writeAddress(e, a, g); },
            QStringLiteral("ADR"), groups);
    if (keys.contains(ContactKey::urlAddresses))
        writeList<QString>(card, cardId, Kind::url, f.urlAddresses, someText, textWriter, QStringLiteral("URL"),
                           groups);
    if (keys.contains(ContactKey::dates))
        writeList<DateComponents>(
            card, cardId, Kind::date, f.dates, [](const Entry& e) { return parseDate(e.prop); },
            [v4](Entry& e, const DateComponents& d, const std::function<QString()>&) {
                e.prop.rawValue = formatDate(d, v4);
                // formatDate writes a date without a year as such, so the parameter is no longer
                // needed. Left in place, it would hide a real year that happens to equal it.
                setParam(e.prop, QStringLiteral("X-APPLE-OMIT-YEAR"), {});
            },
            QStringLiteral("X-ABDATE"), groups);
    if (keys.contains(ContactKey::contactRelations))
        writeList<ContactRelation>(
            card, cardId, Kind::relation, f.contactRelations,
            [](const Entry& e) { return std::optional(ContactRelation{e.prop.text()}); },
            [](Entry& e, const ContactRelation& r, const std::function<QString()>&) {
                e.prop.rawValue = vcard::escapeText(r.name);
            },
            QStringLiteral("X-ABRELATEDNAMES"), groups);
    if (keys.contains(ContactKey::socialProfiles))
        writeList<SocialProfile>(
            card, cardId, Kind::social, f.socialProfiles, [](const Entry& e) { return std::optional(readSocial(e)); },
            [](Entry& e, const SocialProfile& s, const std::function<QString()>&) { writeSocial(e, s); },
            QStringLiteral("X-SOCIALPROFILE"), groups);
    if (keys.contains(ContactKey::instantMessageAddresses))
        writeList<InstantMessageAddress>(
            card, cardId, Kind::message, f.instantMessageAddresses,
            [](const Entry& e) { return std::optional(readMessage(e)); },
            [](Entry& e, const InstantMessageAddress& m, const std::function<QString()>&) { writeMessage(e, m); },
            QStringLiteral("IMPP"), groups);
    if (keys.contains(ContactKey::birthday)) {
        // The old BDAY goes first in every case, so an unset or invalid birthday leaves the card
        // without one.
        card.properties.removeIf([](const Property& p) { return is(p, QLatin1String("BDAY")); });
        if (f.birthday && f.birthday->isValid())
            card.properties << Property::text(QStringLiteral("BDAY"), formatDate(*f.birthday, v4));
    }
    if (keys.contains(ContactKey::note))
        setText(card, QStringLiteral("NOTE"), f.note);
    if (keys.contains(ContactKey::imageData)) {
        // All old photos are removed before the new one is appended; readFields takes the first
        // that decodes and would otherwise go on showing an old one.
        card.properties.removeIf([](const Property& p) { return is(p, QLatin1String("PHOTO")); });
        if (f.imageData && !f.imageData->isEmpty())
            card.properties << vcard::binary(QStringLiteral("PHOTO"), *f.imageData, mimeOf(*f.imageData));
    }
}

// Builds a 3.0 card by running the normal write path over a small skeleton. The uid also serves as
// the card id, so later reads must pass it to get matching identifiers.
Card newCard(const ContactFields& fields, const QString& uid)
{
    Card card;
    card.version = QStringLiteral("3.0");
    // N and FN are put in empty so that writeFields finds and fills them in place, which keeps
    // them ahead of UID and the other properties.
    card.properties << Property::structured(QStringLiteral("N"),
                                            {QString(), QString(), QString(), QString(), QString()});
    card.properties << Property::text(QStringLiteral("FN"), QString());
    card.properties << Property::text(QStringLiteral("UID"), uid);
    ContactKeys keys = ContactKeys::all();
    // writeFields has no step for these two keys; the image itself is written under imageData.
    keys.remove(ContactKey::thumbnailImageData);
    keys.remove(ContactKey::imageDataAvailable);
    writeFields(card, uid, fields, keys);
    return card;
}

// Returns a JPEG that fits into 320 by 320 pixels, or an empty array when the image cannot be read
// or encoded.
QByteArray thumbnailOf(const QByteArray& image)
{
    QBuffer buffer;
    buffer.setData(image);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Applies the orientation stored in the image, which would otherwise be lost because the
    // result is a newly encoded picture.
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // Scaling while reading spares a full-size picture in between where the format supports it.
    // 4000 by 3000 becomes 320 by 240; a smaller image is not enlarged, and one whose size is not
    // known beforehand is read at full size.
    if (size.isValid() && (size.width() > 320 || size.height() > 320))
        reader.setScaledSize(size.scaled(320, 320, Qt::KeepAspectRatio));
    const QImage img = reader.read();
    if (img.isNull())
        return {};
    QByteArray out;
    QBuffer sink(&out);
    sink.open(QIODevice::WriteOnly);
    if (!img.save(&sink, "JPEG", 85))
        return {};
    return out;
}

} // namespace sol::vcardmapping
