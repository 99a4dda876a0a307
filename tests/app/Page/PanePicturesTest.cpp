// The person pane's pictures on a real address book and cloud folder:
// drops on the two targets, the contact photo with its photo history, the
// poster from a file, and the alert that reports what went wrong; work that
// ends after the pane moved on to another person still writes to the person
// it started on.
#include "SolContacts/Actions/DetailActions.h"
#include "SolContacts/Page/DropTargets.h"
#include "SolContacts/Page/PageEditRouter.h"
#include "SolContacts/Page/PersonPane.h"
#include "SolContactsKit/Sidecar/ContactTrash.h"
#include "tests/app/AppFixture.h"
#include "tests/common/LogCapture.h"
#include "tests/common/Pictures.h"
#include "tests/common/Wait.h"

#include <QAbstractButton>
#include <QAction>
#include <QBuffer>
#include <QCoroSignal>
#include <QDragEnterEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace sol::test {
namespace {

// One picture on 127.0.0.1 that is sent only when the test lets it go, so a
// drop can be held in its download while the pane moves on.
class HeldPicture : public QObject
{
public:
    explicit HeldPicture(QByteArray body) : m_body(std::move(body))
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                    m_request += socket->readAll();
                    if (m_request.contains("\r\n\r\n"))
                        m_asking = socket;
                });
            }
        });
    }

    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/held.png").arg(m_server.serverPort())); }
    bool asked() const { return m_asking; }

    void release()
    {
        m_asking->write("HTTP/1.0 200 OK\r\nContent-Type: image/png\r\nContent-Length: "
                        + QByteArray::number(m_body.size()) + "\r\nConnection: close\r\n\r\n" + m_body);
        m_asking->disconnectFromHost();
    }

private:
    QTcpServer m_server;
    QByteArray m_body;
    QByteArray m_request;
    QPointer<QTcpSocket> m_asking;
};

// Keeps every worker of a pool busy while it lives, so work queued on the
// pool meanwhile starts only once it is gone. The workers share the gates:
// a worker the machine wakes only after the holder is gone still finds them.
class HeldPool
{
public:
    explicit HeldPool(QThreadPool& pool) : m_workers(pool.maxThreadCount())
    {
        for (int i = 0; i < m_workers; ++i)
            pool.start([gates = m_gates] {
                gates->started.release();
                gates->release.acquire();
            });
        m_gates->started.acquire(m_workers);
    }
    ~HeldPool() { m_gates->release.release(m_workers); }
    HeldPool(const HeldPool&) = delete;
    HeldPool& operator=(const HeldPool&) = delete;

private:
    struct Gates
    {
        QSemaphore started;
        QSemaphore release;
    };
    int m_workers;
    std::shared_ptr<Gates> m_gates = std::make_shared<Gates>();
};

class PanePicturesTest : public AppFixture
{
protected:
    PanePicturesTest()
    {
        photosRoot = dir.filePath(QStringLiteral("cloud/People"));
        store = std::make_shared<ContactPhotos>(photosRoot);
        pane = std::make_unique<PersonPane>(list(), actions);
        pane->setPhotoStore([this] { return store; });
        pane->resize(640, 900);
        ann = idOf(QStringLiteral("Ann Abbot"));
        bob = idOf(QStringLiteral("Bob Brook"));
    }

    // Shows another person and waits for their card.
    void showBob()
    {
        pane->showPerson(*list().person(bob));
        ASSERT_TRUE(waitUntil([&] { return pane->shownCard().has_value(); }));
    }

    // A drop of a link on Ann's contact photo, held in its download while
    // `meanwhile` runs, then let go and run to its end.
    void heldDropOnAnn(const std::function<void()>& meanwhile)
    {
        showAnn();
        HeldPicture server(solidPicture(QSize(400, 400), Qt::red, "PNG"));
        auto drop = pane->handleDrop({PhotoDrop::Item{std::nullopt, server.url(), std::nullopt, std::nullopt}}, true);
        ASSERT_TRUE(waitUntil([&] { return server.asked(); }));
        meanwhile();
        server.release();
        tasks::waitFor(std::move(drop));
    }

    void showAnn()
    {
        pane->showPerson(*list().person(ann));
        ASSERT_TRUE(waitUntil([&] { return pane->shownCard().has_value(); }));
    }

    QString pngFile(const QString& name, QColor color, int w = 1600, int h = 1200)
    {
        return dir.write(QStringLiteral("drops/") + name, solidPicture(QSize(w, h), color, "PNG"));
    }

