#pragma once
// One key stroke as a keyboard makes it: the modifiers go down, the key goes
// down and up, the modifiers come up, each event through the window system's
// entry point and followed by a turn of the event loop. Each event goes to
// the window that takes keys at that moment, asked anew every time: a window
// that one of these events closed is never sent the next one, which goes
// where the keyboard's focus went, as a real keyboard's would, or nowhere
// when no window takes keys.
#include <QCoreApplication>
#include <QTest>
#include <QWindow>

#include <functional>
#include <iterator>

namespace sol::test {

// The window keys go to now; null when none takes them.
using KeyTarget = std::function<QWindow*()>;

// The text a key types, as the test library gives it.
inline QString keyText(Qt::Key key)
{
    const char ascii = QTest::keyToAscii(key);
    return ascii ? QString(QChar::fromLatin1(ascii)) : QString();
}

inline void strokeKey(const KeyTarget& target, Qt::Key key, const QString& text,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    struct Modifier
    {
        Qt::KeyboardModifier flag;
        Qt::Key key;
    };
    static constexpr Modifier order[] = {{Qt::ShiftModifier, Qt::Key_Shift},
                                         {Qt::ControlModifier, Qt::Key_Control},
                                         {Qt::AltModifier, Qt::Key_Alt},
                                         {Qt::MetaModifier, Qt::Key_Meta}};
    const auto send = [&target](QEvent::Type type, Qt::Key sent, Qt::KeyboardModifiers held, const QString& typed) {
        if (QWindow* window = target())
            qt_handleKeyEvent(window, type, sent, held, typed);
        QCoreApplication::processEvents();
    };
    // A modifier's own press and release carry the modifiers held before it.
    Qt::KeyboardModifiers held;
    for (const Modifier& m : order)
        if (modifiers & m.flag) {
            send(QEvent::KeyPress, m.key, held, {});
            held |= m.flag;
        }
    send(QEvent::KeyPress, key, held, text);
    send(QEvent::KeyRelease, key, held, text);
    for (auto m = std::rbegin(order); m != std::rend(order); ++m)
        if (modifiers & m->flag) {
            send(QEvent::KeyRelease, m->key, held, {});
            held &= ~m->flag;
        }
}

inline void strokeKey(const KeyTarget& target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    strokeKey(target, key, keyText(key), modifiers);
}

} // namespace sol::test
