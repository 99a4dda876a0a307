// Edits made on the person page, through the pane to the card on disk: the
// deletion question, the order of one person's writes, former marks and the
// quick-edit popover.
#include "Platform/ContactStore/Labels.h"
#include "SolContacts/Actions/DetailActions.h"
#include "SolContacts/Page/ContactPageView.h"
#include "SolContacts/Page/FieldPanel.h"
#include "SolContacts/Page/PageEditRouter.h"
#include "SolContacts/Page/PersonPane.h"
#include "SolContacts/Page/QuickEditView.h"
#include "SolContacts/Widgets/LabelMenu.h"
#include "tests/app/Page/OneCardPaneFixture.h"
#include "tests/app/Shell/QuestionChecks.h"
#include "tests/common/Wait.h"
#include "tests/common/WorkDone.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace sol::test {
namespace {

// Drives edits on one person's page and reads the card back to see what was stored. Edits enter
// either through a row's inline editor, ended with Return, or as a FieldEdit handed straight to
// the pane's edit router, which also opens the quick-edit popover. Writes go on after the call
// that starts them, so the tests call settle() before they read the changed draft. Popovers and
// questions are separate widgets fetched after the edit that opens them; the popover is held in a
// QPointer, because its going away is how a finished save or a cancel is seen.
class PageEditRoutingTest : public OneCardPaneFixture
{
protected:
    PageEditRoutingTest()
    {
        // The tests address these entries by position: phones 0 and 1 are mobile and work, so an
        // added phone lands at index 2 and an added address at index 1. Changing the card here
        // shifts those checks.
        showCard("home/qi.vcf",
                 "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Quill;Qi;;;\r\nFN:Qi Quill\r\n"
                 "TEL;TYPE=CELL:555 0101\r\nTEL;TYPE=WORK:555 0102\r\n"
                 "EMAIL;TYPE=HOME:qi@example.org\r\n"
                 "ADR;TYPE=HOME:;;1 Elm St;Accord;NY;12404;USA\r\n"
                 "BDAY:1980-05-04\r\nEND:VCARD\r\n",
                 "Qi Quill", {520, 900});
    }

    // Reads the draft afresh on every call, so two calls around an edit can be compared. The
    // result is dereferenced unchecked: call it only while the card can be read.
    ContactDraft draft() { return *tasks::waitFor(list().edits().draft(id)); }

    // Waits until the person's writes have ended and the pane has reloaded.
    bool settle()
    {
        // The result covers only the writes having ended in time. It is true for a write that
        // failed as well, so success has to be checked on the draft or on actionError().
        const bool done = QTest::qWaitFor([&] { return !pane->editRouter()->writes().busy(id); },
                                          sol::test::patienceMs);
        finishStartedWork();
        return done;
    }

    // Skips the rows, so no editor has to be open or focused.
    void send(const FieldEdit& edit) { pane->editRouter()->handleEdit(edit, id, pane.get()); }

    // Empties the e-mail row in its inline editor and presses Return, the way
    // a person asks to delete it; gives the question that follows.
    QMessageBox* emptyTheEmailAndPressReturn()
    {
        FieldRow* email = panel("Email")->rows()[0];
        email->beginEditing();
        email->editor()->clear();
        QTest::keyClick(email->editor(), Qt::Key_Return);
        // Read without waiting: the question has to be up by the time the key press returns. It is
        // null when none was asked, which callers check.
        return pane->editRouter()->pendingQuestion();
    }

