// The person pane's picture work: the poster actions the toolbar asks for,
// the contact photo (cropped around the face, encoded as JPEG), the photo
// history that keeps card pictures as sidecar photos, and picture drops.
#include "SolContacts/Page/PersonPane.h"

#include "SolContacts/Actions/DetailActions.h"
#include "SolContacts/Page/DropTargets.h"
#include "SolContacts/Page/PageEditRouter.h"
#include "SolContacts/Page/PhotosSection.h"
#include "SolContacts/Widgets/CardText.h"
#include "SolContacts/Widgets/QuestionBox.h"
#include "SolContactsKit/AddressBook/AddressBook.h"
#include "SolContactsKit/PeopleList/PeopleList.h"
#include "SolContactsKit/Sidecar/HeadCrop.h"
#include "SolContactsKit/Tasks.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace sol {

namespace {

QString describeError(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Something went wrong.");
    }
}

QString couldNotRead()
{
    return QStringLiteral("Couldn't read that photo.");
}

// A picture file read whole off the GUI thread, within the picture layer's cap.
QCoro::Task<std::optional<QByteArray>> readPicture(QString path)
{
    auto read = tasks::run(tasks::userInitiated(),
                           [path] { return PhotoDrop::readRegularFile(path, pictures::maxInputBytes); });
    co_return co_await std::move(read);
}

// Who a picture action started now writes to: the person shown, with the
// anchor of the card shown for them.
std::optional<PersonPane::PictureTarget> currentTarget(const PersonPane& pane)
{
    if (!pane.person())
        return std::nullopt;
    const std::optional<ContactCard> card = pane.shownCard();
    return PersonPane::PictureTarget{pane.person()->id(), pane.person()->displayName(),
                                     card ? card->solID : std::nullopt};
}

// Whether the pane (still there) shows the person, whichever load shows them.
bool shows(const PersonPane* pane, const QString& personID)
{
    return pane && pane->person() && pane->person()->id() == personID;
}

// A picture write that handles its own failure: the pane's alert says why
// while the pane lives, else the window's alert does; and the failure counts
// in the account of the work under way, so that a Quit or a close waiting on
// the write stops with the alert instead of going over it.
void failed(const QPointer<PersonPane>& pane, PeopleList& list, WorkUnderWay::Job& job, const QString& message)
{
    if (pane)
        pane->setPosterError(message);
    else
        list.setActionError(QStringLiteral("Couldn't change the photo: ") + message);
    job.fail();
}

} // namespace

void PersonPane::setUpPictures(QVBoxLayout* extras)
{
    m_photos = new PhotosSection(m_list, [this] { return store(); });
    m_photos->setOnSetPoster([this](const PhotoItem& item) {
        tasks::detach(setPosterFromPhoto(item), pageLog(), QStringLiteral("set as poster"));
    });
    m_photos->setOnSetContactPhoto([this](const PhotoItem& item) {
        tasks::detach(setContactPhotoFromPhoto(item), pageLog(), QStringLiteral("set as contact photo"));
    });
    extras->addWidget(m_photos);

    m_dropTargets = new DropTargets(this, [this](QList<PhotoDrop::Item> items, bool contactPhoto) {
        tasks::detach(handleDrop(std::move(items), contactPhoto), pageLog(), QStringLiteral("picture drop"));
    });

    connect(&m_actions, &DetailActions::removePosterRequestsChanged, this,
            [this] { tasks::detach(removePoster(), pageLog(), QStringLiteral("remove poster")); });
    connect(&m_actions, &DetailActions::posterPickChanged, this, [this] {
        const QStringList pick = m_actions.posterPick();
        if (pick.isEmpty())
            return;
        // Only the first item counts; the selection starts empty next time.
        m_actions.setPosterPick({});
        tasks::detach(posterFileImported(pick.first()), pageLog(), QStringLiteral("poster pick"));
    });
    connect(&m_actions, &DetailActions::choosingPosterFileChanged, this, [this] {
        if (m_actions.choosingPosterFile())
            choosePosterFile();
    });
}

void PersonPane::choosePosterFile()
{
    auto* dialog = new QFileDialog(this, QStringLiteral("Choose a Poster Picture"),
                                   QStandardPaths::writableLocation(QStandardPaths::HomeLocation),
                                   PhotosSection::pictureFilter());
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& file) {
        tasks::detach(posterFileImported(file), pageLog(), QStringLiteral("poster file"));
    });
    connect(dialog, &QDialog::finished, this, [this] { m_actions.setChoosingPosterFile(false); });
    dialog->open();
}

