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
#include "SolContacts/People/StatusLine.h"
#include "SolContacts/Shell/DetailColumn.h"
#include "SolContacts/Shell/MainWindow.h"
#include "SolContactsKit/AddressBook/SystemAddressBook.h"
#include "SolContactsKit/Sidecar/ContactTrash.h"
#include "tests/app/AppFixture.h"
#include "tests/common/Wait.h"
#include "tests/common/WorkDone.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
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
    void syncWrite(const QStringList& more, const QString& phone = QStringLiteral("555-0100"),
                   const QString& given = QStringLiteral("Gil")) const
    {
        QByteArray bytes = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Gray;" + given.toUtf8() + ";;;\r\nFN:" + given.toUtf8()
                           + " Gray\r\nTEL;TYPE=HOME:" + phone.toUtf8() + "\r\n";
        for (const QString& line : more)
            bytes += line.toUtf8() + "\r\n";
        bytes += "END:VCARD\r\n";
        syncWriteFile(QStringLiteral("work/gil.vcf"), bytes);
    }
    Contact gil() const
    {
        for (const Contact& c :
             ContactStore(root).unifiedContacts(ContactPredicate::inContainer("work"), ContactKeys::all()))
            if (c.familyName() == "Gray")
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

    // A Trash of the app's own in the cloud folder.
    std::shared_ptr<ContactTrash> useTrash()
    {
        const QString folder = dir.filePath("cloud/Documents/Trash");
        QDir().mkpath(folder);
        auto trash = std::make_shared<ContactTrash>(folder);
        list().edits().setTrash(trash);
        return trash;
    }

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
    const auto trash = useTrash();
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

// The sync tool renames Gil to markup with a right-to-left mark and writes
// another nickname while the user pastes one in: the pasted nickname is
// written, the synced name stays, and the synced card is kept in the Trash
// under a name that can neither act as markup nor turn the app's own words
// around it.
TEST_F(EditorMeetsSyncTest, ANicknamePastedOverTheSyncToolsKeepsItsMarkupNameInTheTrashAsText)
{
    const auto trash = useTrash();
    QLineEdit* nickname = openEditorAt("Nickname");
    ASSERT_NE(nickname, nullptr);
    const QString hostile = QStringLiteral("<b>x</b>\u200F");
    const QString id = idOf("Gil Gray");
    syncWrite({"NICKNAME:Syncy"}, QStringLiteral("555-0100"), hostile);
    // The list shows the synced name before the save (F5, as the store's
    // watcher would have it read again).
    QTest::keyClick(nickname, Qt::Key_F5);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return list().person(id) && list().person(id)->displayName().contains("<b>x</b>"); }, patienceMs));
    QGuiApplication::clipboard()->setText(QStringLiteral("G-man"));
    QTest::keyClick(nickname, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(nickname, Qt::Key_Exclam, Qt::ShiftModifier);
    ASSERT_EQ(nickname->text(), "G-man!");
    pressDone(nickname);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane->inlineEditor(); }, patienceMs));
    finishStartedWork();

    const Contact card = gil();
    EXPECT_EQ(card.nickname(), "G-man!");
    EXPECT_EQ(card.givenName(), hostile);
    const QList<TrashItem> items = tasks::waitFor(trash->items());
    ASSERT_EQ(items.size(), 1);
    const QString name = items[0].name;
    EXPECT_TRUE(name.endsWith(" (earlier Work card)")) << name.toStdString();
    // The synced name in an isolate of its own, its mark inside.
    EXPECT_TRUE(name.startsWith(QChar(0x2068)) && name.contains(QStringLiteral("<b>x</b>"))) << name.toStdString();
    EXPECT_LT(name.indexOf(QChar(0x200F)), name.indexOf(QChar(0x2069))) << name.toStdString();
    EXPECT_TRUE(QString::fromUtf8(tasks::waitFor(trash->file(items[0].id)).cards.value(0).vcard).contains("Syncy"));
    auto* status = win->findChild<StatusLine*>();
    ASSERT_NE(status, nullptr);
    // The whole line says so; the pane's width may cut what it shows.
    EXPECT_TRUE(status->QLabel::text().contains("Kept the Work card's earlier version in the Trash"))
        << status->QLabel::text().toStdString();
}

} // namespace
} // namespace sol::test
