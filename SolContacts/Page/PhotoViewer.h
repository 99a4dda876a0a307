#pragma once
// Beyond the strip of the photos section: PhotoGrid, a window with every
// picture of a person as a thumbnail, and PhotoViewer, the sheet that shows
// one picture at a time at up to 2,400 pixels and pages through them. Neither
// changes anything itself: deleting and making a picture the poster or the
// contact photo go back through the callbacks they are given.
#include "SolContacts/Page/PhotoThumb.h"

#include <QDialog>
#include <QHash>
#include <QImage>
#include <functional>

class QAction;
class QLabel;
class QProgressBar;
class QToolButton;

namespace sol {

using PhotoAction = std::function<void(const PhotoItem&)>;

class PhotoGrid : public QDialog
{
    Q_OBJECT

public:
    PhotoGrid(const QString& title, PhotoAction onView, PhotoAction onDelete, PhotoAction onSetPoster,
              PhotoAction onSetContactPhoto, QWidget* parent = nullptr);

    void setItems(const QList<PhotoItem>& items);
    ThumbGrid* thumbs() const { return m_thumbs; }

private:
    ThumbGrid* m_thumbs;
};

// The picture at full size: decoded off the GUI thread, the previous picture
// kept on screen until the next one is ready; a progress indicator only while
// the first decode runs, and a plain notice when a picture cannot be shown.
class FullPhoto : public QWidget
{
    Q_OBJECT

public:
    using Cache = std::function<std::optional<QImage>(const QString& fileName)>;

    explicit FullPhoto(QWidget* parent = nullptr);

    void setItem(const std::optional<PhotoItem>& item, const Cache& cached);
    const QImage& image() const { return m_image; }
    // Which picture the image shows ("" before the first).
    const QString& shownFor() const { return m_shownFor; }
    bool failed() const { return m_failed; }
    bool busy() const;

signals:
    void decoded(const QString& fileName, const QImage& image);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshState();

    std::optional<PhotoItem> m_item;
    QImage m_image;
    QString m_shownFor;
    QString m_decodingFor;
    bool m_failed = false;
    QProgressBar* m_progress;
    QLabel* m_notice;
};

class PhotoViewer : public QDialog
{
    Q_OBJECT

public:
    PhotoViewer(const QList<PhotoItem>& items, const PhotoItem& start, PhotoAction onDelete, PhotoAction onSetPoster,
                PhotoAction onSetContactPhoto, QWidget* parent = nullptr);

    static constexpr int maxPixel = 2400;
    // A picture at up to maxPixel, ready to paint; blocks.
    static std::optional<QImage> decode(const QUrl& url);

    int index() const { return m_index; }
    std::optional<PhotoItem> current() const;
    void setItems(const QList<PhotoItem>& items);
    void previous();
    void next();
    FullPhoto* photo() const { return m_photo; }
    QToolButton* previousButton() const { return m_previous; }
    QToolButton* nextButton() const { return m_next; }
    QToolButton* button(const QString& text) const;

private:
    void show(int index);
    void act(const PhotoAction& action);
    void prefetch();

    QList<PhotoItem> m_items;
    int m_index = 0;
    PhotoAction m_onDelete, m_onSetPoster, m_onSetContactPhoto;
    FullPhoto* m_photo;
    QToolButton* m_previous;
    QToolButton* m_next;
    QList<QToolButton*> m_buttons;
    // Neighbours decoded ahead, so paging shows them at once.
    QHash<QString, QImage> m_ready;
    QSet<QString> m_fetching;
};

} // namespace sol
