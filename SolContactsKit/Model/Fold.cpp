#include "SolContactsKit/Model/Fold.h"

#include <array>

namespace sol {
namespace {

// Full case foldings that expand to several letters; everything else uses
// the one-to-one (simple) folding.
const char* expandingFold(char32_t c)
{
    switch (c) {
    case 0x00DF: return "ss"; // ß
    case 0x1E9E: return "ss"; // ẞ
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

// The general way: decompose, drop the combining marks, case-fold, recompose.
QString foldGeneral(const QString& text)
{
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

// The folding of each Latin-1 character on its own, worked out once by the
// general way. Texts of Latin-1 characters fold character by character:
// nothing in them combines with a neighbour, and every folding of one is a
// starter that composes with nothing.
const std::array<QString, 256>& latin1Folds()
{
    static const std::array<QString, 256> table = [] {
        std::array<QString, 256> t;
        for (int c = 0; c < 256; ++c) {
            t[size_t(c)] = foldGeneral(QString(QChar(char16_t(c))));
            Q_ASSERT(t[size_t(c)].size() <= 2);
        }
        return t;
    }();
    return table;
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

    bool latin1 = true;
    for (qsizetype i = 0; i < n && latin1; ++i)
        latin1 = data[i].unicode() < 0x100;
    if (latin1) {
        // A Latin-1 character folds to at most two (ß to ss).
        const std::array<QString, 256>& folds = latin1Folds();
        QString out(2 * n, Qt::Uninitialized);
        QChar* o = out.data();
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t c = data[i].unicode();
            if (c < 0x80) {
                *o++ = QChar(c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c);
            } else {
                const QString& f = folds[c];
                for (QChar fc : f)
                    *o++ = fc;
            }
        }
        out.truncate(o - out.constData());
        return out;
    }
    return foldGeneral(text);
}

} // namespace sol
