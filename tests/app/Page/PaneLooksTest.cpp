// How the person pane reads: the archive note runs across its panel, and
// the photo viewer's buttons carry the app's own symbols, not the style's.
#include "SolContacts/Actions/DetailActions.h"
#include "SolContacts/Page/PersonPane.h"
#include "SolContacts/Page/PhotoViewer.h"
#include "tests/app/AppFixture.h"
#include "tests/common/Wait.h"

#include <QLabel>
#include <QStyle>
#include <QTest>
#include <QToolButton>

namespace sol::test {
namespace {

class PaneLooksTest : public AppFixture
{
};

TEST_F(PaneLooksTest, TheArchiveNoteRunsAcrossItsPanel)
{
    DetailActions actions;
    PersonPane pane(list(), actions);
    pane.resize(640, 900);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    pane.showPerson(*list().person(idOf(QStringLiteral("Ann Abbot"))));
    QLabel* note = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (QLabel* label : pane.findChildren<QLabel*>())
                if (label->text().startsWith(QStringLiteral("Done with them")) && label->isVisible())
                    note = label;
            return note != nullptr;
        },
        sol::test::patienceMs));
    // The panel around it is most of the pane wide; the note fills it, less
    // the tick box, instead of wrapping at a wrapped label's guess.
    QWidget* row = note->parentWidget()->parentWidget();
    ASSERT_TRUE(row);
    ASSERT_TRUE(QTest::qWaitFor([&] { return note->width() > row->width() - 60; }, sol::test::patienceMs))
        << "note " << note->width() << " in a row of " << row->width();
    EXPECT_LE(note->height(), note->fontMetrics().lineSpacing() * 2 + 4) << "wraps into more than two lines";
}

TEST_F(PaneLooksTest, ThePhotoViewerDrawsItsOwnArrowsAndTrash)
{
    const PhotoItem item{QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing.jpg"))), true};
    PhotoViewer viewer({item}, item, {}, {}, {});
    const struct
    {
        QToolButton* button;
        QStyle::StandardPixmap stock;
    } cases[] = {
        {viewer.previousButton(), QStyle::SP_ArrowLeft},
        {viewer.nextButton(), QStyle::SP_ArrowRight},
        {viewer.button(QStringLiteral("Delete Photo")), QStyle::SP_TrashIcon},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.button);
        SCOPED_TRACE(c.button->toolTip().toStdString());
        const QImage drawn = c.button->icon().pixmap(16).toImage();
        ASSERT_FALSE(drawn.isNull());
        EXPECT_NE(drawn, viewer.style()->standardIcon(c.stock).pixmap(16).toImage());
    }
    EXPECT_NE(viewer.previousButton()->icon().pixmap(16).toImage(), viewer.nextButton()->icon().pixmap(16).toImage());
}

} // namespace
} // namespace sol::test