    static PhotoDrop::Item file(const QString& path) { return {path, std::nullopt, std::nullopt, std::nullopt}; }

    QList<QByteArray> cardPhotos() { return tasks::waitFor(list().edits().cardPhotos(ann)); }
    QString solID() { return tasks::waitFor(list().card(ann))->solID.value_or(QString()); }
    QList<PhotoItem> sidecarPhotos() { return tasks::waitFor(store->photos(solID())); }
    QList<QSize> sidecarSizes()
    {
        QList<QSize> sizes;
        for (const PhotoItem& item : sidecarPhotos())
            sizes.append(QImage(item.url.toLocalFile()).size());
        return sizes;
    }
    bool bobUntouched()
    {
        const std::optional<ContactCard> card = tasks::waitFor(list().card(bob));
        return card && !card->solID && tasks::waitFor(list().edits().cardPhotos(bob)).isEmpty();
    }

    DetailActions actions;
    QString photosRoot;
    std::shared_ptr<ContactPhotos> store;
    std::unique_ptr<PersonPane> pane;
    QString ann;
    QString bob;
};

TEST_F(PanePicturesTest, ThreePicturesOnContactPhotoAreKeptAndTheFirstBecomesTheSquarePhoto)
{
    test::LogCapture log;
    showAnn();
    const QList<PhotoDrop::Item> items{file(pngFile("1.png", Qt::red)), file(pngFile("2.png", Qt::green)),
                                       file(pngFile("3.png", Qt::blue))};
    tasks::waitFor(pane->handleDrop(items, true));

    EXPECT_FALSE(pane->posterError());
    EXPECT_TRUE(log.contains(QStringLiteral("drop on Ann Abbot: 3 items, contact photo")));
    // The anchor was written for the sidecar, and the pane shows the card that carries it.
    ASSERT_FALSE(solID().isEmpty());
    EXPECT_EQ(pane->shownCard()->solID.value_or(QString()), solID());
    const QList<PhotoItem> kept = sidecarPhotos();
    ASSERT_EQ(kept.size(), 3);
    for (const PhotoItem& item : kept)
        EXPECT_TRUE(item.id().endsWith(QStringLiteral(".jpg")));
    EXPECT_GE(pane->photosVersion(), 1);

    const QList<QByteArray> photos = cardPhotos();
    ASSERT_EQ(photos.size(), 1);
    const QImage photo = QImage::fromData(photos.first());
    EXPECT_EQ(photo.size(), QSize(1024, 1024));  // the centred square, scaled to the limit
    EXPECT_GT(qRed(photo.pixel(512, 512)), 200); // the first picture dropped
    EXPECT_LT(qGreen(photo.pixel(512, 512)), 60);
}

TEST_F(PanePicturesTest, ReplacingTheContactPhotoKeepsTheOldOneInThePhotos)
{
    tasks::waitFor(list().edits().setContactPhoto(solidPicture(QSize(300, 300), Qt::yellow, "JPEG"), ann));
    showAnn();
    test::LogCapture log;
    tasks::waitFor(pane->handleDrop({file(pngFile("new.png", Qt::blue, 500, 500))}, true));

    EXPECT_FALSE(pane->posterError());
    // The dropped one and the card's old one. (The sidecar refresh that the
    // new anchor starts may also keep the new card picture, depending on
    // when it runs.)
    QList<QSize> sizes;
    for (const PhotoItem& item : sidecarPhotos())
        sizes.append(QImage(item.url.toLocalFile()).size());
    EXPECT_TRUE(sizes.contains(QSize(300, 300)));
    EXPECT_TRUE(sizes.contains(QSize(500, 500)));
    EXPECT_TRUE(log.contains(QStringLiteral("photo history: kept 1 photo(s) of Ann Abbot")));
    const QImage photo = QImage::fromData(cardPhotos().value(0));
    EXPECT_EQ(photo.size(), QSize(500, 500));
    EXPECT_GT(qBlue(photo.pixel(250, 250)), 200);
}

