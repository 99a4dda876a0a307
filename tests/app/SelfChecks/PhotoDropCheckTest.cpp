// The photo drop check on a real address book that refuses to change cards
// with a note (so the picture write lifts the note through the scripting
// peer), a sidecar store in the test's folder, and a small web server of the
// test's own on the loopback address.
#include "Platform/ContactStore/ContactStore.h"
#include "Platform/ContactsApp/ContactsApp.h"
#include "SolContacts/SelfChecks/Checks.h"
#include "SolContacts/SelfChecks/TestPictures.h"
#include "SolContactsKit/AddressBook/ContactsAppScript.h"
#include "SolContactsKit/AddressBook/NoteGuard.h"
#include "SolContactsKit/Sidecar/ContactPhotos.h"
#include "tests/app/SelfChecks/SelfCheckFixture.h"

#include <QBuffer>
#include <QDir>
#include <QTcpServer>
#include <QTcpSocket>

namespace sol::test {
namespace {

// Answers GET requests on 127.0.0.1: "/picture.png" with a small PNG,
// "/page.html" with a web page, anything else with 404. One request per
// connection; the paths asked for are recorded.
class LocalWeb : public QObject
{
public:
    // Builds the picture once and starts listening. Requests are answered from the event loop, so
    // a page is served only while a test is waiting.
    LocalWeb()
    {
        // The buffer writes straight into png, which stays after the buffer is gone and is both
        // the body served and the source of the expected byte count.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        checks::solidPicture({16, 16}, Qt::darkCyan).save(&buffer, "PNG");
        connect(&server, &QTcpServer::newConnection, this, [this] {
            // Takes every connection that is waiting, not just one for each signal.
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        // Port 0 lets the system pick a free port, so test processes running side by side don't
        // collide.
        server.listen(QHostAddress::LocalHost, 0);
    }

    QString address(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server.serverPort()).arg(path);
    }

    QByteArray png;
    QStringList asked;

private:
    void answer(QTcpSocket* socket)
    {
        // A request may arrive in several pieces, so the bytes are gathered per socket until the
        // headers are complete.
        QByteArray& request = pending[socket];
        request += socket->readAll();
        // The blank line ends the headers, and a GET has no body to wait for.
        if (!request.contains("\r\n\r\n"))
            return;
        // "GET /picture.png HTTP/1.1" splits into three parts, and the second is the path. A first
        // line without a space gives an empty path, which ends in the 404 answer.
        const QList<QByteArray> first = request.left(request.indexOf("\r\n")).split(' ');
        const QString path = first.size() > 1 ? QString::fromLatin1(first[1]) : QString();
        // This ends the life of the request reference above, so the path has to be copied out
        // before it.
        pending.remove(socket);
        asked << path;
        QByteArray status = "200 OK", type, body;
        if (path == QLatin1String("/picture.png")) {
            type = "image/png";
            body = png;
        } else if (path == QLatin1String("/page.html")) {
            type = "text/html; charset=utf-8";
            body = "<!doctype html><title>ZZ SolContacts</title><p>A profile page, not a picture.</p>";
        } else {
            status = "404 Not Found";
            type = "text/plain";
            body = "not here";
        }
        socket->write("HTTP/1.1 " + status + "\r\nContent-Type: " + type + "\r\nContent-Length: "
                      + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        // Closes only after the bytes written above have been sent; the disconnected signal then
        // deletes the socket.
        socket->disconnectFromHost();
    }

    QTcpServer server;
    QHash<QTcpSocket*, QByteArray> pending;
};

// One environment variable set for the life of the object, then put back.
class ScopedEnv
{
public:
    // The old value is read in the initializer list, before set overwrites it. The name is kept as
    // a bare pointer, so it must outlive the object, as a string literal does.
    ScopedEnv(const char* name, const QString& value) : m_name(name), m_saved(qgetenv(name)) { set(value); }
    ~ScopedEnv()
    {
        // Null means the variable was not set before; an empty value that was set is put back as
        // empty.
        if (m_saved.isNull())
            qunsetenv(m_name);
        else
            qputenv(m_name, m_saved);
    }
    // An empty value unsets the variable.
    void set(const QString& value)
    {
        if (value.isEmpty())
            qunsetenv(m_name);
        else
            qputenv(m_name, value.toUtf8());
    }

private:
    const char* m_name;
    QByteArray m_saved;
};

// The real address book, except that it keeps only a thumbnail-sized copy
// of every contact photo it is given.
class KeepsThumbnails : public SystemAddressBook
{
public:
    using SystemAddressBook::SystemAddressBook;
    // Shrinks the picture with a limit of 64 before the real book gets it, so the check's 400 x
    // 400 picture ends up as 64 x 64. If the shrinking fails, empty data is passed on.
    QCoro::Task<void> setContactPhoto(QByteArray picture, QString personID) override
    {
        const QByteArray small = downscaledJPEG(picture, 64).value_or(QByteArray());
        co_await SystemAddressBook::setContactPhoto(small, std::move(personID));
    }
};

class PhotoDropCheckTest : public SelfCheckFixture
{
protected:
    // The two settings take their addresses from web, whose port must be known by then.
    PhotoDropCheckTest()
        : picture("SOLCONTACTS_PHOTO_DROP_PICTURE", web.address(QStringLiteral("/picture.png"))),
          page("SOLCONTACTS_PHOTO_DROP_PAGE", web.address(QStringLiteral("/page.html")))
    {
        refuseNotedCardChanges();
    }

    ~PhotoDropCheckTest() override
    {
        // Runs before the base class destructor, while the fixture's folder is still there to
        // write the store setting to.
        ContactStore(root).setRefusesNotedCardChanges(false);
        ContactsApp::setRootPath(QString());
        QFile::remove(NoteGuard::filePath());
    }

    // Names the fixture's "Home" account "iCloud", both accounts writable.
    void withICloud()
    {
        // Call this before listOver: a list that has already loaded keeps the account names it
        // read.
        writeFile("home/displayname", "iCloud");
        writeFile(".solcontacts/store.json",
                  R"({"defaultContainer": "home", "containers": {"home": {"type": 3}, "work": {"type": 3}}})");
    }

    // A list over the book as the files are now.
    std::unique_ptr<PeopleList> listOver(std::shared_ptr<SystemAddressBook> book)
    {
        auto made = std::make_unique<PeopleList>(std::move(book));
        tasks::waitFor(made->load());
        return made;
    }

    // Looks at the top level only. A People folder that was never made counts as empty too.
    QStringList sidecarEntries() const { return QDir(people).entryList(QDir::NoDotAndDotDot | QDir::AllEntries); }

    // Must stay declared above picture and page, since members are built in this order and both
    // ask it for its address.
    LocalWeb web;
    ScopedEnv picture;
    ScopedEnv page;
    QString people = dir.filePath(QStringLiteral("cloud/People"));
};

TEST_F(PhotoDropCheckTest, ACleanRunPassesEveryStepAndLeavesNothing)
{
    withICloud();
    std::unique_ptr<PeopleList> book = listOver(std::make_shared<SystemAddressBook>(root));
    tasks::waitFor(runPhotoDropTest(*book, std::make_shared<ContactPhotos>(people)));

    const QStringList lines = messages();
    const QString all = lines.join(QLatin1Char('\n'));
    EXPECT_EQ(lines.first(), QStringLiteral("photo drop test: start"));
    EXPECT_EQ(lines.last(), QStringLiteral("photo drop test: done, 0 failures")) << all.toStdString();
    EXPECT_TRUE(lines.filter(QRegularExpression(QStringLiteral("^FAIL "))).isEmpty()) << all.toStdString();
    // This is a plain report line, not a verdict, so the absence of FAIL lines would not show a
    // wrong size here.
    EXPECT_TRUE(lines.contains(QStringLiteral("store: full image 400 x 400 pixels"))) << all.toStdString();
    // The sizes vary, so the pattern leaves them open: the full size must be plain digits, while
    // the thumbnail's may be negative.
    EXPECT_EQ(lines
                  .filter(QRegularExpression(QStringLiteral("^PASS noted card has the full-size photo in the address "
                                                            "book \\(available true, full \\d+, thumb -?\\d+\\)$")))
                  .size(),
              1)
        << all.toStdString();
    // The peer was asked about the picture and answered.
    EXPECT_EQ(
        lines
            .filter(QRegularExpression(QStringLiteral("^the scripting peer says it has an image: true; card id \\S+$")))
            .size(),
        1)
        << all.toStdString();
    // The byte count comes from the picture actually served, so a cut-off download would not
    // match. The link message names the host without its port.
    const QStringList verdicts{
        QStringLiteral("PASS note put back"),
        QStringLiteral("PASS no notes left in flight"),
        QStringLiteral("PASS crash recovery puts the note back (1, Restored after a crash)"),
        QStringLiteral("PASS same picture twice keeps one copy (1)"),
        QStringLiteral("PASS image URL downloaded (%1 bytes)").arg(web.png.size()),
        QStringLiteral("PASS page URL explains itself (That came as a link (127.0.0.1), and it isn't a picture. "
                       "Drag the picture itself, or save it and drag the file.)"),
    };
    for (const QString& verdict : verdicts)
        EXPECT_TRUE(lines.contains(verdict)) << verdict.toStdString() << "\n" << all.toStdString();
    EXPECT_TRUE(checks::testCards(root).isEmpty());
    EXPECT_TRUE(sidecarEntries().isEmpty()) << sidecarEntries().join(QLatin1Char(' ')).toStdString();
    // The notes-in-flight journal must be empty as well, or a later start could find a note still
    // to restore.
    EXPECT_TRUE(NoteGuard::held().isEmpty());
}

TEST_F(PhotoDropCheckTest, WithoutAnICloudAccountItEndsAtOnceAndMakesNothing)
{
    // The fixture's accounts are "Home" and "Work".
    tasks::waitFor(runPhotoDropTest(list(), std::make_shared<ContactPhotos>(people)));

    EXPECT_EQ(messages(), (QStringList{QStringLiteral("photo drop test: start"), QStringLiteral("FAIL iCloud"),
                                       QStringLiteral("photo drop test: done, 1 failures")}));
    EXPECT_TRUE(checks::testCards(root).isEmpty());
    EXPECT_TRUE(sidecarEntries().isEmpty());
    // No request reached the server, so the check ended before its download steps.
    EXPECT_TRUE(web.asked.isEmpty()) << web.asked.join(QLatin1Char(' ')).toStdString();
}

TEST_F(PhotoDropCheckTest, AnAddressBookThatKeepsOnlyAThumbnailFailsTheFullSizeStep)
{
    withICloud();
    std::unique_ptr<PeopleList> book = listOver(std::make_shared<KeepsThumbnails>(root));
    // Without a photo store the sidecar step is left out, which keeps the failure count down to
    // the size step.
    tasks::waitFor(runPhotoDropTest(*book, nullptr));

    const QStringList lines = messages();
    const QString all = lines.join(QLatin1Char('\n'));
    // A picture is there, so bytes alone would pass; its size is not the one written.
    EXPECT_TRUE(lines.contains(QStringLiteral("store: full image 64 x 64 pixels"))) << all.toStdString();
    const QStringList failed = lines.filter(QRegularExpression(QStringLiteral("^FAIL ")));
    // Stops the test here if the count is wrong, because first() below needs a non-empty list.
    ASSERT_EQ(failed.size(), 1) << all.toStdString();
    EXPECT_TRUE(failed.first().startsWith(QStringLiteral("FAIL noted card has the full-size photo in the address book "
                                                         "(available true, full ")))
        << failed.first().toStdString();
    // The prefix above ends just before the size, so a size of -1 has to be ruled out separately.
    EXPECT_FALSE(failed.first().contains(QStringLiteral("full -1"))) << failed.first().toStdString();
    EXPECT_EQ(lines.last(), QStringLiteral("photo drop test: done, 1 failures"));
    // The failed size step must not keep the check from giving the card its note back.
    EXPECT_TRUE(lines.contains(QStringLiteral("PASS note put back"))) << all.toStdString();
    EXPECT_TRUE(checks::testCards(root).isEmpty());
}

TEST_F(PhotoDropCheckTest, TheDropStepsFailOnAMissingAddressOrTheWrongKindOfAddress)
{
    struct Case
    {
        const char* name;
        QString picturePath; // empty: the setting is not set
        QString pagePath;
        QString pictureVerdict;
        QString pageVerdict;
    };
    // Shared by the expected verdicts; the host is the local server's, whichever path was asked
    // for.
    const QString linkMessage = QStringLiteral("That came as a link (127.0.0.1), and it isn't a picture. Drag the "
                                               "picture itself, or save it and drag the file.");
    const Case cases[] = {
        {"not set",
         {},
         {},
         QStringLiteral(
             "FAIL image URL downloaded (0 bytes): the address is not set ($SOLCONTACTS_PHOTO_DROP_PICTURE)"),
         QStringLiteral("FAIL page URL explains itself (nil): the address is not set ($SOLCONTACTS_PHOTO_DROP_PAGE)")},
        // A page that yields a picture fails, and so does a picture address that gives a page.
        {"swapped", QStringLiteral("/page.html"), QStringLiteral("/picture.png"),
         QStringLiteral("FAIL image URL downloaded (0 bytes)"), QStringLiteral("FAIL page URL explains itself (nil)")},
        {"missing picture", QStringLiteral("/gone.png"), QStringLiteral("/page.html"),
         QStringLiteral("FAIL image URL downloaded (0 bytes)"),
         QStringLiteral("PASS page URL explains itself (%1)").arg(linkMessage)},
    };
    withICloud();
    std::unique_ptr<PeopleList> book = listOver(std::make_shared<SystemAddressBook>(root));
    for (const Case& c : cases) {
        QFile::remove(logPath);
        // Replaces the address set by the constructor. The value saved for the end of the test is
        // untouched, however often this is called.
        picture.set(c.picturePath.isEmpty() ? QString() : web.address(c.picturePath));
        page.set(c.pagePath.isEmpty() ? QString() : web.address(c.pagePath));
        // No photo store: the sidecar step is left out without a line.
        tasks::waitFor(runPhotoDropTest(*book, nullptr));

        const QStringList lines = messages();
        const QString all = lines.join(QLatin1Char('\n'));
        // The picture step fails in all three cases, so the page verdict decides the total: 2 for
        // "not set" and "swapped", 1 for "missing picture".
        const int failures = c.pageVerdict.startsWith(QLatin1String("FAIL")) ? 2 : 1;
        // This compares whole lines, so "(0 bytes)" alone does not match the "not set" line, which
        // goes on to name the variable.
        EXPECT_TRUE(lines.contains(c.pictureVerdict)) << c.name << "\n" << all.toStdString();
        EXPECT_TRUE(lines.contains(c.pageVerdict)) << c.name << "\n" << all.toStdString();
        EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^FAIL "))).size(), failures) << c.name << "\n"
                                                                                               << all.toStdString();
        // Here filter looks for the text anywhere in a line, so neither a PASS nor a FAIL for the
        // sidecar step may appear.
        EXPECT_TRUE(lines.filter(QStringLiteral("same picture twice")).isEmpty()) << c.name;
        EXPECT_EQ(lines.last(), QStringLiteral("photo drop test: done, %1 failures").arg(failures)) << c.name;
        // The cards must be gone after a failed run too, and the next case starts on the same
        // store.
        EXPECT_TRUE(checks::testCards(root).isEmpty()) << c.name;
    }
}

} // namespace
} // namespace sol::test
