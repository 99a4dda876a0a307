#pragma once
// Former entries: a phone number, e-mail, web or postal address (or a date,
// related name, social or messaging entry) that no longer holds for the
// person stays on the card with a label beginning "ex-" (any letter case). Keeping the mark in the label lets it sync
// with the card and stay readable in other programs.
#include <QList>
#include <QString>
#include <QStringList>

namespace sol::ExLabel {

inline const QString prefix = QStringLiteral("ex-");
// The word used after the prefix for an entry without a label.
inline const QString fallback = QStringLiteral("other");

// True when the label, lower-cased, begins with "ex-".
bool isFormer(const QString& label);

// The former form: unchanged when already former; "ex-other" for an empty
// label; otherwise "ex-" and the label's display name (a custom label keeps
// its own text).
QString former(const QString& label);

// The label a former label came from: the first of the predefined labels
// mobile, iPhone, home, work, other, main, iCloud, home page and school whose
// display name equals the rest after "ex-" (ignoring case), else that rest as
// a custom label. A label that is not former is returned unchanged.
QString restored(const QString& label);

// The same for entries whose labels the editors never offer (dates, related
// names, social and messaging entries): the rest after "ex-" is matched
// against every predefined label, so an anniversary or a spouse comes back
// as that label rather than as custom text.
QString restoredAny(const QString& label);

// The items whose label is not former, then the former ones, each group in
// its given order.
template<typename T, typename LabelOf>
QList<T> currentFirst(const QList<T>& items, LabelOf label)
{
    QList<T> current;
    QList<T> formerItems;
    for (const T& item : items)
        (isFormer(label(item)) ? formerItems : current).append(item);
    return current + formerItems;
}

} // namespace sol::ExLabel
