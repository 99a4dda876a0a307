#pragma once
// The routines the launch tables run (LaunchTables.cpp). Each is a free
// coroutine on the GUI thread that returns nothing and throws nothing; it
// writes its lines to the check log and ends with its own last line.
// A routine is declared here once; its table row names it when it exists.
#include <QCoroTask>
#include <QString>
#include <memory>

namespace sol {

class ContactPhotos;
class PeopleList;

// --- table A: after the list has started ---
QCoro::Task<void> runBench(PeopleList& list);
QCoro::Task<void> runEditTest(PeopleList& list);
QCoro::Task<void> runMergeTest(PeopleList& list);
QCoro::Task<void> runLinkTest(PeopleList& list);
QCoro::Task<void> runSearchBench(PeopleList& list);
QCoro::Task<void> runMergePickTest(PeopleList& list);
QCoro::Task<void> runFormerTest(PeopleList& list);
QCoro::Task<void> runAddAccountTest(PeopleList& list);
QCoro::Task<void> runAddStepsTest(PeopleList& list);
QCoro::Task<void> runBatchTest(PeopleList& list);
QCoro::Task<void> runQuickEditTest(PeopleList& list);
QCoro::Task<void> runNoteAccountTest(PeopleList& list);
QCoro::Task<void> runMoveAccountTest(PeopleList& list);
QCoro::Task<void> runAddressTest();
QCoro::Task<void> runKeyNavTest(PeopleList& list);
QCoro::Task<void> runNoteMergeTest(PeopleList& list);
QCoro::Task<void> runNoteTest(PeopleList& list);
QCoro::Task<void> runTrashTest(PeopleList& list);
// Blocking: the inspect dump runs on a pool thread while table A waits.
void runInspect(const QString& query, const QString& category);

// --- table B: after the cloud folder was looked for; photos may be absent ---
QCoro::Task<void> runPhotoTest(PeopleList& list, std::shared_ptr<ContactPhotos> photos);
QCoro::Task<void> runMergePhotoTest(PeopleList& list, std::shared_ptr<ContactPhotos> photos);
QCoro::Task<void> runPhotoDropTest(PeopleList& list, std::shared_ptr<ContactPhotos> photos);
QCoro::Task<void> runJobsTest(PeopleList& list, std::shared_ptr<ContactPhotos> photos);

} // namespace sol
