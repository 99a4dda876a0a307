#pragma once
// One square cell of a person's cloud-folder photos: a faint fill, the
// picture scaled to fill it once decoded (400 pixels at most, off the GUI
// thread, only once the cell is painted, so cells out of view decode
// nothing), or a download mark while the file is not here yet.
#include "SolContactsKit/Sidecar/ContactPhotos.h"

#include <QImage>
#include <QWidget>
#include <functional>

namespace sol {

// What the photo views call back with the picture a person chose to view,
// delete, or make the poster or the contact photo.
using PhotoAction = std::function<void(const PhotoItem&)>;

class PhotoThumb : public QWidget
{
    Q_OBJECT

public:
    explicit PhotoThumb(QWidget* parent = nullptr);

    void setItem(const PhotoItem& item);
    const PhotoItem& item() const { return m_item; }
    const QImage& image() const { return m_image; }
    // The decoded thumbnail arrived (or the decode gave nothing).
    bool decoded() const { return m_decodedFor == m_item.id(); }

signals:
    void clicked(const PhotoItem& item);
    void menuRequested(const PhotoItem& item, const QPoint& globalPos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void startDecode();

    PhotoItem m_item;
    QImage m_image;
    QString m_decodingFor;
    QString m_decodedFor;
};

} // namespace sol
