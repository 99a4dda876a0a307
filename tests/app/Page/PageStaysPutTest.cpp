// The contact page stays where the user put it while the same person is
// shown again: another device's write synced in while a row is typed in,
// the Return that sends the typing, a circle picked at the bottom of the
// page. Only another person starts at the top. Each case runs in the main
// window on a real address book, scrolled with the wheel, typed and clicked
// the user's way, with another device's write made by writing the card file
// anew; the page's scroll bar is watched for any move the user did not make.
#include "tests/app/Shell/LeavingFixture.h"

#include "SolContacts/Editor/CirclePicker.h"
#include "SolContacts/Page/ContactPageView.h"
#include "SolContacts/Page/FieldRow.h"
#include "SolContacts/Page/NotePanel.h"
#include "SolContacts/Page/PersonPane.h"
#include "SolContacts/Shell/SolContactsApp.h"
#include "SolContacts/Widgets/CardText.h"
#include "SolContactsKit/Sidecar/ContactPhotos.h"
#include "SolContactsKit/Sidecar/Sidecar.h"

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

namespace sol::test {
namespace {

// Tess's card: a number, then enough addresses that her page scrolls.
QByteArray tessCard(const QByteArray& org)
{
    QByteArray bytes = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Tall;Tess;;;\r\nFN:Tess Tall\r\nORG:" + org
                       + "\r\nTEL;TYPE=CELL:+1 310 555 0170\r\n";
    for (int i = 0; i < 14; ++i)
        bytes += "EMAIL;TYPE=HOME:tess" + QByteArray::number(i) + "@example.org\r\n";
    return bytes + "END:VCARD\r\n";
}

class PageStaysPutTest : public LeavingFixture
{
protected:
    PageStaysPutTest()
    {
        writeFile("home/tess.vcf", tessCard("Tandrill Corp"));
        tasks::waitFor(list().load());
        list().loader().startWatching();
    }

    // Another device's write, synced in: a new file renamed over the card.
    void anotherDeviceWrites(const QByteArray& bytes)
    {
        syncWriteFile(QStringLiteral("home/tess.vcf"), bytes);
    }

    static ContactPageView* page(MainWindow& w) { return pane(w) ? pane(w)->page() : nullptr; }
    static QScrollBar* bar(MainWindow& w) { return page(w)->scrollArea()->verticalScrollBar(); }

    // Tess chosen in the list, her page shown whole with its extras.
    void showTess(MainWindow& w)
    {
        clickRow(w, "Tess Tall");
        ASSERT_TRUE(waitFor([&] {
            return pane(w) && pane(w)->shownCard() && pane(w)->shownCard()->id() == idOf("Tess Tall")
                   && page(w)->extrasShown() && page(w)->isVisible() && bar(w)->maximum() > 0;
        }));
    }

