// The direction rules of text shown from a card: a value isolated so it
// cannot reorder its surroundings, and an address shown in stored order.
#include "SolContactsKit/Model/UnicodeText.h"

#include <gtest/gtest.h>

namespace {

// Spells the invisible direction controls by name: "{RLO}abc{PDF}".
QString marks(const char* spelled)
{
    static const std::pair<const char*, char16_t> names[] = {
        {"{LRM}", 0x200E}, {"{RLM}", 0x200F}, {"{ALM}", 0x061C}, {"{LRE}", 0x202A},
        {"{RLE}", 0x202B}, {"{PDF}", 0x202C}, {"{LRO}", 0x202D}, {"{RLO}", 0x202E},
        {"{LRI}", 0x2066}, {"{RLI}", 0x2067}, {"{FSI}", 0x2068}, {"{PDI}", 0x2069},
    };
    QString out = QString::fromUtf8(spelled);
    for (const auto& [name, code] : names)
        out.replace(QLatin1String(name), QString(QChar(code)));
    return out;
}

struct Case
{
    const char* in;
    const char* isolated;
    const char* inStoredOrder;
};

TEST(UnicodeText, IsolatesWordsAndShowsAddressesInStoredOrder)
{
    const Case cases[] = {
        {"", "", ""},
        {"Eve", "{FSI}Eve{PDI}", "{LRI}{LRO}Eve{PDF}{PDI}"},
        // A name keeps its own override inside the isolate; an address drops it.
        {"+1 {RLO}555 0103", "{FSI}+1 {RLO}555 0103{PDI}", "{LRI}{LRO}+1 555 0103{PDF}{PDI}"},
        {"{RLO}moc.elpmaxe@eve", "{FSI}{RLO}moc.elpmaxe@eve{PDI}", "{LRI}{LRO}moc.elpmaxe@eve{PDF}{PDI}"},
        {"a{LRM}b{RLM}c{ALM}d{LRE}e{RLE}f{PDF}", "{FSI}a{LRM}b{RLM}c{ALM}d{LRE}e{RLE}f{PDF}{PDI}",
         "{LRI}{LRO}abcdef{PDF}{PDI}"},
        // A stray end of isolate would close ours early: it is dropped.
        {"ab{PDI} cd", "{FSI}ab cd{PDI}", "{LRI}{LRO}ab cd{PDF}{PDI}"},
        // Isolates left open are closed before ours ends; balanced ones stay.
        {"x{RLI}y{FSI}z", "{FSI}x{RLI}y{FSI}z{PDI}{PDI}{PDI}", "{LRI}{LRO}xyz{PDF}{PDI}"},
        {"x{LRI}y{PDI}{PDI}z", "{FSI}x{LRI}y{PDI}z{PDI}", "{LRI}{LRO}xyz{PDF}{PDI}"},
        // A line break ends every isolate, so each line has its own; empty
        // lines stay empty.
        {"one{RLI}\ntwo{PDI}\r\n\r\nthree", "{FSI}one{RLI}{PDI}{PDI}\n{FSI}two{PDI}\r\n\r\n{FSI}three{PDI}",
         "{LRI}{LRO}one{PDF}{PDI}\n{LRI}{LRO}two{PDF}{PDI}\r\n\r\n{LRI}{LRO}three{PDF}{PDI}"},
        // Markup is text here; the screen's own rules keep it from acting.
        {"<b>Eve</b> & Co", "{FSI}<b>Eve</b> & Co{PDI}", "{LRI}{LRO}<b>Eve</b> & Co{PDF}{PDI}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        const QString in = marks(c.in);
        EXPECT_EQ(sol::text::isolated(in), marks(c.isolated));
        EXPECT_EQ(sol::text::inStoredOrder(in), marks(c.inStoredOrder));
    }
}

TEST(UnicodeText, FindsEveryDirectionControlAndNothingElse)
{
    const QString controls = marks("{LRM}{RLM}{ALM}{LRE}{RLE}{PDF}{LRO}{RLO}{LRI}{RLI}{FSI}{PDI}");
    for (QChar c : controls)
        EXPECT_TRUE(sol::text::isBidiControl(c.unicode())) << std::hex << int(c.unicode());
    // Neighbours of the ranges, joiners and a letter of a right-to-left script.
    for (char32_t c : {U'\u200D', U'\u2029', U'\u202F', U'\u2065', U'\u206A', U'\u05D0', U'a'})
        EXPECT_FALSE(sol::text::isBidiControl(c)) << std::hex << int(c);
    EXPECT_EQ(sol::text::withoutBidiControls(marks("{RLO}fdp{PDF}.exe{LRM}")), QStringLiteral("fdp.exe"));
}

} // namespace
