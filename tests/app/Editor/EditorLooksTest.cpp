// How the editor reads on screen: its Save button in both appearances, its
// "Add ..." links starting at one x, the new contact's account menu naming
// the account that Default stands for, and a heading too long for its bar.
#include "tests/app/Editor/EditorFixture.h"

#include "Platform/ContactStore/ContactStore.h"
#include "SolContacts/Actions/DetailActions.h"
#include "SolContacts/Actions/Navigation.h"
#include "SolContacts/Editor/AddressSection.h"
#include "SolContacts/Editor/BirthdaySection.h"
#include "SolContacts/Editor/FieldSection.h"
#include "SolContacts/Editor/JobsSection.h"
#include "SolContacts/Editor/LinksEditorSection.h"
#include "SolContacts/Page/PersonPane.h"
#include "SolContacts/Widgets/Appearance.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <cmath>

namespace sol::test {
namespace {

// The contrast ratio of two colours, 1 to 21, as readability is measured.
double contrast(const QColor& a, const QColor& b)
{
    // Each channel runs from 0 to 1 and is made linear before it is weighted. The weights add up
    // to 1, so black comes out as 0 and white as 1.
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // The lighter colour always goes on top, so the order of the arguments does not matter. Black
    // on white gives 1.05 / 0.05 = 21, two equal colours give 1, and the 0.05 keeps the divisor
    // above zero.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The appearance calls in these tests act on the whole application, so the palette is taken before
// a test body runs and put back afterwards, even when an assertion ends the test early.
class EditorLooksTest : public EditorFixture
{
protected:
    EditorLooksTest() : saved(QApplication::palette()) {}
    ~EditorLooksTest() override { QApplication::setPalette(saved); }

    // Hides the fixture's list of the same name. The callbacks set in editorFor still fill that
    // list, but in this class the plain name means the palette.
    QPalette saved;
};

TEST_F(EditorLooksTest, TheInlineSaveButtonIsReadableInBothAppearances)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        if (dark)
            appearance::applyDark(*qApp);
        else
            appearance::applyLight(*qApp);
        // Declared before the pane that is given it, so it is destroyed after the pane at the end
        // of each pass.
        DetailActions actions;
        PersonPane pane(list(), actions);
        pane.resize(520, 700);
        pane.show();
        pane.showPerson(*list().person(idOf(QStringLiteral("Ada Ames"))));
        actions.requestEdit();
        ASSERT_TRUE(waitFor([&] { return pane.inlineEditor() != nullptr; }));
        InlineContactEditor* editor = pane.inlineEditor();
        QLineEdit* nickname = editor->form()->textField(QStringLiteral("Nickname"));
        ASSERT_TRUE(nickname);
        // The edit is what lets Save become enabled. Without it the picture below could show the
        // button's disabled colours instead.
        QTest::keyClicks(nickname, "Addy");
        ASSERT_TRUE(waitFor([&] { return editor->saveButton()->isEnabled(); }));

        // The fill beside the word and the word's own colour.
        QPushButton* save = editor->saveButton();
        const QImage picture = save->grab().toImage();
        const QColor fill = picture.pixelColor(6, picture.height() / 2);
        const QColor ink = save->palette().color(QPalette::HighlightedText);
        EXPECT_GE(contrast(fill, ink), 3.0)
            << "fill " << fill.name().toStdString() << " under " << ink.name().toStdString();
        bool inkDrawn = false;
        // The ratio above uses the ink from the palette, which alone does not prove that the
        // button paints with it. Smoothed letter edges blend with the fill, so the scan looks for
        // one exact match and stops there.
        for (int x = 0; x < picture.width() && !inkDrawn; ++x)
            for (int y = 0; y < picture.height() && !inkDrawn; ++y)
                inkDrawn = picture.pixelColor(x, y) == ink;
        EXPECT_TRUE(inkDrawn) << "the word is not drawn in the highlighted-text colour";
    }
}

TEST_F(EditorLooksTest, TheAddLinksStartAtOneX)
{
    appearance::applyLight(*qApp);
    auto win = window();
    ContactEditorSheet* sheet = openNewContactSheet(*win);
    ASSERT_TRUE(sheet);
    ContactEditorForm* form = sheet->form();
    // Positions mean nothing until the sheet is laid out and on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    const QList<QPushButton*> links{form->phones()->addButton(), form->emails()->addButton(), form->urls()->addButton(),
                                    form->addresses()->addButton(), form->links()->addButton()};
    // Where each link's text begins on the form: its first column with ink.
    const auto textStart = [form](QPushButton* link) {
        // The top left pixel stands for the background. Columns are the outer loop, so the first
        // hit is the leftmost ink, and a lightness difference over 60 of 255 passes over faint
        // smoothing. Mapping to the form makes the links comparable: ink in column 4 of a link at
        // x 20 gives 24.
        const QImage picture = link->grab().toImage();
        const QColor paper = picture.pixelColor(0, 0);
        for (int x = 0; x < picture.width(); ++x)
            for (int y = 0; y < picture.height(); ++y)
                if (std::abs(picture.pixelColor(x, y).lightness() - paper.lightness()) > 60)
                    return link->mapTo(form, QPoint(x, 0)).x();
        return -1;
    };
    QList<int> starts;
    for (QPushButton* link : links) {
        ASSERT_TRUE(link && link->isVisible());
        starts << textStart(link);
    }
    // Links that drew no text would all give -1 and agree with each other, so the first is checked
    // to have ink. The others must then lie within one pixel of it.
    EXPECT_NE(starts.first(), -1);
    for (qsizetype i = 1; i < starts.size(); ++i)
        EXPECT_NEAR(starts[i], starts.first(), 1) << links[i]->text().toStdString();
    sheet->reject();
}