    // The wheel turned down over the page by notches until the scroll bar
    // reaches `value` or its end.
    static void wheelDown(MainWindow& w, int value)
    {
        QWidget* viewport = page(w)->scrollArea()->viewport();
        const QPoint at = viewport->rect().center();
        for (int turns = 0; turns < 100 && bar(w)->value() < std::min(value, bar(w)->maximum()); ++turns) {
            QWheelEvent e(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
            QApplication::sendEvent(viewport, &e);
        }
    }

    // The row showing the value, if its view is on the page now.
    static FieldRow* rowShowing(MainWindow& w, const QString& value)
    {
        for (FieldRow* row : page(w)->visibleRows())
            if (row->isVisible() && cardtext::valueOf(row->valueView()) == value)
                return row;
        return nullptr;
    }

    // Where the widget is in the window.
    static QPoint inWindow(MainWindow& w, const QWidget* widget) { return widget->mapTo(&w, QPoint(0, 0)); }
};

// The user opens a row's editor on Tess's page, at its top or scrolled down
// to an address (by a double click on the value, or with the arrow keys and
// Return), and types; another device's write of her card, with a number
// and an address more, is synced in and the page is shown again; the user
// presses Return and the value is written. Nothing but the user moves the
// page's scroll bar.
TEST_F(PageStaysPutTest, ARowTypedInWhileThePersonIsShownAgainKeepsThePageWhereItWas)
{
    enum class Open { doubleClick, keys };
    const struct
    {
        const char* name;
        int scrolled; // how far the wheel scrolls the page first
        Open open;
        QString value;
        QString typed;
    } cases[] = {
        {"the number, at the top, double-clicked", 0, Open::doubleClick, QStringLiteral("+1 310 555 0170"),
         QStringLiteral("+1 310 555 0171")},
        {"an address, scrolled down, double-clicked", 300, Open::doubleClick, QStringLiteral("tess6@example.org"),
         QStringLiteral("six@example.org")},
        {"the last address, at the end, opened with the keys", 100000, Open::keys, QStringLiteral("tess13@example.org"),
         QStringLiteral("thirteen@example.org")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        anotherDeviceWrites(tessCard("Tandrill Corp"));
        ASSERT_TRUE(waitFor([&] {
            const std::optional<Person> tess = list().person(idOf("Tess Tall"));
            return tess && tess->organization() == "Tandrill Corp";
        }));
        auto w = shown();
        showTess(*w);
        if (HasFatalFailure())
            return;
        wheelDown(*w, c.scrolled);
        FieldRow* row = nullptr;
        ASSERT_TRUE(waitFor([&] { return (row = rowShowing(*w, c.value)) != nullptr; })) << c.value.toStdString();
        // Every move of the page from now on, but for the user's own
        // arrow keys.
        QList<int> moves;
        const QObject watching;
        QObject::connect(bar(*w), &QScrollBar::valueChanged, &watching, [&](int value) { moves << value; });
        int at = bar(*w)->value();
        ValueLineEdit* editor = nullptr;
        if (c.open == Open::doubleClick) {
            editor = typeOver(*w, row, c.typed);
        } else {
            // A click on the page's margin, in sight, gives it the keys.
            QTest::mouseClick(page(*w)->document(), Qt::LeftButton, {}, QPoint(4, bar(*w)->value() + 4));
            ASSERT_TRUE(waitFor([&] { return page(*w)->hasFocus(); }));
            for (int steps = 0; steps < 40 && page(*w)->markedRow() != row; ++steps)
                QTest::keyClick(page(*w), Qt::Key_Down);
            ASSERT_EQ(page(*w)->markedRow(), row);
            QTest::keyClick(page(*w), Qt::Key_Return);
            ASSERT_TRUE(waitFor([&] { return row->editor() && row->editor()->hasFocus(); }));
            QTest::keySequence(row->editor(), QKeySequence::SelectAll);
            QTest::keyClicks(row->editor(), c.typed);
            editor = row->editor();
            moves.clear();
            at = bar(*w)->value();
        }
        ASSERT_TRUE(editor);

        QByteArray synced = tessCard("Tandrill Group");
        synced.replace("END:VCARD", "TEL;TYPE=WORK:+1 310 555 0180\r\nEMAIL;TYPE=WORK:tess@work.example\r\nEND:VCARD");
        anotherDeviceWrites(synced);
        ASSERT_TRUE(waitFor([&] {
            return pane(*w)->shownCard() && pane(*w)->shownCard()->organization == "Tandrill Group"
                   && rowShowing(*w, QStringLiteral("+1 310 555 0180"));
        }));
        ASSERT_EQ(row->editor(), editor);
        QTest::keyClick(editor, Qt::Key_Return);
        ASSERT_TRUE(waitFor([&] { return onDisk("home/tess.vcf").contains(c.typed.toUtf8()); }));
        finishStartedWork();
        ASSERT_TRUE(waitFor([&] { return rowShowing(*w, c.typed) == row; }));
        QCoreApplication::processEvents();

        EXPECT_EQ(bar(*w)->value(), at);
        EXPECT_EQ(moves, QList<int>());
    }
}

// The user clicks Tess's page at its top, which marks her number, then
// scrolls to the end of the page with the wheel. Another device's write of
// her card is synced in and the page is shown again: it stays where the
// user scrolled it, not at the marked number.
TEST_F(PageStaysPutTest, APageScrolledAwayFromItsMarkStaysWhereItWasWhenShownAgain)
{
    auto w = shown();
    showTess(*w);
    if (HasFatalFailure())
        return;
    finishStartedWork();
    QCoreApplication::processEvents();
    FieldRow* number = rowShowing(*w, QStringLiteral("+1 310 555 0170"));
    ASSERT_TRUE(number);
    QTest::mouseClick(page(*w)->document(), Qt::LeftButton, {}, QPoint(4, 4));
    ASSERT_TRUE(waitFor([&] { return page(*w)->hasFocus() && page(*w)->markedRow() == number; }));
    wheelDown(*w, bar(*w)->maximum());
    ASSERT_EQ(bar(*w)->value(), bar(*w)->maximum());
    const int at = bar(*w)->value();
    QList<int> moves;
    const QObject watching;
    QObject::connect(bar(*w), &QScrollBar::valueChanged, &watching, [&](int value) { moves << value; });

    anotherDeviceWrites(tessCard("Tandrill Group"));
    ASSERT_TRUE(waitFor([&] {
        return pane(*w)->shownCard() && pane(*w)->shownCard()->organization == "Tandrill Group";
    }));
    finishStartedWork();
    QCoreApplication::processEvents();
    EXPECT_EQ(bar(*w)->value(), at);
    EXPECT_EQ(moves, QList<int>());
    EXPECT_EQ(page(*w)->markedRow(), number);
}

// The user clicks Tess's page at its top, which marks her number, scrolls
// to the end of the page with the wheel, and double-clicks her last
// address; typing there and Return send it. The keys come back to the page
// as the editor ends, and the page stays where the user scrolled it: it
// neither goes back to the marked number nor moves at all.
TEST_F(PageStaysPutTest, KeysComingBackFromARowsEditorLeaveThePageWhereItWas)
{
    auto w = shown();
    showTess(*w);
    if (HasFatalFailure())
        return;
    finishStartedWork();
    QCoreApplication::processEvents();
    QTest::mouseClick(page(*w)->document(), Qt::LeftButton, {}, QPoint(4, 4));
    ASSERT_TRUE(waitFor([&] { return page(*w)->hasFocus() && page(*w)->markedRow(); }));
    wheelDown(*w, bar(*w)->maximum());
    ASSERT_EQ(bar(*w)->value(), bar(*w)->maximum());
    FieldRow* last = nullptr;
    ASSERT_TRUE(waitFor([&] { return (last = rowShowing(*w, QStringLiteral("tess13@example.org"))) != nullptr; }));
    const int at = bar(*w)->value();
    QList<int> moves;
    const QObject watching;
    QObject::connect(bar(*w), &QScrollBar::valueChanged, &watching, [&](int value) { moves << value; });

    ValueLineEdit* editor = typeOver(*w, last, QStringLiteral("thirteen@example.org"));
    ASSERT_TRUE(editor);
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return page(*w)->hasFocus() && !last->editor(); }));
    ASSERT_TRUE(waitFor([&] { return onDisk("home/tess.vcf").contains("thirteen@example.org"); }));
    finishStartedWork();
    ASSERT_TRUE(waitFor([&] { return rowShowing(*w, QStringLiteral("thirteen@example.org")) == last; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(bar(*w)->value(), at);
    EXPECT_EQ(moves, QList<int>());
}

// The user scrolls Tess's page to its end; another device's write leaves
// her card with two addresses instead of fourteen, and the page, shown
// again, stays where it was over the room the addresses left. Once the
// user scrolls up with the wheel, that room goes: the wheel down again
// stops where the page now ends, never back over the empty room.
TEST_F(PageStaysPutTest, TheRoomAShortenedPageKeepsGoesOnceTheUserScrollsUp)
{
    auto w = shown();
    showTess(*w);
    if (HasFatalFailure())
        return;
    finishStartedWork();
    QCoreApplication::processEvents();
    wheelDown(*w, bar(*w)->maximum());
    ASSERT_EQ(bar(*w)->value(), bar(*w)->maximum());
    const int end = bar(*w)->value();

    QByteArray shorter = tessCard("Tandrill Group");
    for (int i = 2; i < 14; ++i)
        shorter.replace("EMAIL;TYPE=HOME:tess" + QByteArray::number(i) + "@example.org\r\n", "");
    anotherDeviceWrites(shorter);
    ASSERT_TRUE(waitFor([&] {
        return pane(*w)->shownCard() && pane(*w)->shownCard()->organization == "Tandrill Group"
               && pane(*w)->shownCard()->emails.size() == 2;
    }));
    finishStartedWork();
    QCoreApplication::processEvents();
    ASSERT_EQ(bar(*w)->value(), end);

    QWidget* viewport = page(*w)->scrollArea()->viewport();
    const QPoint at = viewport->rect().center();
    QWheelEvent up(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &up);
    const int scrolledUp = bar(*w)->value();
    ASSERT_LT(scrolledUp, end);
    wheelDown(*w, end);
    EXPECT_EQ(bar(*w)->value(), bar(*w)->maximum());
    EXPECT_LT(bar(*w)->value(), end);
}

// The page scrolled to its end, the user picks a circle: on its notch, or
// the stored suggestion taken with "Use", whose row then goes and leaves
// the page shorter. The person is shown again with the circle's badge, and
// the picker stays under the pointer. Another person chosen then starts at
// the top.
TEST_F(PageStaysPutTest, ACirclePickedAtTheBottomKeepsThePageWhereItWas)
{
    app->setSidecar(Sidecar::Status::ready(dir.filePath("cloud/Documents")));
    const QString tessSolID = tasks::waitFor(list().edits().ensureSolID(idOf("Tess Tall")));
    const struct
    {
        const char* name;
        bool suggested;
        ContactCircle circle;
    } cases[] = {
        {"the closest circle's notch clicked", false, ContactCircle::closest},
        {"the suggested circle taken with Use", true, ContactCircle::goodFriends},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.suggested)
            tasks::waitFor(app->photos()->setSuggestion(
                CircleSuggestion{c.circle, 0.8, {QStringLiteral("weekly calls"), QStringLiteral("warm tone")},
                                 QStringLiteral("test"), QDateTime::currentDateTimeUtc()},
                tessSolID, QStringLiteral("Tess Tall")));
        auto w = shown();
        showTess(*w);
        if (HasFatalFailure())
            return;
        CirclePicker* picker = pane(*w)->findChild<CirclePicker*>();
        ASSERT_TRUE(picker);
        ASSERT_TRUE(waitFor([&] { return picker->suggestionShown() == c.suggested; }));
        // The page settled first (its extras filled in), so that what moves
        // the picker later is the circle picked.
        finishStartedWork();
        QCoreApplication::processEvents();
        wheelDown(*w, bar(*w)->maximum());
        ASSERT_EQ(bar(*w)->value(), bar(*w)->maximum());
        ASSERT_TRUE(picker->isVisible());
        const int at = bar(*w)->value();
        const QPoint pickerAt = inWindow(*w, picker);
        QList<int> moves;
        auto watching = std::make_unique<QObject>();
        QObject::connect(bar(*w), &QScrollBar::valueChanged, watching.get(), [&](int value) { moves << value; });

        if (c.suggested) {
            QTest::mouseClick(picker->useButton(), Qt::LeftButton);
        } else {
            const int notch = int(CirclePicker::order().indexOf(std::optional<ContactCircle>(c.circle)));
            QTest::mouseClick(picker, Qt::LeftButton, {}, picker->notchRect(notch).center().toPoint());
        }
        ASSERT_TRUE(waitFor([&] {
            const std::optional<Person> tess = list().person(idOf("Tess Tall"));
            return tess && tess->circle() == c.circle;
        }));
        // The suggestion's row goes once the picker hears of the change.
        ASSERT_TRUE(waitFor([&] { return !picker->suggestionShown(); }));
        finishStartedWork();
        QCoreApplication::processEvents();
        EXPECT_EQ(bar(*w)->value(), at);
        EXPECT_EQ(moves, QList<int>());
        EXPECT_EQ(inWindow(*w, picker).y(), pickerAt.y());
        watching.reset();

        clickRow(*w, "Ann Abbot");
        ASSERT_TRUE(
            waitFor([&] { return pane(*w)->shownCard() && pane(*w)->shownCard()->id() == idOf("Ann Abbot"); }));
        EXPECT_EQ(bar(*w)->value(), 0);
    }
}

// The user chooses Tess and scrolls to the end of her page while her note
// is still being read; the read ends, with no note. The page does not move
// under the pointer: the note's place while it loads is the empty note's.
TEST_F(PageStaysPutTest, ANoteReadAfterThePageIsScrolledKeepsThePageWhereItWas)
{
    auto w = shown();
    finishStartedWork();
    book->holdAt(1, QStringLiteral("notes"));
    showTess(*w);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitFor([&] { return book->holding(); }));
    NotePanel* note = pane(*w)->findChild<NotePanel*>();
    ASSERT_TRUE(note && note->loadingLabel()->isVisible());
    wheelDown(*w, bar(*w)->maximum());
    ASSERT_EQ(bar(*w)->value(), bar(*w)->maximum());
    CirclePicker* picker = pane(*w)->findChild<CirclePicker*>();
    ASSERT_TRUE(picker && picker->isVisible());
    const int at = bar(*w)->value();
    const QPoint pickerAt = inWindow(*w, picker);

    book->release();
    ASSERT_TRUE(waitFor([&] { return !note->loadingLabel()->isVisible(); }));
    finishStartedWork();
    QCoreApplication::processEvents();
    EXPECT_EQ(bar(*w)->value(), at);
    EXPECT_EQ(inWindow(*w, picker).y(), pickerAt.y());
}

} // namespace
} // namespace sol::test
