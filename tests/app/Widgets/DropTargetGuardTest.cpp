// Files dragged in from outside, as the window hands a platform drag on, in
// the app as it is made, with no guard but the one the app installs: a
// widget that took the drag and is deleted while the drag goes on leaves no
// trace of itself in the drags that follow, and a drag whose widget lives on
// keeps going to it.
#include "tests/app/AppFixture.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QSpontaneKeyEvent>
#include <QWidget>
#include <gtest/gtest.h>
#include <new>

using namespace sol;

namespace {

// A widget that takes drags or refuses them, and counts the moves and drops
// it is handed.
class Target : public QWidget
{
public:
    explicit Target(bool takes) : m_takes(takes) { setAcceptDrops(true); }
    int moves = 0;
    int drops = 0;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override { event->setAccepted(m_takes); }
    void dragMoveEvent(QDragMoveEvent* event) override
    {
        ++moves;
        event->accept();
    }
    void dropEvent(QDropEvent* event) override
    {
        ++drops;
        event->acceptProposedAction();
    }

private:
    const bool m_takes;
};

class DropTargetGuardTest : public sol::test::AppFixture
{
protected:
    DropTargetGuardTest() { mime.setText(QStringLiteral("/home/ann/picture.png")); }

    void deliver(QWidget* widget, QEvent* event)
    {
        QSpontaneKeyEvent::setSpontaneous(event);
        QApplication::sendEvent(widget, event);
    }
    // A drag in over the widget: it is entered, and moved over at once.
    void enter(QWidget* widget)
    {
        QDragEnterEvent in(QPoint(2, 2), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        deliver(widget, &in);
        move(widget);
    }
    void move(QWidget* widget)
    {
        QDragMoveEvent over(QPoint(3, 3), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        deliver(widget, &over);
    }
    void drop(QWidget* widget)
    {
        QDropEvent event(QPoint(3, 3), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        deliver(widget, &event);
    }

    QMimeData mime;
};

TEST_F(DropTargetGuardTest, AWidgetDeletedWhileItHoldsADragIsHandedNoLaterDrag)
{
    // The widget that took the drag is deleted, and a new one is made in its
    // very place in memory: a drag handed on to where the first one was would
    // reach it, which a freed widget's memory would do in the app.
    alignas(Target) std::byte place[sizeof(Target)];
    auto* taker = new (place) Target(true);
    enter(taker);
    ASSERT_EQ(taker->moves, 1);
    taker->~Target();
    auto* newcomer = new (place) Target(true);

    // The next drag comes to a widget that refuses it.
    Target refuser(false);
    enter(&refuser);
    drop(&refuser);
    EXPECT_EQ(newcomer->moves, 0);
    EXPECT_EQ(newcomer->drops, 0);
    EXPECT_EQ(refuser.moves, 0);
    newcomer->~Target();

    // Drags go on as before: a widget that takes one gets its moves and drop.
    Target next(true);
    enter(&next);
    drop(&next);
    EXPECT_EQ(next.moves, 1);
    EXPECT_EQ(next.drops, 1);
}

TEST_F(DropTargetGuardTest, ADragKeepsItsWidgetWhenAnotherWidgetIsDeleted)
{
    Target first(true);
    enter(&first);
    drop(&first);
    // The second drag's widget holds it while one that held a drag before goes.
    Target second(true);
    auto* earlier = new Target(true);
    enter(earlier);
    QDragLeaveEvent out;
    deliver(earlier, &out);
    enter(&second);
    delete earlier;
    move(&second);
    drop(&second);
    EXPECT_EQ(second.moves, 2);
    EXPECT_EQ(second.drops, 1);
}

} // namespace
