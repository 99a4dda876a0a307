// The page's writes in main windows over a real address book that can hold
// or fail a write: a person's field and note writes from every window go
// through one queue, in the order they were made; a write waiting its turn
// is already in the work the app waits for before it goes; and a field
// whose write failed shows what the disk holds, not what was typed.
#include "tests/app/Shell/LeavingFixture.h"

#include "SolContacts/Editor/CirclePicker.h"
#include "SolContacts/Widgets/CheckRow.h"

#include <QMessageBox>
#include <QPushButton>

namespace sol::test {
namespace {

class PageWritesTest : public LeavingFixture
{
protected:
    ~PageWritesTest() override
    {
        // A write still held would keep its task waiting for ever.
        book->release();
    }

    // The writes of the person's cards that reached the address book, in order.
    QStringList writesOf(const QString& name)
    {
        QStringList ops;
        for (const QString& write : std::as_const(book->writes))
            if (write.contains(idOf(name)))
                ops << write.section(QLatin1Char(' '), 0, 0);
        return ops;
    }

    // The note typed on the person's page in the window, and its Save clicked.
    void saveNote(MainWindow& w, const QString& name, const QString& text)
    {
        QPlainTextEdit* typed = typeIntoNote(w, name, text);
        ASSERT_TRUE(typed);
        QPushButton* save = pane(w)->notePanel()->saveButton();
        ASSERT_TRUE(waitFor([&] { return save->isVisible() && save->isEnabled(); }));
        QTest::mouseClick(save, Qt::LeftButton);
    }

    // A number typed over the person's phone in the window and Return
    // pressed, its save held at the address book.
    void holdAPhoneSave(MainWindow& w, const QString& name, const QString& number)
    {
        FieldRow* row = typeIntoPhone(w, name, number);
        ASSERT_TRUE(row && row->editor());
        book->holdAt(1, QStringLiteral("save"));
        QTest::keyClick(row->editor(), Qt::Key_Return);
        ASSERT_TRUE(waitFor([&] { return book->holding(); }));
    }

    // The page's archive switch: the check row labelled "Archived".
    static CheckRow* archiveRow(MainWindow& w)
    {
        for (CheckRow* row : pane(w)->findChildren<CheckRow*>())
            for (QLabel* label : row->label()->findChildren<QLabel*>())
                if (label->text() == "Archived")
                    return row;
        return nullptr;
    }
};

// Two windows on one person, writes made in both while the first is held
// at the address book: none of the later ones starts until the one before it
// ended, so the last one made is what the card holds.
TEST_F(PageWritesTest, TwoWindowsOnOnePersonWriteInTheOrderMade)
{
    const std::unique_ptr<MainWindow> first = shown();
    const std::unique_ptr<MainWindow> second = shown();
    holdAPhoneSave(*first, "Ann Abbot", "555-0171");
    if (HasFatalFailure())
        return;

    FieldRow* row = typeIntoPhone(*second, "Ann Abbot", "555-0172");
    ASSERT_TRUE(row && row->editor());
    QTest::keyClick(row->editor(), Qt::Key_Return);
    saveNote(*first, "Ann Abbot", "Met at the lake");
    saveNote(*second, "Ann Abbot", "Plays the cello");
    finishStartedWork();
    // Queued behind the held save: nothing of Ann's has reached the store
    // (the held write is counted once it goes on).
    EXPECT_EQ(writesOf("Ann Abbot"), QStringList());

    book->release();
    ASSERT_TRUE(waitFor([&] { return list().work().idle(); }));
    // The two numbers, then the notes (a note is saved again each time its
    // field loses the keys before the save has landed). The second window
    // showed the number as it was before the first's: its save meets the
    // first's number, keeps that card in the Trash, and is written again.
    const QStringList ops = writesOf("Ann Abbot");
    ASSERT_GE(ops.size(), 5) << ops.join(", ").toStdString();
    EXPECT_EQ(ops.mid(0, 3), QStringList({"save", "save", "save"}));
    EXPECT_EQ(ops.mid(3).filter("setNote").size(), ops.size() - 3) << ops.join(", ").toStdString();
    const QByteArray card = onDisk("home/ann.vcf");
    EXPECT_TRUE(card.contains("555-0172")) << card.toStdString();
    EXPECT_FALSE(card.contains("555-0171")) << card.toStdString();
    EXPECT_TRUE(card.contains("NOTE:Plays the cello")) << card.toStdString();
    EXPECT_FALSE(list().actionError());
}

// The circle and the archive switch, set in another window while a save of
// the person's is held, wait their turn behind it, then land in the order
// they were made.
TEST_F(PageWritesTest, TheCircleAndTheArchiveSwitchWaitForThePersonsEarlierWrites)
{
    const std::unique_ptr<MainWindow> first = shown();
    const std::unique_ptr<MainWindow> second = shown();
    holdAPhoneSave(*first, "Ann Abbot", "555-0176");
    if (HasFatalFailure())
        return;

    second->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(second.get()));
    clickRow(*second, "Ann Abbot");
    CirclePicker* picker = nullptr;
    CheckRow* archive = nullptr;
    ASSERT_TRUE(waitFor([&] {
        if (!pane(*second) || !pane(*second)->shownCard() || pane(*second)->shownCard()->id() != idOf("Ann Abbot"))
            return false;
        picker = pane(*second)->findChild<CirclePicker*>();
        archive = archiveRow(*second);
        return picker && archive && picker->isVisible() && archive->isVisible();
    }));
    const int closest = int(CirclePicker::order().indexOf(ContactCircle::closest));
    QTest::mouseClick(picker, Qt::LeftButton, {}, picker->notchRect(closest).center().toPoint());
    QTest::mouseClick(archive, Qt::LeftButton, {}, archive->rect().center());
    finishStartedWork();
    EXPECT_EQ(writesOf("Ann Abbot"), QStringList());

