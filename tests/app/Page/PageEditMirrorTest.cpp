// Numbers changed on the page of a person with a card in two accounts, typed
// over as a user does: each change reaches both card files part by part.
// The second card keeps its own label (iPhone) on the number whose value
// alone the user changed, and keeps its own fax when the user changes a fax
// only the shown card holds, the user's fax joining it there; the e-mail
// address only the second card held and the nickname the user left stay as
// each card has them. The second card loses nothing, so nothing goes to the
// Trash and the status line tells of none.
#include "Platform/ContactStore/ContactStore.h"
#include "Platform/ContactStore/Labels.h"
#include "SolContacts/Page/ContactPageView.h"
#include "SolContacts/Page/FieldPanel.h"
#include "SolContacts/Page/PageEditRouter.h"
#include "SolContacts/People/StatusLine.h"
#include "SolContactsKit/Model/SolID.h"
#include "tests/app/Page/OneCardPaneFixture.h"
#include "tests/common/Wait.h"
#include "tests/common/WorkDone.h"

#include <QDir>
#include <QLineEdit>
#include <QTest>

namespace sol::test {
namespace {

class PageEditMirrorTest : public OneCardPaneFixture
{
protected:
    PageEditMirrorTest()
    {
        const QString anchorID = SolID::generate();
        SolID::Anchor primary(anchorID, false, std::nullopt);
        primary.primary = true;
        const SolID::Anchor second(anchorID, false, std::nullopt);
        writeFile("work/qi.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Quill;Qi;;;\r\nFN:Qi Quill\r\n"
                                 "TEL;TYPE=IPHONE,CELL:+1 312-555-0101\r\nTEL;TYPE=WORK,FAX:(312) 555-0400\r\n"
                                 "EMAIL;TYPE=WORK:qi@work.example\r\nNICKNAME:Q\r\n"
                                 "item90.URL:"
                                     + second.urlString().toUtf8() + "\r\nEND:VCARD\r\n");
        showCard("home/qi.vcf",
                 "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Quill;Qi;;;\r\nFN:Qi Quill\r\n"
                 "TEL;TYPE=CELL:(312) 555-0101\r\nTEL;TYPE=WORK,FAX:(312) 555-0300\r\nNICKNAME:Qi\r\n"
                 "item90.URL:"
                     + primary.urlString().toUtf8() + "\r\nEND:VCARD\r\n",
                 "Qi Quill", {520, 900});
    }

    // Qi's card in the account, as the store reads its file now.
    Contact cardIn(const QString& account) const
    {
        for (const Contact& c :
             ContactStore(root).unifiedContacts(ContactPredicate::inContainer(account), ContactKeys::all()))
            if (c.givenName() == "Qi")
                return c;
        ADD_FAILURE() << "no card in " << account.toStdString();
        return Contact();
    }

    FieldPanel* panel(const QString& title)
    {
        for (FieldPanel* p : pane->page()->panels())
            if (p->title() == title)
                return p;
        return nullptr;
    }

    // The phone row showing `digits`, double-clicked and typed over with
    // `number`, then Return; waits until the person's writes are done.
    void typeOverPhone(const QString& digits, const QString& number)
    {
        FieldPanel* phones = panel("Phone");
        ASSERT_NE(phones, nullptr);
        FieldRow* row = nullptr;
        for (FieldRow* r : phones->rows())
            if (r->valueView()->text().contains(digits))
                row = r;
        ASSERT_NE(row, nullptr) << digits.toStdString();
        pane->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(pane.get()));
        QTest::mouseDClick(row->valueView(), Qt::LeftButton, {}, row->valueView()->rect().center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return row->editor() && row->editor()->hasFocus(); }, patienceMs));
        QTest::keySequence(row->editor(), QKeySequence::SelectAll);
        QTest::keyClicks(row->editor(), number);
        QTest::keyClick(row->editor(), Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !pane->editRouter()->writes().busy(id); }, patienceMs));
        finishStartedWork();
        // The page shows the number written before the next is typed over.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                for (FieldRow* r : panel("Phone")->rows())
                    if (r->valueView()->text().contains(number.right(4)))
                        return true;
                return false;
            },
            patienceMs));
    }

    // The card's numbers as "label value", in the card's order.
    QStringList phonesIn(const QString& account) const
    {
        QStringList out;
        for (const auto& p : cardIn(account).phoneNumbers())
            out << p.label.value_or(QString()) + " " + p.value;
        return out;
    }
};

TEST_F(PageEditMirrorTest, NumbersChangedOnThePageReachTheOtherCardWhichKeepsWhatTheUserLeftOfThem)
{
    ASSERT_EQ(list().person(id)->memberIDs().size(), 2);
    const QString trashFolder = dir.filePath("cloud/Documents/Trash");
    QDir().mkpath(trashFolder);
    const auto trash = std::make_shared<ContactTrash>(trashFolder);
    list().edits().setTrash(trash);
    StatusLine status(list());
    pane->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pane.get()));

    // The mobile's number: the other card's iPhone takes it, still its iPhone.
    typeOverPhone("0101", "(312) 555-0199");
    if (HasFatalFailure())
        return;
    EXPECT_EQ(phonesIn("home"), (QStringList{labels::phoneMobile + " (312) 555-0199", labels::phoneWorkFax + " (312) 555-0300"}));
    EXPECT_EQ(phonesIn("work"), (QStringList{labels::phoneIPhone + " (312) 555-0199", labels::phoneWorkFax + " (312) 555-0400"}));

    // A fax only the shown card holds: new to the other card, whose own fax stays.
    typeOverPhone("0300", "(312) 555-0311");
    if (HasFatalFailure())
        return;
    EXPECT_EQ(phonesIn("home"), (QStringList{labels::phoneMobile + " (312) 555-0199", labels::phoneWorkFax + " (312) 555-0311"}));
    QStringList work = phonesIn("work");
    work.sort();
    QStringList want{labels::phoneIPhone + " (312) 555-0199", labels::phoneWorkFax + " (312) 555-0400",
                     labels::phoneWorkFax + " (312) 555-0311"};
    want.sort();
    EXPECT_EQ(work, want);

    const Contact other = cardIn("work");
    ASSERT_EQ(other.emailAddresses().size(), 1);
    EXPECT_EQ(other.emailAddresses()[0].value, "qi@work.example");
    EXPECT_EQ(other.nickname(), "Q");
    EXPECT_TRUE(cardIn("home").emailAddresses().isEmpty());
    EXPECT_EQ(cardIn("home").nickname(), "Qi");
    EXPECT_TRUE(tasks::waitFor(trash->items()).isEmpty());
    EXPECT_FALSE(status.QLabel::text().contains("Trash")) << status.QLabel::text().toStdString();
}

} // namespace
} // namespace sol::test
