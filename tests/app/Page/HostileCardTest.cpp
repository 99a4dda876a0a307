// A card written to make its text act: markup in the name, an ampersand, and
// right-to-left overrides in the name, phone, e-mail and web address. Shown
// on the page and in the inline editor of a real window, hovered as a user
// would, every place shows the text as written, isolated from its
// surroundings, with phone, e-mail and web addresses in the order they are
// used.
#include "SolContacts/Actions/Navigation.h"
#include "SolContacts/Editor/InlineContactEditor.h"
#include "SolContacts/Page/ContactPageView.h"
#include "SolContacts/Page/FieldPanel.h"
#include "SolContacts/Page/LinkCapsule.h"
#include "SolContacts/Page/PersonPane.h"
#include "SolContacts/People/PeopleTable.h"
#include "SolContacts/Shell/DetailColumn.h"
#include "SolContacts/Shell/MainWindow.h"
#include "SolContacts/Widgets/LabelMenu.h"
#include "tests/app/AppFixture.h"
#include "tests/app/Hover.h"
#include "tests/common/ScreenOrder.h"
#include "tests/common/Wait.h"

#include <QAction>
#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

namespace sol::test {
namespace {

const QString fsi(QChar(0x2068));
const QString pdi(QChar(0x2069));
const QString rlo(QChar(0x202E));

// Each value as the card stores it.
const QString name = QStringLiteral("<img src=\"file:///etc/passwd\"> <b>Eve</b> & ") + rlo + QStringLiteral("live");
const QString nickname = QStringLiteral("<i>Evie</i> ") + rlo + QStringLiteral("rettam");
const QString org = QStringLiteral("<b>Bold</b> & Co");
const QString phone = QStringLiteral("+1 ") + rlo + QStringLiteral("555 0103");
const QString phoneLabel = QStringLiteral("<b>gym</b> & ") + rlo + QStringLiteral("krow");
const QString email = rlo + QStringLiteral("moc.elpmaxe@eve");
const QString url = QStringLiteral("https://example.com/") + rlo + QStringLiteral("fdp.exe");
const QString handle = QStringLiteral("<b>eve</b>&lt");

QByteArray hostileCard()
{
    // The name is given whole (FN) and split (N) the same way, so the page
    // shows it as one.
    const QString text = QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nN:;%1;;;\r\nFN:%1\r\nNICKNAME:%2\r\n"
                                        "ORG:%3\r\nitem1.TEL:%4\r\nitem1.X-ABLabel:%5\r\nEMAIL;TYPE=HOME:%6\r\n"
                                        "URL:%7\r\nX-SOCIALPROFILE;TYPE=twitter;X-USER=%8:https://twitter.com/eve\r\n"
                                        "END:VCARD\r\n")
                             .arg(name, nickname, org, phone, phoneLabel, email, url, handle);
    return text.toUtf8();
}

class HostileCardTest : public AppFixture
{
protected:
    HostileCardTest()
    {
        writeFile("home/eve.vcf", hostileCard());
        tasks::waitFor(list().load());
        win = window();
        win->resize(1100, 800);
        win->show();
        pane = win->detailColumn()->personPane();
    }

    ~HostileCardTest() override
    {
        QToolTip::hideText();
        win.reset();
    }

    bool showEve()
    {
        const QString id = idOf(name);
        win->navigation().setSelection(id);
        return QTest::qWaitFor([&] { return pane->shownCard() && pane->shownCard()->id() == id; },
                               sol::test::patienceMs);
    }

    FieldRow* row(const QString& panelTitle)
    {
        for (FieldPanel* panel : pane->page()->panels())
            if (panel->title() == panelTitle && !panel->rows().isEmpty())
                return panel->rows().first();
        return nullptr;
    }

    std::unique_ptr<MainWindow> win;
    PersonPane* pane = nullptr;
};

TEST_F(HostileCardTest, ThePageShowsEachValueAsPlainIsolatedText)
{
    ASSERT_TRUE(showEve());
    ContactPageView* page = pane->page();
    ASSERT_TRUE(row("Phone") && row("Email") && row("Web"));
    struct Case
    {
        const char* place;
        QLabel* label;
        QString shown;
    };
    const Case cases[] = {
        {"name", page->nameLabel(), fsi + name + pdi},
        {"nickname", page->nicknameLabel(), QStringLiteral("\u201C") + fsi + nickname + pdi + QStringLiteral("\u201D")},
        {"company", page->orgLabel(), fsi + org + pdi},
        {"phone label", row("Phone")->labelView(), fsi + phoneLabel + pdi},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.place);
        EXPECT_EQ(c.label->textFormat(), Qt::PlainText);
        // A line too long for the page ends in an ellipsis; the text it fits is the whole value.
        EXPECT_EQ(page->fullText(c.label), c.shown);
        // Nothing in the value reaches past its end: what follows it stays
        // last on screen.
        EXPECT_EQ(screenOrder(c.label->text(), c.label->font()).last(), c.label->text().size());
    }
}

