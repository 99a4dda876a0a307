// A value typed on the contact page whose write is refused is told in the
// window's alert once for each try of the user (Return, choosing someone
// else), never by a change of the list: another device writing the card
// while the value is held says nothing, nor does its deletion. With several
// rows holding refused values, the alert gives the newest refusal's reason;
// a row typed in again while its earlier write is on its way keeps the new
// typing when that write is refused. Each case runs in the main window on a
// real address book, typed and clicked the user's way, with another device's
// write made by writing the card file anew.
#include "tests/app/Shell/LeavingFixture.h"
#include "tests/common/LogCapture.h"

#include "Platform/ContactStore/ContactStoreError.h"
#include "SolContacts/Actions/Navigation.h"
#include "SolContacts/Page/FieldRow.h"
#include "SolContacts/People/SidebarModel.h"
#include "SolContacts/Page/PersonPane.h"
#include "SolContacts/Shell/DetailColumn.h"
#include "SolContacts/Widgets/CardText.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QSignalSpy>

namespace sol::test {
namespace {

// Rae's card: a number and an address, each its own row.
QByteArray raeCard(const QByteArray& org)
{
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Rowe;Rae;;;\r\nFN:Rae Rowe\r\nORG:" + org
           + "\r\nTEL;TYPE=CELL:+1 310 555 0150\r\nEMAIL;TYPE=HOME:rae@example.org\r\nEND:VCARD\r\n";
}

// A write that fails in the store with the reason given.
std::exception_ptr failing(const QString& why)
{
    return std::make_exception_ptr(ContactStoreError(ContactStoreError::ioFailure, why));
}

class RefusalToldOnceTest : public LeavingFixture
{
protected:
    RefusalToldOnceTest()
    {
        writeFile("home/rae.vcf", raeCard("Tandrill Corp"));
        tasks::waitFor(list().load());
        list().loader().startWatching();
    }

    // Another device's write, synced in: a new file renamed over the card.
    void anotherDeviceWrites(const QByteArray& bytes)
    {
        syncWriteFile(QStringLiteral("home/rae.vcf"), bytes);
    }
    // Rae's page has her card with that organization.
    bool pageHasOrg(MainWindow& w, const QString& org)
    {
        return waitFor([&] {
            return pane(w) && pane(w)->shownCard() && pane(w)->shownCard()->id() == idOf("Rae Rowe")
                   && pane(w)->shownCard()->organization == org;
        });
    }
    static QString orgShown(MainWindow& w) { return cardtext::valueOf(pane(w)->page()->orgLabel()); }

    static bool alertUp(MainWindow& w) { return w.actionErrorAlert() && w.actionErrorAlert()->isVisible(); }
    static QMessageBox* alert(MainWindow& w)
    {
        return waitFor([&] { return alertUp(w); }) ? w.actionErrorAlert() : nullptr;
    }
    static void dismiss(MainWindow& w)
    {
        ASSERT_TRUE(alert(w));
        QTest::mouseClick(w.actionErrorAlert()->button(QMessageBox::Ok), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return !alertUp(w); }));
    }

    // The row of Rae's page showing the value, editor open or not.
    static FieldRow* rowOf(MainWindow& w, const QString& value)
    {
        if (pane(w))
            for (FieldRow* row : pane(w)->page()->visibleRows())
                if (row->isVisible() && row->row() && row->row()->item.value == value)
                    return row;
        return nullptr;
    }
    // The row whose editor is open over the entry shown as `value`.
    static FieldRow* editing(MainWindow& w, const QString& value)
    {
        if (pane(w))
            for (FieldRow* row : pane(w)->page()->findChildren<FieldRow*>())
                if (row->editor() && row->editingShown() && row->editingShown()->value == value)
                    return row;
        return nullptr;
    }

    // Rae's page, chosen by a click, and shown.
    void showRae(MainWindow& w)
    {
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        clickRow(w, "Rae Rowe");
        ASSERT_TRUE(pageHasOrg(w, "Tandrill Corp"));
        ASSERT_TRUE(waitFor([&] { return rowOf(w, "+1 310 555 0150") && rowOf(w, "rae@example.org"); }));
    }

