// The person pane on a real address book: what the page shows of a loaded
// card, what its buttons and rows open, and a change of person while a load
// is in flight.
#include "SolContacts/Actions/DetailActions.h"
#include "SolContacts/Editor/ContactEditorForm.h"
#include "SolContacts/Editor/InlineContactEditor.h"
#include "SolContacts/Page/ContactPageView.h"
#include "SolContacts/Page/FieldPanel.h"
#include "SolContacts/Page/PersonPane.h"
#include "SolContacts/Widgets/CardText.h"
#include "SolContacts/Widgets/RoundButton.h"
#include "tests/app/AppFixture.h"
#include "tests/app/Page/OpenedAddresses.h"
#include "tests/common/Wait.h"
#include "tests/common/WorkDone.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolButton>

namespace sol::test {
namespace {

// Each test works on one pane over the fixture's address book, to which two cards are added. A
// person is shown by name, and as the card loads in the background, the test waits for it before
// it reads the page's widgets.
class PersonPaneTest : public AppFixture
{
protected:
    PersonPaneTest()
    {
        // Pat's card fills every header line and four panels. Its two URL lines differ on purpose:
        // one is a bare host, the other a file address.
        writeFile("home/pat.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Park;Pat;;;\r\nFN:Pat Park\r\n"
                                  "NICKNAME:Patty\r\nTITLE:Keeper\r\nORG:Lighthouse Co\r\n"
                                  "TEL;TYPE=CELL:+1 (555) 010-1234\r\nEMAIL;TYPE=HOME:pat@example.org\r\n"
                                  "URL:example.com/x\r\nURL:file:///etc/passwd\r\nBDAY:1980-05-04\r\nEND:VCARD\r\n");
        // The only phone number here has the card's own label, tied to it by the item1 prefix, so
        // the email is the one other way to reach this person.
        writeFile("home/exy.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Young;Ex;;;\r\nFN:Ex Young\r\n"
                                  "item1.TEL:555 0100\r\nitem1.X-ABLabel:ex-mobile\r\nEMAIL:a@b.c\r\nEND:VCARD\r\n");
        // The list has to be read again after the files are written, or the lookups by name would
        // not find the two people.
        tasks::waitFor(list().load());
        pane = std::make_unique<PersonPane>(list(), actions);
        pane->resize(520, 900);
    }

    // Returns without waiting for the card. The name must belong to a person in the list, as the
    // lookup's result is dereferenced unchecked.
    void show(const QString& name) { pane->showPerson(*list().person(idOf(name))); }

    // Lets the pane's loads run until the card of the person is shown.
    bool waitForCard(const QString& name)
    {
        // The id is compared as well, so a card left from the person shown before does not end the
        // wait.
        return waitUntil([&] { return pane->shownCard() && pane->shownCard()->id() == idOf(name); });
    }

    QStringList titles() const
    {
        QStringList out;
        for (FieldPanel* p : pane->page()->panels())
            out.append(p->title());
        return out;
    }

    // Declared before the pane, which is handed a reference to it: members are destroyed in
    // reverse order, so the pane goes first.
    DetailActions actions;
    std::unique_ptr<PersonPane> pane;
};

TEST_F(PersonPaneTest, ShowsTheLoadedCardWithItsHeaderButtonsAndPanels)
{
    show("Pat Park");

    ASSERT_TRUE(waitForCard("Pat Park"));
    ContactPageView* page = pane->page();
    // U+2068 and U+2069 isolate the text, so its writing direction does not disturb what stands
    // around it. The nickname's quotation marks stay outside the isolated run.
    EXPECT_EQ(page->nameLabel()->text(), "\u2068Pat Park\u2069");
    EXPECT_EQ(page->nicknameLabel()->text(), "\u201C\u2068Patty\u2069\u201D");
    EXPECT_EQ(page->jobLabel()->text(), "\u2068Keeper\u2069");
    EXPECT_EQ(page->orgLabel()->text(), "\u2068Lighthouse Co\u2069");
    EXPECT_EQ(titles(), QStringList({"Phone", "Email", "Web", "Birthday"}));
    EXPECT_EQ(page->panels()[2]->plusButton()->toolTip(), "Add Web Address");
    // The card already has its birthday, so neither the panel's plus button nor the add menu
    // offers another.
    EXPECT_TRUE(page->panels()[3]->plusButton()->isHidden());
    EXPECT_FALSE(page->addMenuTitles().contains("Birthday"));

    const QList<RoundButton*>& b = page->actionButtons();
    // The address keeps the plus sign and the digits alone: "+1 (555) 010-1234" becomes
    // "+15550101234".
    EXPECT_EQ(b[1]->url()->toString(), "tel:+15550101234");
    EXPECT_EQ(b[0]->url()->toString(), "sms:+15550101234");
    EXPECT_EQ(b[3]->url()->toString(), "mailto:pat@example.org");

    // The web rows: a bare host links over https, a file address links nowhere.
    OpenedAddresses opened;
    const QList<FieldRow*> web = page->panels()[2]->rows();
    ASSERT_EQ(web.size(), 2);
    EXPECT_EQ(web[0]->url()->toString(), "https://example.com/x");
    EXPECT_FALSE(web[1]->url());
    for (FieldRow* row : web)
        QTest::mouseClick(row->valueView(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !opened.urls.isEmpty(); }));
    // Every open the two clicks started has ended: the file address opened nothing.
    finishStartedWork();
    EXPECT_EQ(opened.urls, QList<QUrl>({QUrl(QStringLiteral("https://example.com/x"))}));

