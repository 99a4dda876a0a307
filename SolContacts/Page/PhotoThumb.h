#pragma once
// Thumbnails of a person's sidecar photos. PhotoThumb is one square cell: a
// faint fill, the picture scaled to fill it once decoded (400 pixels at
// most, off the GUI thread, only once the cell is painted, so cells out of
// view decode nothing), or a download mark while the file is not here yet.
// ThumbGrid lays cells out in square columns, a fixed number of them or as
// many as fit a minimum width, and gives each cell the photo context menu.
#include "SolContactsKit/Sidecar/ContactPhotos.h"

#include <QImage>
#include <QWidget>
#include <functional>

namespace sol {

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

class ThumbGrid : public QWidget
{
    Q_OBJECT

public:
    using Action = std::function<void(const PhotoItem&)>;

    // columns > 0: that many columns; else as many as fit minColumnWidth.
    ThumbGrid(int columns, int minColumnWidth, int spacing, int margin, QWidget* parent = nullptr);

    void setItems(const QList<PhotoItem>& items);
    const QList<PhotoItem>& items() const { return m_items; }
    QList<PhotoThumb*> cells() const;
    void setActions(Action onClick, Action onSetPoster, Action onSetContactPhoto, Action onDelete);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    // The context menu's titles, in order ("" for the divider).
    static QStringList menuTitles();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int columnsFor(int width) const;
    void place();
    void showMenu(const PhotoItem& item, const QPoint& globalPos);

    int m_columns;
    int m_minColumnWidth;
    int m_spacing;
    int m_margin;
    QList<PhotoItem> m_items;
    QList<PhotoThumb*> m_cells;
    Action m_onClick, m_onSetPoster, m_onSetContactPhoto, m_onDelete;
};

} // namespace sol