TEST_F(HostileCardTest, PhoneEmailAndWebAddressesShowInTheOrderTheyAreUsed)
{
    ASSERT_TRUE(showEve());
    struct Case
    {
        const char* panel;
        QString visible; // the characters used, in the order they are used
    };
    const Case cases[] = {
        {"Phone", QStringLiteral("+1 555 0103")},
        {"Email", QStringLiteral("moc.elpmaxe@eve")},
        {"Web", QStringLiteral("https://example.com/fdp.exe")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.panel);
        FieldRow* r = row(QString::fromLatin1(c.panel));
        ASSERT_TRUE(r);
        const QLabel* value = r->valueView();
        EXPECT_EQ(value->textFormat(), Qt::PlainText);
        QString letters = value->text();
        letters.removeIf([](QChar ch) { return ch.category() == QChar::Other_Format; });
        EXPECT_EQ(letters, c.visible);
        EXPECT_TRUE(inStoredOrder(value->text(), value->font()));
    }
    // What is stored stays as the card has it.
    const ContactDraft draft = *tasks::waitFor(list().edits().draft(idOf(name)));
    ASSERT_FALSE(draft.phones.isEmpty());
    EXPECT_EQ(draft.phones.first().value, phone);
}

TEST_F(HostileCardTest, HoversAndMenusShowCardTextAsWritten)
{
    ASSERT_TRUE(showEve());
    ASSERT_FALSE(pane->page()->capsules().isEmpty());
    LinkCapsule* capsule = pane->page()->capsules().first();
    EXPECT_EQ(hover(capsule), QStringLiteral("Open ") + fsi + handle + pdi + QStringLiteral(" in X"));

    win->editAction()->trigger();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return pane->inlineEditor() && pane->inlineEditor()->form(); }, sol::test::patienceMs));
    InlineContactEditor* editor = pane->inlineEditor();
    const QString heading = QStringLiteral("Editing ") + fsi + name + pdi;
    EXPECT_EQ(editor->heading()->textFormat(), Qt::PlainText);
    EXPECT_EQ(editor->heading()->text(), heading);
    EXPECT_EQ(hover(editor->heading()), heading);

    LabelMenu* labels = nullptr;
    for (LabelMenu* each : editor->findChildren<LabelMenu*>())
        if (each->label() == phoneLabel)
            labels = each;
    ASSERT_TRUE(labels);
    const QString shownLabel = fsi + phoneLabel + pdi;
    EXPECT_EQ(hover(labels), shownLabel);
    // Button faces and menu items take '&' as a mnemonic: the card's '&' is
    // shown, never made a shortcut.
    EXPECT_TRUE(QKeySequence::mnemonic(labels->text()).isEmpty());
    QStringList items;
    for (QAction* action : labels->labelMenu()->actions()) {
        EXPECT_TRUE(QKeySequence::mnemonic(action->text()).isEmpty()) << action->text().toStdString();
        items << action->iconText();
    }
    EXPECT_TRUE(items.contains(shownLabel)) << items.join(QLatin1Char('|')).toStdString();
}

// A name of markup and a right-to-left mark, found by typing its markup into
// the search field and worked with the keyboard: nothing acts, crashes or
// changes what is shown.
TEST_F(HostileCardTest, AMarkupNameFoundAndWorkedWithTheKeyboardStaysPlain)
{
    const QString markup = QStringLiteral("<b>x</b>\u200F");
    writeFile("home/x.vcf",
              QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nN:;%1;;;\r\nFN:%1\r\nEND:VCARD\r\n").arg(markup).toUtf8());
    tasks::waitFor(list().load());
    win->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(win.get()));

    QLineEdit* search = win->searchField();
    QTest::mouseClick(search, Qt::LeftButton);
    QTest::keyClick(search, Qt::Key_Less, Qt::ShiftModifier, 0);
    QTest::keyClicks(search, QStringLiteral("b>x"));
    ASSERT_EQ(search->text(), QStringLiteral("<b>x"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return win->peopleList()->rowIDs() == QStringList{idOf(markup)}; },
                                sol::test::patienceMs));
    QTest::keyClick(search, Qt::Key_Down);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->shownCard() && pane->shownCard()->id() == idOf(markup); },
                                sol::test::patienceMs));

    ContactPageView* page = pane->page();
    QTest::mouseClick(page->document(), Qt::LeftButton, {}, QPoint(4, 4));
    const struct
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {
        {Qt::Key_C, Qt::ControlModifier},       {Qt::Key_E, Qt::ControlModifier},
        {Qt::Key_A, Qt::ShiftModifier},         {Qt::Key_Plus, Qt::ShiftModifier},
        {Qt::Key_ParenLeft, Qt::ShiftModifier}, {Qt::Key_Ampersand, Qt::ShiftModifier},
        {Qt::Key_Less, Qt::ShiftModifier},      {Qt::Key_Period, Qt::NoModifier},
        {Qt::Key_Escape, Qt::NoModifier},
    };
    for (const auto& k : keys)
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : page, k.key, k.modifiers);

    EXPECT_EQ(page->nameLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(page->fullText(page->nameLabel()), fsi + markup + pdi);
    EXPECT_FALSE(Qt::mightBeRichText(win->windowTitle()) && win->windowTitle().contains(QStringLiteral("<b>"))
                 && !win->windowTitle().contains(QStringLiteral("&lt;")))
        << win->windowTitle().toStdString();
    EXPECT_EQ(pane->shownCard()->id(), idOf(markup));
}

} // namespace
} // namespace sol::test
