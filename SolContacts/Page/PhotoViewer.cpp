/*
 * Shows one picture out of a list and pages through it without waiting where it can. All movement
 * goes through show(int), which sets the index, title and arrows, gives the large view its picture
 * and then starts prefetch. Decoded pictures meet in m_ready, keyed by item id: the large view
 * adds what it decoded itself, prefetch adds the neighbours, and the large view looks there first.
 * An action button calls its callback with the current picture and closes the window.
 */
#include "SolContacts/Page/PhotoViewer.h"

#include "SolContacts/Page/PageMetrics.h"
#include "SolContacts/Widgets/Icons.h"
#include "SolContactsKit/Tasks.h"

#include <QAction>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace sol {

PhotoViewer::PhotoViewer(const QList<PhotoItem>& items, const PhotoItem& start, PhotoAction onDelete,
                         PhotoAction onSetPoster, PhotoAction onSetContactPhoto, QWidget* parent)
    : QDialog(parent), m_items(items), m_onDelete(std::move(onDelete)), m_onSetPoster(std::move(onSetPoster)),
      m_onSetContactPhoto(std::move(onSetContactPhoto))
{
    setMinimumSize(pagemetrics::minPhotoViewerWidth, pagemetrics::minPhotoViewerHeight);
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QToolBar;
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Adds an action to the bar and returns the button the bar made for it, which is also kept in
    // m_buttons for button() to search.
    auto add = [&](const QString& text, const QIcon& icon, auto slot) {
        auto* action = bar->addAction(icon, text);
        connect(action, &QAction::triggered, this, slot);
        auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(action));
        m_buttons.append(b);
        return b;
    };
    add(QStringLiteral("Done"), QIcon(), [this] { reject(); });
    bar->addSeparator();
    m_previous = add(QString(), icons::icon(icons::Glyph::chevronLeft), [this] { previous(); });
    m_previous->setToolTip(QStringLiteral("Previous Photo"));
    m_previous->defaultAction()->setShortcut(QKeySequence(Qt::Key_Left));
    m_next = add(QString(), icons::icon(icons::Glyph::chevronRight), [this] { next(); });
    m_next->setToolTip(QStringLiteral("Next Photo"));
    m_next->defaultAction()->setShortcut(QKeySequence(Qt::Key_Right));
    auto* spacer = new QWidget;
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(spacer);
    add(QStringLiteral("Set as Poster"), icons::icon(icons::Glyph::poster), [this] { act(m_onSetPoster); });
    add(QStringLiteral("Set as Contact Photo"), icons::icon(icons::Glyph::person),
        [this] { act(m_onSetContactPhoto); });
    QToolButton* trash = add(QString(), icons::icon(icons::Glyph::trash), [this] { act(m_onDelete); });
    trash->setToolTip(QStringLiteral("Delete Photo"));
    layout->addWidget(bar);
    m_photo = new FullPhoto;
    // The large view's own decode is kept as well, so paging away and back by one does not repeat
    // it. The prefetch that follows drops it again if the user has already moved further.
    connect(m_photo, &FullPhoto::decoded, this, [this](const QString& key, const QImage& image) {
        m_ready.insert(key, image);
        prefetch();
    });
    layout->addWidget(m_photo, 1);

    // If start is not in the list, the first picture is shown. The arrows and m_photo must exist
    // by now, since show uses them.
    int at = 0;
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (m_items[i].id() == start.id()) {
            at = int(i);
            break;
        }
    }
    show(at);
}

