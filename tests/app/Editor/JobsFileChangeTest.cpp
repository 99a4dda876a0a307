// The editor's former jobs meet another device's write of "jobs.json": a job
// added to the cloud folder while the editor was open is still there after
// the user keeps the old company as a previous job.
#include "tests/app/Editor/EditorFixture.h"
#include "tests/common/Wait.h"

#include "SolContactsKit/Model/SolID.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>

namespace sol::test {

namespace {

QStringList companies(const QList<PastJob>& jobs)
{
    QStringList out;
    for (const PastJob& j : jobs)
        out << j.company;
    return out;
}

} // namespace

class JobsFileChange : public EditorFixture
{
protected:
    // Kim Park's card (with the given lines) in Work, and one former job, Intern at Hooli, in the
    // cloud folder; returns Kim's SolID.
    QString kimWithAFormerJob(const QByteArray& lines)
    {
        const QString solID = SolID::generate();
        writeFile("work/kim.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Park;Kim;;;\r\nFN:Kim Park\r\n" + lines
                                      + "item90.URL:" + SolID::Anchor(solID, false, std::nullopt).urlString().toUtf8()
                                      + "\r\nEND:VCARD\r\n");
        tasks::waitFor(list().load());
        tasks::waitFor(photos->setPastJobs({PastJob(QStringLiteral("Hooli"), QStringLiteral("Intern"), QString())},
                                           solID, QStringLiteral("Kim Park")));
        return solID;
    }
};

TEST_F(JobsFileChange, KeepAsPreviousJobLeavesAJobAnotherDeviceAddedMeanwhile)
{
    const QString solID = kimWithAFormerJob("ORG:Initech\r\nTITLE:Analyst\r\n");
    auto editor = editorFor(QStringLiteral("Kim Park"));
    ASSERT_EQ(companies(editor->jobs()), QStringList{"Hooli"});
    InlineContactEditor frame(editor);
    frame.show();

    // Another device adds a job to the file while the editor is open.
    QList<PastJob> onDisk = tasks::waitFor(photos->pastJobs(solID));
    onDisk << PastJob(QStringLiteral("Globex"), QStringLiteral("Buyer"), QStringLiteral("2019"));
    tasks::waitFor(photos->setPastJobs(onDisk, solID, QStringLiteral("Kim Park")));

    QLineEdit* company = frame.findChild<QLineEdit*>(QStringLiteral("Company"));
    ASSERT_TRUE(company);
    company->setFocus();
    QTest::keyClick(company, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(company, QStringLiteral("Acme"));
    QTest::mouseClick(frame.saveButton(), Qt::LeftButton);
    QMessageBox* question = frame.prompts()->jobQuestion();
    ASSERT_TRUE(question);
    QPushButton* keep = button(question, QStringLiteral("Keep as Previous Job"));
    ASSERT_TRUE(keep);
    QTest::mouseClick(keep, Qt::LeftButton);
    ASSERT_TRUE(settle(editor));
    ASSERT_FALSE(editor->errorMessage()) << editor->errorMessage()->toStdString();

    const QList<PastJob> jobs = tasks::waitFor(photos->pastJobs(solID));
    EXPECT_EQ(companies(jobs), (QStringList{"Initech", "Hooli", "Globex"}));
    ASSERT_EQ(jobs.size(), 3);
    EXPECT_EQ(jobs[0].title, QStringLiteral("Analyst"));
    EXPECT_EQ(jobs[2].title, QStringLiteral("Buyer"));
    EXPECT_EQ(jobs[2].years, QStringLiteral("2019"));
    EXPECT_EQ(tasks::waitFor(list().edits().draft(idOf(QStringLiteral("Kim Park")))).value().organization,
              QStringLiteral("Acme"));
    // The list's search finds the person by the other device's job too.
    const QString id = idOf(QStringLiteral("Kim Park"));
    list().setSearchText(QStringLiteral("Globex"));
    EXPECT_TRUE(waitFor([&] {
        for (const PeopleList::Section& s : list().sections())
            for (const Person& p : s.people)
                if (p.id() == id)
                    return true;
        return false;
    }));
}

// A former job the user retitles in the editor while another device retitled it too: the user's
// title is stored, the other device's is kept beside the jobs file, and the status line says so.
TEST_F(JobsFileChange, AJobBothRetitledKeepsTheOtherTitleAndSaysWhere)
{
    const QString solID = kimWithAFormerJob("ORG:Initech\r\n");
    auto editor = editorFor(QStringLiteral("Kim Park"));
    ASSERT_EQ(companies(editor->jobs()), QStringList{"Hooli"});
    InlineContactEditor frame(editor);
    frame.show();

    // Another device retitles the job while the editor is open.
    QList<PastJob> onDisk = tasks::waitFor(photos->pastJobs(solID));
    onDisk[0].title = QStringLiteral("Analyst");
    tasks::waitFor(photos->setPastJobs(onDisk, solID, QStringLiteral("Kim Park")));

    // The user retitles it too, in the editor's previous jobs.
    QLineEdit* title = nullptr;
    for (QLineEdit* e : frame.findChildren<QLineEdit*>())
        if (e->text() == QStringLiteral("Intern"))
            title = e;
    ASSERT_TRUE(title);
    title->setFocus();
    QTest::keyClick(title, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(title, QStringLiteral("Engineer"));
    QTest::mouseClick(frame.saveButton(), Qt::LeftButton);
    ASSERT_TRUE(settle(editor));
    ASSERT_FALSE(editor->errorMessage()) << editor->errorMessage()->toStdString();

    const QList<PastJob> jobs = tasks::waitFor(photos->pastJobs(solID));
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_EQ(jobs[0].title, QStringLiteral("Engineer"));
    const QString folder = tasks::waitFor(photos->folder(solID, {}, false)).value_or(QString());
    const QStringList kept = QDir(folder).entryList({QStringLiteral("jobs (earlier *).json")}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    QFile keptFile(folder + QLatin1Char('/') + kept.first());
    ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
    EXPECT_TRUE(keptFile.readAll().contains("Analyst"));
    ASSERT_TRUE(list().statusNotice());
    EXPECT_TRUE(list().statusNotice()->contains(QStringLiteral("Analyst, Hooli")))
        << list().statusNotice()->toStdString();
    EXPECT_TRUE(list().statusNotice()->contains(kept.first())) << list().statusNotice()->toStdString();
}

} // namespace sol::test