    book->release();
    ASSERT_TRUE(waitFor([&] { return list().work().idle(); }));
    EXPECT_EQ(writesOf("Ann Abbot"), QStringList({"save", "setCircle", "setHidden"}));
    EXPECT_TRUE(onDisk("home/ann.vcf").contains("555-0176"));
    EXPECT_FALSE(list().actionError());
}

// A write made while another of the person's is held waits its turn, and
// while it waits it is already in the work under way: whoever waits on that
// work (Quit, the close of the last window) waits for it too.
TEST_F(PageWritesTest, AWriteWaitingItsTurnIsAlreadyInTheWorkUnderWay)
{
    const std::unique_ptr<MainWindow> w = shown();
    holdAPhoneSave(*w, "Ann Abbot", "555-0173");
    if (HasFatalFailure())
        return;
    const qsizetype held = list().work().entries().size();
    ASSERT_GE(held, 1);

    FieldRow* row = typeIntoPhone(*w, "Ann Abbot", "555-0174");
    ASSERT_TRUE(row && row->editor());
    QTest::keyClick(row->editor(), Qt::Key_Return);
    finishStartedWork();
    // The held save is counted once it goes on: no other has started.
    EXPECT_EQ(savesOf("Ann Abbot"), 0);
    EXPECT_EQ(list().work().entries().size(), held + 1);

    book->release();
    ASSERT_TRUE(waitFor([&] { return list().work().idle(); }));
    EXPECT_TRUE(onDisk("home/ann.vcf").contains("555-0174"));
}

// A number typed on the page whose write fails at the store: once the
// window's alert says so, the page shows the number the card still holds,
// and so after OK too.
TEST_F(PageWritesTest, AFailedFieldWriteShowsWhatTheDiskHolds)
{
    const std::unique_ptr<MainWindow> w = shown();
    // The page as the user sees it after a moment, its pictures read: what
    // it shows comes from no later load of its own.
    clickRow(*w, "Ann Abbot");
    ASSERT_TRUE(waitFor([&] { return pane(*w) && pane(*w)->shownCard() && pane(*w)->picturesLoaded(); }));
    FieldRow* row = typeIntoPhone(*w, "Ann Abbot", "555-0175");
    ASSERT_TRUE(row && row->editor());
    const QByteArray before = onDisk("home/ann.vcf");
    ASSERT_TRUE(before.contains("555-0100"));
    // The write fails without touching the book's files: no change on disk
    // makes the page read the card again by chance.
    book->failAt(1, QStringLiteral("save"));
    QTest::keyClick(row->editor(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return w->actionErrorAlert() && w->actionErrorAlert()->isVisible(); }));
    EXPECT_EQ(w->actionErrorAlert()->informativeText(), "The disk is full.");
    EXPECT_EQ(onDisk("home/ann.vcf"), before);

    // The value typed stays in the row's editor, for the user to send again
    // or drop; dropped, the row shows what the disk holds, never the value
    // that was not written.
    w->actionErrorAlert()->button(QMessageBox::Ok)->click();
    FieldRow* held = nullptr;
    ASSERT_TRUE(waitFor([&] {
        held = phoneRow(*w);
        return held && held->editor();
    }));
    EXPECT_EQ(held->editor()->text(), "555-0175");
    QTest::keyClick(held->editor(), Qt::Key_Escape);
    const auto shownNumber = [&] {
        FieldRow* phone = phoneRow(*w);
        return phone && !phone->editor() ? phone->valueView()->text() : QString();
    };
    EXPECT_TRUE(waitFor([&] { return shownNumber().contains("555-0100"); })) << shownNumber().toStdString();
    finishStartedWork();
    EXPECT_TRUE(shownNumber().contains("555-0100")) << shownNumber().toStdString();
    EXPECT_EQ(onDisk("home/ann.vcf"), before);
}

// The archive switch whose write fails at the store: the window's alert
// says why, and the switch shows the flag the card still holds.
TEST_F(PageWritesTest, AFailedArchiveSwitchSaysWhyAndShowsWhatTheDiskHolds)
{
    const std::unique_ptr<MainWindow> w = shown();
    clickRow(*w, "Ann Abbot");
    CheckRow* archive = nullptr;
    ASSERT_TRUE(waitFor([&] {
        archive = pane(*w) && pane(*w)->shownCard() ? archiveRow(*w) : nullptr;
        return archive && archive->isVisible();
    }));
    ASSERT_FALSE(archive->isOn());
    const QByteArray before = onDisk("home/ann.vcf");
    book->failAt(1, QStringLiteral("setHidden"));
    QTest::mouseClick(archive, Qt::LeftButton, {}, archive->rect().center());
    ASSERT_TRUE(waitFor([&] { return w->actionErrorAlert() && w->actionErrorAlert()->isVisible(); }));
    EXPECT_EQ(w->actionErrorAlert()->informativeText(), "The disk is full.");
    EXPECT_EQ(onDisk("home/ann.vcf"), before);
    EXPECT_TRUE(waitFor([&] { return !archive->isOn(); }));
    w->actionErrorAlert()->button(QMessageBox::Ok)->click();
}

} // namespace
} // namespace sol::test
