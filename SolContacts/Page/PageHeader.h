#pragma once
// The views at the top of the person page: the round action buttons, the
// capsules of linked accounts, the head photo with its cached face crop and
// the poster picture behind the page.
#include "SolContactsKit/Model/LinkService.h"

#include <QAbstractButton>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <optional>

namespace sol {

// A round button that opens one address; disabled and faint without one.
class RoundButton : public QAbstractButton
{
    Q_OBJECT

public:
    enum class Glyph { message, call, video, mail };

    RoundButton(Glyph glyph, const QString& toolTip, int glyphSize, QWidget* parent = nullptr);

    const std::optional<QUrl>& url() const { return m_url; }
    void setUrl(std::optional<QUrl> url);
    void setOnPoster(bool onPoster);
    bool onPoster() const { return m_onPoster; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void open();

    Glyph m_glyph;
    int m_glyphSize;
    std::optional<QUrl> m_url;
    bool m_onPoster = false;
};

// A capsule naming one linked account; a click opens the service's app when
// the desktop has one for it, else the account's web page.
class LinkCapsule : public QAbstractButton
{
    Q_OBJECT

public:
    explicit LinkCapsule(QWidget* parent = nullptr);

    void configure(const LinkedAccount& link, bool onPoster);
    const std::optional<LinkedAccount>& link() const { return m_link; }
    int fittingWidth() const { return m_fittingWidth; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void open();

    std::optional<LinkedAccount> m_link;
    bool m_onPoster = false;
    int m_fittingWidth = 80;
};

// The round head photo: the face crop of the card's picture when it is
// ready, the thumbnail until then, the initials without either. Crops run
// off the GUI thread 90 ms after they are asked for and are kept, 96 at
// most, for every head photo of the process.
class HeadPhotoView : public QWidget
{
    Q_OBJECT

public:
    explicit HeadPhotoView(QWidget* parent = nullptr);

    void set(const QString& id, const std::optional<QByteArray>& image, const std::optional<QByteArray>& thumbnail,
             const QString& name);
    const QString& key() const { return m_key; }
    // What is drawn now: null for the initials.
    const QImage& shown() const { return m_image; }

signals:
    void cropShown();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void startCrop(QByteArray image, QString cacheKey, QString key);
    void runCrop(QByteArray image, QString cacheKey, QString key);

    QString m_key;
    QString m_name;
    QImage m_image;
};

// The poster picture filling the page behind everything, with a shade that
// darkens it towards the bottom. The focus point stays at the horizontal
// middle and 40 % down, unless that would uncover an edge.
class PosterView : public QWidget
{
    Q_OBJECT

public:
    explicit PosterView(QWidget* parent = nullptr);

    void set(const std::optional<QImage>& image, QPointF focus);
    // Where the picture is drawn in the view, in the view's coordinates.
    QRectF pictureRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
    QPointF m_focus{0.5, 0.35};
    QPixmap m_scaled;
};

} // namespace sol
