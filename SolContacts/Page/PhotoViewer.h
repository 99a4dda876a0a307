#pragma once
// The sheet that shows one picture of a person at a time, at up to 2,400
// pixels, and pages through them, decoding the neighbours ahead. It changes
// nothing itself: deleting and making a picture the poster or the contact
// photo go back through the callbacks it is given.
#include "SolContacts/Page/FullPhoto.h"
#include "SolContacts/Page/PhotoThumb.h"

#include <QDialog>
#include <QHash>
#include <QImage>
#include <QSet>
#include <functional>

class QToolButton;

namespace sol {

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
