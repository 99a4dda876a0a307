#include "SolContacts/Page/HeadPhotoView.h"

#include "SolContacts/Page/PageMetrics.h"
#include "SolContacts/Widgets/Avatar.h"
#include "SolContacts/Widgets/Fonts.h"
#include "SolContacts/Widgets/WidgetMetrics.h"
#include "SolContactsKit/Sidecar/HeadCrop.h"
#include "SolContactsKit/Tasks.h"

#include <QCache>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>

namespace sol {

namespace {

// Crops shared by every head photo, touched only on the GUI thread.
QCache<QString, QImage>& crops()
{
    static QCache<QString, QImage> cache(96);
    return cache;
}

} // namespace

HeadPhotoView::HeadPhotoView(QWidget* parent) : QWidget(parent) {}

void HeadPhotoView::set(const QString& id, const std::optional<QByteArray>& image,
                        const std::optional<QByteArray>& thumbnail, const QString& name)
{
    // The picture's own hash is part of the key, so a changed photo of the
    // same person is cropped again instead of showing the old crop.
    const QString pictureKey = image ? QString::number(qHash(*image), 16) : QString();
    const QString key = QStringLiteral("%1|%2|%3|%4")
                            .arg(id)
                            .arg(image ? image->size() : 0)
                            .arg(thumbnail ? thumbnail->size() : 0)
                            .arg(pictureKey);
    m_name = name;
    if (key == m_key) {
        update();
        return;
    }
    m_key = key;
    const QString cacheKey = id + QLatin1Char('|') + pictureKey;
    if (QImage* cached = image ? crops().object(cacheKey) : nullptr) {
        m_image = *cached;
        update();
        return;
    }
    m_image = thumbnail ? avatar::decodePicture(*thumbnail, 0) : QImage();
    update();
    if (image)
        startCrop(*image, cacheKey, key);
}

void HeadPhotoView::startCrop(QByteArray image, QString cacheKey, QString key)
{
    // The view and the key it shows are checked after each wait: a newer
    // person's photo, or the view's end, drops this crop. The pause before
    // it is a timer of the view's, so a view that goes during it leaves no
    // crop waiting behind it.
    QTimer::singleShot(pagemetrics::headCropDelayMs, this,
                       [this, image = std::move(image), cacheKey = std::move(cacheKey), key = std::move(key)] {
                           if (m_key == key)
                               runCrop(image, cacheKey, key);
                       });
}

void HeadPhotoView::runCrop(QByteArray image, QString cacheKey, QString key)
{
    [](QPointer<HeadPhotoView> self, QByteArray image, QString cacheKey, QString key) -> QCoro::Task<void> {
        auto work = tasks::run(tasks::userInitiated(), [image] { return HeadCrop::crop(image, HeadCrop::focusPixel); });
        std::optional<QImage> crop;
        try {
            crop = co_await std::move(work);
        } catch (...) {
            co_return; // the thumbnail stays
        }
        if (!crop || crop->isNull())
            co_return;
        crops().insert(cacheKey, new QImage(*crop));
        if (!self || self->m_key != key)
            co_return;
        self->m_image = *crop;
        self->update();
        emit self->cropShown();
    }(QPointer<HeadPhotoView>(this), std::move(image), std::move(cacheKey), std::move(key));
}

void HeadPhotoView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath clip;
    clip.addEllipse(r);
    if (!m_image.isNull()) {
        p.setClipPath(clip);
        const QSizeF fill = QSizeF(m_image.size()).scaled(r.size(), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF(r.center() - QPointF(fill.width() / 2, fill.height() / 2), fill), m_image);
        return;
    }
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, QColor(0xA9, 0xAE, 0xB8));
    g.setColorAt(1, QColor(0x85, 0x8A, 0x94));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(r);
    p.setPen(Qt::white);
    p.setFont(fonts::ofSize(r.height() * widgetmetrics::initialsScale, QFont::DemiBold));
    // The same letters as every other round picture of the person.
    p.drawText(r, Qt::AlignCenter, avatar::initials(m_name));
}

} // namespace sol