    // The page's events already due, handled: what a write's end or a
    // reload set going has run.
    static void settle()
    {
        finishStartedWork();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
};

// A number refused (the disk full), its alert closed, the number held in
// its row. Another device then writes Rae's card twice: the page shows each
// write and says nothing. Choosing someone else tells it once; the device's
// next write says nothing more; choosing Rae again says nothing, and
// choosing someone else after that is a new try, told once more; Return
// sends the number, written now.
TEST_F(RefusalToldOnceTest, ARefusalIsToldOncePerTryNotWhenAnotherDeviceWritesTheCard)
{
    auto w = shown();
    showRae(*w);
    if (HasFatalFailure())
        return;
    LogCapture log;
    const auto told = [&] { return log.starting("shown to user: ").size(); };
    ValueLineEdit* editor = typeOver(*w, rowOf(*w, "+1 310 555 0150"), "+1 310 555 0199");
    ASSERT_TRUE(editor);
    book->failAt(1, QStringLiteral("save"), failing(QStringLiteral("The disk is full.")));
    QTest::keyClick(editor, Qt::Key_Return);
    QMessageBox* box = alert(*w);
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->informativeText().contains("The disk is full.")) << box->informativeText().toStdString();
    settle();
    dismiss(*w);
    EXPECT_EQ(told(), 1);
    ASSERT_TRUE(editing(*w, "+1 310 555 0150"));
    EXPECT_EQ(editing(*w, "+1 310 555 0150")->editor()->text(), "+1 310 555 0199");

    for (const char* org : {"Tandrill Group", "Tandrill Holdings"}) {
        SCOPED_TRACE(org);
        anotherDeviceWrites(raeCard(org));
        ASSERT_TRUE(pageHasOrg(*w, QString::fromLatin1(org)));
        settle();
        EXPECT_FALSE(alertUp(*w));
        EXPECT_EQ(told(), 1);
        // The page shows the write, the typing held over it.
        EXPECT_EQ(orgShown(*w), org);
        ASSERT_TRUE(editing(*w, "+1 310 555 0150"));
    }

    // A try to leave is told, once, and the device's next write while the
    // column waits says nothing more.
    clickRow(*w, "Cy Cole");
    ASSERT_TRUE(alert(*w));
    EXPECT_TRUE(w->actionErrorAlert()->informativeText().contains("The disk is full."));
    settle();
    dismiss(*w);
    EXPECT_EQ(told(), 2);
    anotherDeviceWrites(raeCard("Tandrill Partners"));
    ASSERT_TRUE(pageHasOrg(*w, "Tandrill Partners"));
    settle();
    EXPECT_FALSE(alertUp(*w));
    EXPECT_EQ(told(), 2);
    EXPECT_EQ(w->detailColumn()->shownPersonID(), idOf("Rae Rowe"));

    clickRow(*w, "Rae Rowe");
    settle();
    anotherDeviceWrites(raeCard("Tandrill Inc"));
    ASSERT_TRUE(pageHasOrg(*w, "Tandrill Inc"));
    settle();
    EXPECT_FALSE(alertUp(*w));
    EXPECT_EQ(told(), 2);

    // Back on Rae, choosing Cy again is a new try, told once more.
    clickRow(*w, "Cy Cole");
    ASSERT_TRUE(alert(*w));
    EXPECT_TRUE(w->actionErrorAlert()->informativeText().contains("The disk is full."));
    settle();
    dismiss(*w);
    EXPECT_EQ(told(), 3);
    clickRow(*w, "Rae Rowe");
    settle();
    EXPECT_FALSE(alertUp(*w));
    EXPECT_EQ(told(), 3);

    FieldRow* held = editing(*w, "+1 310 555 0150");
    ASSERT_TRUE(held);
    clickInto(*w, held->editor());
    QTest::keyClick(held->editor(), Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] { return onDisk("home/rae.vcf").contains("+1 310 555 0199"); }));
    settle();
    EXPECT_FALSE(alertUp(*w));
    EXPECT_EQ(told(), 3);
    EXPECT_FALSE(editing(*w, "+1 310 555 0150"));
}