    // Looks among the page's current panels at each call, and gives null when no title matches.
    FieldPanel* panel(const QString& title)
    {
        for (FieldPanel* p : pane->page()->panels())
            if (p->title() == title)
                return p;
        return nullptr;
    }
};

TEST_F(PageEditRoutingTest, AnInlineChangeKeepsTheEntryAndTwoInARowBothReachTheCard)
{
    const ContactDraft before = draft();
    const QList<FieldRow*> rows = panel("Phone")->rows();
    ASSERT_EQ(rows.size(), 2);
    // Nothing waits between the two edits, so the second is sent while the first may still be
    // under way. Both must land: a second write built from the card as it was before the first
    // would put 555 0101 back.
    for (const auto& [row, text] : {std::pair{rows[0], "555 0111"}, std::pair{rows[1], "555 0122"}}) {
        row->beginEditing();
        row->editor()->setText(QString::fromLatin1(text));
        QTest::keyClick(row->editor(), Qt::Key_Return);
    }
    ASSERT_TRUE(settle());
    const ContactDraft after = draft();
    ASSERT_EQ(after.phones.size(), 2);
    EXPECT_EQ(after.phones[0].value, "555 0111");
    EXPECT_EQ(after.phones[1].value, "555 0122");
    // Changed in place: same entries, same labels.
    EXPECT_EQ(after.phones[0].id, before.phones[0].id);
    EXPECT_EQ(after.phones[1].id, before.phones[1].id);
    EXPECT_EQ(after.phones[1].label, labels::work);
    // The page wraps the number in direction marks (U+2066 and U+202D, closed by U+202C and
    // U+2069) so that it reads left to right. The stored value checked above has none of them.
    EXPECT_EQ(panel("Phone")->rows()[1]->valueView()->text(), "\u2066\u202D555 0122\u202C\u2069");
}

TEST_F(PageEditRoutingTest, ADeletionIsAskedFirst)
{
    const ContactDraft before = draft();
    QMessageBox* box = emptyTheEmailAndPressReturn();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Delete this email?");
    // It names whose entry it is: the question can come over another
    // person's page, when the emptied field was left by choosing them.
    EXPECT_EQ(box->informativeText(), "It belongs to \u2068Qi Quill\u2069.\n"
                                      "To keep it but stop using it, choose Mark as Former instead.");
    QStringList buttons;
    for (QAbstractButton* b : box->buttons())
        buttons.append(b->text());
    EXPECT_TRUE(buttons.contains("Delete") && buttons.contains("Cancel")) << buttons.join(',').toStdString();
    // The loop stops at the match, since the click can close the box and its buttons should not be
    // touched after that.
    for (QAbstractButton* b : box->buttons())
        if (b->text() == "Cancel") {
            b->click();
            break;
        }
    ASSERT_TRUE(settle());
    // Compares the whole draft, so a change to any other field would show too.
    EXPECT_EQ(draft(), before);

    // The birthday: its own question, and Delete removes it.
    send(FieldEdit{FieldEdit::Delete{FieldKind::birthday, QString()}});
    box = pane->editRouter()->pendingQuestion();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Delete the birthday?");
    for (QAbstractButton* b : box->buttons())
        if (b->text() == "Delete") {
            b->click();
            break;
        }
    // Lets the event loop run before settle(), whose wait ends at once if nothing is busy yet; a
    // write that starts only after the click has been handled could otherwise be missed.
    QTest::qWait(1);
    ASSERT_TRUE(settle());
    EXPECT_FALSE(draft().birthday.has_value());
}

TEST_F(PageEditRoutingTest, ReturnInTheDeleteQuestionKeepsTheEntry)
{
    const ContactDraft before = draft();
    QMessageBox* box = emptyTheEmailAndPressReturn();
    ASSERT_NE(box, nullptr);
    // Return acts on the focused button, so the focus is checked before the key is sent. With
    // Delete focused, the same key would remove the address.
    QAbstractButton* focused = checkQuestionOnScreen(box);
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->text(), "Cancel");
    QTest::keyClick(focused, Qt::Key_Return);
    // The order matters: the box is only looked at while the router still holds it as pending, so
    // a box already gone is not touched.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->editRouter()->pendingQuestion() == nullptr || !box->isVisible(); },
                                sol::test::patienceMs));
    ASSERT_TRUE(settle());
    EXPECT_EQ(draft(), before);
}

TEST_F(PageEditRoutingTest, MarkAsFormerRelabelsTheOneEntry)
{
    const ContactDraft before = draft();
    send(FieldEdit{FieldEdit::Former{true, before.phones[1].id}});
    ASSERT_TRUE(settle());
    const ContactDraft after = draft();
    EXPECT_EQ(after.phones[1].label, "ex-work");
    EXPECT_EQ(after.phones[0].label, before.phones[0].label);
    // Checked before the failing edit below, so that the error found there can only come from that
    // edit.
    EXPECT_FALSE(list().actionError().has_value());

    // An entry the card does not have fails openly, it is not a success.
    send(FieldEdit{FieldEdit::Former{true, QStringLiteral("no-such-entry")}});
    ASSERT_TRUE(settle());
    EXPECT_TRUE(list().actionError().has_value());
}