TEST_F(PanePicturesTest, TheOldContactPhotoStaysWhenItCannotBeKept)
{
    const QByteArray old = solidPicture(QSize(300, 300), Qt::yellow, "JPEG");
    tasks::waitFor(list().edits().setContactPhoto(old, ann));
    const QByteArray stored = cardPhotos().value(0);
    // The photos folder cannot be made: a file stands where it should be.
    dir.write(QStringLiteral("cloud/People"), "not a folder");
    showAnn();
    test::LogCapture log;
    tasks::waitFor(pane->handleDrop({file(pngFile("new.png", Qt::blue, 500, 500))}, true));

    ASSERT_TRUE(pane->posterError());
    EXPECT_TRUE(log.contains(QStringLiteral("shown to user (photo): ")));
    EXPECT_EQ(cardPhotos(), QList<QByteArray>({stored}));
    ASSERT_TRUE(pane->photoAlert());
    EXPECT_EQ(pane->photoAlert()->text(), "Couldn't Change the Photo");
    // OK clears the message.
    pane->photoAlert()->button(QMessageBox::Ok)->click();
    EXPECT_FALSE(pane->posterError());
}

TEST_F(PanePicturesTest, WithoutACloudFolderADropStillSetsTheContactPhoto)
{
    pane->setPhotoStore([] { return std::shared_ptr<ContactPhotos>(); });
    showAnn();
    tasks::waitFor(pane->handleDrop({file(pngFile("a.png", Qt::red, 300, 200))}, true));
    EXPECT_FALSE(pane->posterError());
    EXPECT_EQ(QImage::fromData(cardPhotos().value(0)).size(), QSize(200, 200));
    EXPECT_FALSE(QFileInfo::exists(photosRoot));
    EXPECT_EQ(pane->photosVersion(), 0);
}

TEST_F(PanePicturesTest, WhatIsNoPictureIsToldAndAddsNothing)
{
    showAnn();
    test::LogCapture log;
    const QString pdf = dir.write(QStringLiteral("drops/doc.pdf"), "%PDF-1.4\n%...\n");
    tasks::waitFor(pane->handleDrop({file(pdf)}, false));
    EXPECT_EQ(pane->posterError().value_or(QString()), "That wasn't a picture.");
    EXPECT_TRUE(log.contains(QStringLiteral("shown to user (photo): That wasn't a picture.")));
    EXPECT_TRUE(log.contains(QStringLiteral("drop on Ann Abbot: 1 items, add to photos")));
    EXPECT_FALSE(QFileInfo::exists(photosRoot));
    EXPECT_TRUE(cardPhotos().isEmpty());

    // A sidecar photo that is only a placeholder cannot become the contact photo.
    PhotoItem placeholder{QUrl::fromLocalFile(photosRoot + QStringLiteral("/x/photos/a.jpg")), false};
    tasks::waitFor(pane->setContactPhotoFromPhoto(placeholder));
    EXPECT_EQ(pane->posterError().value_or(QString()), "Couldn't read that photo.");
    EXPECT_TRUE(cardPhotos().isEmpty());
}

TEST_F(PanePicturesTest, ADropThatEndsAfterThePaneMovedOnGoesToThePersonItWasDroppedOn)
{
    heldDropOnAnn([&] { showBob(); });
    EXPECT_FALSE(pane->posterError());
    EXPECT_EQ(pane->person()->id(), bob);
    EXPECT_TRUE(bobUntouched());
    // Ann keeps the picture and has it as her contact photo.
    EXPECT_EQ(sidecarSizes(), QList<QSize>({QSize(400, 400)}));
    EXPECT_EQ(QImage::fromData(cardPhotos().value(0)).size(), QSize(400, 400));
}

TEST_F(PanePicturesTest, ADropWhosePersonIsGoneMeanwhileIsToldAndWritesNothing)
{
    list().edits().setTrash(std::make_shared<ContactTrash>(dir.filePath(QStringLiteral("cloud/Trash"))));
    heldDropOnAnn([&] {
        showBob();
        tasks::waitFor(list().edits().moveToTrash({ann}));
        ASSERT_FALSE(list().person(ann));
    });
    EXPECT_EQ(pane->posterError().value_or(QString()), "That contact no longer exists.");
    EXPECT_TRUE(bobUntouched());
    EXPECT_FALSE(QFileInfo::exists(photosRoot));
}

// The pane closes while a drop on Ann's contact photo is in its download:
// the picture still goes into her photos and becomes her contact photo, and
// nothing is told, as nothing failed.
TEST_F(PanePicturesTest, ADropWhosePaneClosesDuringItsDownloadStillGoesToThePerson)
{
    heldDropOnAnn([&] { pane.reset(); });
    EXPECT_EQ(list().actionError(), std::nullopt);
    EXPECT_TRUE(bobUntouched());
    EXPECT_EQ(sidecarSizes(), QList<QSize>({QSize(400, 400)}));
    EXPECT_EQ(QImage::fromData(cardPhotos().value(0)).size(), QSize(400, 400));
}