void PersonPane::setPosterError(const std::optional<QString>& message)
{
    m_posterError = message;
    if (message) {
        pageLog().error(QStringLiteral("shown to user (photo): ") + *message);
        if (!m_photoAlert) {
            m_photoAlert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Couldn't Change the Photo"), QString(),
                                           QMessageBox::Ok, this);
            m_photoAlert->setWindowModality(Qt::WindowModal);
            connect(m_photoAlert, &QDialog::finished, this, [this] {
                m_posterError.reset();
                emit posterErrorChanged();
            });
        }
        m_photoAlert->setText(QStringLiteral("Couldn't Change the Photo"));
        m_photoAlert->setInformativeText(*message);
        cardtext::makePlain(m_photoAlert);
        questions::prepare(*m_photoAlert, m_photoAlert->button(QMessageBox::Ok));
        if (!m_photoAlert->isVisible())
            m_photoAlert->open();
    } else if (m_photoAlert && m_photoAlert->isVisible()) {
        m_photoAlert->close();
    }
    emit posterErrorChanged();
}

void PersonPane::raisePhotosVersion()
{
    ++m_photosVersion;
    applyPage();
}

QCoro::Task<void> PersonPane::removePoster()
{
    WorkUnderWay::Job job = m_list.work().begin(QStringLiteral("the poster"));
    QPointer<PersonPane> self(this);
    PeopleList& people = m_list;
    const std::shared_ptr<ContactPhotos> photos = store();
    const std::optional<ContactCard> card = shownCard();
    if (!photos || !card || !card->solID)
        co_return;
    const quint64 generation = m_generation;
    try {
        auto remove = photos->removePoster(*card->solID);
        co_await std::move(remove);
    } catch (...) {
        // The poster state is read again below either way: what is left of
        // it shows.
        failed(self, people, job, describeError(std::current_exception()));
    }
    if (!self || self->m_generation != generation)
        co_return;
    auto reload = self->loadSidecar(generation);
    co_await std::move(reload);
}

QCoro::Task<void> PersonPane::posterFileImported(QString file)
{
    WorkUnderWay::Job job = m_list.work().begin(QStringLiteral("the poster"));
    QPointer<PersonPane> self(this);
    PeopleList& people = m_list;
    // The picture was chosen for the person shown now; if another person is
    // shown once it is read, it is not theirs.
    const quint64 generation = m_generation;
    auto read = readPicture(file);
    std::optional<QByteArray> data = co_await std::move(read);
    if (!data) {
        failed(self, people, job, couldNotRead());
        co_return;
    }
    if (!self)
        co_return;
    if (self->m_generation != generation) {
        pageLog().log(QStringLiteral("poster file: another person is shown now; not set"));
        co_return;
    }
    const QString name = self->m_person ? self->m_person->displayName() : QString();
    auto change = self->changePoster([data = *data, name](ContactPhotos& photos, QString id) {
        return photos.setPoster(data, id, name, QStringLiteral("import"));
    });
    co_await std::move(change);
}

QCoro::Task<void> PersonPane::setPosterFromPhoto(PhotoItem item)
{
    const QString name = m_person ? m_person->displayName() : QString();
    auto change = changePoster(
        [url = item.url, name](ContactPhotos& photos, QString id) { return photos.setPosterFromPhoto(url, id, name); });
    co_await std::move(change);
}

QCoro::Task<void> PersonPane::changePoster(PosterOperation operation)
{
    WorkUnderWay::Job job = m_list.work().begin(QStringLiteral("the poster"));
    QPointer<PersonPane> self(this);
    PeopleList& people = m_list;
    const std::shared_ptr<ContactPhotos> photos = store();
    if (!photos || !m_person)
        co_return;
    const quint64 generation = m_generation;
    const QString personID = m_person->id();
    std::optional<QString> solID = shownCard() ? shownCard()->solID : std::nullopt;
    const bool hadSolID = solID.has_value();
    if (!solID) {
        try {
            auto ensure = m_list.edits().ensureSolID(personID);
            solID = co_await std::move(ensure);
        } catch (...) {
            failed(self, people, job, describeError(std::current_exception()));
            co_return;
        }
    }
    try {
        auto run = operation(*photos, *solID);
        co_await std::move(run);
    } catch (...) {
        failed(self, people, job, describeError(std::current_exception()));
        co_return;
    }
    if (!self || self->m_generation != generation)
        co_return;
    if (!hadSolID) {
        // The anchor was only just written: show the card that carries it.
        // The list keeps the card as read before the anchor was written.
        self->m_list.invalidateCards({personID});
        auto load = self->m_list.card(personID);
        std::optional<ContactCard> card = co_await std::move(load);
        if (!self || self->m_generation != generation)
            co_return;
        self->m_card = std::move(card);
        self->applyPage();
    }
    auto reload = self->loadSidecar(generation);
    co_await std::move(reload);
}

