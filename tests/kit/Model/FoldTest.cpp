#include "SolContactsKit/Model/Fold.h"

#include <gtest/gtest.h>

using sol::fold;

TEST(Fold, FoldsCaseAndDiacriticsWithoutLocale)
{
    struct Case
    {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"", ""},
        {"Émile ZOLA", "emile zola"},
        {"Ångström", "angstrom"},
        {"A\u030Angstro\u0308m", "angstrom"}, // decomposed input folds the same
        {"Nguyễn", "nguyen"},
        {"Straße", "strasse"}, // ß case-folds to ss
        {"\uFB01ne", "fine"},  // the fi ligature case-folds to f i
        {"Øster", "øster"},    // a letter with a stroke has no accent to drop
        {"Łódź", "łodz"},
        {"ΒΛΑΧΟΓΙΑΝΝΆΚΗΣ", "βλαχογιαννακησ"}, // final sigma and tonos fold away
        {"Βλαχογιαννάκης", "βλαχογιαννακησ"},
        {"Ёлка", "елка"},
        {"0123 +1 (818)", "0123 +1 (818)"}, // digits and signs stay
        {"٩٧١", "٩٧١"},                     // other numerals are not rewritten
        {"İstanbul", "istanbul"},           // no Turkish locale rule; the dot is a mark
        {"ǅemal", "ǆemal"},                 // a digraph letter stays one letter
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        const QString in = QString::fromUtf8(c.in);
        const QString expected = QString::fromUtf8(c.out);
        EXPECT_EQ(fold(in), expected);
        EXPECT_EQ(fold(fold(in)), fold(in)) << "folding is stable";
    }
}

TEST(Fold, Latin1TextsFoldAsTheGeneralWayDoes)
{
    // A character beyond Latin-1 (Ā folds to a) sends a text the general way;
    // the same text with x instead must fold the same apart from that letter.
    for (char16_t c = 0x80; c <= 0xFF; ++c) {
        SCOPED_TRACE(int(c));
        const QString latin = QString("Ab") + QChar(c) + QString("Éx");
        const QString general = QString("Ab") + QChar(c) + QString("É") + QChar(0x0100);
        EXPECT_EQ(sol::fold(latin).chopped(1), sol::fold(general).chopped(1));
    }
    EXPECT_EQ(sol::fold(QString::fromUtf8("Straße Øster µ ÀÉÎÕÜ ¨´")), QString::fromUtf8("strasse øster μ aeiou ¨´"));
}
