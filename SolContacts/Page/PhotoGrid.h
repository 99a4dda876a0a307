#pragma once
// A window with every picture of a person as a thumbnail. It changes
// nothing itself: viewing, deleting and making a picture the poster or the
// contact photo go back through the callbacks it is given.
#include "SolContacts/Page/ThumbGrid.h"

#include <QDialog>

namespace sol {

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

} // namespace sol