    // A click on an action button opens its address the same way.
    opened.urls.clear();
    // The list was emptied first, so the exact comparison below sees this click alone.
    QTest::mouseClick(b[3], Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !opened.urls.isEmpty(); }));
    EXPECT_EQ(opened.urls, QList<QUrl>({QUrl(QStringLiteral("mailto:pat@example.org"))}));
}

TEST_F(PersonPaneTest, AFormerPhoneLeavesCallDisabledAndMessageGoesToTheAddress)
{
    show("Ex Young");
    ASSERT_TRUE(waitForCard("Ex Young"));
    const QList<RoundButton*>& b = pane->page()->actionButtons();
    // With "ex-mobile" as the only number, calling is off, and the message button falls back to
    // the email address. The number itself still has its row in the Phone panel.
    EXPECT_FALSE(b[1]->isEnabled());
    EXPECT_TRUE(b[0]->isEnabled());
    EXPECT_EQ(b[0]->url()->toString(), "sms:a@b.c");
    EXPECT_EQ(pane->page()->panels()[0]->rows()[0]->labelView()->text(), "\u2068ex-mobile\u2069");
}

TEST_F(PersonPaneTest, HeaderLinesTooLongForTheirLinesEndInAnEllipsis)
{
    const QString words = QStringLiteral("Wolfeschlegelsteinhausen Bergerdorffvoralternwarengewissenhaft "
                                         "Schaferswessenschafewarenwohlgepflegeund Sorgfaltigkeitbeschutzen");
    writeFile("home/long.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nN:" + words.toUtf8() + ";Hubert;;;\r\nFN:Hubert "
                                   + words.toUtf8() + "\r\nNICKNAME:" + words.toUtf8() + "\r\nTITLE:" + words.toUtf8()
                                   + "\r\nORG:" + words.toUtf8() + " Ltd\r\nEND:VCARD\r\n");
    // The constructor's load ran before this file existed, so the list is read once more.
    tasks::waitFor(list().load());
    pane->resize(420, 900);
    pane->show();
    show(QStringLiteral("Hubert ") + words);
    ASSERT_TRUE(waitForCard(QStringLiteral("Hubert ") + words));
    ContactPageView* page = pane->page();

    // The texts as they would read uncut, each with the greatest number of lines its label may
    // take.
    const struct
    {
        const char* name;
        QLabel* label;
        QString whole;
        int lines;
    } cases[] = {
        {"name", page->nameLabel(), cardtext::shown(QStringLiteral("Hubert ") + words), 2},
        {"nickname", page->nicknameLabel(),
         QStringLiteral("\u201C") + cardtext::shown(words) + QStringLiteral("\u201D"), 1},
        {"job", page->jobLabel(), cardtext::shown(words), 2},
        {"organization", page->orgLabel(), cardtext::shown(words + QStringLiteral(" Ltd")), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The ellipsis stays inside the name's isolated run.
        const auto bare = [](QString t) { return t.remove(QChar(0x2068)).remove(QChar(0x2069)); };
        const QString shown = c.label->text();
        // The isolate marks must go before the check, since the closing one follows the ellipsis.
        // For the nickname this also means that the closing quotation mark is cut away with the
        // rest.
        EXPECT_TRUE(bare(shown).endsWith(QChar(0x2026))) << shown.toStdString();
        // Lines are separated by newlines in the text itself, so two lines allow one newline and
        // the nickname's single line allows none.
        EXPECT_LE(shown.count(QLatin1Char('\n')), c.lines - 1);
        EXPECT_LE(c.label->height(), c.label->fontMetrics().lineSpacing() * c.lines + 2);
        // What is shown is the start of the whole text.
        auto squeezed = [&bare](QString t) {
            // Line breaks and spaces can differ between the cut and the whole text, so both are
            // compared without them.
            return bare(t).remove(QChar(0x2026)).remove(QLatin1Char('\n')).remove(QLatin1Char(' '));
        };
        // An empty text is the start of any text, so without a least length the next check would
        // pass on a label that shows nothing.
        EXPECT_GT(squeezed(shown).size(), 10);
        EXPECT_TRUE(squeezed(c.whole).startsWith(squeezed(shown)));
        EXPECT_EQ(page->fullText(c.label), c.whole);
    }

    // Copy from the name's menu takes the whole name.
    QLabel* name = page->nameLabel();
    QContextMenuEvent menuClick(QContextMenuEvent::Mouse, name->rect().center(),
                                name->mapToGlobal(name->rect().center()));
    QCoreApplication::sendEvent(name, &menuClick);
    ASSERT_TRUE(waitUntil([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }));
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    // Triggering an action from code does not close its menu, so the menu is closed by hand
    // afterwards.
    for (QAction* action : menu->actions())
        if (action->text() == QStringLiteral("Copy"))
            action->trigger();
    menu->close();
    // The clipboard gets the plain name, without isolate marks, line breaks or ellipsis.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Hubert ") + words);

    // A name that fits is shown as it is.
    show(QStringLiteral("Pat Park"));
    ASSERT_TRUE(waitForCard(QStringLiteral("Pat Park")));
    // The same labels are used again for the next person, so nothing of the cut text may remain in
    // them.
    EXPECT_EQ(page->nameLabel()->text(), cardtext::shown(QStringLiteral("Pat Park")));
    EXPECT_EQ(page->jobLabel()->text(), cardtext::shown(QStringLiteral("Keeper")));
}

TEST_F(PersonPaneTest, AChangeOfPersonDuringALoadShowsOnlyTheNewPerson)
{
    // Records the name on the page at each update, so a brief return of the wrong person is caught
    // even if the final state is right.
    QStringList namesShown;
    QObject::connect(pane.get(), &PersonPane::pageUpdated,
                     [&] { namesShown.append(cardtext::valueOf(pane->page()->nameLabel())); });
    show("Pat Park"); // its card load is now in flight
    show("Ex Young");
    ASSERT_TRUE(waitForCard("Ex Young"));
    // Without this wait the checks could run before Pat's load ended and miss a late update.
    finishStartedWork(); // the first load and the sidecar steps end
    EXPECT_EQ(pane->page()->nameLabel()->text(), "\u2068Ex Young\u2069");
    EXPECT_EQ(namesShown.last(), "Ex Young");
    // Never again once Ex Young was asked for, whenever Pat's load ended.
    EXPECT_LT(namesShown.lastIndexOf("Pat Park"), namesShown.indexOf("Ex Young"));

    // Showing another person with the same pools hides the surplus panels.
    show("Pat Park");
    ASSERT_TRUE(waitForCard("Pat Park"));
    show("Ex Young");
    ASSERT_TRUE(waitForCard("Ex Young"));
    // Pat needed four panels and Ex needs two, so Web and Birthday must no longer be listed.
    EXPECT_EQ(titles(), QStringList({"Phone", "Email"}));
}

// Another person asked for while the inline editor has typed changes is
// shown once they are saved, never instead of saving them.
TEST_F(PersonPaneTest, AnotherPersonShownWhileTypedChangesAreOpenFollowsTheirSave)
{
    pane->show();
    pane->activateWindow();
    // The typed text needs a field with keyboard focus, which a widget gets only in an active
    // window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(pane.get()));
    show("Ann Abbot");
    actions.requestEdit();
    ASSERT_TRUE(waitUntil([&] { return pane->inlineEditor() && pane->inlineEditor()->isVisible(); }));
    QLineEdit* nickname = pane->inlineEditor()->form()->textField("Nickname");
    QTest::mouseClick(nickname, Qt::LeftButton);
    QTest::keyClicks(nickname, "Annie");

    show("Bea Brook");
    EXPECT_TRUE(pane->inlineEditor());
    // Checked straight after the request, with no wait between: the pane still holds Ann while her
    // changes are being saved.
    EXPECT_EQ(pane->person()->id(), idOf("Ann Abbot"));
    ASSERT_TRUE(waitUntil([&] { return !pane->inlineEditor(); }));
    // No wait here: once the editor is gone, the pane must already have moved on.
    EXPECT_EQ(pane->person()->id(), idOf("Bea Brook"));
    EXPECT_TRUE(waitForCard("Bea Brook"));
    // Read back from the address book rather than the page: the nickname must have reached Ann's
    // card and, below, not Bea's.
    EXPECT_EQ(tasks::waitFor(list().edits().draft(idOf("Ann Abbot")))->nickname, "Annie");
    EXPECT_TRUE(tasks::waitFor(list().edits().draft(idOf("Bea Brook")))->nickname.isEmpty());
}

TEST_F(PersonPaneTest, ExtrasOfAnotherPersonWaitAMomentThoseOfTheSamePersonDoNot)
{
    show("Pat Park");
    ASSERT_TRUE(waitForCard("Pat Park"));
    // The extras must be seen first, or finding them hidden after the change of person would prove
    // nothing.
    ASSERT_TRUE(waitUntil([&] { return pane->page()->extrasShown(); }));
    show("Ex Young");
    // Checked before any event runs, so the extras must be hidden by the change of person itself
    // and not by a later load.
    EXPECT_FALSE(pane->page()->extrasShown());
    ASSERT_TRUE(waitUntil([&] { return pane->page()->extrasShown(); }));
}

} // namespace
} // namespace sol::test
