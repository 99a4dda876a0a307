/*
 * Marks labels as former by putting "ex-" in front, and takes the mark off again. former() stores
 * the display name instead of the predefined label itself, so the way back has to search by
 * display name: restored() in a short list, restoredAny() through labels::fromDisplayName.
 */
#include "SolContactsKit/Model/ExLabel.h"

#include "Platform/ContactStore/Labels.h"

namespace sol::ExLabel {
namespace {

// The labels a former label can be restored to, in the order they are tried.
const QStringList& restorable()
{
    static const QStringList list = {labels::phoneMobile, labels::phoneIPhone, labels::home,
                                     labels::work,        labels::other,       labels::phoneMain,
                                     labels::emailICloud, labels::urlHomePage, labels::school};
    return list;
}

} // namespace

bool isFormer(const QString& label)
{
    // Only as many characters as the prefix has are lower-cased and compared, so "Ex-Work" counts
    // and so does "ex-" alone.
    return label.size() >= prefix.size() && label.left(prefix.size()).toLower() == prefix;
}

QString former(const QString& label)
{
    if (isFormer(label))
        return label;
    if (label.isEmpty())
        return prefix + fallback;
    return prefix + labels::displayName(label);
}

QString restored(const QString& label)
{
    if (!isFormer(label))
        return label;
    const QString rest = label.mid(prefix.size());
    const QString wanted = rest.toLower();
    for (const QString& candidate : restorable())
        if (labels::displayName(candidate).toLower() == wanted)
            return candidate;
    return rest;
}

QString restoredAny(const QString& label)
{
    if (!isFormer(label))
        return label;
    const QString rest = label.mid(prefix.size());
    return labels::fromDisplayName(rest).value_or(rest);
}

} // namespace sol::ExLabel
