// The edit check ("-SolEditTest"): the life of one test card as the editor
// drives it through the list: created, read back, edited, read back, found
// by the search, deleted, and gone from the list and from the address book.
//
// Every failed step is counted and the check always ends with its "done"
// line. When the card cannot be read back after it was made, it is deleted
// at once rather than left in the address book. A read after the delete
// passes "gone from store" only when it finds nothing or the store says the
// card does not exist; any other failure of the read proves nothing.
#include "Platform/ContactStore/ContactStoreError.h"
#include "Platform/ContactStore/Labels.h"
#include "SolContacts/SelfChecks/CheckReport.h"
#include "SolContacts/SelfChecks/Checks.h"
#include "SolContacts/SelfChecks/Fixtures.h"
#include "SolContactsKit/Model/ContactDraft.h"
#include "SolContactsKit/PeopleList/PeopleList.h"

#include <QUuid>

namespace sol {
namespace {

using namespace std::chrono_literals;

QString freshID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QStringList valuesOf(const QList<ContactDraft::Field>& fields)
{
    QStringList values;
    for (const ContactDraft::Field& f : fields)
        values.append(f.value);
    return values;
}

// The values set here are repeated as literals in the verdicts of runEditTest, so a change to one
// needs the same change in the other. No account is named.
ContactDraft testCard()
{
    ContactDraft draft(std::nullopt, std::nullopt);
    draft.givenName = checks::testGivenName;
    draft.familyName = QStringLiteral("Test");
    draft.organization = QStringLiteral("Solmira Machines test");
    draft.phones = {{freshID(), labels::phoneMobile, QStringLiteral("+1 310 555 0100"), true}};
    draft.emails = {{freshID(), labels::work, checks::testEmail(QStringLiteral("zz-test")), true}};
    ContactDraft::Address address;
    address.id = freshID();
    address.label = labels::home;
    address.street = QStringLiteral("1 Test Street");
    address.city = QStringLiteral("Los Angeles");
    address.state = QStringLiteral("CA");
    address.postalCode = QStringLiteral("90001");
    address.isNew = true;
    draft.addresses = {address};
    return draft;
}

// Only the store's own error code counts as proof that the card is absent; an error of another
// type makes the last read fail.
bool saysMissing(const std::exception& error)
{
    const auto* store = dynamic_cast<const ContactStoreError*>(&error);
    return store && store->code() == ContactStoreError::recordDoesNotExist;
}

// The card read back: found, absent (nullopt), or the read failed (error text).
struct ReadBack
{
    std::optional<ContactDraft> draft;
    QString error;
    // Set only together with error; a read that simply finds nothing leaves both at their
    // defaults.
    bool missingSaid = false;
};

// The id is taken by value, so the suspended read does not depend on the caller's string. The list
// is not touched after the await, which lets the caller test whether it still exists once the
// result is back.
QCoro::Task<ReadBack> readBack(PeopleList& list, QString id)
{
    ReadBack result;
    auto read = list.edits().draft(std::move(id));
    try {
        result.draft = co_await std::move(read);
    } catch (const std::exception& error) {
        result.error = describe(error);
        result.missingSaid = saysMissing(error);
    }
    co_return result;
}

QString withError(const QString& label, const QString& error)
{
    return error.isEmpty() ? label : label + QStringLiteral(": ") + error;
}

} // namespace

QCoro::Task<void> runEditTest(PeopleList& list)
{
    // The list can be destroyed while this coroutine is suspended. The pointer then turns null,
    // and the run stops at the next test of it instead of using a dead reference.
    QPointer<PeopleList> alive(&list);
    CheckReport report(QStringLiteral("edittest"));
    auto settle = checks::pause(2s);
    co_await std::move(settle);
    if (!alive)
        co_return;
    report.line(QStringLiteral("edit test: start"));

    // Declared outside the block because every later read, lookup and delete uses it.
    QString id;
    {
        auto create = list.edits().save(testCard());
        try {
            id = co_await std::move(create);
            report.pass(QStringLiteral("create"));
        } catch (const std::exception& error) {
            // Without an id there is nothing to read or delete, so the run ends here.
            report.fail(QStringLiteral("create: ") + describe(error));
            report.done(QStringLiteral("edit"));
            co_return;
        }
    }

    auto firstRead = readBack(list, id);
    const ReadBack created = co_await std::move(firstRead);
    if (!alive)
        co_return;
    if (!created.draft) {
        report.fail(withError(QStringLiteral("read after create"), created.error));
        // Not left behind for the next run to trip over.
        auto removal = list.edits().deleteContact(id);
        try {
            co_await std::move(removal);
        } catch (const std::exception& error) {
            report.fail(QStringLiteral("delete: ") + describe(error));
        }
        report.done(QStringLiteral("edit"));
        co_return;
    }

    const ContactDraft& read = *created.draft;
    const QString email = checks::testEmail(QStringLiteral("zz-test"));
    report.verdict(read.givenName == checks::testGivenName && read.familyName == QStringLiteral("Test"),
                   QStringLiteral("names"));
    report.verdict(read.organization == QStringLiteral("Solmira Machines test"), QStringLiteral("company"));
    // first() is reached only after the comparison has shown exactly one phone, so it cannot be
    // called on an empty list.
    report.verdict(valuesOf(read.phones) == QStringList{QStringLiteral("+1 310 555 0100")}
                       && read.phones.first().label == labels::phoneMobile,
                   QStringLiteral("phone and label"));
    report.verdict(valuesOf(read.emails) == QStringList{email}, QStringLiteral("email"));
    report.verdict(!read.addresses.isEmpty() && read.addresses.first().postalCode == QStringLiteral("90001")
                       && read.addresses.first().city == QStringLiteral("Los Angeles"),
                   QStringLiteral("address"));
    // No refetch comes before this, so it passes only if the save itself brought the card into the
    // list.
    report.verdict(list.person(id).has_value(), QStringLiteral("in list after create"));

    // Starts from the card as read, not from testCard(), so that the entries left alone carry the
    // identifiers the store gave back. The unedited draft is passed to save beside the edited one.
    ContactDraft edited = read;
    // Remembered before the edit; it stays empty when the card came back without a phone, and the
    // identity verdict below then fails instead of matching two empty texts.
    const QString firstPhoneID = edited.phones.isEmpty() ? QString() : edited.phones.first().id;
    edited.jobTitle = QStringLiteral("Tester");
    edited.phones.append({freshID(), labels::home, QStringLiteral("+1 212 555 0101"), true});
    edited.emails.clear();
    {
        auto save = list.edits().save(edited, read);
        try {
            co_await std::move(save);
            report.pass(QStringLiteral("save edit"));
        } catch (const std::exception& error) {
            // A failed save does not end the run: the card exists by now and still has to be
            // deleted below. The verdicts on the edit then fail one by one.
            report.fail(QStringLiteral("save edit: ") + describe(error));
        }
    }
    if (!alive)
        co_return;

    auto secondRead = readBack(list, id);
    const ReadBack after = co_await std::move(secondRead);
    if (!alive)
        co_return;
    if (!after.draft) {
        // Counted without returning, for the same reason: the delete further down must still run.
        report.fail(withError(QStringLiteral("read after edit"), after.error));
    } else {
        const ContactDraft& now = *after.draft;
        report.verdict(now.jobTitle == QStringLiteral("Tester"), QStringLiteral("job title edited"));
        // One phone from the creation plus the one appended makes two.
        report.verdict(now.phones.size() == 2, QStringLiteral("second phone added"));
        // Relies on the untouched phone staying first, as the new one was appended after it.
        report.verdict(!firstPhoneID.isEmpty() && !now.phones.isEmpty() && now.phones.first().id == firstPhoneID,
                       QStringLiteral("untouched phone kept its identity"));
        report.verdict(now.emails.isEmpty(), QStringLiteral("email removed"));
        report.verdict(now.addresses.size() == 1, QStringLiteral("address untouched"));
    }

    // The given name is shared by all test cards, so one left by an earlier run would make this 2
    // and fail the verdict. The count is read with no wait in between, so the search has to be
    // complete when setSearchText returns.
    list.setSearchText(checks::testGivenName);
    const qint64 found = list.matchCount();
    report.verdict(found == 1, QStringLiteral("search finds it once (found %1)").arg(found));
    // The search text belongs to the list and would go on filtering it after the check.
    list.setSearchText(QString());

    {
        auto removal = list.edits().deleteContact(id);
        try {
            co_await std::move(removal);
            report.pass(QStringLiteral("delete"));
        } catch (const std::exception& error) {
            // Counted, and the run goes on: the two verdicts that follow show separately whether
            // the card is still in the list and in the store.
            report.fail(QStringLiteral("delete: ") + describe(error));
        }
    }
    if (!alive)
        co_return;
    report.verdict(!list.person(id).has_value(), QStringLiteral("gone from list"));

    auto lastRead = readBack(list, id);
    const ReadBack gone = co_await std::move(lastRead);
    if (!alive)
        co_return;
    // A found card fails. A read that returns nothing has no error text, and one refused with
    // recordDoesNotExist has missingSaid set; both get past the middle test and pass.
    if (gone.draft)
        report.fail(QStringLiteral("gone from store"));
    else if (!gone.error.isEmpty() && !gone.missingSaid)
        report.fail(withError(QStringLiteral("gone from store"), gone.error));
    else
        report.pass(QStringLiteral("gone from store"));
    report.done(QStringLiteral("edit"));
}

} // namespace sol
