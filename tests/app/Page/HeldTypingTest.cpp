// A value typed in a field row that can't be written now (its write was
// refused, its person's card went) is held in its row: it stays bound to the
// entries the page showed when the typing began, so sending it again never
// lands on another entry, and it stays on screen, however the alert that
// says why is closed, until it is written or dropped. Each case runs in the
// main window on a real address book with no Trash, typed and clicked the
// user's way, with another program's write made by rewriting or removing the
// card file.
#include "tests/app/Shell/LeavingFixture.h"
#include "tests/common/LogCapture.h"

#include "SolContacts/Actions/Navigation.h"
#include "SolContacts/Page/FieldPanel.h"
#include "SolContacts/Page/FieldRow.h"
#include "SolContacts/Page/PersonPane.h"
#include "SolContacts/Shell/DetailColumn.h"
#include "SolContactsKit/PeopleList/PeopleListEdits.h"

#include <QAbstractButton>
#include <QFile>
#include <QMessageBox>
#include <QSaveFile>

namespace sol::test {
namespace {

// Two home numbers and a mobile; another program then removes the first.
const QByteArray kaiaCard = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Kahale;Kaia;;;\r\nFN:Kaia Kahale\r\n"
                            "TEL;TYPE=HOME:+1 310 555 0100\r\nTEL;TYPE=HOME:+1 310 555 0101\r\n"
                            "TEL;TYPE=CELL:+1 310 555 0163\r\nEND:VCARD\r\n";
const QByteArray kaiaWithoutFirst = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Kahale;Kaia;;;\r\nFN:Kaia Kahale\r\n"
                                    "TEL;TYPE=HOME:+1 310 555 0101\r\nTEL;TYPE=CELL:+1 310 555 0163\r\n"
                                    "END:VCARD\r\n";

const QString gone = QStringLiteral("That contact no longer exists.");

// How the user closes the window's alert.
enum class Close { mouse, returnKey, escapeKey, spaceKey };
const char* nameOf(Close close)
{
    switch (close) {
    case Close::mouse: return "OK clicked";
    case Close::returnKey: return "Return";
    case Close::escapeKey: return "Escape";
    case Close::spaceKey: return "Space";
    }
    return "";
}

class HeldTypingTest : public LeavingFixture
{
protected:
    HeldTypingTest()
    {
        list().loader().startWatching();
        list().edits().setTrash(nullptr);
    }

    void otherProgramWrites(const QString& file, const std::optional<QByteArray>& bytes)
    {
        const QString path = root + QLatin1Char('/') + file;
        if (!bytes) {
            ASSERT_TRUE(QFile::remove(path));
            return;
        }
        QSaveFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(*bytes);
        ASSERT_TRUE(f.commit());
    }

    static QMessageBox* alert(MainWindow& w)
    {
        return waitFor([&] { return w.actionErrorAlert() && w.actionErrorAlert()->isVisible(); }) ? w.actionErrorAlert()
                                                                                                  : nullptr;
    }
    static bool alertUp(MainWindow& w) { return w.actionErrorAlert() && w.actionErrorAlert()->isVisible(); }
    static void close(MainWindow& w, Close how)
    {
        QMessageBox* box = alert(w);
        ASSERT_TRUE(box);
        switch (how) {
        case Close::mouse: QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton); break;
        case Close::returnKey: QTest::keyClick(box, Qt::Key_Return); break;
        case Close::escapeKey: QTest::keyClick(box, Qt::Key_Escape); break;
        case Close::spaceKey: QTest::keyClick(box->button(QMessageBox::Ok), Qt::Key_Space); break;
        }
        ASSERT_TRUE(waitFor([&] { return !box->isVisible(); }));
    }

    static FieldRow* editedRow(MainWindow& w)
    {
        if (pane(w))
            for (FieldRow* row : pane(w)->page()->findChildren<FieldRow*>())
                if (row->editor())
                    return row;
        return nullptr;
    }
    // The number of each phone row the page shows without an editor.
    static QStringList shownPhones(MainWindow& w)
    {
        QStringList out;
        if (pane(w))
            for (FieldRow* row : pane(w)->page()->visibleRows())
                if (row->isVisible() && !row->editor() && row->row() && row->row()->type == PanelRow::Type::phone)
                    out << row->row()->item.value;
        return out;
    }
    static FieldRow* phoneRowShowing(MainWindow& w, const QString& end)
    {
        if (pane(w))
            for (FieldRow* row : pane(w)->page()->visibleRows())
                if (row->isVisible() && row->row() && row->row()->type == PanelRow::Type::phone
                    && row->row()->item.value.endsWith(end))
                    return row;
        return nullptr;
    }
    bool phonesShown(MainWindow& w, qsizetype count)
    {
        return waitFor([&] { return pane(w) && pane(w)->shownCard() && pane(w)->shownCard()->phones.size() == count; });
    }

