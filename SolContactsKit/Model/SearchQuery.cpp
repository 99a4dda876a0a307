/*
 * The constructor folds the trimmed text as a whole, then cuts the same unfolded text into words,
 * and makeWord folds each word separately and decides whether it also gets a digit form.
 */
#include "SolContactsKit/Model/SearchQuery.h"

#include "SolContactsKit/Model/Fold.h"
#include "SolContactsKit/Model/UnicodeText.h"

namespace sol {
namespace {

bool isPhoneSign(char32_t c)
{
    return c == U'+' || c == U'-' || c == U'(' || c == U')' || c == U'.';
}

SearchQuery::Word makeWord(QStringView w)
{
    SearchQuery::Word word;
    word.bytes = fold(w.toString()).toUtf8();

    bool phoneLike = true;
    bool anyNumber = false;
    text::forEachCodePoint(w, [&](char32_t c, qsizetype, qsizetype) {
        if (text::isNumber(c))
            anyNumber = true;
        else if (!isPhoneSign(c))
            phoneLike = false;
    });
    // "(312)" passes both tests and gives "312"; "a12" fails on the letter, and "+" alone has no
    // number.
    if (phoneLike && anyNumber)
        word.digitBytes = text::numerals(w).toUtf8();
    return word;
}

} // namespace

SearchQuery::SearchQuery(const QString& text)
{
    const QString trimmed = text::trimmedSpaces(text).toString();
    whole = fold(trimmed);
    wholeBytes = whole.toUtf8();

    // Words are cut from the unfolded text at any white space, line breaks
    // included; runs of white space count as one break.
    qsizetype start = -1;
    text::forEachCodePoint(trimmed, [&](char32_t c, qsizetype pos, qsizetype) {
        if (text::isWhiteSpace(c)) {
            // With "Ann  Lee" the second blank finds start at -1, so no empty word is added.
            if (start >= 0)
                words.append(makeWord(QStringView(trimmed).mid(start, pos - start)));
            start = -1;
        } else if (start < 0) {
            start = pos;
        }
    });
    // The last word has no white space after it to end it; an empty text leaves words empty.
    if (start >= 0)
        words.append(makeWord(QStringView(trimmed).mid(start)));
}

} // namespace sol