TEST_F(PageEditRoutingTest, AddPhoneDefaultsToMobileAndBlanksWriteNothing)
{
    const ContactDraft before = draft();
    send(FieldEdit{FieldEdit::Popover{QuickEditMode{QuickEditMode::Add{FieldKind::phone}}}});
    QPointer<QuickEditView> view = QuickEditView::current();
    ASSERT_TRUE(view);
    EXPECT_EQ(QuickEditView::title(view->mode()), "Add Phone");
    // The pointer is tested first because the popover can go away during the wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view && view->loaded(); }, sol::test::patienceMs));
    EXPECT_EQ(view->labelMenu()->label(), labels::phoneMobile);
    // The shown text carries isolating marks around the name; label() above gives the bare stored
    // label.
    EXPECT_EQ(view->labelMenu()->text(), "\u2068mobile\u2069");
    // Spaces alone count as blank: the save closes the popover and adds no phone.
    QTest::keyClicks(view->valueField(), "   ");
    view->save();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view; }, sol::test::patienceMs));
    ASSERT_TRUE(settle());
    EXPECT_EQ(draft(), before);

    // Escape closes it like Cancel, writing nothing.
    send(FieldEdit{FieldEdit::Popover{QuickEditMode{QuickEditMode::Add{FieldKind::phone}}}});
    view = QuickEditView::current();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view && view->loaded(); }, sol::test::patienceMs));
    QTest::keyClicks(view->valueField(), "555 0123");
    QTest::keyClick(view->valueField(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view; }, sol::test::patienceMs));
    ASSERT_TRUE(settle());
    EXPECT_EQ(draft(), before);

    // A number is appended, exactly as typed, with the chosen label.
    send(FieldEdit{FieldEdit::Popover{QuickEditMode{QuickEditMode::Add{FieldKind::phone}}}});
    view = QuickEditView::current();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view && view->loaded(); }, sol::test::patienceMs));
    QTest::keyClicks(view->valueField(), " 555 0199");
    ASSERT_TRUE(view->labelMenu()->choose("work"));
    QTest::keyClick(view->valueField(), Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view; }, sol::test::patienceMs));
    ASSERT_TRUE(settle());
    const ContactDraft after = draft();
    ASSERT_EQ(after.phones.size(), 3);
    // The leading space typed above is dropped and the inner one stays: " 555 0199" is stored as
    // "555 0199".
    EXPECT_EQ(after.phones[2].value, "555 0199");
    EXPECT_EQ(after.phones[2].label, labels::work);
}

TEST_F(PageEditRoutingTest, APopoverSaveKeepsAnInlineEditMadeWhileItWasOpen)
{
    send(FieldEdit{FieldEdit::Popover{QuickEditMode{QuickEditMode::Names{}}}});
    QPointer<QuickEditView> view = QuickEditView::current();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view && view->loaded(); }, sol::test::patienceMs));
    QLineEdit* company = view->field("Company");
    ASSERT_NE(company, nullptr);
    QTest::keyClicks(company, "Quill & Daughters");

    // An inline edit goes out while the popover still holds the older draft.
    const QString phoneID = draft().phones[0].id;
    send(FieldEdit{FieldEdit::Value{FieldKind::phone, phoneID, "555 0177"}});
    view->save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view; }, sol::test::patienceMs));
    ASSERT_TRUE(settle());
    // Both changes must survive. Writing the popover's older draft back whole would return the
    // phone to 555 0101.
    const ContactDraft after = draft();
    EXPECT_EQ(after.organization, "Quill & Daughters");
    EXPECT_EQ(after.phones[0].value, "555 0177");
}

