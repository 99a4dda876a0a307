/*
 * Runs the photo panel of a person: a strip of the first pictures, a grid window with all of them,
 * a viewer, and the ways to add or delete. configure names the person and starts a delayed
 * listing; listings, additions and deletions end in setItems, which redraws strip and grid and
 * announces a change. The work runs in coroutines that can outlast the section or the choice of
 * person. So they copy what they need before the first wait, and afterwards check a QPointer and,
 * where a listing is shown, the person's id.
 */
#include "SolContacts/Page/PhotosSection.h"

#include "SolContacts/Page/PageMetrics.h"
#include "SolContacts/Page/PersonPane.h"
#include "SolContacts/Page/PhotoDrop.h"
#include "SolContacts/Widgets/CardText.h"
#include "SolContacts/Widgets/Icons.h"
#include "SolContacts/Widgets/Panel.h"
#include "SolContacts/Widgets/QuestionBox.h"
#include "SolContactsKit/PeopleList/PeopleList.h"
#include "SolContactsKit/Tasks.h"

#include <QDragEnterEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace sol {

namespace {

// Rethrowing is the way to get at the exception behind the pointer. The pointer must not be null,
// so call this with std::current_exception() inside a catch block.
QString describeError(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return describe(e);
    } catch (...) {
        return QStringLiteral("Something went wrong.");
    }
}

} // namespace

void PhotosSection::failed(const QPointer<PhotosSection>& section, PeopleList& list, WorkUnderWay::Job& job,
                           const QString& title, const QString& message)
{
    // With the section gone there is nothing to hang an alert on, so the error goes to the people
    // list as one sentence: "Couldn't Add Photo" becomes "Couldn't add photo: " and the message.
    // The job is marked failed either way.
    if (section)
        section->showError(title, message);
    else
        list.setActionError(title.left(1) + title.mid(1).toLower() + QStringLiteral(": ") + message);
    job.fail();
}

QString PhotosSection::pictureFilter()
{
    return QStringLiteral("Pictures (*.jpg *.jpeg *.png *.heic *.heif *.webp *.gif *.bmp *.tif *.tiff)");
}

PhotosSection::PhotosSection(PeopleList& list, Store store, QWidget* parent)
    : QWidget(parent), m_list(list), m_store(std::move(store))
{
    m_seeAll = new QPushButton;
    m_seeAll->setFlat(true);
    m_seeAll->setCursor(Qt::PointingHandCursor);
    QFont caption = m_seeAll->font();
    caption.setPointSizeF(caption.pointSizeF() * pagemetrics::seeAllScale);
    m_seeAll->setFont(caption);
    m_seeAll->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0 2px; color: palette(link); }"));
    m_seeAll->hide();
    connect(m_seeAll, &QPushButton::clicked, this, &PhotosSection::openGrid);

    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(pagemetrics::photosSpacing);
    m_noStore = new QLabel(QStringLiteral("Turn on the cloud folder to attach photos."));
    m_noStore->setForegroundRole(QPalette::PlaceholderText);
    m_noStore->setWordWrap(true);
    layout->addWidget(m_noStore);
    m_strip = new ThumbGrid(pagemetrics::stripColumns, pagemetrics::minThumbSide, pagemetrics::thumbSpacing, 0);
    // The strip is given the section's own wrappers, which look up the poster and contact photo
    // callbacks only when used, so those can be set after construction.
    m_strip->setActions([this](const PhotoItem& item) { setViewing(item); }, posterAction(), contactPhotoAction(),
                        deleteAction());
    layout->addSpacing(pagemetrics::photoStripGap);
    layout->addWidget(m_strip);
    layout->addSpacing(pagemetrics::photoStripGap);

    m_addRow = new QWidget;
    auto* row = new QHBoxLayout(m_addRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(pagemetrics::photoButtonsSpacing);
    m_fromPictures = new QToolButton;
    m_fromPictures->setText(QStringLiteral("Add from Pictures\u2026"));
    m_fromPictures->setIcon(icons::icon(icons::Glyph::picture));
    m_fromPictures->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_fromPictures->setAutoRaise(true);
    connect(m_fromPictures, &QToolButton::clicked, this, [this] {
        chooseFiles(QStringLiteral("Add from Pictures"),
                    QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
    });
    m_chooseFile = new QToolButton;
    m_chooseFile->setText(QStringLiteral("Choose File\u2026"));
    m_chooseFile->setIcon(icons::icon(icons::Glyph::folder));
    m_chooseFile->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_chooseFile->setAutoRaise(true);
    connect(m_chooseFile, &QToolButton::clicked, this, [this] {
        chooseFiles(QStringLiteral("Choose Files"), QStandardPaths::writableLocation(QStandardPaths::HomeLocation));
    });
    m_spinner = new QProgressBar;
    // An empty range makes the bar show activity without a percentage.
    m_spinner->setRange(0, 0);
    m_spinner->setTextVisible(false);
    m_spinner->setFixedSize(pagemetrics::busyBarWidth, pagemetrics::busyBarHeight);
    m_spinner->hide();
    row->addWidget(m_fromPictures);
    row->addWidget(m_chooseFile);
    row->addWidget(m_spinner);
    row->addStretch(1);
    // Only this row takes drops. Its drag events reach eventFilter, so the row needs no class of
    // its own.
    m_addRow->setAcceptDrops(true);
    m_addRow->installEventFilter(this);
    layout->addWidget(m_addRow);

    m_panel = new Panel(QStringLiteral("Photos"), m_seeAll, content);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_panel);
    // Sets which parts are visible for the first time, so all the widgets it touches must have
    // been made above.
    refresh();
}