std::optional<QImage> PhotoViewer::decode(const QUrl& url)
{
    // Blocks while it reads and decodes, so prefetch runs it in a worker task.
    std::optional<QImage> image = ContactPhotos::thumbnail(url, maxPixel);
    // In the format painting uses, so that no paint converts it.
    if (image)
        image->convertTo(image->hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    return image;
}

QToolButton* PhotoViewer::button(const QString& text) const
{
    // The first match in the order the buttons were added wins; null when there is none.
    for (QToolButton* b : m_buttons)
        if (b->text() == text || b->toolTip() == text)
            return b;
    return nullptr;
}

std::optional<PhotoItem> PhotoViewer::current() const
{
    if (m_index >= 0 && m_index < m_items.size())
        return m_items[m_index];
    return std::nullopt;
}

void PhotoViewer::setItems(const QList<PhotoItem>& items)
{
    // The picture in view is found again by id, as its position may have changed: when the first
    // of five goes while the third is shown, the index moves from 2 to 1 and the title reads "2 of
    // 4". If the picture itself is gone, the first one is shown.
    const std::optional<PhotoItem> was = current();
    m_items = items;
    int at = 0;
    for (qsizetype i = 0; was && i < m_items.size(); ++i)
        if (m_items[i].id() == was->id())
            at = int(i);
    show(at);
}

void PhotoViewer::previous()
{
    show(std::max(0, m_index - 1));
}

void PhotoViewer::next()
{
    // With an empty list this passes -1, which show raises to 0.
    show(std::min(m_index + 1, int(m_items.size()) - 1));
}

void PhotoViewer::show(int index)
{
    // The index stays at 0 for an empty list, so current() must be checked for absence before use.
    m_index = std::max(0, index);
    setWindowTitle(m_items.isEmpty() ? QString() : QStringLiteral("%1 of %2").arg(m_index + 1).arg(m_items.size()));
    m_previous->setEnabled(m_index > 0);
    m_next->setEnabled(m_index < m_items.size() - 1);
    m_photo->setItem(current(), [this](const QString& key) -> std::optional<QImage> {
        if (auto it = m_ready.constFind(key); it != m_ready.constEnd())
            return *it;
        return std::nullopt;
    });
    prefetch();
}

void PhotoViewer::prefetch()
{
    // Keep only the pictures around the current one; decode the neighbours.
    QSet<QString> wanted;
    // At most three pictures stay decoded. One of 2400 by 1800 takes about 17 MB at four bytes a
    // pixel, so keeping them all would add up quickly.
    for (int i = m_index - 1; i <= m_index + 1; ++i)
        if (i >= 0 && i < m_items.size())
            wanted.insert(m_items[i].id());
    for (auto it = m_ready.begin(); it != m_ready.end();)
        it = wanted.contains(it.key()) ? std::next(it) : m_ready.erase(it);
    // The next picture is asked for before the previous one.
    for (int i : {m_index + 1, m_index - 1}) {
        if (i < 0 || i >= m_items.size())
            continue;
        const PhotoItem item = m_items[i];
        // m_fetching keeps a second call from decoding the same picture again while the first
        // decode is still running.
        if (m_ready.contains(item.id()) || m_fetching.contains(item.id()) || !item.isLocal)
            continue;
        m_fetching.insert(item.id());
        [](QPointer<PhotoViewer> self, PhotoItem item) -> QCoro::Task<void> {
            const QUrl url = item.url;
            auto decode = tasks::run(tasks::userInitiated(), [url] { return PhotoViewer::decode(url); });
            std::optional<QImage> image = co_await std::move(decode);
            if (!self)
                co_return;
            // Removed before the early return below, so that a picture whose decode failed can be
            // tried again by a later prefetch.
            self->m_fetching.remove(item.id());
            const std::optional<PhotoItem> now = self->current();
            if (!image || !now)
                co_return;
            const int at = self->m_index;
            // The user may have paged or the list may have changed during the decode, so the
            // picture is looked for around the present index and dropped if it is no longer there.
            // If it has become the current one, show hands it to the large view.
            for (int i = at - 1; i <= at + 1; ++i) {
                if (i >= 0 && i < self->m_items.size() && self->m_items[i].id() == item.id()) {
                    self->m_ready.insert(item.id(), *image);
                    if (i == at)
                        self->show(at);
                }
            }
        }(this, item);
    }
}

void PhotoViewer::act(const PhotoAction& action)
{
    // A copy, so the callback may change the list without touching the item it was given.
    const std::optional<PhotoItem> item = current();
    if (!item)
        return;
    if (action)
        action(*item);
    accept();
}

} // namespace sol
