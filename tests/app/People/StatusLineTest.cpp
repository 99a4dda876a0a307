// The status line under the people table, at the widths a narrow pane gives
// it, while the app waits for a long move to the Trash before it quits: the
// figures of the progress stay whole and readable, the rest gives way.
#include "tests/app/Shell/ShellFixture.h"

#include "SolContacts/Actions/Navigation.h"
#include "SolContacts/Merge/MergeSheet.h"
#include "SolContacts/Merge/PickedView.h"
#include "SolContacts/Page/NotePanel.h"
#include "SolContacts/Page/PageEditRouter.h"
#include "SolContacts/Page/PersonPane.h"
#include "SolContacts/People/PeopleTable.h"
#include "SolContacts/People/PeopleTableModel.h"
#include "SolContacts/People/StatusLine.h"
#include "SolContacts/Shell/DetailColumn.h"
#include "SolContactsKit/WorkUnderWay.h"

#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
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
        // The first place where the stretch occurs is the one judged. For "Kept the Work card",
        // the stretch "the Work" passes, "he Work" fails because a "t" stands before it, and "Kept
        // " with its space fails because a letter follows. So the dots must replace the space next
        // to them.
        const qsizetype at = whole.indexOf(stretch);
        if (at < 0)
            return false;
        const qsizetype end = at + stretch.size();
        // The start must follow a space or open the line. The end is looser: only a letter or
        // digit may not follow, so a stretch can stop before a comma or colon.
        if ((at > 0 && whole[at - 1] != QLatin1Char(' ')) || (end < whole.size() && whole[end].isLetterOrNumber()))
            return false;
    }
    return true;
}

// The columns the painted text covers: every pixel that is not the ground.
std::pair<int, int> inkColumns(const QImage& image)
{
    // The corner pixel stands for the ground, so the text must not reach it. An image of one
    // colour gives first = width and last = -1. Both columns are inclusive and in the image's own
    // pixels.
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
    // Built with the locale's digits and group separators, as the line writes them; a fixed "1645"
    // would not match where the locale writes "1,645".
    const QString figures = locale.toString(471) + QStringLiteral(" of ") + locale.toString(1645);
    WorkUnderWay& work = list().work();
    WorkUnderWay::Job move = work.begin(QStringLiteral("the move to the Trash"), WorkUnderWay::Steps::whole);
    move.setProgress(471, 1645);
    work.setLeaving(QStringLiteral("Quitting"));
    // Runs even when an ASSERT returns early. Declared after the job, it is destroyed before it,
    // so the leaving state and the notice are cleared while the job still exists.
    const auto restore = qScopeGuard([&] {
        work.setLeaving(std::nullopt);
        list().setStatusNotice(std::nullopt);
    });

    StatusLine status(list());
    status.show();
    const QFontMetrics metrics(status.font());
    // The widths below are measured for text alone. The widget needs its margins on top, or
    // contentsRect would be narrower than intended.
    const int margins = status.contentsMargins().left() + status.contentsMargins().right();

    struct Line
    {
        const char* name;
        std::function<void()> set;
    };
    // The cases build on each other and must keep this order: the request to stop is not taken
    // back, so the third line has both the request and the notice.
    const std::vector<Line> lines = {
        {"waiting for the move", [] {}},
        {"asked to stop after this one", [&] { work.askToStop(); }},
        // Card names reach notices: markup in them is text.
        {"asked to stop, and a notice", [&] { list().setStatusNotice("Kept <b>Ann</b>'s earlier card in the Trash"); }},
    };
    struct Width
    {
        const char* name;
        // A function, because the width depends on the texts of the line being tested, which are
        // known only once it is set.
        std::function<int(const QString& whole, const QString& waiting)> of;
    };
    // From roomy to the least that can work: the whole line and 40 pixels more; exactly the
    // waiting text; twice the figures; and the figures with one "…" before them.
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
        // If the full text lacked the figures, the checks on the shortened one would prove
        // nothing.
        ASSERT_TRUE(waiting.contains(figures)) << waiting.toStdString();
        // StatusLine has a text() of its own that hides the label's, hence the qualified call. The
        // label follows the list with a delay, so it is polled.
        ASSERT_TRUE(waitFor([&] { return status.QLabel::text() == whole; })) << status.QLabel::text().toStdString();
        for (const Width& width : widths) {
            SCOPED_TRACE(width.name);
            const int w = width.of(whole, waiting) + margins;
            status.resize(w, status.sizeHint().height());
            ASSERT_TRUE(waitFor([&] { return status.width() == w; }));
            const QString shown = status.shownText();
            const std::string said = shown.toStdString();

            // The one thing that holds at each width: "471 of 1,645" stays in one piece.
            EXPECT_TRUE(shown.contains(figures)) << said;
            EXPECT_LE(metrics.horizontalAdvance(shown), status.contentsRect().width()) << said;
            EXPECT_TRUE(cutAtWords(shown, whole)) << said << "\n in " << whole.toStdString();
            // Screen readers and the tooltip still have the whole line.
            EXPECT_EQ(status.QLabel::text(), whole);
            // Compared as a string_view, since comparing the two char pointers would test
            // addresses and not the words.
            if (std::string_view(width.name) == "wide") {
                EXPECT_EQ(shown, whole);
                // The tooltip is there only when something was cut.
                EXPECT_TRUE(status.toolTip().isEmpty());
            } else {
                // The count of contacts gives way as soon as the line doesn't fit.
                EXPECT_FALSE(shown.contains(QStringLiteral("contacts"))) << said;
                EXPECT_FALSE(status.toolTip().isEmpty());
            }
            // The waiting text just fits here, so it must come first and unshortened, even when a
            // notice follows it in the full line.
            if (std::string_view(width.name) == "without the count") {
                EXPECT_TRUE(shown.startsWith(waiting)) << said;
            }

            // What is painted is that text, whole, in the middle of the line.
            const QImage image = status.grab().toImage();
            // The grabbed image is in device pixels and the font metrics are in logical ones; at a
            // ratio of 2 the columns found are twice as far apart.
            const qreal ratio = image.devicePixelRatio();
            const auto [first, last] = inkColumns(image);
            const QRect ink = metrics.boundingRect(shown);
            // The painted width is compared with the ink of the text, not its advance, which
            // includes the space at the sides. Three pixels allow for rounding and smoothed edges.
            EXPECT_NEAR((last - first + 1) / ratio, ink.width(), 3) << said;
            // Ink in columns 10 to 29 spans 10 to 30, so its middle is (10 + 29 + 1) / 2 = 20.
            // QRect::center() names a whole pixel, and the added 0.5 moves to the middle of that
            // pixel.
            EXPECT_NEAR((first + last + 1) / ratio / 2, status.contentsRect().center().x() + 0.5, 3) << said;
        }
    }
}

