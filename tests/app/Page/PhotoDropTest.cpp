// Reading what is dropped on a person: picture files, links fetched from a
// local server (pictures, pages, redirects and their limits, bodies over the
// cap, a server that never answers), the rule for which redirects are
// followed, files that are no regular files, and the JPEG encoding of a
// contact photo.
#include "SolContacts/Page/PhotoDrop.h"
#include "SolContactsKit/Tasks.h"
#include "tests/app/Page/LocalHttpServer.h"
#include "tests/common/Pictures.h"
#include "tests/common/TempDir.h"

#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QProcess>

#include <sys/stat.h>
#include <gtest/gtest.h>

namespace sol::test {
namespace {

// Runs PhotoDrop's asynchronous calls to their end with tasks::waitFor and compares the bytes or
// messages they give. The fixture makes one small PNG and serves it under several routes, so a
// test can recognise the right picture byte for byte. It also tightens the byte cap and the
// deadline, which tests pass to the calls under test: oversize bodies stay small and a silent
// server costs little time. The redirect rule is checked a second time as a plain function,
// without the server, and the launch check uses no fixture but a child process.
QByteArray png(int w, int h, QColor color = Qt::darkCyan)
{
    return solidPicture({w, h}, color, "png");
}

// Carries a local path alone, with the item's other three parts empty, so that a result can only
// come from reading that file.
PhotoDrop::Item fileItem(const QString& path)
{
    return PhotoDrop::Item{path, std::nullopt, std::nullopt, std::nullopt};
}

PhotoDrop::Item linkItem(const QUrl& url)
{
    return PhotoDrop::Item{std::nullopt, url, std::nullopt, std::nullopt};
}

// Googletest builds this anew for each test, so files written and routes served by one test are
// not there for the next.
class PhotoDropTest : public ::testing::Test
{
protected:
    PhotoDropTest()
    {
        // Has to be made before the routes, which are given its bytes as they are at that moment.
        picture = png(40, 30);
        // The values after the path are the status, content type, body, redirect target, whether
        // the length is announced, and whether the server stays silent.
        server.route("/pic.png", {200, "image/png", picture, {}, true, false});
        server.route("/page.html", {200, "text/html", "<html><body>hi</body></html>", {}, true, false});
        server.route("/moved", {302, {}, {}, "/pic.png", true, false});
        // Redirects to itself, so only a limit on redirects or on time can end it.
        server.route("/loop", {302, {}, {}, "/loop", true, false});
        // Sends the good picture with its 404, so a download that looked only at the type or the
        // body would wrongly succeed.
        server.route("/gone.png", {404, "image/png", picture, {}, true, false});
        // Begins as a real picture, so its size is the reason to refuse it. The 65536 bytes of
        // padding put it over the 16384 byte cap however well the PNG compresses.
        server.route("/big", {200, "image/png", png(400, 400) + QByteArray(64 * 1024, 'x'), {}, true, false});
        server.route("/big-unsized", {200, "image/png", png(400, 400) + QByteArray(64 * 1024, 'x'), {}, false, false});
        server.route("/unsized.png", {200, "image/png", picture, {}, false, false});
        server.route("/silent", {200, {}, {}, {}, true, true});
        // /hop<n> reaches the picture after n redirects.
        for (int n = 1; n <= limits.maxRedirects + 1; ++n)
            server.route("/hop" + QByteArray::number(n),
                         {302, {}, {}, n == 1 ? "/pic.png" : "/hop" + QByteArray::number(n - 1), true, false});
        // The small picture is well under this cap and the padded bodies are well over it.
        // maxRedirects keeps its default, from which the hop routes above are counted.
        limits.maxBytes = 16 * 1024;
        // The silent route takes this long to fail, so the time is short, yet local downloads that
        // should succeed must finish within it too.
        limits.timeoutMs = 400;
    }

