// The inline editor open on a person while a sync tool rewrites the card (a
// new file renamed over it): the save puts what was typed onto the card as
// the sync tool left it, so the synced phone and e-mail stay. A card the sync
// tool deleted is not brought back: the save says so and the editor keeps
// what was typed.
#include "Platform/ContactStore/ContactStore.h"
#include "SolContacts/Actions/Navigation.h"
#include "SolContacts/Editor/ContactEditor.h"
#include "SolContacts/Editor/ContactEditorForm.h"
#include "SolContacts/Editor/EditorPrompts.h"
#include "SolContacts/Editor/InlineContactEditor.h"
#include "SolContacts/Page/ContactPageView.h"
#include "SolContacts/Page/FieldPanel.h"
#include "SolContacts/Page/FieldRow.h"
#include "SolContacts/Page/PageEditRouter.h"
#include "SolContacts/Page/PersonPane.h"
#include "SolContacts/Shell/DetailColumn.h"
#include "SolContacts/Shell/MainWindow.h"
#include "SolContactsKit/AddressBook/SystemAddressBook.h"
#include "SolContactsKit/Sidecar/ContactTrash.h"
#include "tests/app/AppFixture.h"
#include "tests/common/Wait.h"
#include "tests/common/WorkDone.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QSaveFile>
#include <QTest>
#include <atomic>

namespace sol::test {
namespace {

class EditorMeetsSyncTest : public AppFixture
{
protected:
    EditorMeetsSyncTest()
    {
        syncWrite({});
        tasks::waitFor(list().load());
        win = window();
        win->resize(1000, 800);
        win->show();
        win->activateWindow();
        pane = win->detailColumn()->personPane();
    }
    ~EditorMeetsSyncTest() override
    {
        finishStartedWork();
        win.reset();
    }

    // Gil's card as the sync tool writes it: a new file renamed over the old.
    void syncWrite(const QStringList& more, const QString& phone = QStringLiteral("555-0100")) const
    {
        QByteArray bytes = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Gray;Gil;;;\r\nFN:Gil Gray\r\nTEL;TYPE=HOME:"
                           + phone.toUtf8() + "\r\n";
        for (const QString& line : more)
            bytes += line.toUtf8() + "\r\n";
        bytes += "END:VCARD\r\n";
        QSaveFile f(root + QStringLiteral("/work/gil.vcf"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        ASSERT_TRUE(f.commit());
    }
    Contact gil() const
    {
        for (const Contact& c :
             ContactStore(root).unifiedContacts(ContactPredicate::inContainer("work"), ContactKeys::all()))
            if (c.givenName() == "Gil")
                return c;
        return Contact();
    }
    QLineEdit* openEditorAt(const QString& field)
    {
        const QString id = idOf("Gil Gray");
        win->navigation().setSelection(id);
        if (!QTest::qWaitFor([&] { return pane->shownCard() && pane->shownCard()->id() == id; }, patienceMs))
            return nullptr;
        win->editAction()->trigger();
        if (!QTest::qWaitFor([&] { return pane->inlineEditor() && pane->inlineEditor()->form(); }, patienceMs))
            return nullptr;
        QLineEdit* edit = pane->inlineEditor()->form()->textField(field);
        if (edit) {
            win->activateWindow();
            edit->setFocus();
            if (!QTest::qWaitFor([&] { return edit->hasFocus(); }, patienceMs))
                return nullptr;
        }
        return edit;
    }
    // Done, as the keyboard gives it.
    void pressDone(QWidget* from) { QTest::keyClick(from, Qt::Key_E, Qt::ControlModifier); }

    std::unique_ptr<MainWindow> win;
    PersonPane* pane = nullptr;
};

TEST_F(EditorMeetsSyncTest, WhatTheSyncToolAddedWhileTheEditorWasOpenStays)
{
    QLineEdit* nickname = openEditorAt("Nickname");
    ASSERT_NE(nickname, nullptr);
    syncWrite({"TEL;TYPE=CELL:555-0177", "EMAIL;TYPE=INTERNET:gil@sync.example"});
    QTest::keyClicks(nickname, "G-man!");
    pressDone(nickname);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane->inlineEditor(); }, patienceMs));
    finishStartedWork();

