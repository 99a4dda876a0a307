// The former check: marking a work e-mail address and a mobile phone as
// former (and the phone as current again) on a new card in each test account.
#include "SolContacts/SelfChecks/CheckSteps.h"
#include "SolContacts/SelfChecks/Checks.h"

#include "Platform/ContactStore/Labels.h"
#include "SolContactsKit/Model/ContactCard.h"
#include "SolContactsKit/Model/SearchQuery.h"
#include "SolContactsKit/PeopleList/PeopleList.h"

using namespace std::chrono_literals;

namespace sol {

using namespace checks;

namespace {

// One account's steps; a thrown error ends them and names the account.
QCoro::Task<void> formerSteps(PeopleList& list, const Account& account, CheckReport& run)
{
    // The two local parts differ so that the later search for "zz-old" can match just one of these
    // addresses.
    const QString oldAddress = testEmail(QStringLiteral("zz-old"));
    const QString newAddress = testEmail(QStringLiteral("zz-now"));
    const QString prefix = account.name + QStringLiteral(": ");

    ContactDraft card = testCard(account.id, QStringLiteral("Test"));
    // The address to be marked goes in first. It can then be listed last only if marking it former
    // moves it, which the order verdict below relies on.
    card.emails = {newField(labels::work, oldAddress), newField(labels::home, newAddress)};
    card.phones = {newField(labels::phoneMobile, QStringLiteral("+1 310 555 0102"))};
    const QString cardID = co_await list.edits().save(card);

    std::optional<ContactCard> read = co_await list.card(cardID);
    // This points into `read->emails`, so it is valid only until `read` is assigned again; its
    // last use is the setFormer() call below.
    const ContactCard::Item* oldItem = nullptr;
    if (read)
        for (const ContactCard::Item& item : read->emails)
            if (item.value == oldAddress) {
                oldItem = &item;
                break;
            }
    if (!oldItem) {
        run.fail(prefix + QStringLiteral("read card"));
        co_return;
    }
    co_await list.edits().setFormer(true, oldItem->id, cardID);

    // The draft shows the label as it is stored for editing, while the card read afterwards shows
    // order and former state. A missing draft or address leaves `exWork` false and fails the
    // verdict.
    std::optional<ContactDraft> draft = co_await list.edits().draft(cardID);
    bool exWork = false;
    if (draft)
        for (const ContactDraft::Field& e : draft->emails)
            if (e.value == oldAddress) {
                exWork = e.label == QLatin1String("ex-work");
                break;
            }
    run.verdict(exWork, prefix + QStringLiteral("work email is ex-work"));

    read = co_await list.card(cardID);
    QStringList values;
    if (read)
        for (const ContactCard::Item& item : read->emails)
            values << item.value;
    // The whole list is compared, so a lost or additional address fails this as well as a wrong
    // order.
    run.verdict(read && values == QStringList{newAddress, oldAddress},
                prefix + QStringLiteral("ex- email listed last"));
    run.verdict(read && !read->emails.isEmpty() && read->emails.last().isFormer(),
                prefix + QStringLiteral("card says it is former"));
    const std::optional<Person> person = list.person(cardID);
    run.verdict(person && person->matches(SearchQuery(QStringLiteral("zz-old"))),
                prefix + QStringLiteral("former email still searchable"));

    if (!read || read->phones.isEmpty())
        co_return;
    // The ID is copied out of the card and used for both calls below, so the check also relies on
    // it still naming the phone after the label has changed from "mobile" to "ex-mobile".
    const QString phoneID = read->phones.first().id;

    co_await list.edits().setFormer(true, phoneID, cardID);
    draft = co_await list.edits().draft(cardID);
    run.verdict(draft && !draft->phones.isEmpty() && draft->phones.first().label == QLatin1String("ex-mobile"),
                prefix + QStringLiteral("phone is ex-mobile"));

    co_await list.edits().setFormer(false, phoneID, cardID);
    draft = co_await list.edits().draft(cardID);
    run.verdict(draft && !draft->phones.isEmpty() && draft->phones.first().label == labels::phoneMobile,
                prefix + QStringLiteral("phone back to mobile"));
}

} // namespace

// Runs the steps for one account after another, then cleans up and counts what is left. Without a
// test account it reports the failure and still goes through the clean-up.
QCoro::Task<void> runFormerTest(PeopleList& list)
{
    CheckReport run(QStringLiteral("formertest"));
    co_await pause(3s);
    run.line(QStringLiteral("former test: start"));

    const QString second = secondTestAccountName();
    // The accounts are copied first because the steps suspend and edit the list; a loop directly
    // over the list's own accounts could be upset by a change in between.
    QList<Account> accounts;
    for (const Account& a : list.accounts())
        if (a.name == QLatin1String("iCloud") || a.name == second)
            accounts.append(a);
    // A run that finds no test account proves nothing, so it says so.
    if (accounts.isEmpty())
        run.fail(QStringLiteral("accounts"));

    for (const Account& account : std::as_const(accounts)) {
        // The error is kept per account, so a failure in the first account neither skips the
        // second nor the clean-up.
        std::exception_ptr error;
        try {
            co_await formerSteps(list, account, run);
        } catch (...) {
            error = std::current_exception();
        }
        if (error)
            run.fail(account.name + QStringLiteral(": ") + errorDescription(error));
    }

    // No photo store is passed, so the folder sweep is left out. The list is loaded again in this
    // call, which is why the count comes after it.
    co_await cleanUpTests(list, nullptr);
    run.verdict(testPeopleCount(list) == 0, QStringLiteral("cleaned up"));
    run.done(QStringLiteral("former"));
}

} // namespace sol
