#include "SolContactsKit/Fold.h"

namespace sol {
namespace {

// Full case foldings that expand to several letters; everything else uses
// the one-to-one (simple) folding.
const char* expandingFold(char32_t c)
{
    switch (c) {
    case 0x00DF: return "ss";  // ß
    case 0x1E9E: return "ss";  // ẞ
    case 0xFB00: return "ff";
    case 0xFB01: return "fi";
    case 0xFB02: return "fl";
    case 0xFB03: return "ffi";
    case 0xFB04: return "ffl";
    case 0xFB05: return "st";
    case 0xFB06: return "st";
    default: return nullptr;
    }
}

} // namespace

QString fold(const QString& text)
{
    // Most names and addresses are plain ASCII: lower-casing is all they need.
    const QChar* data = text.constData();
    const qsizetype n = text.size();
    bool ascii = true;
    for (qsizetype i = 0; i < n; ++i) {
        if (data[i].unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        QString out(n, Qt::Uninitialized);
        QChar* o = out.data();
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t c = data[i].unicode();
            o[i] = QChar(c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c);
        }
        return out;
    }

    // Decompose first, so accents become combining marks that can be dropped
    // and the base letters are folded on their own.
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString folded;
    folded.reserve(decomposed.size());
    for (qsizetype i = 0; i < decomposed.size(); ++i) {
        char32_t c = decomposed.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < decomposed.size() && decomposed.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(decomposed.at(i).unicode(), decomposed.at(i + 1).unicode());
            ++i;
        }
        if (QChar::category(c) == QChar::Mark_NonSpacing)
            continue;
        if (const char* expanded = expandingFold(c)) {
            folded.append(QLatin1String(expanded));
            continue;
        }
        const char32_t f = QChar::toCaseFolded(c);
        if (QChar::requiresSurrogates(f)) {
            folded.append(QChar(QChar::highSurrogate(f)));
            folded.append(QChar(QChar::lowSurrogate(f)));
        } else {
            folded.append(QChar(char16_t(f)));
        }
    }
    return folded.normalized(QString::NormalizationForm_C);
}

} // namespace sol
