#include "SolContacts/SelfChecks/LaunchTables.h"

#include "SolContacts/SelfChecks/Checks.h"
#include "SolContacts/SelfChecks/Fixtures.h"
#include "SolContacts/SelfChecks/TestLog.h"
#include "SolContactsKit/PeopleList/PeopleList.h"
#include "SolContactsKit/Tasks.h"

#include <QCoreApplication>
#include <QPointer>

namespace sol::checks {
namespace {

// Adapters from a table row to the check's own signature.
template<QCoro::Task<void> (*Run)(PeopleList&)>
QCoro::Task<void> withList(const CheckContext& context)
{
    return Run(context.list);
}

template<QCoro::Task<void> (*Run)()>
QCoro::Task<void> alone(const CheckContext&)
{
    return Run();
}

template<QCoro::Task<void> (*Run)(PeopleList&, std::shared_ptr<ContactPhotos>)>
QCoro::Task<void> withPhotos(const CheckContext& context)
{
    return Run(context.list, context.photos);
}

// One row per line, a comment line between rows: a check is added by
// naming its routine in its own row, through the adapter for its signature
// (withList<runEditTest>, alone<runAddressTest>, withPhotos<runPhotoTest>).
const CheckEntry launchEntries[] = {
    // 1: the list bench
    {"-SolBench", "", withList<runBench>},
    // 2: the edit check
    {"-SolEditTest", "edit test: done", withList<runEditTest>},
    // 3: the merge check
    {"-SolMergeTest", "merge test: done", withList<runMergeTest>},
    // 4: the link check
    {"-SolLinkTest", "link test: done", withList<runLinkTest>},
    // 5: the search bench
    {"-SolSearchBench", "search bench: done, ", withList<runSearchBench>},
    // 6: the merge pick check
    {"-SolMergePickTest", "merge pick test: done", withList<runMergePickTest>},
    // 7: the former check
    {"-SolFormerTest", "former test: done", withList<runFormerTest>},
    // 8: the add account check
    {"-SolAddAccountTest", "add test: done", withList<runAddAccountTest>},
    // 9: the add steps check
    {"-SolAddStepsTest", "add steps: done", withList<runAddStepsTest>},
    // 10: the batch merge check
    {"-SolBatchTest", "batch test: done", withList<runBatchTest>},
    // 11: the quick edit check
    {"-SolQuickEditTest", "quick edit test: done", withList<runQuickEditTest>},
    // 12: the note account check
    {"-SolNoteAccountTest", "note account test: done", withList<runNoteAccountTest>},
    // 13: the move account check
    {"-SolMoveAccountTest", "move account test: done", withList<runMoveAccountTest>},
    // 14: the address check (given nothing)
    {"-SolAddressTest", "address test: done", alone<runAddressTest>},
    // 15: the keyboard check
    {"-SolKeyNavTest", "keynav test: done", withList<runKeyNavTest>},
    // 16: the note merge check
    {"-SolNoteMergeTest", "note merge test: done", withList<runNoteMergeTest>},
    // 17: the note check
    {"-SolNoteTest", "note test: done", withList<runNoteTest>},
    // 18: the Trash check
    {"-SolTrashTest", "trash test: done", withList<runTrashTest>},
    // (19, "-SolInspect <query>", runs after these: runLaunchTable)
};

QCoro::Task<void> cleanUpAlone(const CheckContext& context)
{
    return cleanUpTests(context.list, context.photos);
}

const CheckEntry sidecarEntries[] = {
    // 1: the photo check
    {"-SolPhotoTest", "photo test: done", withPhotos<runPhotoTest>},
    // 2: the merge photo check
    {"-SolMergePhotoTest", "merge photo test: done", withPhotos<runMergePhotoTest>},
    // 3: the photo drop check
    {"-SolPhotoDropTest", "photo drop test: done", withPhotos<runPhotoDropTest>},
    // 4: the jobs check
    {"-SolJobsTest", "jobs test: done", withPhotos<runJobsTest>},
    // 5: the clean-up alone
    {"-SolCleanupTests", "cleanup: done", cleanUpAlone},
};

} // namespace

QList<CheckEntry> launchTable()
{
    return QList<CheckEntry>(std::begin(launchEntries), std::end(launchEntries));
}

QList<CheckEntry> sidecarTable()
{
    return QList<CheckEntry>(std::begin(sidecarEntries), std::end(sidecarEntries));
}

std::optional<QString> inspectQuery(const QStringList& arguments)
{
    const qsizetype at = arguments.indexOf(inspectArgument);
    if (at < 0 || at + 1 >= arguments.size())
        return std::nullopt;
    return arguments.at(at + 1);
}

QStringList processArguments()
{
    return QCoreApplication::arguments();
}

QCoro::Task<void> runTable(QList<CheckEntry> table, PeopleList& list, Photos photos, Arguments arguments)
{
    QPointer<PeopleList> alive(&list);
    for (const CheckEntry& entry : table) {
        if (!alive)
            co_return;
        if (!entry.run || !arguments().contains(QString::fromUtf8(entry.argument)))
            continue;
        const CheckContext context{list, photos ? photos() : nullptr};
        auto check = entry.run(context);
        try {
            co_await std::move(check);
        } catch (const std::exception& error) {
            // A check is not meant to throw; one that does still ends its row.
            TestLog::log(QStringLiteral("FAIL error: ") + describe(error), QStringLiteral("selfchecks"),
                         TestLog::Level::error);
        }
    }
}

QCoro::Task<void> runLaunchTable(PeopleList& list, Arguments arguments)
{
    auto table = runTable(launchTable(), list, nullptr, arguments);
    co_await std::move(table);
    if (const std::optional<QString> query = inspectQuery(arguments())) {
        auto dump = tasks::run(tasks::userInitiated(),
                               [query = *query] { runInspect(query, QStringLiteral("inspect")); });
        co_await std::move(dump);
    }
}

QCoro::Task<void> runSidecarTable(PeopleList& list, Photos photos, Arguments arguments)
{
    auto table = runTable(sidecarTable(), list, std::move(photos), std::move(arguments));
    co_await std::move(table);
}

QList<CheckLaunch> checkLaunches()
{
    QList<CheckLaunch> launches;
    for (const QList<CheckEntry>& table : {launchTable(), sidecarTable()})
        for (const CheckEntry& entry : table)
            if (entry.run)
                launches.append({{QString::fromUtf8(entry.argument)}, QString::fromUtf8(entry.lastLine)});
    launches.append({{inspectArgument, testGivenName}, inspectLastLine});
    return launches;
}

} // namespace sol::checks