TEST_F(EditorLooksTest, DefaultNamesItsAccountAndANewContactLandsThere)
{
    // The expected account is read from the store itself, not from the list or the menu, so the
    // test does not compare the editor with its own answer.
    const QString defaultID = ContactStore(root).defaultContainerIdentifier();
    ASSERT_FALSE(defaultID.isEmpty());
    QString defaultName;
    for (const Account& a : list().accounts())
        if (a.id == defaultID)
            defaultName = a.name;
    ASSERT_FALSE(defaultName.isEmpty());

    auto win = window();
    ContactEditorSheet* sheet = openNewContactSheet(*win);
    ASSERT_TRUE(sheet);
    QComboBox* account = sheet->form()->accountPicker();
    EXPECT_EQ(account->itemText(0), QStringLiteral("Default (%1)").arg(defaultName));
    EXPECT_EQ(account->currentIndex(), 0);
    QTest::keyClicks(sheet->form()->textField(QStringLiteral("First")), "Nora");
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    // Saving ends later than the click. Both conditions are needed: the sheet must be gone, and
    // the selection must be set before it is dereferenced below to find the new person.
    ASSERT_TRUE(waitFor([&] { return !win->addSheet() && win->navigation().selection(); }));
    const std::optional<Person> person = list().person(*win->navigation().selection());
    ASSERT_TRUE(person);
    EXPECT_EQ(person->accountIDs(), QStringList{defaultID});
}

TEST_F(EditorLooksTest, AHeadingTooLongForItsBarEndsInAnEllipsis)
{
    const QString family = QStringLiteral("Quenby-Marchetti-Fenwick-Ashcombe-Delacroix-Montgomery-Whitfield");
    // The list sees the card only after the load that follows, and idOf then looks it up by given
    // name, space and family name.
    writeCard("home", "long.vcf", QStringLiteral("Aurelia"), family);
    tasks::waitFor(list().load());
    DetailActions actions;
    PersonPane pane(list(), actions);
    pane.resize(420, 600);
    pane.show();
    pane.showPerson(*list().person(idOf(QStringLiteral("Aurelia ") + family)));
    actions.requestEdit();
    ASSERT_TRUE(waitFor([&] { return pane.inlineEditor() != nullptr; }));
    QLabel* heading = pane.inlineEditor()->heading();
    ASSERT_TRUE(waitFor([&] { return heading->width() > 0 && heading->text().contains(QChar(0x2026)); }))
        << heading->text().toStdString();
    // The name stands between U+2068 and U+2069, which keep its direction from affecting the words
    // around it. Shortening must cut inside that pair, so the ellipsis comes before the closing
    // mark and not after it.
    EXPECT_TRUE(heading->text().startsWith(QStringLiteral("Editing \u2068Aurelia")));
    EXPECT_TRUE(heading->text().endsWith(QStringLiteral("\u2026\u2069")));
    EXPECT_LE(heading->fontMetrics().horizontalAdvance(heading->text()), heading->contentsRect().width());

    // With room again, the whole name.
    pane.resize(1600, 600);
    // This passes only if the full heading is kept apart from the shortened text on the label,
    // since the cut letters cannot be won back from that.
    EXPECT_TRUE(waitFor([&] {
        return heading->text() == QStringLiteral("Editing \u2068Aurelia ") + family + QChar(0x2069);
    })) << heading->text().toStdString();
}

} // namespace
} // namespace sol::test