// The contact photo is set on Ann, and the pane closes while the picture is
// being cropped: the write finishes; when Ann's old photo cannot be kept,
// it is not replaced, and the window's alert says why.
class PaneClosesDuringCropTest : public PanePicturesTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(PaneClosesDuringCropTest, TheWriteFinishesOrIsToldInTheWindowsAlert)
{
    const bool canKeep = GetParam();
    tasks::waitFor(list().edits().setContactPhoto(solidPicture(QSize(300, 300), Qt::yellow, "JPEG"), ann));
    const QByteArray old = cardPhotos().value(0);
    if (!canKeep)
        dir.write(QStringLiteral("cloud/People"), "not a folder");
    showAnn();

    auto set = pane->setContactPhoto(solidPicture(QSize(500, 500), Qt::blue, "PNG"));
    pane.reset(); // the crop has not come back yet
    tasks::waitFor(std::move(set));

    EXPECT_TRUE(bobUntouched());
    if (canKeep) {
        EXPECT_EQ(list().actionError(), std::nullopt);
        EXPECT_EQ(sidecarSizes(), QList<QSize>({QSize(300, 300)}));
        EXPECT_EQ(QImage::fromData(cardPhotos().value(0)).size(), QSize(500, 500));
    } else {
        ASSERT_TRUE(list().actionError());
        EXPECT_TRUE(list().actionError()->startsWith(QStringLiteral("Couldn't change the photo: ")))
            << list().actionError()->toStdString();
        EXPECT_EQ(cardPhotos(), QList<QByteArray>({old}));
    }
}

INSTANTIATE_TEST_SUITE_P(KeptOrNot, PaneClosesDuringCropTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "OldPhotoKept" : "OldPhotoCannotBeKept"; });

// The contact photo is set on Ann, and the pane moves on to Bob while the
// picture is being cropped.
// The contact photo is one of the person's page writes: it waits for the
// writes of the person made before it, from any window, so it never lands
// between one's read and its write.
TEST_F(PanePicturesTest, TheContactPhotoWaitsForThePersonsEarlierWrites)
{
    tasks::waitFor(list().edits().setContactPhoto(solidPicture(QSize(300, 300), Qt::yellow, "JPEG"), ann));
    const QString annSolID = tasks::waitFor(list().edits().ensureSolID(ann));
    const QList<QByteArray> old = cardPhotos();
    showAnn();
    // An earlier write of Ann's, held until the gate opens.
    QAction gate;
    auto held = pane->editRouter()->writes().run(
        ann, [g = &gate]() -> QCoro::Task<void> { co_await qCoro(g, &QAction::triggered); });

    auto set = pane->setContactPhoto(solidPicture(QSize(500, 500), Qt::blue, "PNG"));
    // The old photo goes into the photo history just before the write.
    ASSERT_TRUE(waitUntil([&] { return !tasks::waitFor(store->photos(annSolID)).isEmpty(); }));
    // Then the photo's write joins the person's queue behind the held one (a
    // second queued save), unless it goes past it straight to the card.
    const auto queuedSaves = [&] {
        const QList<WorkUnderWay::Entry>& entries = list().work().entries();
        return std::count_if(entries.cbegin(), entries.cend(),
                             [](const WorkUnderWay::Entry& e) { return e.what == QStringLiteral("the save"); });
    };
    ASSERT_TRUE(waitUntil([&] { return queuedSaves() >= 2 || cardPhotos() != old; }));
    EXPECT_EQ(cardPhotos(), old) << "written past the held write";

    gate.trigger();
    tasks::waitFor(std::move(held));
    tasks::waitFor(std::move(set));
    EXPECT_EQ(QImage::fromData(cardPhotos().value(0)).size(), QSize(500, 500));
}

class PaneCropTest : public PanePicturesTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(PaneCropTest, TheOldPhotoIsKeptForThePersonWrittenEvenWhenThePaneMovedOn)
{
    const bool canKeep = GetParam();
    tasks::waitFor(list().edits().setContactPhoto(solidPicture(QSize(300, 300), Qt::yellow, "JPEG"), ann));
    const QByteArray old = cardPhotos().value(0);
    if (!canKeep)
        dir.write(QStringLiteral("cloud/People"), "not a folder");
    showAnn();

    auto set = pane->setContactPhoto(solidPicture(QSize(500, 500), Qt::blue, "PNG"));
    pane->showPerson(*list().person(bob)); // the crop has not come back yet
    tasks::waitFor(std::move(set));

