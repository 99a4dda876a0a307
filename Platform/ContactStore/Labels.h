#pragma once
// The label constants of labelled values (phones, e-mails, addresses, URLs,
// dates, relations) and their display names: one table, raw label <-> name.
// Raw labels use the "_$!<Name>!$_" form that cards carry in X-ABLabel, so
// cards written elsewhere keep their labels; any other text is a custom label.
#include <QString>
#include <QStringList>
#include <optional>

namespace sol::labels {

inline const QString home = QStringLiteral("_$!<Home>!$_");
inline const QString work = QStringLiteral("_$!<Work>!$_");
inline const QString other = QStringLiteral("_$!<Other>!$_");
inline const QString school = QStringLiteral("_$!<School>!$_");
inline const QString phoneMobile = QStringLiteral("_$!<Mobile>!$_");
inline const QString phoneIPhone = QStringLiteral("iPhone");
inline const QString phoneMain = QStringLiteral("_$!<Main>!$_");
inline const QString phoneHomeFax = QStringLiteral("_$!<HomeFAX>!$_");
inline const QString phoneWorkFax = QStringLiteral("_$!<WorkFAX>!$_");
inline const QString phoneOtherFax = QStringLiteral("_$!<OtherFAX>!$_");
inline const QString phonePager = QStringLiteral("_$!<Pager>!$_");
inline const QString emailICloud = QStringLiteral("iCloud");
inline const QString urlHomePage = QStringLiteral("_$!<HomePage>!$_");
inline const QString dateAnniversary = QStringLiteral("_$!<Anniversary>!$_");

// The display name of a label: a readable word for a predefined label, the
// label itself for a custom one. The empty label gives the empty text.
QString displayName(const QString& label);

// The predefined label whose display name is `name` (case-insensitive), or
// nullopt when the name is no predefined label's.
std::optional<QString> fromDisplayName(const QString& name);

// Every predefined label, in table order.
const QStringList& predefined();

} // namespace sol::labels