// Rae's card is deleted by another device while her number's row holds
// typing: nothing is said until the user tries something. Each Return in
// the row and each choice of someone else tells it once; another device's
// write of another card meanwhile says nothing.
TEST_F(RefusalToldOnceTest, AGoneContactIsToldOncePerTry)
{
    auto w = shown();
    showRae(*w);
    if (HasFatalFailure())
        return;
    LogCapture log;
    const QString gone = QStringLiteral("That contact no longer exists.");
    const auto told = [&] { return log.starting("shown to user: " + gone).size(); };
    ValueLineEdit* editor = typeOver(*w, rowOf(*w, "+1 310 555 0150"), "+1 310 555 0199");
    ASSERT_TRUE(editor);
    ASSERT_TRUE(QFile::remove(root + QStringLiteral("/home/rae.vcf")));
    ASSERT_TRUE(waitFor([&] { return !list().person(idOf("Rae Rowe")) && !list().person(pane(*w)->person()->id()); }));
    settle();
    EXPECT_FALSE(alertUp(*w));
    EXPECT_EQ(told(), 0);
    EXPECT_EQ(editor->text(), "+1 310 555 0199");

    for (int tries = 1; tries <= 2; ++tries) {
        SCOPED_TRACE(tries);
        FieldRow* row = editing(*w, "+1 310 555 0150");
        ASSERT_TRUE(row);
        clickInto(*w, row->editor());
        QTest::keyClick(row->editor(), Qt::Key_Return);
        ASSERT_TRUE(alert(*w));
        EXPECT_EQ(w->actionErrorAlert()->informativeText(), gone);
        settle();
        dismiss(*w);
        EXPECT_EQ(told(), tries);
        // Another card written meanwhile is no try of the user.
        writeFile("work/cy.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Cole;Cy;;;\r\nFN:Cy Cole\r\nORG:Orbit "
                                     + QByteArray::number(tries) + "\r\nEND:VCARD\r\n");
        ASSERT_TRUE(waitFor([&] {
            const std::optional<Person> cy = list().person(idOf("Cy Cole"));
            return cy && cy->organization() == "Orbit " + QString::number(tries);
        }));
        settle();
        EXPECT_FALSE(alertUp(*w));
        EXPECT_EQ(told(), tries);
    }

    clickRow(*w, "Cy Cole");
    ASSERT_TRUE(alert(*w));
    settle();
    dismiss(*w);
    EXPECT_EQ(told(), 3);
    ASSERT_TRUE(editing(*w, "+1 310 555 0150"));
    EXPECT_EQ(editing(*w, "+1 310 555 0150")->editor()->text(), "+1 310 555 0199");
    clickInto(*w, editing(*w, "+1 310 555 0150")->editor());
    QTest::keyClick(editing(*w, "+1 310 555 0150")->editor(), Qt::Key_Escape);
    EXPECT_TRUE(waitFor([&] { return w->detailColumn()->shownPersonID() == idOf("Cy Cole"); }));
    settle();
    EXPECT_FALSE(alertUp(*w));
    EXPECT_EQ(told(), 3);
}

