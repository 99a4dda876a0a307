/*
 * Puts a thumbnail grid in a vertically scrolling window and passes on the callbacks and the
 * picture list. The window keeps no list of its own, so it stays empty until setItems is called.
 */
#include "SolContacts/Page/PhotoGrid.h"

#include "SolContacts/Page/PageMetrics.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace sol {

PhotoGrid::PhotoGrid(const QString& title, PhotoAction onView, PhotoAction onDelete, PhotoAction onSetPoster,
                     PhotoAction onSetContactPhoto, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(title);
    setWindowFlag(Qt::Window);
    resize(pagemetrics::photoGridWidth, pagemetrics::photoGridHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_thumbs = new ThumbGrid(0, pagemetrics::gridMinColumnWidth, pagemetrics::thumbSpacing, pagemetrics::gridMargin);
    // The grid takes the callbacks in another order than this constructor. All four are of type
    // PhotoAction, so the compiler would not notice a swap.
    m_thumbs->setActions(std::move(onView), std::move(onSetPoster), std::move(onSetContactPhoto), std::move(onDelete));
    auto* holder = new QWidget;
    auto* inner = new QVBoxLayout(holder);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->addWidget(m_thumbs);
    // The stretch takes the spare height, so a few thumbnails stay at the top.
    inner->addStretch(1);
    scroll->setWidget(holder);
    layout->addWidget(scroll);
}

void PhotoGrid::setItems(const QList<PhotoItem>& items)
{
    m_thumbs->setItems(items);
}

} // namespace sol
