// A phone changed on the page of a person with a card in two accounts: the
// change reaches both card files, and the e-mail address only the second
// card held stays there, and only there; the nickname the user left stays
// as each card has it; the second card's own version of the phone is kept
// in the Trash, and the status line says so.
#include "Platform/ContactStore/ContactStore.h"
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
                                 "TEL;TYPE=CELL:555 0102\r\nEMAIL;TYPE=WORK:qi@work.example\r\nNICKNAME:Q\r\n"
                                 "item90.URL:"
                                     + second.urlString().toUtf8() + "\r\nEND:VCARD\r\n");
        showCard("home/qi.vcf",
                 "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Quill;Qi;;;\r\nFN:Qi Quill\r\n"
                 "TEL;TYPE=CELL:555 0101\r\nNICKNAME:Qi\r\nitem90.URL:"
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
};

TEST_F(PageEditMirrorTest, APhoneChangedOnThePageReachesBothCardsAndWhatOnlyTheSecondCardHeldStaysThere)
{
    ASSERT_EQ(list().person(id)->memberIDs().size(), 2);
    const QString trashFolder = dir.filePath("cloud/Documents/Trash");
    QDir().mkpath(trashFolder);
    const auto trash = std::make_shared<ContactTrash>(trashFolder);
    list().edits().setTrash(trash);
    StatusLine status(list());
    FieldPanel* phones = panel("Phone");
    ASSERT_NE(phones, nullptr);
    ASSERT_EQ(phones->rows().size(), 1);
    FieldRow* row = phones->rows()[0];
    row->beginEditing();
    row->editor()->setText("555 0199");
    QTest::keyClick(row->editor(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane->editRouter()->writes().busy(id); }, sol::test::patienceMs));
    finishStartedWork();

    for (const QString account : {"home", "work"}) {
        SCOPED_TRACE(account.toStdString());
        const Contact card = cardIn(account);
        ASSERT_EQ(card.phoneNumbers().size(), 1);
        EXPECT_EQ(card.phoneNumbers()[0].value, "555 0199");
        if (account == "work") {
            ASSERT_EQ(card.emailAddresses().size(), 1);
            EXPECT_EQ(card.emailAddresses()[0].value, "qi@work.example");
        } else {
            EXPECT_TRUE(card.emailAddresses().isEmpty());
        }
        EXPECT_EQ(card.nickname(), account == "home" ? "Qi" : "Q");
    }
    const QList<TrashItem> items = tasks::waitFor(trash->items());
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].name, "Qi Quill (earlier Work card)");
    EXPECT_TRUE(tasks::waitFor(trash->file(items[0].id)).cards.value(0).vcard.contains("555 0102\r\n"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return status.QLabel::text().endsWith(
                " · Kept the Work card's earlier version in the Trash: it held details the "
                "save replaced.");
        },
        sol::test::patienceMs))
        << status.QLabel::text().toStdString();
}

} // namespace
} // namespace sol::test