TEST_F(StatusLineTest, WithNoWorkUnderWayANarrowLineKeepsTheCountAndCutsTheNoticeAtAWord)
{
    const auto restore = qScopeGuard([&] { list().setStatusNotice(std::nullopt); });
    // Longer than the widths below allow, so the notice has to be cut. Unlike the line with work
    // under way, this one keeps the count and shortens what follows.
    list().setStatusNotice("Kept the Work card's earlier version in the Trash: it held details the save replaced.");
    StatusLine status(list());
    status.show();
    const QFontMetrics metrics(status.font());
    const QString whole = StatusLine::text(list());
    ASSERT_TRUE(whole.startsWith(QStringLiteral("6 contacts \u00B7 "))) << whole.toStdString();
    const int margins = status.contentsMargins().left() + status.contentsMargins().right();
    for (const int quarters : {1, 2, 3}) {
        SCOPED_TRACE(quarters);
        // Multiplied before dividing, as quarters / 4 would be 0 in whole numbers. If the line is
        // just the count and this notice, it has 98 characters; the first quarter is then 24 and
        // ends inside "Work", so the cut has to move back to a word's end.
        const int w = metrics.horizontalAdvance(whole.left(whole.size() * quarters / 4) + dots) + margins;
        status.resize(w, status.sizeHint().height());
        ASSERT_TRUE(waitFor([&] { return status.width() == w; }));
        const QString shown = status.shownText();
        EXPECT_TRUE(shown.startsWith(QStringLiteral("6 contacts"))) << shown.toStdString();
        EXPECT_LE(metrics.horizontalAdvance(shown), status.contentsRect().width()) << shown.toStdString();
        EXPECT_TRUE(cutAtWords(shown, whole)) << shown.toStdString();
    }
}

