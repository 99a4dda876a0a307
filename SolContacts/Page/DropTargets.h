#pragma once
// The two targets a picture drop on a person offers: "Contact Photo" (a
// circle) and "Add to Photos" (a rounded rectangle), laid over the whole
// person pane on a frosted layer. They show when a drag that carries
// pictures, files or links comes over the pane, and hide 250 ms after it has
// left the pane and both targets (unless it is back by then), or at once on
// a drop. A drop outside both targets counts as a drop on the pane itself:
// it only adds to the photos.
#include "SolContacts/Page/PhotoDrop.h"

#include <QWidget>
#include <functional>

class QTimer;

namespace sol {

class DropTargets : public QWidget
{
    Q_OBJECT

public:
    using OnDrop = std::function<void(QList<PhotoDrop::Item> items, bool contactPhoto)>;

    // Watches the pane's drags and covers it; the pane accepts drops from now on.
    DropTargets(QWidget* pane, OnDrop onDrop);

    bool overCircle() const { return m_overCircle; }
    bool overRect() const { return m_overRect; }
    bool targetsShown() const { return m_shown; }

    // The targets' shapes in this widget's coordinates.
    QRectF circleRect() const;
    QRectF rectRect() const;

signals:
    void shownChanged(bool shown);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void hover(const QPointF& pos);
    void hoverChanged();
    void setShown(bool shown);
    void drop(const QMimeData* mime, bool contactPhoto);

    OnDrop m_onDrop;
    QTimer* m_hide;
    bool m_paneTargeted = false;
    bool m_inside = false;
    bool m_overCircle = false;
    bool m_overRect = false;
    bool m_shown = false;
};

} // namespace sol