TEST_F(PageEditRoutingTest, OneEditorAtATimeAndAnAddressPastedIntoIt)
{
    send(FieldEdit{FieldEdit::Popover{QuickEditMode{QuickEditMode::Birthday{}}}});
    QPointer<QuickEditView> first = QuickEditView::current();
    // Sent while the birthday popover is still open; opening the second has to close the first.
    send(FieldEdit{FieldEdit::Popover{QuickEditMode{QuickEditMode::Add{FieldKind::address}}}});
    QPointer<QuickEditView> view = QuickEditView::current();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !first; }, sol::test::patienceMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view && view->loaded(); }, sol::test::patienceMs));
    // The one line is split over the fields: the street is capitalised with the apartment on its
    // own line, and "accord" and "NY" move to City and State.
    view->streetField()->setPlainText(QStringLiteral("418 larkspur avenue south Apt 6K , accord, NY"));
    EXPECT_EQ(view->newAddress().street, "418 Larkspur Avenue South\nApt 6K");
    EXPECT_EQ(view->field("City")->text(), "Accord");
    EXPECT_EQ(view->field("State")->text(), "NY");
    // Waited for, unlike City and State, since the pasted text has no postal code and it may
    // arrive later.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->field("Zip")->text() == "12404"; }, sol::test::patienceMs));
    view->save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view; }, sol::test::patienceMs));
    ASSERT_TRUE(settle());
    const ContactDraft after = draft();
    ASSERT_EQ(after.addresses.size(), 2);
    EXPECT_EQ(after.addresses[1].street, "418 Larkspur Avenue South\nApt 6K");
    EXPECT_EQ(after.addresses[1].postalCode, "12404");
    EXPECT_EQ(after.addresses[1].label, labels::home);
}

TEST_F(PageEditRoutingTest, TheBirthdayPopoverRemovesAndSetsTheBirthday)
{
    auto open = [&] {
        send(FieldEdit{FieldEdit::Popover{QuickEditMode{QuickEditMode::Birthday{}}}});
        QPointer<QuickEditView> view = QuickEditView::current();
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value; callers check the pointer.
        EXPECT_TRUE(QTest::qWaitFor([&] { return view && view->loaded(); }, sol::test::patienceMs));
        return view;
    };
    QPointer<QuickEditView> view = open();
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->birthdayToggle()->isChecked());
    EXPECT_EQ(view->dateField()->date(), QDate(1980, 5, 4));
    view->birthdayToggle()->setChecked(false);
    view->save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view; }, sol::test::patienceMs));
    ASSERT_TRUE(settle());
    EXPECT_FALSE(draft().birthday.has_value());

    // Turned on again it starts at 1 January 1980; the picked date is stored.
    view = open();
    ASSERT_TRUE(view);
    EXPECT_FALSE(view->birthdayToggle()->isChecked());
    view->birthdayToggle()->setChecked(true);
    // The removed date, 4 May 1980, must not come back as the starting value.
    EXPECT_EQ(view->dateField()->date(), QDate(1980, 1, 1));
    view->dateField()->setDate(QDate(2001, 2, 3));
    view->save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view; }, sol::test::patienceMs));
    ASSERT_TRUE(settle());
    EXPECT_EQ(draft().birthday, (DateComponents{2001, 2, 3}));
}

TEST_F(PageEditRoutingTest, AFailedSaveKeepsThePopoverAndWhatWasTyped)
{
    send(FieldEdit{FieldEdit::Popover{QuickEditMode{QuickEditMode::Add{FieldKind::email}}}});
    QPointer<QuickEditView> view = QuickEditView::current();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view && view->loaded(); }, sol::test::patienceMs));
    QTest::keyClicks(view->valueField(), "qi@work.example");
    // The card goes away in another program before Save.
    ASSERT_TRUE(QFile::remove(root + QStringLiteral("/home/qi.vcf")));
    view->save();
    // Ends on either outcome, closed or failed, so that a wrongly closed popover is reported by
    // the next line instead of by a timeout.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view || view->errorMessage().has_value(); }, sol::test::patienceMs));
    ASSERT_TRUE(view);
    EXPECT_FALSE(view->errorMessage()->isEmpty());
    EXPECT_FALSE(view->errorLabel()->isHidden());
    EXPECT_EQ(view->saveButton()->text(), "Save");
    // Save is usable again after the failure, so the user can retry with the text still in the
    // field.
    EXPECT_TRUE(view->saveButton()->isEnabled());
    EXPECT_EQ(view->valueField()->text(), "qi@work.example");

    // A popover opened on the card that is gone says why and cannot save.
    send(FieldEdit{FieldEdit::Popover{QuickEditMode{QuickEditMode::Names{}}}});
    view = QuickEditView::current();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view && view->errorMessage().has_value(); }, sol::test::patienceMs));
    // Here the draft was never read, so there is nothing to save, unlike the popover above, which
    // had loaded before the card went.
    EXPECT_FALSE(view->loaded());
    EXPECT_FALSE(view->saveButton()->isEnabled());
}

} // namespace
} // namespace sol::test
