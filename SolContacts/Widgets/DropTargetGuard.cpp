#include "SolContacts/Widgets/DropTargetGuard.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QWidget>

namespace sol {

namespace {

// Takes any drag it is handed; never shown.
class StandIn : public QWidget
{
public:
    StandIn() { setAcceptDrops(true); }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override { event->accept(); }
};

} // namespace

DropTargetGuard::DropTargetGuard(QObject* parent) : QObject(parent), m_stand(std::make_unique<StandIn>())
{
    qApp->installEventFilter(this);
}

DropTargetGuard::~DropTargetGuard()
{
    disconnect(m_watch);
}

bool DropTargetGuard::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragMove:
        // A move is handed to the widget Qt holds the drag for.
        follow(watched);
        break;
    case QEvent::Drop:
    case QEvent::DragLeave:
        // Qt lets go of its widget once a drop or a leave is handed on.
        follow(nullptr);
        break;
    default:
        break;
    }
    return false;
}

void DropTargetGuard::follow(QObject* target)
{
    if (target == m_target)
        return;
    disconnect(m_watch);
    m_target = target;
    if (target)
        m_watch = connect(target, &QObject::destroyed, this, &DropTargetGuard::targetGone);
}

void DropTargetGuard::targetGone()
{
    m_target = nullptr;
    if (QCoreApplication::closingDown())
        return;
    // An entering drag the stand-in takes makes it Qt's widget; the leave
    // that follows clears it.
    QDragEnterEvent enter(QPoint(), Qt::CopyAction, &m_nothing, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_stand.get(), &enter);
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(m_stand.get(), &leave);
}

} // namespace sol
