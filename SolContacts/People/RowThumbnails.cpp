/*
 * Answers a row's request for a picture from memory, and fetches what is missing once the paint is
 * over. An asked id waits in the loading set and ends either in the image cache or among the ids
 * without a picture; `image` starts nothing for an id it finds in one of the three.
 */
#include "SolContacts/People/RowThumbnails.h"

#include "SolContacts/Widgets/Avatar.h"

#include "SolContactsKit/PeopleList/PeopleList.h"
#include "SolContactsKit/Tasks.h"

#include <QPointer>

#include <utility>

namespace sol {

RowThumbnails::RowThumbnails(PeopleList& list, QObject* parent) : QObject(parent), m_list(list)
{
    // Each picture is inserted at the default cost of 1, so this keeps up to 600; one pushed out
    // is asked for again at its next paint.
    m_images.setMaxCost(600);
    // A timer, not a queued call, so that events already waiting (input, the
    // rest of the window's paint) come first.
    m_start.setSingleShot(true);
    m_start.setInterval(0);
    connect(&m_start, &QTimer::timeout, this, &RowThumbnails::startAsked);
    connect(&list, &PeopleList::cardsVersionChanged, this, &RowThumbnails::forget);
}

QImage RowThumbnails::image(const QString& id)
{
    if (const QImage* image = m_images.object(id))
        return *image;
    if (m_none.contains(id) || m_loading.contains(id))
        return {};
    m_loading.insert(id);
    m_asked.append(id);
    m_start.start();
    return {};
}

void RowThumbnails::startAsked()
{
    const QList<QString> asked = std::exchange(m_asked, {});
    for (const QString& id : asked) {
        // Forgotten meanwhile: the row asks again when it is painted.
        if (!m_loading.contains(id))
            continue;
        const PeopleList::CachedThumbnail cached = m_list.cachedThumbnail(id);
        switch (cached.state) {
        case PeopleList::CachedThumbnail::State::noThumbnail:
            m_loading.remove(id);
            m_none.insert(id);
            break;
        case PeopleList::CachedThumbnail::State::cached: load(id, cached.bytes, true); break;
        case PeopleList::CachedThumbnail::State::notCached: load(id, {}, false); break;
        }
    }
}

void RowThumbnails::forget()
{
    // Loads under way carry the old number and drop their result, so an id can be asked for anew
    // while its old load still runs.
    ++m_generation;
    m_images.clear();
    m_none.clear();
    m_loading.clear();
    m_asked.clear();
}

void RowThumbnails::load(const QString& id, QByteArray bytes, bool haveBytes)
{
    // Everything comes in as a parameter because parameters live in the coroutine's frame, while
    // captures would die with this temporary lambda at the first wait.
    [](QPointer<RowThumbnails> self, PeopleList* list, QString id, QByteArray bytes, bool haveBytes,
       quint64 generation) -> QCoro::Task<void> {
        std::optional<QByteArray> data = haveBytes ? std::optional<QByteArray>(bytes) : std::nullopt;
        if (!haveBytes) {
            try {
                data = co_await list->thumbnail(id);
            } catch (...) {
                // A failed read counts as no picture: the id is not tried again until the cards
                // change.
                data.reset();
            }
        }
        QImage image;
        if (data && !data->isEmpty()) {
            auto work = tasks::run(tasks::utility(), [bytes = *data] { return avatar::decodePicture(bytes, side); });
            image = co_await std::move(work);
        }
        // Checked after the last wait, since the object may have gone or forgotten its pictures
        // meanwhile.
        if (!self || self->m_generation != generation)
            co_return;
        self->m_loading.remove(id);
        if (image.isNull())
            self->m_none.insert(id);
        else
            self->m_images.insert(id, new QImage(std::move(image)));
        emit self->arrived(id);
    }(this, &m_list, id, std::move(bytes), haveBytes, m_generation);
}

} // namespace sol
