// A key stroke of the random-input driver when the window taking it closes
// halfway, on the key's press or on its release: the events left go to the
// window that takes keys then, never to the one that went.
#include "tests/random/KeyStrokes.h"

#include <QKeyEvent>
#include <QPointer>
#include <gtest/gtest.h>

namespace sol::test {
namespace {

// Notes the key events it is sent in a list that outlives it; closes itself
// on one of them, later, as a closing widget does.
class NotingWindow : public QWindow
{
public:
    explicit NotingWindow(QStringList& seen) : m_seen(seen) {}
    QEvent::Type closeOn = QEvent::None;
    Qt::Key closeKey = Qt::Key_unknown;

protected:
    void keyPressEvent(QKeyEvent* event) override { note(event); }
    void keyReleaseEvent(QKeyEvent* event) override { note(event); }

private:
    void note(QKeyEvent* event)
    {
        m_seen.append((event->type() == QEvent::KeyPress ? QStringLiteral("down ") : QStringLiteral("up "))
                      + QKeySequence(event->key()).toString());
        if (event->type() == closeOn && event->key() == closeKey)
            deleteLater();
    }

    QStringList& m_seen;
};

TEST(KeyStrokesTest, EventsAfterTheWindowClosedGoToTheWindowThatTakesKeysThen)
{
    struct Case
    {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QEvent::Type closeOn;
        QStringList onTop;
        QStringList beneath;
    };
    const Case cases[] = {
        {"the key's release closes it: the modifier comes up beneath",
         Qt::Key_Space,
         Qt::ShiftModifier,
         QEvent::KeyRelease,
         {"down Shift", "down Space", "up Space"},
         {"up Shift"}},
        {"the key's press closes it: the rest comes up beneath",
         Qt::Key_V,
         Qt::ControlModifier | Qt::ShiftModifier,
         QEvent::KeyPress,
         {"down Shift", "down Control", "down V"},
         {"up V", "up Control", "up Shift"}},
        {"it stays: it has the whole stroke",
         Qt::Key_V,
         Qt::ControlModifier,
         QEvent::None,
         {"down Control", "down V", "up V", "up Control"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList seenOnTop;
        QStringList seenBeneath;
        NotingWindow beneath(seenBeneath);
        QPointer<NotingWindow> onTop = new NotingWindow(seenOnTop);
        onTop->closeOn = c.closeOn;
        onTop->closeKey = c.key;
        strokeKey([&]() -> QWindow* { return onTop ? onTop.data() : &beneath; }, c.key, c.modifiers);
        EXPECT_EQ(bool(onTop), c.closeOn == QEvent::None);
        EXPECT_EQ(seenOnTop, c.onTop);
        EXPECT_EQ(seenBeneath, c.beneath);
        delete onTop.data();
    }
}

} // namespace
} // namespace sol::test