PhotosSection::~PhotosSection()
{
    // Both windows are children of the window or of the grid, not of the section, so Qt would not
    // delete them along with it. Their callbacks hold this, so they must not outlive it.
    delete m_viewer.data();
    delete m_grid.data();
}

void PhotosSection::configure(const Person& person, const std::optional<QString>& solID, int reloadToken)
{
    m_person = person;
    m_solID = solID;
    // The key holds all that calls for a new listing. Person "p1" without a solID and with token 0
    // gives "p1--0"; raising the token alone makes it "p1--1" and lists again. With an unchanged
    // key only the widgets are refreshed, for instance after a change of name.
    const QString key = QStringLiteral("%1-%2-%3").arg(person.id(), solID.value_or(QString())).arg(reloadToken);
    if (key != m_key) {
        m_key = key;
        // A new generation makes timers and loads still under way for earlier ones stale. m_person
        // must be set by now, as loadSoon reads it.
        loadSoon(++m_loadGeneration);
    }
    refresh();
}

void PhotosSection::loadSoon(quint64 generation)
{
    // Another person's pictures never show, not even for the pause.
    if (m_loadedFor != m_person->id())
        setItems({});
    // The pause is a timer of the section's, not a wait inside the load: a
    // section that goes during it leaves no load behind.
    QTimer::singleShot(pagemetrics::picturesDelayMs, this, [this, generation] {
        // Quick changes of person each start a timer, but only the last one loads: after
        // generations 4, 5 and 6 the first two timers find 6 and do nothing.
        if (m_loadGeneration == generation)
            load(generation);
    });
}

QCoro::Task<void> PhotosSection::load(quint64 generation)
{
    QPointer<PhotosSection> self(this);
    auto read = reload();
    co_await std::move(read);
    // reload also returns normally when it drops a stale listing, so the generation is checked
    // again here. Only the newest load may record its person and emit loaded.
    if (!self || self->m_loadGeneration != generation)
        co_return;
    self->m_loadedFor = self->m_person->id();
    emit self->loaded();
}

QCoro::Task<void> PhotosSection::reload()
{
    QPointer<PhotosSection> self(this);
    // The shared pointer lives in the coroutine's frame and keeps the store alive during the
    // listing, even if the section goes.
    const std::shared_ptr<ContactPhotos> store = m_store ? m_store() : nullptr;
    if (!store || !m_solID || !m_person) {
        setItems({});
        co_return;
    }
    const QString personID = m_person->id();
    auto list = store->photos(*m_solID);
    QList<PhotoItem> items = co_await std::move(list);
    // A listing that ends after the section moved on belongs to the earlier person.
    if (!self || !self->m_person || self->m_person->id() != personID)
        co_return;
    self->setItems(items);
}

void PhotosSection::setItems(const QList<PhotoItem>& items)
{
    // Compared before the list is replaced, and announced only after the refresh, so listeners
    // find the section up to date and an equal list causes no signal.
    const bool changed = items != m_items;
    m_items = items;
    refresh();
    if (changed)
        emit itemsChanged();
}

void PhotosSection::refresh()
{
    // The store function may be empty or give null. It is asked on every refresh, so a store that
    // comes or goes shows at the next one.
    const bool hasStore = m_store && m_store();
    m_noStore->setVisible(!hasStore);
    m_addRow->setVisible(hasStore);
    m_strip->setVisible(hasStore && !m_items.isEmpty());
    // The strip gets the first pictures only, up to preview, while the grid below gets the whole
    // list. "See All" appears when there are more than the strip can take.
    m_strip->setItems(hasStore ? m_items.mid(0, preview) : QList<PhotoItem>());
    m_seeAll->setVisible(m_items.size() > preview);
    m_seeAll->setText(tr("See All (%n)", nullptr, int(m_items.size())));
    m_spinner->setVisible(m_busy);
    if (m_grid) {
        m_grid->setItems(m_items);
        if (m_person)
            m_grid->setWindowTitle(cardtext::windowTitle(cardtext::shown(m_person->displayName())));
    }
}

