// The former jobs an editor saves are its change of the list it read, put
// onto "jobs.json" as it is when it writes: what another device wrote to the
// cloud folder while the editor was open stays.
#include "SolContactsKit/Model/PastJob.h"
#include "SolContactsKit/Sidecar/ContactPhotos.h"
#include "tests/common/TempDir.h"
#include "tests/kit/Sidecar/SidecarTesting.h"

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
    };
    const QList<Case> cases{
        {"a job kept as previous job, another device added one", {hooli}, {initech, hooli}, {hooli, globex},
         {"Initech", "Hooli", "Globex"}},
        {"nothing changed by the user takes the file as it is", {hooli}, {hooli}, {hooli, globex}, {"Hooli", "Globex"}},
        {"changed by the user, kept elsewhere", {acme}, {acmeLead}, {acme}, {"Acme/Lead"}},
        {"kept by the user, changed elsewhere", {acme}, {acme}, {acmeLead}, {"Acme/Lead"}},
        {"changed on both sides: the user's", {acme}, {acmeLead}, {acmeBoss}, {"Acme/Lead"}},
        {"changed by the user, removed elsewhere: the user's, where the user has it", {acme, hooli},
         {acmeLead, hooli}, {hooli}, {"Acme/Lead", "Hooli"}},
        {"removed by the user, changed elsewhere: removed", {acme, hooli}, {hooli}, {acmeLead, hooli}, {"Hooli"}},
        {"kept by the user, removed elsewhere: removed", {acme, hooli}, {acme, hooli}, {hooli}, {"Hooli"}},
        {"the same job added on both sides is there once", {}, {globex}, {globexAgain}, {"Globex"}},
        {"a job added at the end stays at the end", {hooli}, {hooli, initech}, {globex, hooli},
         {"Globex", "Hooli", "Initech"}},
        {"no file yet", {}, {initech}, {}, {"Initech"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(companies(PastJob::rebase(c.base, c.edited, c.current)), c.result);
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
        await(store.changePastJobs(read, {initech, hooli, PastJob(" ", "", "2001")}, id, "Ann"));
    EXPECT_EQ(stored, (QList<PastJob>{initech, hooli, globex}));
    EXPECT_EQ(await(store.pastJobs(id)), stored);

    // Removing every job the editor showed leaves the other device's.
    EXPECT_EQ(await(store.changePastJobs(stored, {globex}, id, "Ann")), QList<PastJob>{globex});
    // And removing that one too removes the file.
    await(store.changePastJobs({globex}, {}, id, "Ann"));
    EXPECT_TRUE(await(store.pastJobs(id)).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(await(store.folder(id, {}, false)).value_or(QString()) + "/jobs.json"));
}

} // namespace
