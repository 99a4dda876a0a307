#pragma once
// The small pieces the merge sheet's form is made of: a section (a heading,
// the content in a box, an optional footer), and the plain texts in the
// form's fonts. All texts are shown verbatim.
#include <QString>
#include <optional>

class QLabel;
class QWidget;

namespace sol::mergeform {

// A section of the form; without a header there is no heading row.
QWidget* section(const std::optional<QString>& header, QWidget* content,
                 const std::optional<QString>& footer = std::nullopt);
// Text in the caption font and the secondary style.
QLabel* caption(const QString& text);
// Text in the callout font, secondary or not.
QLabel* callout(const QString& text, bool secondary);

} // namespace sol::mergeform
