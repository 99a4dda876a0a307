/*
 * Converts between raw file-name bytes and QString without losing bytes that are not UTF-8. Both
 * directions gather ordinary text in a pending run, convert it in one go and handle only the
 * exceptional units singly. The escapes stay unambiguous because validSequence refuses encoded
 * surrogates, so those bytes are escaped too.
 */
#include "Platform/ContactStore/NativeNames.h"

namespace sol::nativenames {

namespace {

// The length of the valid UTF-8 sequence at `i`, or 0.
qsizetype validSequence(QByteArrayView b, qsizetype i)
{
    const uchar c = uchar(b[i]);
    if (c < 0x80)
        return 1;
    qsizetype n = 0;
    uint min = 0;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        min = 0x10000;
    } else {
        return 0;
    }
    if (i + n > b.size())
        return 0;
    // Keeps the payload bits of the lead byte: for n = 3 the mask is 0xFF >> 4 = 0x0F.
    uint cp = c & (0xFF >> (n + 1));
    for (qsizetype k = 1; k < n; ++k) {
        const uchar cc = uchar(b[i + k]);
        if ((cc & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms fail here: E0 80 80 gives 0, below the 0x800 minimum for three bytes.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

} // namespace

QString decode(QByteArrayView bytes)
{
    QString out;
    out.reserve(bytes.size());
    qsizetype run = 0; // start of the pending valid run
    qsizetype i = 0;
    while (i < bytes.size()) {
        const qsizetype n = validSequence(bytes, i);
        if (n > 0) {
            i += n;
            continue;
        }
        out += QString::fromUtf8(bytes.sliced(run, i - run));
        out += QChar(char16_t(0xDC00 + uchar(bytes[i])));
        // Only one byte is escaped before trying again, so E2 82 41 becomes U+DCE2, U+DC82 and
        // "A".
        run = ++i;
    }
    out += QString::fromUtf8(bytes.sliced(run));
    return out;
}

QByteArray encode(const QString& path)
{
    QByteArray out;
    out.reserve(path.size());
    qsizetype run = 0;
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t u = path[i].unicode();
        // A lone U+DC80..U+DCFF stands for the byte it was read from.
        const bool pairedLow = i > 0 && QChar::isHighSurrogate(path[i - 1].unicode());
        // The low half of a real pair must stay text: U+1F480 is D83D DC80 in UTF-16.
        if (u >= 0xDC80 && u <= 0xDCFF && !pairedLow) {
            out += QStringView(path).sliced(run, i - run).toUtf8();
            out += char(u - 0xDC00);
            run = i + 1;
        }
    }
    out += QStringView(path).sliced(run).toUtf8();
    return out;
}

} // namespace sol::nativenames