    // Waits for the download and gives its body, or nullopt for a refusal, an error or a missed
    // deadline alike.
    std::optional<QByteArray> download(const QByteArray& path)
    {
        return tasks::waitFor(PhotoDrop::download(server.url(path), limits));
    }

    TempDir dir;
    LocalHttpServer server;
    QByteArray picture;
    DropLimits limits;
};

TEST_F(PhotoDropTest, DownloadsOnlyPicturesWithinTheBounds)
{
    struct Case
    {
        const char* path;
        bool picture;
    };
    const Case cases[] = {
        {"/pic.png", true},      {"/unsized.png", true}, // no length: read to the end of the connection
        {"/moved", true},                                // one redirect is followed
        {"/page.html", false},                           // a page is no picture
        {"/gone.png", false},                            // the status counts, not the body
        {"/loop", false},                                // redirects end
        {"/big", false},                                 // announced over the cap
        {"/big-unsized", false},                         // found over the cap while reading
        {"/silent", false},                              // no answer: the deadline ends it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::optional<QByteArray> body = download(c.path);
        EXPECT_EQ(body.has_value(), c.picture);
        if (c.picture && body) {
            // This picture is the fixture's bytes, not the flag in the case. Equality shows that
            // the body arrived whole, also without an announced length and after a redirect.
            EXPECT_EQ(*body, picture);
        }
    }
}

TEST_F(PhotoDropTest, ARedirectChainIsFollowedUpToTheLimitAndNoFurther)
{
    const int max = limits.maxRedirects;
    ASSERT_GE(max, 3); // a chain long enough to go past a single hop
    for (const int hops : {max, max + 1}) {
        SCOPED_TRACE(hops);
        // With a limit of 3, /hop3 goes through /hop2 and /hop1 to the picture and is allowed,
        // while /hop4 needs a fourth redirect and gives nothing.
        EXPECT_EQ(download("/hop" + QByteArray::number(hops)).has_value(), hops <= max);
    }
}

TEST_F(PhotoDropTest, RedirectsNeverLeaveHttpsForHttpOrTheWeb)
{
    struct Case
    {
        const char* from;
        const char* to;
        // The number of the redirect being judged, counted from one: with the limit of 5 used
        // below, 5 passes and 6 is refused.
        int hop;
        bool refused;
    };
    const Case cases[] = {
        {"http://a.example/x", "http://b.example/y", 1, false},
        {"http://a.example/x", "https://b.example/y", 1, false},
        {"https://a.example/x", "https://b.example/y", 1, false},
        {"https://a.example/x", "/y", 1, false},                // relative: stays https
        {"https://a.example/x", "//b.example/y", 1, false},     // scheme-relative: stays https
        {"https://a.example/x", "http://b.example/y", 1, true}, // less safe
        {"HTTPS://a.example/x", "HTTP://a.example/y", 1, true}, // whatever the case of the scheme
        {"http://a.example/x", "ftp://b.example/y", 1, true},
        {"https://a.example/x", "file:///etc/passwd", 1, true},
        {"http://a.example/x", "data:image/png;base64,AAAA", 1, true},
        {"http://a.example/x", "http://a.example/y", 5, false}, // the last hop allowed
        {"http://a.example/x", "http://a.example/y", 6, true},  // one too many
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to + " #" + std::to_string(c.hop));
        // A target such as /y has no scheme of its own, so the answer for it depends on the
        // address it came from. An empty optional means the redirect may be followed.
        const std::optional<QString> refusal = PhotoDrop::redirectRefusal(QUrl(QString::fromLatin1(c.from)),
                                                                          QUrl(QString::fromLatin1(c.to)), c.hop, 5);
        EXPECT_EQ(refusal.has_value(), c.refused);
        if (refusal) {
            // A refusal must give a reason in words; the wording itself is left open.
            EXPECT_FALSE(refusal->isEmpty());
        }
    }
}

TEST_F(PhotoDropTest, OtherSchemesAreNeverFetched)
{
    const int before = server.requests();
    EXPECT_FALSE(tasks::waitFor(PhotoDrop::download(QUrl(QStringLiteral("ftp://127.0.0.1/x.png")), limits)));
    EXPECT_FALSE(PhotoDrop::webURL(linkItem(QUrl(QStringLiteral("ftp://example.org/x.png")))));
    EXPECT_FALSE(PhotoDrop::webURL(linkItem(QUrl(QStringLiteral("file:///etc/passwd")))));
    // QUrl turns the scheme to lower case as it parses, so an address written in capitals counts
    // as https.
    EXPECT_TRUE(PhotoDrop::webURL(linkItem(QUrl(QStringLiteral("HTTPS://example.org/x.png")))));
    EXPECT_EQ(server.requests(), before);
}

// The network layer comes with the first download, never with the program:
// the dynamic loader's list of what a launch loads names none of it.
TEST(PhotoDropModule, TheProgramLoadsNoNetworkLibraryAtLaunch)
{
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With this variable set, the glibc loader prints the libraries the program needs and exits
    // before main runs, so no window opens.
    env.insert(QStringLiteral("LD_TRACE_LOADED_OBJECTS"), QStringLiteral("1"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(SOL_APP_PROGRAM), {});
    ASSERT_TRUE(program.waitForFinished(30000));
    const QByteArray loaded = program.readAllStandardOutput();
    // Guards the checks below: an empty listing would name no network library either, and they
    // would pass without proving anything.
    ASSERT_TRUE(loaded.contains("libQt6Widgets")) << loaded.toStdString();
    for (const char* library : {"libQt6Network", "libgssapi", "libkrb5", "libproxy"})
        EXPECT_FALSE(loaded.contains(library)) << library;
}

TEST_F(PhotoDropTest, LoadGivesThePicturesInOrderOrTheReasonThereAreNone)
{
    const QString a = dir.write(QStringLiteral("a.png"), png(10, 10, Qt::red));
    const QString b = dir.write(QStringLiteral("b.jpg"), png(10, 10, Qt::blue)); // the content decides later
    const QString pdf = dir.write(QStringLiteral("doc.pdf"), "%PDF-1.4\n");

    PhotoDrop::Result r = tasks::waitFor(PhotoDrop::load({fileItem(a), fileItem(b)}, limits));
    ASSERT_EQ(r.pictures.size(), 2);
    // The bytes come back just as they are on disk: b.jpg holds PNG data and is neither converted
    // nor refused for its name.
    EXPECT_EQ(r.pictures[0], dir.read(QStringLiteral("a.png")));
    EXPECT_EQ(r.pictures[1], dir.read(QStringLiteral("b.jpg")));
    EXPECT_FALSE(r.message);

    // A picture and a page: the picture, no message.
    r = tasks::waitFor(PhotoDrop::load({fileItem(a), linkItem(server.url("/page.html"))}, limits));
    EXPECT_EQ(r.pictures.size(), 1);
    EXPECT_FALSE(r.message);

    struct Case
    {
        QList<PhotoDrop::Item> items;
        QString message;
    };
    // The message names the link's host but not its path. A page and a silent server both lead to
    // it, while an ftp link gets the plain message, like a file that is no picture.
    const QString linkMessage = QStringLiteral("That came as a link (127.0.0.1), and it isn't a picture. Drag the "
                                               "picture itself, or save it and drag the file.");
    const Case cases[] = {
        {{}, QStringLiteral("That wasn't a picture.")},
        {{fileItem(pdf)}, QStringLiteral("That wasn't a picture.")},
        {{linkItem(QUrl(QStringLiteral("ftp://example.org/a.png")))}, QStringLiteral("That wasn't a picture.")},
        {{linkItem(server.url("/page.html"))}, linkMessage},
        {{linkItem(server.url("/silent"))}, linkMessage},
    };
    for (const Case& c : cases) {
        r = tasks::waitFor(PhotoDrop::load(c.items, limits));
        EXPECT_TRUE(r.pictures.isEmpty());
        // No expected message is empty, so a missing one fails here as well.
        EXPECT_EQ(r.message.value_or(QString()), c.message);
    }
}

TEST_F(PhotoDropTest, DroppedFilesMustBeRegularAndUnderTheCap)
{
    const QString fifo = dir.filePath(QStringLiteral("pipe.jpg"));
    // mkfifo takes the path in the file system's encoding, hence encodeName. The pipe and the
    // folder have picture names, so a refusal has to come from what they are.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = dir.filePath(QStringLiteral("folder.png"));
    QDir().mkpath(folder);
    const QString big = dir.write(QStringLiteral("big.png"), png(400, 400) + QByteArray(64 * 1024, 'x'));
    const QString fine = dir.write(QStringLiteral("fine.png"), picture);

    // A pipe would block a plain open until a writer comes: it must be refused at once.
    for (const QString& path : {fifo, folder, big, dir.filePath(QStringLiteral("missing.png"))}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(tasks::waitFor(PhotoDrop::imageData(fileItem(path), limits)));
    }
    // The counterpart to the refusals: a regular file under the cap still comes through unchanged.
    EXPECT_EQ(tasks::waitFor(PhotoDrop::imageData(fileItem(fine), limits)).value_or(QByteArray()), picture);
}

TEST_F(PhotoDropTest, ItemsOfADragAndWhatIsAccepted)
{
    QMimeData links;
    links.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.png")), QUrl(QStringLiteral("https://example.org/b"))});
    const QList<PhotoDrop::Item> items = PhotoDrop::items(&links);
    ASSERT_EQ(items.size(), 2);
    // A file address becomes a local path in the item, while a web address stays a URL.
    EXPECT_EQ(items[0].file.value_or(QString()), "/tmp/a.png");
    EXPECT_EQ(items[1].url->host(), "example.org");

    QMimeData bytes;
    bytes.setData(QStringLiteral("image/png"), picture);
    EXPECT_TRUE(PhotoDrop::accepts(&bytes));
    // value(0) gives an empty item if the list is empty, so that case fails the comparison instead
    // of reading past the end. No limits are passed here, so the defaults apply.
    EXPECT_EQ(tasks::waitFor(PhotoDrop::imageData(PhotoDrop::items(&bytes).value(0))).value_or(QByteArray()), picture);

    QMimeData text;
    text.setText(QStringLiteral("just words"));
    EXPECT_FALSE(PhotoDrop::accepts(&text));
    EXPECT_TRUE(PhotoDrop::items(&text).isEmpty());
}

TEST_F(PhotoDropTest, JpegDataScalesDownNeverUp)
{
    struct Case
    {
        QSize in;
        QSize out;
    };
    // The longer side is brought down to 1024 and the other follows: 4032 by 3024 gives 1024 by
    // 768, and 300 by 3000 gives 102.4, so 102, by 1024. An image already within the bound keeps
    // its size.
    const Case cases[] = {{{600, 400}, {600, 400}}, {{4032, 3024}, {1024, 768}}, {{300, 3000}, {102, 1024}}};
    for (const Case& c : cases) {
        QImage image(c.in, QImage::Format_ARGB32);
        // Half transparent on purpose, as JPEG has no alpha channel and the encoding must cope
        // with one in the source.
        image.fill(QColor(200, 40, 40, 128));
        const std::optional<QByteArray> jpeg = PhotoDrop::jpegData(image, 1024);
        ASSERT_TRUE(jpeg);
        const QImage back = QImage::fromData(*jpeg, "JPEG");
        EXPECT_EQ(back.size(), c.out);
        EXPECT_FALSE(back.hasAlphaChannel());
    }
    // A null image gives no data at all, not an empty byte array.
    EXPECT_FALSE(PhotoDrop::jpegData(QImage(), 1024));
}

} // namespace
} // namespace sol::test