// A note saved over another program's note leaves a notice of the copy it
// kept in the Trash. That notice tells of that save of that person: once the
// user has gone on to another write of other people (a note typed and saved
// on someone else, a merge of two cards from the picked people), the line
// no longer shows it.
TEST_F(StatusLineTest, ATrashNoticeGoesOnceTheUserWritesOtherPeople)
{
    struct Next
    {
        const char* name;
        // An ASSERT that fails in here returns only from this function; the loop below checks for
        // that after the call.
        std::function<void(MainWindow&)> write;
    };
    const std::vector<Next> nexts = {
        {"a note saved on someone else",
         [this](MainWindow& w) {
             w.navigation().setSelection(idOf("Olu Oke"));
             NotePanel* notes = w.detailColumn()->personPane()->notePanel();
             // The panel must have changed to Olu and read the empty note before the typing
             // starts, or the keys could go into the note shown before.
             ASSERT_TRUE(waitFor(
                 [&] { return notes->personID() == idOf("Olu Oke") && notes->saved() && notes->saved()->isEmpty(); }));
             QTest::mouseClick(notes->editor()->viewport(), Qt::LeftButton);
             QTest::keyClicks(notes->editor(), "Plays chess.");
             QTest::mouseClick(notes->saveButton(), Qt::LeftButton);
             ASSERT_TRUE(waitFor([&] { return !notes->saving() && list().work().idle(); }));
             // Read back through the edits, to be sure that a write of another person really took
             // place.
             ASSERT_EQ(tasks::waitFor(list().edits().note(idOf("Olu Oke"))), QString("Plays chess."));
         }},
        {"a merge of other people",
         [this](MainWindow& w) {
             QTest::mouseClick(w.searchField(), Qt::LeftButton);
             // Selects what is in the field, so the typing replaces it.
             QTest::keyClick(w.searchField(), Qt::Key_A, Qt::ControlModifier);
             QTest::keyClicks(w.searchField(), "Dunn");
             PeopleTable* table = w.peopleList();
             ASSERT_TRUE(waitFor([&] { return table->rowIDs().size() == 2; }));
             // The row is looked up by the person's id instead of being taken to be row 0.
             const QModelIndex first = table->rowsModel().index(table->rowsModel().rowOf(table->rowIDs().first()), 0);
             QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(first).center());
             // The click gave the table the focus; now both Dunn cards are picked, which brings up
             // the view with the merge button.
             QTest::keyClick(table, Qt::Key_A, Qt::ControlModifier);
             auto* picked = w.detailColumn()->findChild<PickedView*>();
             ASSERT_TRUE(picked && waitFor([&] { return picked->isVisible(); }));
             QTest::mouseClick(picked->mergeButton(), Qt::LeftButton);
             // A QPointer turns null when the sheet is destroyed, and that is how the wait below
             // learns that it has closed.
             QPointer<MergeSheet> sheet = picked->mergeSheet();
             ASSERT_TRUE(sheet && waitFor([&] { return sheet->mergeButton()->isEnabled(); }));
             QTest::mouseClick(sheet->mergeButton(), Qt::LeftButton);
             // Three signs together: the sheet is gone, no work is left and the two cards have
             // become one row.
             ASSERT_TRUE(waitFor([&] { return !sheet && list().work().idle() && table->rowIDs().size() == 1; }));
         }},
    };
    useTrash();
    // The card up to its last lines. Each use adds a note and the end, so the two versions differ
    // in the note alone.
    const QByteArray nia = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Nash;Nia;;;\r\nFN:Nia Nash\r\n";
    for (const Next& next : nexts) {
        SCOPED_TRACE(next.name);
        // Written anew for each case, since the case before changed Nia's note and may have
        // changed Olu's.
        writeFile("home/nia.vcf", nia + "NOTE:Likes tea.\r\nEND:VCARD\r\n");
        writeFile("home/olu.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Oke;Olu;;;\r\nFN:Olu Oke\r\nEND:VCARD\r\n");
        tasks::waitFor(list().load());
        std::unique_ptr<MainWindow> w = shown();
        auto* status = w->findChild<StatusLine*>();
        ASSERT_TRUE(status);

        w->navigation().setSelection(idOf("Nia Nash"));
        PersonPane* pane = w->detailColumn()->personPane();
        NotePanel* notes = pane->notePanel();
        // The panel must have read this version before the file changes below; only then does the
        // save meet a note it doesn't know.
        ASSERT_TRUE(waitFor([&] { return notes->saved() == QString("Likes tea."); }));
        QTest::mouseClick(notes->editor()->viewport(), Qt::LeftButton);
        // Moves to the end of the note, so the typing gives "Likes tea. Call back."
        QTest::keyClick(notes->editor(), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(notes->editor(), " Call back.");
        // Another program writes the note meanwhile; the save keeps its
        // version in the Trash and says so.
        writeFile("home/nia.vcf", nia + "NOTE:Written on the phone\r\nEND:VCARD\r\n");
        QTest::mouseClick(notes->saveButton(), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return !notes->saving() && list().work().idle(); }));
        // The user's text wins in the card; the other program's version is the one that went to
        // the Trash.
        ASSERT_EQ(tasks::waitFor(list().edits().note(idOf("Nia Nash"))), QString("Likes tea. Call back."));
        ASSERT_TRUE(list().statusNotice());
        // A copy, because the list's own notice is expected to go while this text is still needed
        // for the comparison.
        const QString notice = *list().statusNotice();
        ASSERT_TRUE(notice.contains("Trash")) << notice.toStdString();
        // The label has to show the notice first, or its absence later would say nothing.
        ASSERT_TRUE(waitFor([&] { return status->QLabel::text().endsWith(notice); }));

        next.write(*w);
        // Ends the whole test if the step failed, since the checks below would then judge a write
        // that never finished.
        if (HasFatalFailure())
            return;
        // The line has caught up with the list.
        ASSERT_TRUE(waitFor([&] { return status->QLabel::text() == StatusLine::text(list()); }));
        EXPECT_FALSE(status->QLabel::text().contains(notice)) << status->QLabel::text().toStdString();
        // The notice must be gone from the list itself, not just from the label.
        EXPECT_FALSE(list().statusNotice());

        // The window goes first and its remaining work is finished next, so that nothing from this
        // round touches the files the next one writes.
        w.reset();
        finishStartedWork();
    }
}

} // namespace