PersonPane::PictureWork PersonPane::pictureWork()
{
    return {this, &m_list, store(), m_router->writes()};
}

QCoro::Task<void> PersonPane::setContactPhotoFromPhoto(PhotoItem item)
{
    WorkUnderWay::Job job = m_list.work().begin(QStringLiteral("the contact photo"));
    const PictureWork work = pictureWork();
    const std::optional<PictureTarget> target = currentTarget(*this);
    if (!target)
        co_return;
    std::optional<QByteArray> data;
    if (item.isLocal && item.url.isLocalFile()) {
        auto read = readPicture(item.url.toLocalFile());
        data = co_await std::move(read);
    }
    if (!data) {
        failed(work.pane, *work.people, job, couldNotRead());
        co_return;
    }
    auto set = setContactPhoto(work, *target, std::move(*data));
    co_await std::move(set);
}

QCoro::Task<void> PersonPane::setContactPhoto(QByteArray picture)
{
    const std::optional<PictureTarget> target = currentTarget(*this);
    if (!target)
        co_return;
    auto set = setContactPhoto(pictureWork(), *target, std::move(picture));
    co_await std::move(set);
}

QCoro::Task<void> PersonPane::setContactPhoto(PictureWork work, PictureTarget target, QByteArray picture)
{
    // The list outlives the pane; the write goes on if the pane closes.
    PeopleList& people = *work.people;
    WorkUnderWay::Job job = people.work().begin(QStringLiteral("the contact photo"));
    auto encode = tasks::run(tasks::userInitiated(), [picture = std::move(picture)]() -> std::optional<QByteArray> {
        const std::optional<QImage> square = HeadCrop::crop(picture, 2048);
        if (!square)
            return std::nullopt;
        return PhotoDrop::jpegData(*square, 1024);
    });
    std::optional<QByteArray> jpeg = co_await std::move(encode);
    if (!jpeg) {
        failed(work.pane, people, job, couldNotRead());
        co_return;
    }
    // The pictures on the person's cards go into that person's photo history
    // first, whoever the pane shows by now; when they cannot be kept, they
    // are not replaced.
    auto keep = importPhotoHistory(work, target, true);
    if (std::optional<QString> failure = co_await std::move(keep)) {
        failed(work.pane, people, job, *failure);
        co_return;
    }
    try {
        // After the person's earlier writes from every window.
        auto write = work.writes.run(target.personID, people, [jpeg = *jpeg, id = target.personID](PeopleList& l) {
            return l.edits().setContactPhoto(jpeg, id);
        });
        co_await std::move(write);
    } catch (...) {
        failed(work.pane, people, job, describeError(std::current_exception()));
    }
    if (!shows(work.pane, target.personID))
        co_return;
    auto load = people.card(target.personID);
    std::optional<ContactCard> card = co_await std::move(load);
    if (!shows(work.pane, target.personID))
        co_return;
    work.pane->m_card = std::move(card);
    work.pane->applyPage();
}

QCoro::Task<std::optional<QString>> PersonPane::importPhotoHistory(bool beforeReplacing)
{
    const std::optional<PictureTarget> target = currentTarget(*this);
    if (!target)
        co_return std::nullopt;
    auto import = importPhotoHistory(pictureWork(), *target, beforeReplacing);
    co_return co_await std::move(import);
}

