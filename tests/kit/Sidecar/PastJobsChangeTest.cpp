// The former jobs an editor saves are its change of the list it read, put
// onto "jobs.json" as it is when it writes: what another device wrote to the
// cloud folder while the editor was open stays.
#include "SolContactsKit/Model/PastJob.h"
#include "SolContactsKit/Sidecar/ContactPhotos.h"
#include "tests/common/TempDir.h"
#include "tests/kit/Sidecar/SidecarTesting.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace sol;
using test::await;

namespace {

PastJob job(const char* id, const char* company, const char* title = "", const char* years = "")
{
    PastJob j(QString::fromUtf8(company), QString::fromUtf8(title), QString::fromUtf8(years));
    j.id = QUuid(QString::fromLatin1(id));
    return j;
}

// The jobs by their companies, in order.
QStringList companies(const QList<PastJob>& jobs)
{
    QStringList out;
    for (const PastJob& j : jobs)
        out << j.company + (j.title.isEmpty() ? QString() : QStringLiteral("/") + j.title);
    return out;
}

const PastJob acme = job("{00000000-0000-0000-0000-00000000000a}", "Acme", "Clerk");
const PastJob acmeLead = job("{00000000-0000-0000-0000-00000000000a}", "Acme", "Lead");
const PastJob acmeBoss = job("{00000000-0000-0000-0000-00000000000a}", "Acme", "Boss");
const PastJob hooli = job("{00000000-0000-0000-0000-00000000000b}", "Hooli");
const PastJob initech = job("{00000000-0000-0000-0000-00000000000c}", "Initech");
const PastJob globex = job("{00000000-0000-0000-0000-00000000000d}", "Globex");
const PastJob globexAgain = job("{00000000-0000-0000-0000-00000000000e}", "Globex");

TEST(PastJobRebase, TheUsersChangeGoesOntoTheJobsAsTheyAreNow)
{
    struct Case
    {
        const char* what;
        QList<PastJob> base, edited, current;
        QStringList result;
        // The other side's versions the result loses, for the caller to keep.
        QStringList clashes;
    };
    const PastJob acmeLeadYears = job("{00000000-0000-0000-0000-00000000000a}", "Acme", "Lead", "2001-2004");
    const QList<Case> cases{
        {"a job kept as previous job, another device added one", {hooli}, {initech, hooli}, {hooli, globex},
         {"Initech", "Hooli", "Globex"}, {}},
        {"nothing changed by the user takes the file as it is", {hooli}, {hooli}, {hooli, globex}, {"Hooli", "Globex"},
         {}},
        {"changed by the user, kept elsewhere", {acme}, {acmeLead}, {acme}, {"Acme/Lead"}, {}},
        {"kept by the user, changed elsewhere", {acme}, {acme}, {acmeLead}, {"Acme/Lead"}, {}},
        {"changed on both sides: the user's, the other kept", {acme}, {acmeLead}, {acmeBoss}, {"Acme/Lead"},
         {"Acme/Boss"}},
        {"only the years changed elsewhere: a change all the same", {acme}, {acmeBoss}, {acmeLeadYears},
         {"Acme/Boss"}, {"Acme/Lead"}},
        {"the same change on both sides: no clash", {acme}, {acmeLead}, {acmeLead}, {"Acme/Lead"}, {}},
        {"changed by the user, removed elsewhere: the user's, where the user has it", {acme, hooli},
         {acmeLead, hooli}, {hooli}, {"Acme/Lead", "Hooli"}, {}},
        {"removed by the user, changed elsewhere: removed, the other kept", {acme, hooli}, {hooli},
         {acmeLead, hooli}, {"Hooli"}, {"Acme/Lead"}},
        {"removed by the user, kept elsewhere: removed", {acme, hooli}, {hooli}, {acme, hooli}, {"Hooli"}, {}},
        {"kept by the user, removed elsewhere: removed", {acme, hooli}, {acme, hooli}, {hooli}, {"Hooli"}, {}},
        {"the same job added on both sides is there once", {}, {globex}, {globexAgain}, {"Globex"}, {}},
        {"a job added at the end stays at the end", {hooli}, {hooli, initech}, {globex, hooli},
         {"Globex", "Hooli", "Initech"}, {}},
        {"no file yet", {}, {initech}, {}, {"Initech"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PastJob::Rebased rebased = PastJob::rebase(c.base, c.edited, c.current);
        EXPECT_EQ(companies(rebased.jobs), c.result);
        EXPECT_EQ(companies(rebased.clashes), c.clashes);
    }
}

TEST(PastJobsFile, AJobAnotherDeviceAddedWhileTheEditorWasOpenStays)
{
    test::TempDir tmp;
    ContactPhotos store(tmp.filePath("Documents"), ContactPhotos::Root::documents);
    const QString id = QStringLiteral("ABCD1234");
    await(store.setPastJobs({hooli}, id, "Ann"));
    // The editor reads the jobs; another device then adds one to the file.
    const QList<PastJob> read = await(store.pastJobs(id));
    await(store.setPastJobs({hooli, globex}, id, "Ann"));

    // "Keep as Previous Job" puts the old job first; a blank row is dropped.
    const QList<PastJob> stored =
        await(store.changePastJobs(read, {initech, hooli, PastJob(" ", "", "2001")}, id, "Ann")).jobs;
    EXPECT_EQ(stored, (QList<PastJob>{initech, hooli, globex}));
    EXPECT_EQ(await(store.pastJobs(id)), stored);

    // Removing every job the editor showed leaves the other device's.
    EXPECT_EQ(await(store.changePastJobs(stored, {globex}, id, "Ann")).jobs, QList<PastJob>{globex});
    // And removing that one too removes the file.
    await(store.changePastJobs({globex}, {}, id, "Ann"));
    EXPECT_TRUE(await(store.pastJobs(id)).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(await(store.folder(id, {}, false)).value_or(QString()) + "/jobs.json"));
}

// A job the user changed that another device changed too: the user's version
// is stored, and the jobs as that device left them are kept beside it, whole,
// under a name of their own that is never another file's.
TEST(PastJobsFile, AJobBothChangedKeepsTheOtherVersionBesideTheStoredJobs)
{
    test::TempDir tmp;
    ContactPhotos store(tmp.filePath("Documents"), ContactPhotos::Root::documents);
    const QString id = QStringLiteral("ABCD1234");
    await(store.setPastJobs({acme, hooli}, id, "Ann"));
    const QList<PastJob> read = await(store.pastJobs(id));
    // Another device changes the title of the Acme job and adds one.
    await(store.setPastJobs({acmeBoss, hooli, globex}, id, "Ann"));

    const QString folder = await(store.folder(id, {}, false)).value_or(QString());
    ASSERT_FALSE(folder.isEmpty());
    for (int time = 0; time < 2; ++time) {
        SCOPED_TRACE(time);
        const QStringList before = QDir(folder).entryList(QDir::Files);
        const PastJobsChange change = await(store.changePastJobs(read, {acmeLead, hooli}, id, "Ann"));
        EXPECT_EQ(companies(change.jobs), (QStringList{"Acme/Lead", "Hooli", "Globex"}));
        EXPECT_EQ(await(store.pastJobs(id)), change.jobs);
        EXPECT_EQ(companies(change.clashes), QStringList{"Acme/Boss"});
        // One more file, named as said, holding the other device's jobs.
        const QStringList after = QDir(folder).entryList(QDir::Files);
        EXPECT_EQ(after.size(), before.size() + 1);
        EXPECT_TRUE(after.contains(change.keptAside)) << change.keptAside.toStdString();
        EXPECT_FALSE(before.contains(change.keptAside));
        EXPECT_TRUE(change.keptAside.startsWith("jobs (earlier ")) << change.keptAside.toStdString();
        QFile kept(folder + "/" + change.keptAside);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        QList<PastJob> keptJobs;
        for (const QJsonValue& v : QJsonDocument::fromJson(kept.readAll()).array())
            keptJobs << PastJob::fromJson(v.toObject());
        EXPECT_EQ(keptJobs, (QList<PastJob>{acmeBoss, hooli, globex}));
        // The same meeting again: the earlier file stays, another one is made.
        await(store.setPastJobs({acmeBoss, hooli, globex}, id, "Ann"));
    }
    // Still read as the person's one list of jobs.
    EXPECT_EQ(companies(await(store.allPastJobs()).value(id)), (QStringList{"Acme/Boss", "Hooli", "Globex"}));

    // Nothing clashing: no file is kept.
    const QStringList files = QDir(folder).entryList(QDir::Files);
    const PastJobsChange quiet = await(store.changePastJobs(await(store.pastJobs(id)), {hooli}, id, "Ann"));
    EXPECT_TRUE(quiet.clashes.isEmpty());
    EXPECT_TRUE(quiet.keptAside.isEmpty());
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), files);
}

} // namespace
