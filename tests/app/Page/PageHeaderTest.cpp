// The lines under the name on the page: a job title or a company too long
// for its two lines ends in an ellipsis, and what is shown fits its label as
// the label lays it out, never cut off in the middle of a line.
#include "SolContacts/Actions/DetailActions.h"
#include "SolContacts/Page/ContactPageView.h"
#include "SolContacts/Page/PersonPane.h"
#include "tests/app/AppFixture.h"
#include "tests/common/TextLines.h"
#include "tests/common/Wait.h"

#include <QLabel>
#include <QTest>
#include <algorithm>

namespace sol::test {
namespace {

class PageHeaderTest : public AppFixture
{
protected:
    PageHeaderTest() : pane(list(), actions) { pane.resize(420, 900); }

    QString addPerson(const QString& title, const QString& company)
    {
        writeFile("home/job.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Jobb;Jo;;;\r\nFN:Jo Jobb\r\nTITLE:" + title.toUtf8()
                                      + "\r\nORG:" + company.toUtf8() + "\r\nEND:VCARD\r\n");
        tasks::waitFor(list().load());
        return idOf(QStringLiteral("Jo Jobb"));
    }

    DetailActions actions;
    PersonPane pane;
};

// The widest line of the label's text as the label breaks it at its width.
qreal widestLine(const QLabel* label)
{
    QString text = label->text();
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    const QList<qreal> lines = wrappedLines(text, label->font(), label->contentsRect().width());
    return lines.isEmpty() ? 0 : *std::max_element(lines.begin(), lines.end());
}

QString bare(QString text)
{
    return text.remove(QChar(0x2068)).remove(QChar(0x2069));
}

TEST_F(PageHeaderTest, ALongTitleOrCompanyEndsInAnEllipsisAndFitsItsLabel)
{
    const QString words = QStringLiteral("Principal Associate Director of Strategic Partnerships and "
                                         "Regional Development for the Northern Territories");
    QString longCompany;
    while (longCompany.size() < 300)
        longCompany += QStringLiteral("Consolidated Holdings ");
    longCompany.truncate(300);
    const struct
    {
        const char* name;
        QString title;
        QString company;
    } cases[] = {
        {"a long title and a 300-character company", words, longCompany},
        {"a 300-character company in one word", QStringLiteral("Keeper"), QString(300, QLatin1Char('W'))},
        // Pasted pages: far more than can show is cut before it is measured.
        {"an 80,000-character company", words,
         QString(80'000 / longCompany.size() + 1, QLatin1Char(' ')).replace(QLatin1Char(' '), longCompany).left(80'000)},
        // What is kept of a long text may fit, yet the text goes on.
        {"a short company after 20,000 joiners", QStringLiteral("Keeper"),
         QString(20'000, QChar(0x200D)) + QStringLiteral("Holdings Ltd")},
    };
    pane.show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = addPerson(c.title, c.company);
        pane.showPerson(*list().person(id));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return pane.shownCard() && pane.shownCard()->id() == id; }, sol::test::patienceMs));
        ContactPageView* page = pane.page();
        for (QLabel* label : {page->jobLabel(), page->orgLabel()}) {
            SCOPED_TRACE(label == page->jobLabel() ? "job" : "company");
            ASSERT_FALSE(label->isHidden());
            // Every line of what is shown fits the label's width, and all its
            // lines fit the label's height, in the label's own metrics.
            EXPECT_LE(widestLine(label), label->contentsRect().width());
            EXPECT_LE(label->heightForWidth(label->width()), label->height()) << label->text().toStdString();
            EXPECT_LE(label->text().count(QLatin1Char('\n')), 1);
            // What does not fit ends in an ellipsis.
            const QString whole = bare(page->fullText(label));
            const QString shown = bare(label->text());
            if (shown != whole) {
                EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
            }
        }
        EXPECT_NE(bare(page->orgLabel()->text()), c.company) << "the company does not fit in two lines";
    }
}

} // namespace
} // namespace sol::test