QCoro::Task<std::optional<QString>> PersonPane::importPhotoHistory(PictureWork work, PictureTarget target,
                                                                   bool beforeReplacing)
{
    // Opened once there is something to keep: most page loads only look.
    WorkUnderWay::Job job;
    const std::shared_ptr<ContactPhotos> photos = work.photos;
    if (!photos)
        co_return std::nullopt;
    // The list outlives the pane; the work goes on if the pane closes.
    PeopleList& people = *work.people;
    const QString personID = target.personID;
    const QString name = target.name;
    std::optional<QString> solID = target.solID;
    if (solID && !beforeReplacing) {
        // The automatic import only serves people who already keep photos.
        auto list = photos->photos(*solID);
        if ((co_await std::move(list)).isEmpty())
            co_return std::nullopt;
    }
    if (!solID && !beforeReplacing)
        co_return std::nullopt;

    auto read = people.edits().cardPhotos(personID);
    const QList<QByteArray> pictures = co_await std::move(read);
    if (pictures.isEmpty())
        co_return std::nullopt;
    job = people.work().begin(QStringLiteral("the photos"));
    if (!solID) {
        try {
            auto ensure = people.edits().ensureSolID(personID);
            solID = co_await std::move(ensure);
        } catch (...) {
            co_return describeError(std::current_exception());
        }
    }

    int kept = 0;
    for (const QByteArray& picture : pictures) {
        auto before = photos->photos(*solID);
        const qsizetype count = (co_await std::move(before)).size();
        try {
            auto add = photos->addPhoto(picture, *solID, name, QDateTime::currentDateTimeUtc());
            co_await std::move(add);
        } catch (...) {
            // A picture that cannot be kept must not be replaced either.
            if (beforeReplacing)
                co_return describeError(std::current_exception());
            continue;
        }
        auto after = photos->photos(*solID);
        if ((co_await std::move(after)).size() > count)
            ++kept;
    }
    if (kept > 0) {
        pageLog().log(QStringLiteral("photo history: kept %1 photo(s) of %2").arg(kept).arg(name));
        if (shows(work.pane, personID))
            work.pane->raisePhotosVersion();
    }
    co_return std::nullopt;
}

QCoro::Task<void> PersonPane::handleDrop(QList<PhotoDrop::Item> items, bool contactPhoto, DropLimits limits)
{
    WorkUnderWay::Job job = m_list.work().begin(QStringLiteral("the photos"));
    const PictureWork work = pictureWork();
    PeopleList& people = m_list;
    // The pictures go to the person they were dropped on, even when the pane
    // shows someone else by the time a download ends, or has closed.
    const std::optional<PictureTarget> target = currentTarget(*this);
    if (!target)
        co_return;
    pageLog().log(QStringLiteral("drop on %1: %2 items, %3")
                      .arg(target->name)
                      .arg(items.size())
                      .arg(contactPhoto ? QStringLiteral("contact photo") : QStringLiteral("add to photos")));
    auto load = PhotoDrop::load(std::move(items), limits);
    PhotoDrop::Result result = co_await std::move(load);
    if (result.pictures.isEmpty()) {
        failed(work.pane, people, job, result.message.value_or(PhotoDrop::notAPicture()));
        co_return;
    }
    if (!people.person(target->personID)) {
        // Deleted or merged away meanwhile: nobody else gets the pictures.
        failed(work.pane, people, job, AddressBookError::messageFor(AddressBookError::Code::notFound));
        co_return;
    }
    const QByteArray first = result.pictures.first();
    auto add = addPictures(work, *target, std::move(result.pictures));
    co_await std::move(add);
    if (!contactPhoto)
        co_return;
    auto set = setContactPhoto(work, *target, first);
    co_await std::move(set);
}

QCoro::Task<void> PersonPane::addPictures(PictureWork work, PictureTarget target, QList<QByteArray> pictures)
{
    // The list outlives the pane; the work goes on if the pane closes.
    PeopleList& people = *work.people;
    WorkUnderWay::Job job = people.work().begin(QStringLiteral("the photos"));
    const std::shared_ptr<ContactPhotos> photos = work.photos;
    if (!photos || pictures.isEmpty())
        co_return;
    std::optional<QString> solID = target.solID;
    const bool hadSolID = solID.has_value();
    try {
        if (!solID) {
            auto ensure = people.edits().ensureSolID(target.personID);
            solID = co_await std::move(ensure);
        }
        for (const QByteArray& picture : pictures) {
            auto add = photos->addPhoto(picture, *solID, target.name, QDateTime::currentDateTimeUtc());
            co_await std::move(add);
        }
    } catch (...) {
        failed(work.pane, people, job, describeError(std::current_exception()));
        co_return;
    }
    // The list keeps the card as read before the anchor was written.
    if (!hadSolID)
        people.invalidateCards({target.personID});
    if (!shows(work.pane, target.personID))
        co_return;
    if (!hadSolID) {
        auto load = people.card(target.personID);
        std::optional<ContactCard> card = co_await std::move(load);
        if (!shows(work.pane, target.personID))
            co_return;
        work.pane->m_card = std::move(card);
    }
    work.pane->raisePhotosVersion();
}

} // namespace sol
