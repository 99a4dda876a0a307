#pragma once
// The keys the random-input driver presses, and what SOL_RANDOM_INPUT_LEAVE_OUT
// may leave out of its run, so that a run can explore past a fault already
// known. The list is separated by commas, blanks around an entry do not count,
// and each entry is one of:
//
//   a key the driver presses, as QKeySequence writes it: "Ctrl+A", "F2",
//   "Shift+Tab", "Shift+K", "7", "?" (the comma cannot be named, and the
//   Ctrl+V or Shift+Insert that ends a paste goes with paste);
//   paste   every paste: the clipboard filled or emptied, then Ctrl+V,
//           Shift+Insert or a middle click;
//   typing  every stroke that types text: the words typed, and the letters
//           (with or without Shift), digits and punctuation pressed alone;
//   wheel   every turn of the mouse wheel;
//   drop    every drag of files (or of a picture) from outside and its drop.
//
// Anything else is an error, a key the driver never presses included: a
// misspelt entry would otherwise run the very input it was meant to leave out.
#include <QKeySequence>
#include <QList>
#include <QString>
#include <QTest>

#include <algorithm>
#include <iterator>
#include <string_view>

namespace sol::test {

// The punctuation the driver types, each pressed alone.
inline constexpr char drivenPunctuation[] = ".,;:-_!?@#&()[]<>/\\'\"+*=%$~|{}";

// The keys the driver presses alone or with Shift.
inline constexpr Qt::Key drivenSpecialKeys[] = {
    Qt::Key_Tab,    Qt::Key_Backtab,  Qt::Key_Up,        Qt::Key_Down,  Qt::Key_Left,   Qt::Key_Right,
    Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Home,      Qt::Key_End,   Qt::Key_Return, Qt::Key_Enter,
    Qt::Key_Escape, Qt::Key_Delete,   Qt::Key_Backspace, Qt::Key_Space, Qt::Key_F2,     Qt::Key_Menu,
};

// Whether the driver ever presses the key with these modifiers on its own:
// a letter alone or with Shift, a digit or a punctuation mark alone, a key of
// drivenSpecialKeys alone or with Shift, or a letter but Q with Ctrl or
// Ctrl+Shift (Quit would end the run before its time).
inline bool drivenKey(QKeyCombination combination)
{
    const Qt::Key key = combination.key();
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
    const bool letter = key >= Qt::Key_A && key <= Qt::Key_Z;
    if (letter && (modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier))
        return true;
    if (letter && key != Qt::Key_Q
        && (modifiers == Qt::ControlModifier || modifiers == (Qt::ControlModifier | Qt::ShiftModifier)))
        return true;
    if (modifiers == Qt::NoModifier && key >= Qt::Key_0 && key <= Qt::Key_9)
        return true;
    if (modifiers == Qt::NoModifier)
        for (const char mark : std::string_view(drivenPunctuation))
            if (QTest::asciiToKey(mark) == key)
                return true;
    if (modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier)
        for (const Qt::Key special : drivenSpecialKeys)
            if (special == key)
                return true;
    return false;
}

struct LeftOut
{
    QList<QKeyCombination> keys;
    bool paste = false;
    bool typing = false;
    bool wheel = false;
    bool drop = false;

    bool key(QKeyCombination combination) const { return keys.contains(combination); }
};

// What a leave-out list names; error says what is wrong with it, and is
// empty exactly when every entry was understood.
struct LeaveOutList
{
    LeftOut leftOut;
    QString error;
};

inline LeaveOutList parseLeaveOut(const QString& list)
{
    LeaveOutList out;
    struct Kind
    {
        const char* name;
        bool LeftOut::*flag;
    };
    static constexpr Kind kinds[] = {
        {"paste", &LeftOut::paste}, {"typing", &LeftOut::typing}, {"wheel", &LeftOut::wheel}, {"drop", &LeftOut::drop}};
    QStringList unknown;
    for (const QString& part : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString entry = part.trimmed();
        if (entry.isEmpty())
            continue;
        // The names of the kinds come first: Qt also reads "paste" as a key.
        const auto kind = std::find_if(std::begin(kinds), std::end(kinds),
                                       [&entry](const Kind& k) { return entry == QLatin1String(k.name); });
        if (kind != std::end(kinds)) {
            out.leftOut.*(kind->flag) = true;
            continue;
        }
        const QKeySequence sequence = QKeySequence::fromString(entry, QKeySequence::PortableText);
        if (sequence.count() == 1 && drivenKey(sequence[0]))
            out.leftOut.keys.append(sequence[0]);
        else
            unknown.append(QLatin1Char('"') + entry + QLatin1Char('"'));
    }
    if (!unknown.isEmpty())
        out.error = QStringLiteral("SOL_RANDOM_INPUT_LEAVE_OUT names %1, which is neither a key the driver presses "
                                   "nor one of paste, typing, wheel, drop")
                        .arg(unknown.join(QStringLiteral(", ")));
    return out;
}

} // namespace sol::test
