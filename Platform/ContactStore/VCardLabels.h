#pragma once
// How the labels of labelled values (Labels.h) are written on vCard properties: a TYPE value
// where vCard has one (HOME, WORK, CELL, FAX, ...), else a grouped "X-ABLabel" property beside
// the value ("item1.TEL:..." + "item1.X-ABLabel:..."), the form other address books read.
#include <QString>
#include <QStringList>
#include <optional>

namespace sol::vcardlabels {

enum class Kind {
    phone,
    email,
    url,
    address,
    date,
    relation,
    social,
    message,
};

// The label that the TYPE values of a property give (without the grouped X-ABLabel), or none.
// TYPE values that say nothing about the label (PREF, VOICE, INTERNET, ...) are ignored; an
// unknown value becomes a custom label as written.
std::optional<QString> labelFromTypes(Kind kind, const QStringList& typeValues);

// The TYPE values that carry `label` for this kind, or none when the label needs X-ABLabel.
std::optional<QStringList> typesForLabel(Kind kind, const QString& label);

// True for TYPE values that describe something other than the label and survive relabelling.
bool isNeutralType(const QString& typeValue);

} // namespace sol::vcardlabels
