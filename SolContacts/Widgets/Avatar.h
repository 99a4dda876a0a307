#pragma once
// The round picture of a person: their photo cut to a circle, or up to two
// initials on grey. Shared by the people table and the contact page.
#include <QImage>
#include <QWidget>

class QPainter;

namespace sol::avatar {

// The first letter of each of the first two words that have one, upper-cased
// ("red green blue" gives "RG", "(ab) cd" gives "AC", "42" gives nothing).
QString initials(const QString& name);

// A card's picture as a round picture `side` pixels across shows it: read
// by the capped picture reader (see Pictures.h) no larger than it takes to
// cover the circle, and scaled down to cover it; with side 0, at its own size.
// Null when the bytes are no picture or one too big to decode. The list's
// rows and the page's head photo read a card's pictures only through this, so
// a picture shows in both or in neither. Runs on any thread.
QImage decodePicture(const QByteArray& bytes, int side);

// Paints in the circle inscribed in rect: the image covering it, or the
// initials in white on grey when there is no image.
void paint(QPainter& painter, const QRectF& rect, const QImage& image, const QString& initials);

// The same picture as paint(), drawn from a copy made once per image or
// initials, size and pixel ratio and kept in the application's pixmap cache:
// for lists that paint many avatars again on every scroll step.
void paintCached(QPainter& painter, const QRectF& rect, const QImage& image, const QString& initials);

} // namespace sol::avatar

namespace sol {

class AvatarView : public QWidget
{
    Q_OBJECT

public:
    explicit AvatarView(QWidget* parent = nullptr);

    // The initials always follow the name given now, and the picture the
    // image given now.
    void set(const QImage& image, const QString& name);
    const QImage& image() const { return m_image; }
    const QString& initials() const { return m_initials; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
    QString m_initials;
};

} // namespace sol
