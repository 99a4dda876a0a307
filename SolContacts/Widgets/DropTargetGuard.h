#pragma once
// Qt keeps the widget that took the drag under way in a plain pointer, and
// hands every later move, drop and leave to it, whichever widget they come
// to, until a drop or a leave clears it. A widget deleted while it holds a
// drag (a page rebuilt under the pointer, a sheet that closes itself, a row
// of a list set again) leaves that pointer dangling: the next drag a widget
// refuses is handed to freed memory, and the app crashes. The guard follows
// the widget Qt hands drags to and, when it is deleted, lets Qt hand the drag
// to a widget of its own for a moment and clears it with a leave, as if the
// pointer had left the deleted widget first.
#include <QMimeData>
#include <QObject>
#include <memory>

class QWidget;

namespace sol {

class DropTargetGuard : public QObject
{
    Q_OBJECT

public:
    // Watches every drag of the application from now on, until destroyed.
    explicit DropTargetGuard(QObject* parent = nullptr);
    ~DropTargetGuard() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow(QObject* target);
    void targetGone();

    QObject* m_target = nullptr;
    QMetaObject::Connection m_watch;
    std::unique_ptr<QWidget> m_stand;
    QMimeData m_nothing;
};

} // namespace sol