    EXPECT_TRUE(bobUntouched());
    if (canKeep) {
        EXPECT_FALSE(pane->posterError());
        EXPECT_TRUE(sidecarSizes().contains(QSize(300, 300)));
        EXPECT_EQ(QImage::fromData(cardPhotos().value(0)).size(), QSize(500, 500));
    } else {
        // Not kept, so not replaced.
        EXPECT_TRUE(pane->posterError());
        EXPECT_EQ(cardPhotos(), QList<QByteArray>({old}));
    }
}

INSTANTIATE_TEST_SUITE_P(KeptOrNot, PaneCropTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "OldPhotoKept" : "OldPhotoCannotBeKept"; });

TEST_F(PanePicturesTest, APosterFromAFileWritesTheAnchorAndCanBeRemoved)
{
    showAnn();
    ASSERT_FALSE(pane->shownCard()->solID);
    tasks::waitFor(pane->posterFileImported(pngFile("poster.png", Qt::darkGreen, 800, 600)));
    EXPECT_FALSE(pane->posterError());
    const QString id = solID();
    ASSERT_FALSE(id.isEmpty());
    EXPECT_EQ(pane->shownCard()->solID.value_or(QString()), id);
    EXPECT_TRUE(tasks::waitFor(store->poster(id)));
    EXPECT_TRUE(actions.hasPoster());
    ASSERT_TRUE(pane->posterImage());

    actions.requestRemovePoster();
    EXPECT_TRUE(waitUntil([&] { return !actions.hasPoster(); }));
    EXPECT_FALSE(tasks::waitFor(store->poster(id)));
    EXPECT_FALSE(pane->posterImage());
}

TEST_F(PanePicturesTest, APosterFileReadAfterThePaneMovedOnGoesToNobody)
{
    showAnn();
    const QString poster = pngFile("poster.png", Qt::darkGreen, 800, 600);
    // The read waits behind the held workers until the pane shows Bob: on a
    // busy machine it could otherwise end before the pane moves on, and then
    // the poster rightly goes to Ann.
    auto held = std::make_unique<HeldPool>(tasks::userInitiated());
    auto import = pane->posterFileImported(poster);
    pane->showPerson(*list().person(bob));
    held.reset();
    tasks::waitFor(std::move(import));
    ASSERT_TRUE(waitUntil([&] { return pane->shownCard().has_value(); }));
    EXPECT_FALSE(pane->posterError());
    EXPECT_TRUE(bobUntouched());
    EXPECT_FALSE(QFileInfo::exists(photosRoot));
    EXPECT_FALSE(actions.hasPoster());
}

TEST_F(PanePicturesTest, DragsShowTheTargetsAndADropOnTheCircleSetsTheContactPhoto)
{
    showAnn();
    pane->show();
    DropTargets* targets = pane->dropTargets();
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(pngFile("d.png", Qt::red, 400, 400))});
    QMimeData words;
    words.setText(QStringLiteral("words"));

    QDragEnterEvent wordsEnter(QPoint(10, 10), Qt::CopyAction, &words, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(pane.get(), &wordsEnter);
    EXPECT_FALSE(targets->targetsShown()); // nothing the pane takes

    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(pane.get(), &enter);
    EXPECT_TRUE(targets->targetsShown());
    QDragLeaveEvent leavePane;
    QCoreApplication::sendEvent(pane.get(), &leavePane);
    const QPoint circle = targets->circleRect().center().toPoint();
    QDragEnterEvent overlayEnter(circle, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(targets, &overlayEnter);
    EXPECT_TRUE(targets->overCircle());
    // Nothing is left to hide them: the pause the leave started is called off.
    const QTimer* pause = targets->findChild<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(pause, nullptr);
    EXPECT_FALSE(pause->isActive());
    EXPECT_TRUE(targets->targetsShown());

    test::LogCapture log;
    QDropEvent drop(QPointF(circle), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(targets, &drop);
    EXPECT_FALSE(targets->targetsShown());
    EXPECT_TRUE(waitUntil([&] { return !cardPhotos().isEmpty(); }));
    EXPECT_TRUE(log.contains(QStringLiteral("contact photo")));
    EXPECT_EQ(cardPhotos().size(), 1);

    // A drag that leaves the pane hides the targets after the pause.
    QCoreApplication::sendEvent(pane.get(), &enter);
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(pane.get(), &leave);
    EXPECT_TRUE(targets->targetsShown());
    EXPECT_TRUE(waitUntil([&] { return !targets->targetsShown(); }));
}

} // namespace
} // namespace sol::test