    // Kaia's page with her first home number's row being edited, and that
    // number removed from the card by another program meanwhile.
    void editFirstHomeNumberThatAnotherProgramRemoves(std::unique_ptr<MainWindow>& w, FieldRow*& first)
    {
        otherProgramWrites("home/kaia.vcf", kaiaCard);
        tasks::waitFor(list().load());
        w = shown();
        clickRow(*w, "Kaia Kahale");
        ASSERT_TRUE(phonesShown(*w, 3));
        ASSERT_TRUE(waitFor([&] { return (first = phoneRowShowing(*w, "0100")) != nullptr; }));
        QTest::mouseDClick(first->valueView(), Qt::LeftButton, {}, first->valueView()->rect().center());
        ASSERT_TRUE(waitFor([&] { return first->editor() && first->editor()->hasFocus(); }));

        otherProgramWrites("home/kaia.vcf", kaiaWithoutFirst);
        ASSERT_TRUE(phonesShown(*w, 2));
    }

    // The page's events that are already due, handled: what a click set
    // going (an editor's end, a write sent) has run.
    static void settle()
    {
        finishStartedWork();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
};

// Kaia's first home number is double-clicked; another program removes that
// line; the user types a new number and presses Return. The write is refused
// (no Trash to keep the other program's version), the value stays in its
// editor however the alert is closed, in the removed entry's place, with the
// other home number still shown beside it. Return again sends it as a change
// of the entry the page showed: it is refused again with its reason, and the
// other home number and the mobile stay on the card untouched. Escape drops
// the value and lets the user move on.
TEST_F(HeldTypingTest, AHeldValueStaysOnTheEntryItWasTypedOver)
{
    for (const Close how : {Close::mouse, Close::returnKey, Close::escapeKey}) {
        SCOPED_TRACE(nameOf(how));
        std::unique_ptr<MainWindow> w;
        FieldRow* first = nullptr;
        editFirstHomeNumberThatAnotherProgramRemoves(w, first);
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(first->editor());
        QTest::keySequence(first->editor(), QKeySequence::SelectAll);
        QTest::keyClicks(first->editor(), "+1 310 555 0199");
        QTest::keyClick(first->editor(), Qt::Key_Return);
        QMessageBox* box = alert(*w);
        ASSERT_TRUE(box);
        const QString why = box->informativeText();
        EXPECT_TRUE(why.contains("Nothing was saved.")) << why.toStdString();
        finishStartedWork();
        close(*w, how);

        FieldRow* held = editedRow(*w);
        ASSERT_TRUE(held);
        EXPECT_EQ(held->editor()->text(), "+1 310 555 0199");
        EXPECT_EQ(held->editingShown()->value, "+1 310 555 0100");
        ASSERT_TRUE(waitFor([&] { return shownPhones(*w).size() == 2; })) << shownPhones(*w).join(", ").toStdString();
        EXPECT_EQ(shownPhones(*w), (QStringList{"+1 310 555 0101", "+1 310 555 0163"}));
        EXPECT_EQ(onDisk("home/kaia.vcf"), kaiaWithoutFirst);

        book->writes.clear();
        clickInto(*w, held->editor());
        QTest::keyClick(held->editor(), Qt::Key_Return);
        ASSERT_TRUE(alert(*w));
        EXPECT_EQ(alert(*w)->informativeText(), why);
        finishStartedWork();
        EXPECT_EQ(onDisk("home/kaia.vcf"), kaiaWithoutFirst);
        close(*w, how);
        held = editedRow(*w);
        ASSERT_TRUE(held);
        EXPECT_EQ(held->editor()->text(), "+1 310 555 0199");

        // Held, it keeps the page: another person waits until it is dropped.
        clickRow(*w, "Cy Cole");
        ASSERT_TRUE(alert(*w));
        EXPECT_EQ(w->detailColumn()->shownPersonID(), idOf("Kaia Kahale"));
        close(*w, how);
        clickInto(*w, held->editor());
        QTest::keyClick(held->editor(), Qt::Key_Escape);
        EXPECT_TRUE(waitFor([&] { return w->detailColumn()->shownPersonID() == idOf("Cy Cole"); }));
        finishStartedWork();
        EXPECT_EQ(onDisk("home/kaia.vcf"), kaiaWithoutFirst);
        EXPECT_FALSE(alertUp(*w));
    }
}

// An entry another program removed while its row was being edited stays on
// the page only as long as the edit: Escape, whether the value was held after
// a refusal or never sent, leaves the page showing the card as it is.
TEST_F(HeldTypingTest, AnEditDroppedOverARemovedEntryLeavesThePageAsTheCardIs)
{
    for (const bool refusedFirst : {true, false}) {
        SCOPED_TRACE(refusedFirst ? "held after a refusal" : "never sent");
        std::unique_ptr<MainWindow> w;
        FieldRow* first = nullptr;
        editFirstHomeNumberThatAnotherProgramRemoves(w, first);
        if (HasFatalFailure())
            return;
        FieldRow* editing = editedRow(*w);
        ASSERT_TRUE(editing);
        QTest::keySequence(editing->editor(), QKeySequence::SelectAll);
        QTest::keyClicks(editing->editor(), "+1 310 555 0199");
        if (refusedFirst) {
            QTest::keyClick(editing->editor(), Qt::Key_Return);
            finishStartedWork();
            close(*w, Close::returnKey);
            editing = editedRow(*w);
            ASSERT_TRUE(editing);
            clickInto(*w, editing->editor());
        }
        QTest::keyClick(editing->editor(), Qt::Key_Escape);

        EXPECT_TRUE(waitFor([&] {
            return editedRow(*w) == nullptr
                   && shownPhones(*w) == QStringList{"+1 310 555 0101", "+1 310 555 0163"};
        })) << shownPhones(*w).join(", ").toStdString();
        finishStartedWork();
        EXPECT_EQ(onDisk("home/kaia.vcf"), kaiaWithoutFirst);
    }
}

// Ann's only number is changed on her phone while the user types another
// one over it: the write is refused, and whichever way the alert is closed,
// with the keys or the mouse, the typed number stays in its row; choosing
// someone else says why again instead of dropping it. So it does when the
// user presses Return twice, the second meant for the alert before it
// showed: that Return reaches the page, which opens the row again.
TEST_F(HeldTypingTest, ATypedNumberRefusedOverTheSameNumberChangedElsewhereIsNeverLostSilently)
{
    const struct
    {
        Close how;
        bool returnTwice;
    } cases[] = {{Close::mouse, false},
                 {Close::returnKey, false},
                 {Close::escapeKey, false},
                 {Close::spaceKey, false},
                 {Close::returnKey, true}};
    for (const auto& [how, returnTwice] : cases) {
        SCOPED_TRACE(nameOf(how));
        SCOPED_TRACE(returnTwice ? "Return twice" : "Return once");
        const QByteArray ann = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Abbot;Ann;;;\r\nFN:Ann Abbot\r\nORG:Tandrill Corp\r\n"
                               "TEL;TYPE=CELL:+1 (213) 555-0100\r\nEND:VCARD\r\n";
        otherProgramWrites("home/ann.vcf", ann);
        tasks::waitFor(list().load());
        auto w = shown();
        FieldRow* row = typeIntoPhone(*w, "Ann Abbot", "555-0142");
        ASSERT_TRUE(row);
        QByteArray changed = ann;
        changed.replace("555-0100", "555-0199");
        otherProgramWrites("home/ann.vcf", changed);
        ASSERT_TRUE(waitFor([&] {
            return pane(*w)->shownCard() && pane(*w)->shownCard()->phones.size() == 1
                   && pane(*w)->shownCard()->phones.first().value.endsWith("555-0199");
        }));
        ASSERT_TRUE(row->editor());
        QTest::keyClick(row->editor(), Qt::Key_Return);
        // The second Return goes to the page, whether the refusal has put the
        // value back into its editor by then or not.
        if (returnTwice)
            QTest::keyClick(pane(*w)->page(), Qt::Key_Return);
        QMessageBox* box = alert(*w);
        ASSERT_TRUE(box);
        const QString why = box->informativeText();
        finishStartedWork();
        close(*w, how);
        ASSERT_TRUE(editedRow(*w));
        EXPECT_EQ(editedRow(*w)->editor()->text(), "555-0142");

        clickRow(*w, "Cy Cole");
        ASSERT_TRUE(alert(*w));
        EXPECT_EQ(alert(*w)->informativeText(), why);
        EXPECT_EQ(w->detailColumn()->shownPersonID(), idOf("Ann Abbot"));
        close(*w, how);
        ASSERT_TRUE(editedRow(*w));
        EXPECT_EQ(editedRow(*w)->editor()->text(), "555-0142");
        finishStartedWork();
        EXPECT_EQ(onDisk("home/ann.vcf"), changed);
    }
}

// Ann's card is deleted by another program while her phone's row holds
// typing. Nothing is said then, the user did nothing; clicks on the page
// (the typed value, the name, the other panels) say nothing and send
// nothing either; each attempt to choose someone else says it once.
TEST_F(HeldTypingTest, AGoneContactIsToldOncePerAttemptToLeave)
{
    auto w = shown();
    FieldRow* row = typeIntoPhone(*w, "Ann Abbot", "555-0142");
    ASSERT_TRUE(row);
    const QString ann = idOf("Ann Abbot");
    LogCapture log;
    const auto told = [&] { return log.starting("shown to user: " + gone).size(); };
    otherProgramWrites("home/ann.vcf", std::nullopt);
    ASSERT_TRUE(waitFor([&] { return !list().person(ann); }));
    settle();
    EXPECT_FALSE(alertUp(*w));
    EXPECT_EQ(told(), 0);

    FieldRow* held = editedRow(*w);
    ASSERT_TRUE(held);
    for (QWidget* where : {static_cast<QWidget*>(held->editor()), static_cast<QWidget*>(pane(*w)->page()),
                           static_cast<QWidget*>(held->labelView()), static_cast<QWidget*>(pane(*w)->notePanel())}) {
        QTest::mouseClick(where, Qt::LeftButton);
        settle();
        EXPECT_FALSE(alertUp(*w));
    }
    EXPECT_EQ(told(), 0);

    for (const QString& other : {QStringLiteral("Cy Cole"), QStringLiteral("Bea Brook")}) {
        clickRow(*w, other);
        ASSERT_TRUE(alert(*w));
        settle();
        close(*w, Close::returnKey);
    }
    EXPECT_EQ(told(), 2);
    ASSERT_TRUE(editedRow(*w));
    EXPECT_EQ(editedRow(*w)->editor()->text(), "555-0142");
    EXPECT_EQ(w->detailColumn()->shownPersonID(), ann);
    clickInto(*w, editedRow(*w)->editor());
    QTest::keyClick(editedRow(*w)->editor(), Qt::Key_Escape);
    EXPECT_TRUE(waitFor([&] { return w->detailColumn()->shownPersonID() == idOf("Bea Brook"); }));
}

// A number's write fails (the disk full) and nothing of it reaches the card.
// Kaia's second home number is typed over and its write refused (the disk
// full): the value is held in that number's own row, between the first home
// number and the mobile, never in a copy of its entry put in beside it. So
// it stays when another program then writes the card (her mobile changed)
// and the page is shown again.
TEST_F(HeldTypingTest, AHeldValueStaysInItsOwnRowBesideANumberOfTheSameLabel)
{
    otherProgramWrites("home/kaia.vcf", kaiaCard);
    tasks::waitFor(list().load());
    auto w = shown();
    clickRow(*w, "Kaia Kahale");
    ASSERT_TRUE(phonesShown(*w, 3));
    FieldRow* second = nullptr;
    ASSERT_TRUE(waitFor([&] { return (second = phoneRowShowing(*w, "0101")) != nullptr; }));
    ASSERT_TRUE(typeOver(*w, second, "+1 310 555 0199"));
    book->failAt(1, QStringLiteral("save"));
    QTest::keyClick(second->editor(), Qt::Key_Return);
    ASSERT_TRUE(alert(*w));
    finishStartedWork();
    close(*w, Close::mouse);

    // The phone panel's entries, each as its row shows it: the held one by
    // the entry its typing began on.
    const auto phones = [&] {
        QStringList out;
        for (FieldPanel* panel : pane(*w)->page()->panels())
            if (panel->kind() == FieldKind::phone)
                for (int entry = 0; entry < panel->entryCount(); ++entry) {
                    const FieldRow* row = panel->rowFor(entry);
                    if (!row || !row->row() || row->row()->type != PanelRow::Type::phone)
                        out << QStringLiteral("(not a phone row)");
                    else if (row->editor())
                        out << QStringLiteral("held over ") + row->editingShown()->value;
                    else
                        out << row->row()->item.value;
                }
        return out;
    };
    const QStringList held{"+1 310 555 0100", "held over +1 310 555 0101", "+1 310 555 0163"};
    EXPECT_EQ(phones(), held);
    ASSERT_TRUE(editedRow(*w));
    EXPECT_EQ(editedRow(*w)->editor()->text(), "+1 310 555 0199");

    QByteArray mobileChanged = kaiaCard;
    mobileChanged.replace("0163", "0164");
    otherProgramWrites("home/kaia.vcf", mobileChanged);
    ASSERT_TRUE(waitFor([&] {
        return pane(*w)->shownCard() && pane(*w)->shownCard()->phones.size() == 3
               && pane(*w)->shownCard()->phones.last().value == "+1 310 555 0164";
    }));
    finishStartedWork();
    QCoreApplication::processEvents();
    EXPECT_EQ(phones(), (QStringList{"+1 310 555 0100", "held over +1 310 555 0101", "+1 310 555 0164"}));
    ASSERT_TRUE(editedRow(*w));
    EXPECT_EQ(editedRow(*w)->editor()->text(), "+1 310 555 0199");
    EXPECT_EQ(onDisk("home/kaia.vcf"), mobileChanged);
}

// Sent again from its row, or dropped and typed anew over the number the
// page shows again, it is written: the page's memory of its own writes does
// not take the failed one for landed, which would make the next write start
// from a number the card never held (nothing written, or a clash refused).
TEST_F(HeldTypingTest, ANumberWhoseWriteFailedIsWrittenWhenSentAgain)
{
    for (const bool typedAnew : {false, true}) {
        SCOPED_TRACE(typedAnew ? "dropped and typed anew" : "sent again from its row");
        const QByteArray ann = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Abbot;Ann;;;\r\nFN:Ann Abbot\r\nORG:Tandrill Corp\r\n"
                               "TEL;TYPE=CELL:+1 (213) 555-0100\r\nEND:VCARD\r\n";
        otherProgramWrites("home/ann.vcf", ann);
        tasks::waitFor(list().load());
        auto w = shown();
        FieldRow* row = typeIntoPhone(*w, "Ann Abbot", "555-0142");
        ASSERT_TRUE(row);
        book->failAt(1, QStringLiteral("save"));
        QTest::keyClick(row->editor(), Qt::Key_Return);
        ASSERT_TRUE(alert(*w));
        finishStartedWork();
        close(*w, Close::mouse);
        EXPECT_EQ(onDisk("home/ann.vcf"), ann);
        FieldRow* held = editedRow(*w);
        ASSERT_TRUE(held);
        ASSERT_EQ(held->editor()->text(), "555-0142");
        clickInto(*w, held->editor());
        if (typedAnew) {
            QTest::keyClick(held->editor(), Qt::Key_Escape);
            ASSERT_TRUE(waitFor([&] { return !editedRow(*w) && phoneRow(*w); }));
            FieldRow* again = phoneRow(*w);
            QTest::mouseDClick(again->valueView(), Qt::LeftButton, {}, again->valueView()->rect().center());
            ASSERT_TRUE(waitFor([&] { return again->editor() && again->editor()->hasFocus(); }));
            QTest::keySequence(again->editor(), QKeySequence::SelectAll);
            QTest::keyClicks(again->editor(), "555-0142");
            held = again;
        }
        QTest::keyClick(held->editor(), Qt::Key_Return);
        finishStartedWork();
        QByteArray written = ann;
        written.replace("+1 (213) 555-0100", "555-0142");
        EXPECT_TRUE(waitFor([&] { return onDisk("home/ann.vcf") == written; })) << onDisk("home/ann.vcf").toStdString();
        EXPECT_FALSE(alertUp(*w)) << w->actionErrorAlert()->informativeText().toStdString();
        EXPECT_FALSE(editedRow(*w));
    }
}

} // namespace
} // namespace sol::test
