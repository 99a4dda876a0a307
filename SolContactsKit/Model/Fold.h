#pragma once
// The one folding of the contact model: case-insensitive and
// diacritic-insensitive, independent of the locale. Every folded text (sort
// keys, search text, queries, duplicate keys, former-job text) goes through
// it, so folded texts from different places compare byte for byte.
#include <QString>

namespace sol {

// Case-folds to lower case, decomposes canonically and drops the combining
// marks, then recomposes. Letters without a decomposition (ø, ł, đ) stay.
QString fold(const QString& text);

} // namespace sol
