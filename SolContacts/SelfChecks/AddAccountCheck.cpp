// The add account check: one iCloud card per field shape, each added to the
// second account; one line per shape says whether it could be made and added.
#include "SolContacts/SelfChecks/AddAccountCheck.h"

#include "SolContacts/SelfChecks/CheckSteps.h"
#include "SolContacts/SelfChecks/Checks.h"

#include "Platform/ContactStore/Labels.h"
#include "SolContactsKit/PeopleList/PeopleList.h"

#include <QCoreApplication>
#include <QUuid>

using namespace std::chrono_literals;

namespace sol::checks {

std::optional<QSet<QString>> shapesArgument(const QStringList& arguments)
{
    // indexOf matches a whole argument and takes the first hit, or gives -1 when there is none.
    const qsizetype at = arguments.indexOf(QStringLiteral("-SolShapes"));
    // "-SolShapes" with nothing after it selects nothing in particular:
    // every shape runs, as without it.
    if (at < 0 || at + 1 >= arguments.size())
        return std::nullopt;
    // "plain,,email" gives the two names plain and email. An argument of only commas gives an
    // empty set, which is not the same as no filter: the set is present but contains nothing, so
    // no shape runs.
    const QStringList names = arguments.at(at + 1).split(QLatin1Char(','), Qt::SkipEmptyParts);
    return QSet<QString>(names.cbegin(), names.cend());
}

} // namespace sol::checks

namespace sol {

using namespace checks;

namespace {

using Shape = std::pair<QString, ContactDraft>;

// The first member of each pair is both the name the filter is compared with, exactly and with its
// case, and the name printed in the log line. Renaming a shape therefore changes what has to be
// passed at launch.
QList<Shape> shapeTable(const QString& account)
{
    // Each shape starts from the same test card, and fill changes only the fields under test, so a
    // shape that fails while "plain" passes points at those fields. fill runs before card returns,
    // which is why the lambdas may capture locals by reference.
    const auto card = [&](const std::function<void(ContactDraft&)>& fill) {
        ContactDraft d = testCard(account, QStringLiteral("Test"));
        fill(d);
        return d;
    };
    // With nullopt the date keeps its month and day, 6 and 21, and has no year.
    const auto birthday = [](std::optional<int> year) {
        DateComponents date;
        date.year = year;
        date.month = 6;
        date.day = 21;
        return date;
    };
    return {
        {QStringLiteral("plain"), card([](ContactDraft&) {})},
        {QStringLiteral("phone"),
         card([](ContactDraft& d) { d.phones = {newField(labels::phoneMobile, QStringLiteral("+1 310 555 0103"))}; })},
        {QStringLiteral("email"),
         card([](ContactDraft& d) { d.emails = {newField(labels::work, testEmail(QStringLiteral("zz-add")))}; })},
        {QStringLiteral("ex- label"), card([](ContactDraft& d) {
             d.emails = {newField(QStringLiteral("ex-work"), testEmail(QStringLiteral("zz-ex")))};
         })},
        {QStringLiteral("address"), card([](ContactDraft& d) {
             ContactDraft::Address a;
             // A new identifier is made each time the table is built, so no two runs share one.
             a.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
             a.label = labels::home;
             a.street = QStringLiteral("1 Test St");
             a.city = QStringLiteral("Los Angeles");
             a.postalCode = QStringLiteral("90001");
             a.isNew = true;
             d.addresses = {a};
         })},
        {QStringLiteral("birthday"), card([&](ContactDraft& d) { d.birthday = birthday(1980); })},
        {QStringLiteral("birthday no year"), card([&](ContactDraft& d) { d.birthday = birthday(std::nullopt); })},
        {QStringLiteral("url"), card([](ContactDraft& d) {
             d.urls = {newField(labels::urlHomePage, QStringLiteral("https://www.example.com/zz-add"))};
         })},
        {QStringLiteral("social profile"), card([](ContactDraft& d) {
             d.links = {LinkedAccount{QUuid::createUuid().toString(QUuid::WithoutBraces), LinkService::instagram,
                                      QStringLiteral("zz_test"), true}};
         })},
        {QStringLiteral("work, nickname"), card([](ContactDraft& d) {
             d.nickname = QStringLiteral("Zed");
             d.organization = QStringLiteral("Zyx");
             d.jobTitle = QStringLiteral("Tester");
         })},
    };
}

void logLine(const QString& text, TestLog::Level level = TestLog::Level::standard)
{
    TestLog::log(text, QStringLiteral("addtest"), level);
}

} // namespace

// Works through the shapes strictly one after another: save, refetch, add to the second account,
// clean up. The list is held by reference across every co_await, so it must outlive the task.
QCoro::Task<void> runAddAccountTest(PeopleList& list)
{
    co_await pause(3s);
    logLine(QStringLiteral("add test: start"));

    // Failures are counted so that the last line says whether every shape
    // made it; a run without its accounts says so instead of ending silently.
    int failures = 0;
    const std::optional<Account> iCloud = iCloudAccount(list);
    const std::optional<Account> second = secondTestAccount(list);
    if (!iCloud || !second) {
        logLine(QStringLiteral("FAIL accounts"), TestLog::Level::error);
        logLine(QStringLiteral("add test: done, 1 failures"));
        co_return;
    }

    const QList<Shape> shapes = shapeTable(iCloud->id);
    const std::optional<QSet<QString>> filter = shapesArgument(QCoreApplication::arguments());
    for (const Shape& shape : shapes) {
        // A shape left out by the filter is skipped before anything is saved; it logs no line and
        // does not count as a failure.
        if (filter && !filter->contains(shape.first))
            continue;
        const QString prefix = QStringLiteral("add test: ") + shape.first + QStringLiteral(": ");
        QString cardID;
        // C++ allows no co_await inside a catch handler, so the handler only keeps the exception,
        // and the coroutine deals with it afterwards.
        std::exception_ptr createError;
        try {
            cardID = co_await list.edits().save(shape.second);
        } catch (...) {
            createError = std::current_exception();
        }
        // Without a created card there is no ID to add, so the second step is not tried. A shape
        // thus counts at most one failure.
        if (createError) {
            ++failures;
            logLine(prefix + QStringLiteral("create failed ") + errorDescription(createError), TestLog::Level::error);
        } else {
            const QStringList justCard{cardID};
            co_await list.refetch(justCard);
            std::exception_ptr addError;
            try {
                co_await list.edits().addAccount(second->id, cardID);
            } catch (...) {
                addError = std::current_exception();
            }
            if (addError) {
                ++failures;
                logLine(prefix + failedText(addError), TestLog::Level::error);
            } else {
                logLine(prefix + QStringLiteral("OK"));
            }
        }
        // Reached after success and after either failure, and awaited before the next shape saves
        // its card.
        co_await cleanUpTests(list, nullptr);
    }
    // With two shapes failing, one at create and one at add, this ends in "done, 2 failures".
    logLine(QStringLiteral("add test: done, %1 failures").arg(failures));
}

} // namespace sol