    const Contact card = gil();
    EXPECT_EQ(card.nickname(), "G-man!");
    QStringList phones;
    for (const auto& p : card.phoneNumbers())
        phones << p.value;
    EXPECT_EQ(phones, (QStringList{"555-0100", "555-0177"}));
    ASSERT_EQ(card.emailAddresses().size(), 1);
    EXPECT_EQ(card.emailAddresses()[0].value, "gil@sync.example");
}

TEST_F(EditorMeetsSyncTest, ACardTheSyncToolDeletedIsNotBroughtBackAndTheTypingStays)
{
    QLineEdit* nickname = openEditorAt("Nickname");
    ASSERT_NE(nickname, nullptr);
    QPointer<InlineContactEditor> editor = pane->inlineEditor();
    QFile::remove(root + QStringLiteral("/work/gil.vcf"));
    QTest::keyClicks(nickname, "Gilly");
    pressDone(nickname);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor && editor->editor()->errorMessage().has_value(); }, patienceMs));
    finishStartedWork();

    EXPECT_EQ(*editor->editor()->errorMessage(), "That contact no longer exists.");
    EXPECT_EQ(nickname->text(), "Gilly");
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("/work/gil.vcf")));
    EXPECT_TRUE(gil().givenName().isEmpty());
}

// A phone edited on the page while the sync tool changes that very phone (and
// adds an e-mail) between the save's read and its write: the typed number is
// written in its place, the synced number is kept in the Trash first, and the
// e-mail stays.
TEST_F(EditorMeetsSyncTest, APhoneEditedOnThePageAfterTheSyncToolChangedItKeepsTheSyncedOneInTheTrash)
{
    const QString folder = dir.filePath("cloud/Documents/Trash");
    QDir().mkpath(folder);
    const auto trash = std::make_shared<ContactTrash>(folder);
    list().edits().setTrash(trash);
    const QString id = idOf("Gil Gray");
    win->navigation().setSelection(id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->shownCard() && pane->shownCard()->id() == id; }, patienceMs));
    FieldPanel* phones = nullptr;
    for (FieldPanel* p : pane->page()->panels())
        if (p->title() == "Phone")
            phones = p;
    ASSERT_NE(phones, nullptr);
    ASSERT_EQ(phones->rows().size(), 1);

    FieldRow* row = phones->rows()[0];
    row->beginEditing();
    ASSERT_NE(row->editor(), nullptr);
    row->editor()->selectAll();
    QTest::keyClicks(row->editor(), "555-0111");
    // The sync tool writes once the page's save has read the card, before it
    // writes it.
    std::atomic<bool> synced = false;
    SystemAddressBook::setBeforeWriteHookForTesting([&](const QString&) {
        if (!synced.exchange(true))
            syncWrite({"EMAIL;TYPE=INTERNET:gil@sync.example"}, "555-0199");
    });
    QTest::keyClick(row->editor(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane->editRouter()->writes().busy(id); }, patienceMs));
    finishStartedWork();
    SystemAddressBook::setBeforeWriteHookForTesting({});
    EXPECT_TRUE(synced);

    const Contact card = gil();
    QStringList numbers;
    for (const auto& p : card.phoneNumbers())
        numbers << p.value;
    EXPECT_EQ(numbers, QStringList{"555-0111"});
    ASSERT_EQ(card.emailAddresses().size(), 1);
    EXPECT_EQ(card.emailAddresses()[0].value, "gil@sync.example");
    QString kept;
    for (const TrashItem& item : tasks::waitFor(trash->items()))
        for (const TrashFile::Card& c : tasks::waitFor(trash->file(item.id)).cards)
            kept += QString::fromUtf8(c.vcard);
    EXPECT_TRUE(kept.contains("555-0199")) << kept.toStdString();
}

} // namespace
} // namespace sol::test
