// What SOL_RANDOM_INPUT_LEAVE_OUT leaves out of a random-input run: keys the
// driver presses and the kinds of input by name; anything else is an error
// that names it, so that a misspelt entry never runs what it meant to leave out.
#include "tests/random/LeaveOut.h"

#include <gtest/gtest.h>

namespace sol::test {
namespace {

TEST(LeaveOutTest, KeysAndKindsAreLeftOutAndAnythingElseIsAnError)
{
    struct Case
    {
        const char* list;
        QList<QKeyCombination> keys;
        QStringList kinds;    // the kinds left out
        QStringList rejected; // the entries the error names; none when it parses
    };
    const Case cases[] = {
        {"", {}, {}, {}},
        {"Ctrl+A,F2", {QKeyCombination(Qt::ControlModifier, Qt::Key_A), QKeyCombination(Qt::Key_F2)}, {}, {}},
        {" paste , typing ", {}, {"paste", "typing"}, {}},
        {"wheel,drop,Shift+Tab", {QKeyCombination(Qt::ShiftModifier, Qt::Key_Tab)}, {"wheel", "drop"}, {}},
        {"Shift+K,7,?,Ctrl+Shift+N",
         {QKeyCombination(Qt::ShiftModifier, Qt::Key_K), QKeyCombination(Qt::Key_7), QKeyCombination(Qt::Key_Question),
          QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_N)},
         {},
         {}},
        // A kind's name written otherwise, a plural, a typo: errors, not keys.
        {"pastes", {}, {}, {"pastes"}},
        {"Paste", {}, {}, {"Paste"}},
        {"F2,tpying", {}, {}, {"tpying"}},
        // Keys the driver never presses: Quit, a key it has no use for, a
        // modifier it never holds with that key.
        {"Ctrl+Q,F5,Alt+Tab", {}, {}, {"Ctrl+Q", "F5", "Alt+Tab"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        const LeaveOutList parsed = parseLeaveOut(QString::fromUtf8(c.list));
        for (const QString& entry : c.rejected)
            EXPECT_TRUE(parsed.error.contains(QLatin1Char('"') + entry + QLatin1Char('"')))
                << parsed.error.toStdString();
        if (!c.rejected.isEmpty())
            continue;
        EXPECT_EQ(parsed.error, QString());
        EXPECT_EQ(parsed.leftOut.keys, c.keys);
        QStringList kinds;
        for (const auto& [name, on] :
             {std::pair{"paste", parsed.leftOut.paste}, std::pair{"typing", parsed.leftOut.typing},
              std::pair{"wheel", parsed.leftOut.wheel}, std::pair{"drop", parsed.leftOut.drop}})
            if (on)
                kinds.append(QString::fromLatin1(name));
        EXPECT_EQ(kinds, c.kinds);
    }
}

} // namespace
} // namespace sol::test
