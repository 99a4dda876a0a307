/*
 * Translates between the raw labels stored with contact values and the names shown for them, both
 * ways, from one fixed table. Lookups scan the table in order, which is also the order
 * predefined() lists the raw labels in.
 */
#include "Platform/ContactStore/Labels.h"

#include <QHash>
#include <utility>

namespace sol::labels {
namespace {

struct Entry
{
    QString raw;
    QString name;
};

// Built on the first call and shared by all lookups afterwards. A new label needs only a row here,
// with a name that differs from the others by more than case, or fromDisplayName() would find just
// the first.
const QList<Entry>& table()
{
    static const QList<Entry> entries = {
        {home, QStringLiteral("home")},
        {work, QStringLiteral("work")},
        {other, QStringLiteral("other")},
        {school, QStringLiteral("school")},
        {phoneMobile, QStringLiteral("mobile")},
        {phoneIPhone, QStringLiteral("iPhone")},
        {phoneMain, QStringLiteral("main")},
        {phoneHomeFax, QStringLiteral("home fax")},
        {phoneWorkFax, QStringLiteral("work fax")},
        {phoneOtherFax, QStringLiteral("other fax")},
        {phonePager, QStringLiteral("pager")},
        {emailICloud, QStringLiteral("iCloud")},
        {urlHomePage, QStringLiteral("homepage")},
        {dateAnniversary, QStringLiteral("anniversary")},
        {QStringLiteral("_$!<Spouse>!$_"), QStringLiteral("spouse")},
        {QStringLiteral("_$!<Partner>!$_"), QStringLiteral("partner")},
        {QStringLiteral("_$!<Father>!$_"), QStringLiteral("father")},
        {QStringLiteral("_$!<Mother>!$_"), QStringLiteral("mother")},
        {QStringLiteral("_$!<Parent>!$_"), QStringLiteral("parent")},
        {QStringLiteral("_$!<Brother>!$_"), QStringLiteral("brother")},
        {QStringLiteral("_$!<Sister>!$_"), QStringLiteral("sister")},
        {QStringLiteral("_$!<Child>!$_"), QStringLiteral("child")},
        {QStringLiteral("_$!<Friend>!$_"), QStringLiteral("friend")},
        {QStringLiteral("_$!<Assistant>!$_"), QStringLiteral("assistant")},
        {QStringLiteral("_$!<Manager>!$_"), QStringLiteral("manager")},
    };
    return entries;
}

} // namespace

// Matches the raw label exactly: "_$!<Spouse>!$_" gives "spouse". A label not in the table comes
// back unchanged, so custom labels show as they are.
QString displayName(const QString& label)
{
    for (const Entry& e : table())
        if (e.raw == label)
            return e.name;
    return label;
}

// Ignores case, so "Home Fax" finds the row named "home fax" and gives phoneHomeFax. None means
// the name is not predefined, and the caller decides what to do with it.
std::optional<QString> fromDisplayName(const QString& name)
{
    for (const Entry& e : table())
        if (e.name.compare(name, Qt::CaseInsensitive) == 0)
            return e.raw;
    return std::nullopt;
}

const QStringList& predefined()
{
    static const QStringList all = [] {
        QStringList out;
        for (const Entry& e : table())
            out << e.raw;
        return out;
    }();
    return all;
}

} // namespace sol::labels
