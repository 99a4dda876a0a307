// A card's picture in the list's row and on the page: both read it by one
// rule, so a picture shows in both or in neither, a huge one included.
#include "SolContacts/Actions/DetailActions.h"
#include "SolContacts/Actions/Navigation.h"
#include "SolContacts/Page/ContactPageView.h"
#include "SolContacts/Page/HeadPhotoView.h"
#include "SolContacts/Page/PersonPane.h"
#include "SolContacts/People/PeopleTable.h"
#include "SolContacts/People/RowThumbnails.h"
#include "SolContacts/Widgets/Avatar.h"
#include "tests/app/AppFixture.h"
#include "tests/common/Pictures.h"
#include "tests/common/Wait.h"

#include <QSignalSpy>
#include <QTest>

namespace sol::test {
namespace {

// A PNG of one bit a pixel: 20,000 pixels a side fit in a few kilobytes,
// and so many pixels are more than the app decodes.
QByteArray hugeBlackAndWhitePng(int side)
{
    QByteArray raw;
    const int stride = (side + 7) / 8;
    raw.reserve(qsizetype(side) * (stride + 1));
    for (int y = 0; y < side; ++y) {
        raw.append('\0'); // no filter
        raw.append(stride, '\0');
    }
    const auto chunk = [](QByteArray& out, const char* type, const QByteArray& data) {
        const auto u32 = [&out](quint32 v) {
            for (int shift = 24; shift >= 0; shift -= 8)
                out.append(char((v >> shift) & 0xFF));
        };
        u32(quint32(data.size()));
        const QByteArray typed = QByteArray(type, 4) + data;
        out.append(typed);
        quint32 crc = 0xFFFFFFFF;
        for (const char c : typed) {
            crc ^= quint8(c);
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
        }
        u32(~crc);
    };
    QByteArray header;
    for (const int v : {side, side})
        for (int shift = 24; shift >= 0; shift -= 8)
            header.append(char((v >> shift) & 0xFF));
    header.append("\x01\x00\x00\x00\x00", 5); // 1 bit, grey, deflate, no filter, not interlaced
    QByteArray png("\x89PNG\r\n\x1A\n", 8);
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", qCompress(raw, 9).mid(4)); // the zlib stream without Qt's length prefix
    chunk(png, "IEND", {});
    return png;
}

TEST(CardPictureTest, OneRuleDecidesWhetherAndHowAPictureDecodes)
{
    const struct
    {
        const char* name;
        QByteArray bytes;
        int side;
        QSize shown; // empty: not shown
    } cases[] = {
        {"a small picture, at its size", solidPicture({64, 40}, Qt::red), 0, {64, 40}},
        {"a small picture, smaller than the row", solidPicture({64, 40}, Qt::red), 96, {64, 40}},
        {"a wide picture covers the row's circle", solidPicture({400, 200}, Qt::red), 96, {192, 96}},
        {"a JPEG of 20,000 px a side, for the row", hugeGreyJpeg({20000, 20000}), 96, {96, 96}},
        {"that JPEG at its size is too big", hugeGreyJpeg({20000, 20000}), 0, {}},
        {"a PNG of 20,000 px a side decodes whole: too big", hugeBlackAndWhitePng(20000), 96, {}},
        {"bytes that are no picture", QByteArray("not a picture"), 96, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = avatar::decodePicture(c.bytes, c.side);
        if (c.shown.isEmpty())
            EXPECT_TRUE(image.isNull()) << image.width();
        else
            EXPECT_EQ(image.size(), c.shown);
    }
}

class CardPicturePaneTest : public AppFixture
{
protected:
    CardPicturePaneTest() : table(list(), nav), pane(list(), actions) { pane.resize(520, 900); }

    QString addPersonWithPhoto(const QByteArray& photo)
    {
        writeFile("home/pic.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Pike;Pia;;;\r\nFN:Pia Pike\r\n"
                                  "PHOTO;ENCODING=b;TYPE=JPEG:"
                                      + photo.toBase64() + "\r\nEND:VCARD\r\n");
        tasks::waitFor(list().load());
        return idOf(QStringLiteral("Pia Pike"));
    }

    // What the row shows once its picture has been read.
    QImage rowPicture(const QString& id)
    {
        RowThumbnails& pictures = table.thumbnails();
        (void)pictures.image(id);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !pictures.loading().contains(id); }, sol::test::patienceMs));
        return pictures.image(id);
    }

    Navigation nav;
    PeopleTable table;
    DetailActions actions;
    PersonPane pane;
};

TEST_F(CardPicturePaneTest, AHugePictureShowsInTheRowAndOnThePage)
{
    const QString id = addPersonWithPhoto(hugeGreyJpeg({20000, 20000}));
    ASSERT_FALSE(id.isEmpty());
    EXPECT_FALSE(rowPicture(id).isNull()) << "the row shows the photo";

    pane.show();
    QSignalSpy cropped(pane.page()->headPhoto(), &HeadPhotoView::cropShown);
    pane.showPerson(*list().person(id));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return pane.shownCard() && pane.shownCard()->id() == id; }, sol::test::patienceMs));
    // The page shows the card's thumbnail until the face crop comes.
    EXPECT_FALSE(pane.page()->headPhoto()->shown().isNull()) << "the page shows the thumbnail";
    ASSERT_TRUE(cropped.wait(test::patienceMs)) << "the page crops the photo";
    EXPECT_FALSE(pane.page()->headPhoto()->shown().isNull());
}

} // namespace
} // namespace sol::test
