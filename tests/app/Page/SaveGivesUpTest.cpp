// The inline editor saves a changed phone while a sync tool rewrites the
// card (adding a number of its own) between every read of the save and its
// write: the save gives up after its tries, the editor says why and keeps
// what was typed, the log says so, and the card is as the sync tool left it.
#include "SolContacts/Actions/Navigation.h"
#include "SolContacts/Editor/ContactEditor.h"
#include "SolContacts/Editor/ContactEditorForm.h"
#include "SolContacts/Editor/FieldSection.h"
#include "SolContacts/Editor/InlineContactEditor.h"
#include "SolContacts/Page/PersonPane.h"
#include "SolContacts/Shell/DetailColumn.h"
#include "SolContacts/Shell/MainWindow.h"
#include "SolContacts/Widgets/ValueLineEdit.h"
#include "SolContactsKit/AddressBook/SystemAddressBook.h"
#include "tests/app/AppFixture.h"
#include "tests/common/LogCapture.h"
#include "tests/common/Wait.h"
#include "tests/common/WorkDone.h"

#include <QFile>
#include <QTest>
#include <atomic>
#include <mutex>

namespace sol::test {
namespace {

class SaveGivesUpTest : public AppFixture
{
protected:
    SaveGivesUpTest()
    {
        syncWrite({"555-0100"});
        tasks::waitFor(list().load());
        win = window();
        win->resize(1000, 800);
        win->show();
        win->activateWindow();
        pane = win->detailColumn()->personPane();
    }
    ~SaveGivesUpTest() override
    {
        SystemAddressBook::setBeforeWriteHookForTesting({});
        finishStartedWork();
        win.reset();
    }

    static QByteArray cardBytes(const QStringList& phones)
    {
        QByteArray bytes = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Gray;Gil;;;\r\nFN:Gil Gray\r\n";
        for (const QString& phone : phones)
            bytes += "TEL;TYPE=HOME:" + phone.toUtf8() + "\r\n";
        return bytes + "END:VCARD\r\n";
    }
    // Gil's card as the sync tool writes it: a new file renamed over the old.
    void syncWrite(const QStringList& phones) const
    {
        syncWriteFile(QStringLiteral("work/gil.vcf"), cardBytes(phones));
    }
    QByteArray onDisk() const
    {
        QFile f(root + QStringLiteral("/work/gil.vcf"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    std::unique_ptr<MainWindow> win;
    PersonPane* pane = nullptr;
};

TEST_F(SaveGivesUpTest, ASaveOntoACardRewrittenUnderEveryTryIsToldAndTheTypingStays)
{
    const QString id = idOf("Gil Gray");
    win->navigation().setSelection(id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->shownCard() && pane->shownCard()->id() == id; }, patienceMs));
    win->editAction()->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->inlineEditor() && pane->inlineEditor()->form(); }, patienceMs));
    QPointer<InlineContactEditor> editor = pane->inlineEditor();
    QLineEdit* phone = editor->form()->phones()->valueField(0);
    ASSERT_TRUE(phone);
    win->activateWindow();
    QTest::mouseClick(phone, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return phone->hasFocus(); }, patienceMs));
    QTest::keySequence(phone, QKeySequence::SelectAll);
    QTest::keyClicks(phone, "555-0111");

    std::mutex guard;
    QStringList synced{"555-0100"};
    std::atomic<int> rewrites = 0;
    SystemAddressBook::setBeforeWriteHookForTesting([&](const QString&) {
        const std::lock_guard lock(guard);
        synced << QStringLiteral("555-02%1").arg(rewrites.fetch_add(1), 2, 10, QLatin1Char('0'));
        syncWrite(synced);
    });
    LogCapture log{"store"};
    // Done, as the keyboard gives it.
    QTest::keyClick(phone, Qt::Key_E, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor && editor->editor()->errorMessage().has_value(); }, patienceMs));
    finishStartedWork();

    EXPECT_EQ(*editor->editor()->errorMessage(),
              "Another program kept changing this contact while it was saved. Nothing was saved; try again.");
    EXPECT_EQ(phone->text(), "555-0111");
    EXPECT_EQ(rewrites, 8);
    const std::lock_guard lock(guard);
    EXPECT_EQ(onDisk(), cardBytes(synced));
    EXPECT_EQ(log.starting(QStringLiteral("save failed (edit): ")).size(), 1);
}

} // namespace
} // namespace sol::test