// Rae's card is deleted by another device while her number's row holds
// typing, and the user drops the typing with Escape, without choosing
// anyone else first: at once, or after a Return in the row was told why it
// can't be written. The column lets go of the gone contact's page.
TEST_F(RefusalToldOnceTest, TypingDroppedOnAGoneContactsPageLetsTheColumnGo)
{
    const QString gone = QStringLiteral("That contact no longer exists.");
    const struct
    {
        const char* name;
        int returns; // Returns pressed in the row before Escape
    } cases[] = {{"dropped at once", 0}, {"dropped after a Return was told", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile("home/rae.vcf", raeCard("Tandrill Corp"));
        ASSERT_TRUE(waitFor([&] { return list().person(idOf("Rae Rowe")).has_value(); }));
        const QString rae = idOf("Rae Rowe");
        auto w = shown();
        showRae(*w);
        if (HasFatalFailure())
            return;
        LogCapture log;
        const auto told = [&] { return log.starting("shown to user: " + gone).size(); };
        ASSERT_TRUE(typeOver(*w, rowOf(*w, "+1 310 555 0150"), "+1 310 555 0199"));
        ASSERT_TRUE(QFile::remove(root + QStringLiteral("/home/rae.vcf")));
        ASSERT_TRUE(waitFor([&] { return !list().person(rae) && !list().person(pane(*w)->person()->id()); }));
        settle();
        for (int i = 0; i < c.returns; ++i) {
            FieldRow* row = editing(*w, "+1 310 555 0150");
            ASSERT_TRUE(row);
            clickInto(*w, row->editor());
            QTest::keyClick(row->editor(), Qt::Key_Return);
            settle();
            dismiss(*w);
        }
        EXPECT_EQ(told(), c.returns);
        EXPECT_EQ(w->detailColumn()->shownPersonID(), rae);

        FieldRow* row = editing(*w, "+1 310 555 0150");
        ASSERT_TRUE(row);
        clickInto(*w, row->editor());
        QTest::keyClick(row->editor(), Qt::Key_Escape);
        EXPECT_TRUE(waitFor([&] { return w->detailColumn()->shownPersonID() != rae; }));
        settle();
        EXPECT_FALSE(alertUp(*w));
        EXPECT_EQ(told(), c.returns);
    }
}

// Rae is the only one in the circle the user chose when another device
// deletes her card while her number's row holds typing. The list, empty
// now, lets go of her; that is no try of the user, and nothing is said.
// Return in the row tells it once.
TEST_F(RefusalToldOnceTest, AGoneContactTheListLetsGoOfIsNotToldUntilTheUserTries)
{
    tasks::waitFor(list().edits().setCircle(ContactCircle::closest, idOf("Rae Rowe")));
    auto w = shown();
    choose(*w, sidebar::circleKey(ContactCircle::closest));
    showRae(*w);
    if (HasFatalFailure())
        return;
    LogCapture log;
    const QString gone = QStringLiteral("That contact no longer exists.");
    const auto told = [&] { return log.starting("shown to user: " + gone).size(); };
    ValueLineEdit* editor = typeOver(*w, rowOf(*w, "+1 310 555 0150"), "+1 310 555 0199");
    ASSERT_TRUE(editor);
    ASSERT_TRUE(QFile::remove(root + QStringLiteral("/home/rae.vcf")));
    ASSERT_TRUE(waitFor([&] { return !list().person(idOf("Rae Rowe")) && !list().person(pane(*w)->person()->id()); }));
    ASSERT_TRUE(waitFor([&] { return !w->navigation().selection(); }));
    settle();
    EXPECT_FALSE(alertUp(*w));
    EXPECT_EQ(told(), 0);
    ASSERT_TRUE(editing(*w, "+1 310 555 0150"));
    EXPECT_EQ(editing(*w, "+1 310 555 0150")->editor()->text(), "+1 310 555 0199");

    FieldRow* row = editing(*w, "+1 310 555 0150");
    clickInto(*w, row->editor());
    QTest::keyClick(row->editor(), Qt::Key_Return);
    ASSERT_TRUE(alert(*w));
    EXPECT_EQ(w->actionErrorAlert()->informativeText(), gone);
    settle();
    dismiss(*w);
    EXPECT_EQ(told(), 1);
    ASSERT_TRUE(editing(*w, "+1 310 555 0150"));
    EXPECT_EQ(editing(*w, "+1 310 555 0150")->editor()->text(), "+1 310 555 0199");
}

// Both of Rae's rows hold a refused value, each refused for its own reason.
// A try to leave tells the newest refusal's reason: the second row's, or
// the first row's once it is sent again and refused anew.
TEST_F(RefusalToldOnceTest, TheAlertGivesTheNewestRefusal)
{
    const QString number = QStringLiteral("+1 310 555 0150");
    const QString address = QStringLiteral("rae@example.org");
    const struct
    {
        const char* name;
        QString first;   // the row refused first
        QString second;  // the row refused next
        bool firstAgain; // the first row sent again and refused once more
    } cases[] = {
        {"the number, then the address", number, address, false},
        {"the address, then the number", address, number, false},
        {"the number, the address, the number again", number, address, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        anotherDeviceWrites(raeCard("Tandrill Corp"));
        auto w = shown();
        showRae(*w);
        if (HasFatalFailure())
            return;
        const auto refuse = [&](const QString& entry, const QString& typed, const QString& why) {
            FieldRow* row = editing(*w, entry);
            ValueLineEdit* editor = nullptr;
            if (row) {
                clickInto(*w, row->editor());
                editor = row->editor();
            } else {
                ASSERT_TRUE(rowOf(*w, entry));
                editor = typeOver(*w, rowOf(*w, entry), typed);
            }
            ASSERT_TRUE(editor);
            book->failAt(1, QStringLiteral("save"), failing(why));
            QTest::keyClick(editor, Qt::Key_Return);
            ASSERT_TRUE(alert(*w));
            EXPECT_TRUE(w->actionErrorAlert()->informativeText().contains(why));
            settle();
            dismiss(*w);
            ASSERT_TRUE(editing(*w, entry));
        };
        const auto typedFor = [&](const QString& entry) {
            return entry == number ? QStringLiteral("+1 310 555 0199") : QStringLiteral("rowe@example.org");
        };
        refuse(c.first, typedFor(c.first), QStringLiteral("The first card is locked."));
        if (HasFatalFailure())
            return;
        refuse(c.second, typedFor(c.second), QStringLiteral("The second card is locked."));
        if (HasFatalFailure())
            return;
        QString newest = QStringLiteral("The second card is locked.");
        if (c.firstAgain) {
            refuse(c.first, typedFor(c.first), QStringLiteral("The first card is locked again."));
            if (HasFatalFailure())
                return;
            newest = QStringLiteral("The first card is locked again.");
        }

        clickRow(*w, "Cy Cole");
        ASSERT_TRUE(alert(*w));
        EXPECT_TRUE(w->actionErrorAlert()->informativeText().contains(newest))
            << w->actionErrorAlert()->informativeText().toStdString();
        EXPECT_EQ(w->detailColumn()->shownPersonID(), idOf("Rae Rowe"));
        dismiss(*w);
        for (const QString& entry : {c.first, c.second}) {
            FieldRow* row = editing(*w, entry);
            ASSERT_TRUE(row);
            EXPECT_EQ(row->editor()->text(), typedFor(entry));
            clickInto(*w, row->editor());
            QTest::keyClick(row->editor(), Qt::Key_Escape);
        }
        EXPECT_TRUE(waitFor([&] { return w->detailColumn()->shownPersonID() == idOf("Cy Cole"); }));
        settle();
        EXPECT_EQ(onDisk("home/rae.vcf"), raeCard("Tandrill Corp"));
    }
}

// The user sends a number, then double-clicks its row again and types
// another while the first write is still on its way; that write is then
// refused. Meanwhile another device's write of another card reloads the
// page: the row goes on showing the number sent, not the card as it was
// read before. The number typed since stays the user's: it is not replaced
// by the refused one, and it is not lost.
TEST_F(RefusalToldOnceTest, ARowTypedInAgainKeepsItsTypingWhenTheEarlierWriteIsRefused)
{
    auto w = shown();
    showRae(*w);
    if (HasFatalFailure())
        return;
    FieldRow* row = rowOf(*w, "+1 310 555 0150");
    ValueLineEdit* editor = typeOver(*w, row, "+1 310 555 0199");
    ASSERT_TRUE(editor);
    book->holdAt(1, QStringLiteral("save"));
    book->failAt(1, QStringLiteral("save"), failing(QStringLiteral("The disk is full.")));
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return book->holding(); }));
    ASSERT_FALSE(row->editor());
    EXPECT_EQ(cardtext::valueOf(row->valueView()), "+1 310 555 0199");

    // Cy's card written by another device: the list's change shows Rae's
    // page again, from her card as read before the write.
    QSignalSpy shownAgain(pane(*w), &PersonPane::pageUpdated);
    writeFile("work/cy.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Cole;Cy;;;\r\nFN:Cy Cole\r\nORG:Orbit\r\nEND:VCARD\r\n");
    ASSERT_TRUE(waitFor([&] {
        const std::optional<Person> cy = list().person(idOf("Cy Cole"));
        return cy && cy->organization() == "Orbit" && !shownAgain.isEmpty();
    }));
    ASSERT_TRUE(book->holding());

    // The row shows the number sent; typed over again meanwhile.
    ASSERT_TRUE(row->row());
    ASSERT_EQ(row->row()->item.value, "+1 310 555 0199");
    EXPECT_EQ(cardtext::valueOf(row->valueView()), "+1 310 555 0199");
    ValueLineEdit* again = typeOver(*w, row, "+1 310 555 0177");
    ASSERT_TRUE(again);
    book->release();
    ASSERT_TRUE(alert(*w));
    EXPECT_TRUE(w->actionErrorAlert()->informativeText().contains("The disk is full."));
    settle();
    dismiss(*w);
    settle();

    for (FieldRow* r : pane(*w)->page()->findChildren<FieldRow*>()) {
        if (r->editor()) {
            EXPECT_NE(r->editor()->text(), "+1 310 555 0199");
        }
    }
    FieldRow* open = editing(*w, "+1 310 555 0150");
    const bool inItsRow = open && open->editor()->text() == "+1 310 555 0177";
    const bool written = onDisk("home/rae.vcf").contains("+1 310 555 0177");
    EXPECT_TRUE(inItsRow || written) << onDisk("home/rae.vcf").toStdString();
    EXPECT_FALSE(onDisk("home/rae.vcf").contains("+1 310 555 0199"));
}

} // namespace
} // namespace sol::test