void PhotosSection::openGrid()
{
    // One grid at a time: a second click raises the open one. Closing deletes it, and the next
    // click builds a new one.
    if (!m_grid) {
        m_grid = new PhotoGrid(
            cardtext::windowTitle(cardtext::shown(m_person ? m_person->displayName() : QString())),
            [this](const PhotoItem& item) { setViewing(item); }, deleteAction(), posterAction(), contactPhotoAction(),
            window());
        m_grid->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_grid->setItems(m_items);
    m_grid->show();
    m_grid->raise();
}

PhotoAction PhotosSection::deleteAction()
{
    // The callback returns at once; the deletion goes on as a detached task that reports under the
    // page's log.
    return [this](const PhotoItem& item) {
        tasks::detach(deletePhoto(item), PersonPane::pageLog(), QStringLiteral("delete photo"));
    };
}

PhotoAction PhotosSection::posterAction()
{
    // m_onSetPoster is read when the action is used, not when it is made, and an unset one does
    // nothing.
    return [this](const PhotoItem& item) {
        if (m_onSetPoster)
            m_onSetPoster(item);
    };
}

PhotoAction PhotosSection::contactPhotoAction()
{
    return [this](const PhotoItem& item) {
        if (m_onSetContactPhoto)
            m_onSetContactPhoto(item);
    };
}

void PhotosSection::setViewing(const std::optional<PhotoItem>& item)
{
    m_viewing = item;
    if (!item) {
        // Closing ends in the dialog's finished signal, which clears m_viewing.
        if (m_viewer)
            m_viewer->close();
        return;
    }
    if (m_viewer)
        return;
    // Over the grid when the grid is what was clicked, else over the window.
    QWidget* over = m_grid && m_grid->isVisible() && m_grid->isActiveWindow() ? static_cast<QWidget*>(m_grid)
                                                                              : window();
    m_viewer = new PhotoViewer(m_items, *item, deleteAction(), posterAction(), contactPhotoAction(), over);
    m_viewer->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_viewer, &QDialog::finished, this, [this] { m_viewing.reset(); });
    m_viewer->open();
}

void PhotosSection::setBusy(bool busy)
{
    // Kept as well as shown, because refresh sets the bar's visibility again from m_busy.
    m_busy = busy;
    m_spinner->setVisible(busy);
}

void PhotosSection::showError(const QString& title, const QString& message)
{
    m_errorMessage = message;
    // One alert is made and then reused. An error that comes while it is open replaces the text
    // instead of stacking a second box, which is why title and text are set on every call.
    if (!m_alert) {
        m_alert = new QMessageBox(QMessageBox::Warning, title, QString(), QMessageBox::Ok, this);
        m_alert->setWindowModality(Qt::WindowModal);
        connect(m_alert, &QDialog::finished, this, [this] { m_errorMessage.reset(); });
    }
    m_alert->setWindowTitle(title);
    m_alert->setText(title);
    m_alert->setInformativeText(message);
    cardtext::makePlain(m_alert);
    questions::prepare(*m_alert, m_alert->button(QMessageBox::Ok));
    if (!m_alert->isVisible())
        m_alert->open();
}

QCoro::Task<void> PhotosSection::add(QList<QByteArray> pictures)
{
    // The job is a local of the coroutine, so it lasts through all the waits below and is there
    // for failed to mark.
    WorkUnderWay::Job job = m_list.work().begin(QStringLiteral("the photos"));
    QPointer<PhotosSection> self(this);
    // After a wait the section may be gone and m_list with it, so the list is reached through this
    // reference. The PeopleList itself must outlive the work.
    PeopleList& people = m_list;
    const std::shared_ptr<ContactPhotos> store = m_store ? m_store() : nullptr;
    if (!store || pictures.isEmpty() || !m_person)
        co_return;
    const QString personID = m_person->id();
    const QString name = m_person->displayName();
    std::optional<QString> solID = m_solID;
    setBusy(true);
    try {
        // A person without a solID gets one here, since the pictures are stored under it.
        if (!solID) {
            auto ensure = people.edits().ensureSolID(personID);
            solID = co_await std::move(ensure);
        }
        // One picture is written at a time, in the order given. The first failure leaves the loop,
        // and the pictures after it are not tried.
        for (const QByteArray& picture : pictures) {
            auto write = store->addPhoto(picture, *solID, name, QDateTime::currentDateTimeUtc());
            co_await std::move(write);
        }
    } catch (...) {
        if (self)
            self->setBusy(false);
        failed(self, people, job, QStringLiteral("Couldn't Add Photo"), describeError(std::current_exception()));
        co_return;
    }
    auto list = store->photos(*solID);
    QList<PhotoItem> items = co_await std::move(list);
    if (!self)
        co_return;
    self->setBusy(false);
    // The pictures were stored for the person the work began with. If another one is shown by now,
    // the listing is dropped.
    if (self->m_person && self->m_person->id() == personID)
        self->setItems(items);
}

