// The status line under the people table, at the widths a narrow pane gives
// it, while the app waits for a long move to the Trash before it quits: the
// figures of the progress stay whole and readable, the rest gives way.
#include "tests/app/Shell/ShellFixture.h"

#include "SolContacts/People/StatusLine.h"
#include "SolContactsKit/WorkUnderWay.h"

#include <QFontMetrics>
#include <QImage>
#include <QLocale>
#include <QScopeGuard>

using namespace sol;
using namespace sol::test;

namespace {

using StatusLineTest = ShellFixture;

const QString dots = QStringLiteral("\u2026");

// Whether each stretch of `shown` between its "…" stands in `whole` as it is
// written there, starting and ending where a word does: nothing is cut
// inside a word or a number.
bool cutAtWords(const QString& shown, const QString& whole)
{
    for (const QString& stretch : shown.split(dots, Qt::SkipEmptyParts)) {
        const qsizetype at = whole.indexOf(stretch);
        if (at < 0)
            return false;
        const qsizetype end = at + stretch.size();
        if ((at > 0 && whole[at - 1] != QLatin1Char(' ')) || (end < whole.size() && whole[end].isLetterOrNumber()))
            return false;
    }
    return true;
}

// The columns the painted text covers: every pixel that is not the ground.
std::pair<int, int> inkColumns(const QImage& image)
{
    const QRgb ground = image.pixel(0, 0);
    int first = image.width();
    int last = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != ground) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    return {first, last};
}

TEST_F(StatusLineTest, ANarrowLineKeepsTheProgressWholeAndShortensTheRest)
{
    const QLocale locale;
    const QString figures = locale.toString(471) + QStringLiteral(" of ") + locale.toString(1645);
    WorkUnderWay& work = list().work();
    WorkUnderWay::Job move = work.begin(QStringLiteral("the move to the Trash"), WorkUnderWay::Steps::whole);
    move.setProgress(471, 1645);
    work.setLeaving(QStringLiteral("Quitting"));
    const auto restore = qScopeGuard([&] {
        work.setLeaving(std::nullopt);
        list().setStatusNotice(std::nullopt);
    });

    StatusLine status(list());
    status.show();
    const QFontMetrics metrics(status.font());
    const int margins = status.contentsMargins().left() + status.contentsMargins().right();

    struct Line
    {
        const char* name;
        std::function<void()> set;
    };
    const std::vector<Line> lines = {
        {"waiting for the move", [] {}},
        {"asked to stop after this one", [&] { work.askToStop(); }},
        // Card names reach notices: markup in them is text.
        {"asked to stop, and a notice", [&] { list().setStatusNotice("Kept <b>Ann</b>'s earlier card in the Trash"); }},
    };
    struct Width
    {
        const char* name;
        std::function<int(const QString& whole, const QString& waiting)> of;
    };
    const std::vector<Width> widths = {
        {"wide", [&](const QString& whole, const QString&) { return metrics.horizontalAdvance(whole) + 40; }},
        {"without the count",
         [&](const QString&, const QString& waiting) { return metrics.horizontalAdvance(waiting); }},
        {"narrow", [&](const QString&, const QString&) { return 2 * metrics.horizontalAdvance(figures); }},
        {"only the figures", [&](const QString&, const QString&) { return metrics.horizontalAdvance(dots + figures); }},
    };
    for (const Line& line : lines) {
        SCOPED_TRACE(line.name);
        line.set();
        const QString whole = StatusLine::text(list());
        const QString waiting = work.waitingText();
        ASSERT_TRUE(waiting.contains(figures)) << waiting.toStdString();
        ASSERT_TRUE(waitFor([&] { return status.QLabel::text() == whole; })) << status.QLabel::text().toStdString();
        for (const Width& width : widths) {
            SCOPED_TRACE(width.name);
            const int w = width.of(whole, waiting) + margins;
            status.resize(w, status.sizeHint().height());
            ASSERT_TRUE(waitFor([&] { return status.width() == w; }));
            const QString shown = status.shownText();
            const std::string said = shown.toStdString();

            EXPECT_TRUE(shown.contains(figures)) << said;
            EXPECT_LE(metrics.horizontalAdvance(shown), status.contentsRect().width()) << said;
            EXPECT_TRUE(cutAtWords(shown, whole)) << said << "\n in " << whole.toStdString();
            // Screen readers and the tooltip still have the whole line.
            EXPECT_EQ(status.QLabel::text(), whole);
            if (std::string_view(width.name) == "wide") {
                EXPECT_EQ(shown, whole);
                EXPECT_TRUE(status.toolTip().isEmpty());
            } else {
                EXPECT_FALSE(shown.contains(QStringLiteral("contacts"))) << said;
                EXPECT_FALSE(status.toolTip().isEmpty());
            }
            if (std::string_view(width.name) == "without the count") {
                EXPECT_TRUE(shown.startsWith(waiting)) << said;
            }

            // What is painted is that text, whole, in the middle of the line.
            const QImage image = status.grab().toImage();
            const qreal ratio = image.devicePixelRatio();
            const auto [first, last] = inkColumns(image);
            const QRect ink = metrics.boundingRect(shown);
            EXPECT_NEAR((last - first + 1) / ratio, ink.width(), 3) << said;
            EXPECT_NEAR((first + last + 1) / ratio / 2, status.contentsRect().center().x() + 0.5, 3) << said;
        }
    }
}

TEST_F(StatusLineTest, WithNoWorkUnderWayANarrowLineKeepsTheCountAndCutsTheNoticeAtAWord)
{
    const auto restore = qScopeGuard([&] { list().setStatusNotice(std::nullopt); });
    list().setStatusNotice("Kept the Work card's earlier version in the Trash: it held details the save replaced.");
    StatusLine status(list());
    status.show();
    const QFontMetrics metrics(status.font());
    const QString whole = StatusLine::text(list());
    ASSERT_TRUE(whole.startsWith(QStringLiteral("6 contacts \u00B7 "))) << whole.toStdString();
    const int margins = status.contentsMargins().left() + status.contentsMargins().right();
    for (const int quarters : {1, 2, 3}) {
        SCOPED_TRACE(quarters);
        const int w = metrics.horizontalAdvance(whole.left(whole.size() * quarters / 4) + dots) + margins;
        status.resize(w, status.sizeHint().height());
        ASSERT_TRUE(waitFor([&] { return status.width() == w; }));
        const QString shown = status.shownText();
        EXPECT_TRUE(shown.startsWith(QStringLiteral("6 contacts"))) << shown.toStdString();
        EXPECT_LE(metrics.horizontalAdvance(shown), status.contentsRect().width()) << shown.toStdString();
        EXPECT_TRUE(cutAtWords(shown, whole)) << shown.toStdString();
    }
}

} // namespace
