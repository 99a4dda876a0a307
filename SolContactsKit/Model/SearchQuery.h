#pragma once
// A search text prepared once per search: trimmed and folded, as UTF-8 bytes,
// and cut into words, each with a digits-only form when it looks like part of
// a phone number. Person::matches() then only searches bytes in bytes.
#include <QByteArray>
#include <QList>
#include <QString>

namespace sol {

class SearchQuery
{
public:
    struct Word
    {
        // The folded word as UTF-8.
        QByteArray bytes;
        // The word's numerals as UTF-8 when every character is a number or one
        // of + - ( ) . and at least one is a number; empty otherwise.
        QByteArray digitBytes;

        bool operator==(const Word&) const = default;
    };

    SearchQuery() = default;
    explicit SearchQuery(const QString& text);

    // The whole query, trimmed of blanks and tabs and folded.
    QString whole;
    QByteArray wholeBytes;
    QList<Word> words;

    bool operator==(const SearchQuery&) const = default;
};

} // namespace sol
