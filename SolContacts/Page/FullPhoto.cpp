/*
 * Paints one picture scaled to fit on black, taken from the caller's cache or decoded in a
 * coroutine. setItem records the wanted picture in m_item before any decode starts, and a finished
 * decode is used only if m_item still names it, so a late result can't replace a newer choice.
 * m_shownFor names the picture m_image holds, and m_decodingFor the latest decode still running.
 */
#include "SolContacts/Page/FullPhoto.h"

#include "SolContacts/Page/PageMetrics.h"
#include "SolContacts/Page/PhotoViewer.h"
#include "SolContactsKit/Tasks.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

namespace sol {

FullPhoto::FullPhoto(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(pagemetrics::minFullPhotoSize, pagemetrics::minFullPhotoSize);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* layout = new QVBoxLayout(this);
    layout->setAlignment(Qt::AlignCenter);
    m_progress = new QProgressBar;
    // An empty range turns the bar into a busy indicator, as the decode reports no progress.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedWidth(pagemetrics::fullPhotoBusyWidth);
    m_notice = new QLabel(QStringLiteral("This photo can't be shown."));
    m_notice->setStyleSheet(QStringLiteral("color: rgba(255,255,255,0.7);"));
    m_notice->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_progress, 0, Qt::AlignCenter);
    layout->addWidget(m_notice, 0, Qt::AlignCenter);
    refreshState();
}

bool FullPhoto::busy() const
{
    // Asked relative to this widget, so the answer holds even while the widget itself is hidden.
    return m_progress->isVisibleTo(this);
}

void FullPhoto::setItem(const std::optional<PhotoItem>& item, const Cache& cached)
{
    const QString key = item ? item->id() : QString();
    // A failed picture leaves m_shownFor empty, so setting it again passes this test and retries.
    if (item && m_item && m_item->id() == key && m_shownFor == key)
        return;
    m_item = item;
    if (!item) {
        refreshState();
        update();
        return;
    }
    if (std::optional<QImage> ready = cached ? cached(key) : std::nullopt) {
        m_image = *ready;
        m_shownFor = key;
        m_failed = false;
        refreshState();
        update();
        return;
    }
    m_failed = false;
    // The previous picture stays until this one is decoded.
    refreshState();
    if (m_decodingFor == key)
        return;
    m_decodingFor = key;
    // What is needed after the wait is passed as parameters, which the coroutine frame keeps;
    // captures would die with the temporary lambda.
    [](QPointer<FullPhoto> self, QUrl url, QString key) -> QCoro::Task<void> {
        auto decode = tasks::run(tasks::userInitiated(), [url] { return PhotoViewer::decode(url); });
        std::optional<QImage> image = co_await std::move(decode);
        if (!self)
            co_return;
        // After a switch from A to B, this already names B, and A's end must not clear it.
        if (self->m_decodingFor == key)
            self->m_decodingFor.clear();
        if (!self->m_item || self->m_item->id() != key)
            co_return;
        if (image) {
            self->m_image = *image;
            self->m_shownFor = key;
            self->m_failed = false;
            emit self->decoded(key, *image);
        } else {
            // Never leave another picture under this one's title.
            self->m_image = QImage();
            self->m_shownFor.clear();
            self->m_failed = true;
        }
        self->refreshState();
        self->update();
    }(this, item->url, key);
}

void FullPhoto::refreshState()
{
    const bool hasItem = m_item.has_value();
    m_notice->setVisible(hasItem && m_failed);
    m_progress->setVisible(hasItem && !m_failed && m_image.isNull());
}

void FullPhoto::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (m_image.isNull() || !m_item)
        return;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // A 4000x3000 picture in an 800x800 widget becomes 800x600, drawn 100 down from the top.
    const QSizeF s = QSizeF(m_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    p.drawImage(QRectF((width() - s.width()) / 2, (height() - s.height()) / 2, s.width(), s.height()), m_image);
}

} // namespace sol