QCoro::Task<void> PhotosSection::deletePhoto(PhotoItem item)
{
    WorkUnderWay::Job job = m_list.work().begin(QStringLiteral("the photo deletion"));
    QPointer<PhotosSection> self(this);
    PeopleList& people = m_list;
    const std::shared_ptr<ContactPhotos> store = m_store ? m_store() : nullptr;
    if (!store)
        co_return;
    try {
        auto remove = store->deletePhoto(item.url);
        // Nothing is taken off the list until the store has finished deleting.
        co_await std::move(remove);
    } catch (...) {
        // The picture is still there: it stays in the list, and the user learns why.
        failed(self, people, job, QStringLiteral("Couldn't Delete Photo"), describeError(std::current_exception()));
        co_return;
    }
    if (!self)
        co_return;
    // Built from the list as it is now, not as it was before the wait. If the section has moved to
    // another person, no id matches and the list stays the same.
    QList<PhotoItem> left;
    for (const PhotoItem& i : std::as_const(self->m_items))
        if (i.id() != item.id())
            left.append(i);
    self->setItems(left);
    // A viewer opened on the deleted picture is closed; another one gets the shorter list and
    // keeps its place by id.
    if (self->m_viewing && self->m_viewing->id() == item.id())
        self->setViewing(std::nullopt);
    else if (self->m_viewer)
        self->m_viewer->setItems(left);
}

void PhotosSection::chooseFiles(const QString& title, const QString& folder)
{
    auto* dialog = new QFileDialog(this, title, folder, pictureFilter());
    // Several files can be chosen at once. open() returns straight away, so the choice arrives
    // through filesSelected and the dialog deletes itself when closed.
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::filesSelected, this, [this](const QStringList& files) {
        tasks::detach(addFiles(files), PersonPane::pageLog(), QStringLiteral("add photos"));
    });
    dialog->open();
}

QCoro::Task<void> PhotosSection::addFiles(QStringList files)
{
    QPointer<PhotosSection> self(this);
    // readRegularFile blocks, so the files are read in a worker task that has its own copy of the
    // paths. Files that cannot be read or are too large are left out; if none remain, add does
    // nothing.
    auto read = tasks::run(tasks::userInitiated(), [files] {
        QList<QByteArray> out;
        for (const QString& f : files)
            if (std::optional<QByteArray> data = PhotoDrop::readRegularFile(f, pictures::maxInputBytes))
                out.append(std::move(*data));
        return out;
    });
    QList<QByteArray> pictures = co_await std::move(read);
    if (!self)
        co_return;
    auto write = self->add(std::move(pictures));
    co_await std::move(write);
}

bool PhotosSection::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_addRow)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both events. Returning
        // true keeps the event from the row itself.
        auto* e = static_cast<QDragMoveEvent*>(event);
        if (PhotoDrop::accepts(e->mimeData())) {
            e->acceptProposedAction();
            return true;
        }
        return false;
    }
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        if (!PhotoDrop::accepts(e->mimeData()))
            return false;
        e->acceptProposedAction();
        // The data of the items as they are: files and picture bytes, no links.
        QList<PhotoDrop::Item> items = PhotoDrop::items(e->mimeData());
        // Qt keeps the mime data only while the drop is being handled, so the items are taken out
        // first and move into the coroutine. They are read one after another, which keeps the
        // pictures in the order of the drop; items without picture data are skipped.
        [](QPointer<PhotosSection> self, QList<PhotoDrop::Item> items) -> QCoro::Task<void> {
            QList<QByteArray> pictures;
            for (const PhotoDrop::Item& item : items) {
                auto read = PhotoDrop::imageData(item);
                if (std::optional<QByteArray> data = co_await std::move(read))
                    pictures.append(std::move(*data));
            }
            // Reading may have outlasted the section, and add is a member that uses it from its
            // first line.
            if (!self)
                co_return;
            auto write = self->add(std::move(pictures));
            co_await std::move(write);
        }(this, std::move(items));
        return true;
    }
    default: return false;
    }
}

} // namespace sol
