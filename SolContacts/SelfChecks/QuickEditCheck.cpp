// The quick edit check: the contact page's small edits of one card (a value,
// labels, a former mark, deletions, an address's city, a birthday) change
// exactly the entry they name and survive a save and a fresh read.
#include "SolContacts/SelfChecks/CheckSteps.h"
#include "SolContacts/SelfChecks/Checks.h"

#include "Platform/ContactStore/Labels.h"
#include "SolContacts/Page/FieldEdit.h"
#include "SolContactsKit/Model/ContactCard.h"
#include "SolContactsKit/Model/ExLabel.h"
#include "SolContactsKit/PeopleList/PeopleList.h"

#include <QUuid>
#include <algorithm>

namespace sol {

using namespace checks;

namespace {

// Reads the card's draft anew on each call, so a verdict rests on what a fresh read gives and not
// on a list kept from before the edit. A card without a draft yields an empty list, which later
// shows up as a failed verdict.
QCoro::Task<QList<ContactDraft::Field>> phonesOf(PeopleList& list, const QString& cardID)
{
    const std::optional<ContactDraft> draft = co_await list.edits().draft(cardID);
    co_return draft ? draft->phones : QList<ContactDraft::Field>();
}

// Gives a pointer into the caller's list, or null when no entry has the id. The pointer holds only
// until that list is assigned again, so the steps look the entry up anew after each read.
const ContactDraft::Field* entry(const QList<ContactDraft::Field>& fields, const QString& id)
{
    const auto it = std::find_if(fields.cbegin(), fields.cend(),
                                 [&](const ContactDraft::Field& f) { return f.id == id; });
    return it == fields.cend() ? nullptr : &*it;
}

// Used once, to turn the typed numbers into entry ids; after that the steps go by id, since a
// value may change. The first match wins, and an empty string means no match.
QString idOfValue(const QList<ContactDraft::Field>& fields, const QString& value)
{
    for (const ContactDraft::Field& f : fields)
        if (f.value == value)
            return f.id;
    return QString();
}

// Applies one field edit to the card the way the page does: read, change, save.
QCoro::Task<void> edit(PeopleList& list, QString cardID, FieldEdit change)
{
    // The change is captured by copy, so the closure does not depend on this coroutine's
    // parameter.
    auto updating = list.edits().update(cardID, [change](ContactDraft& draft) { apply(draft, change); });
    co_await std::move(updating);
}

// Takes one test card through a chain of edits, each followed by a fresh read and a verdict. The
// order matters: later steps count on earlier ones, as the final phone list holds both the changed
// number and the former one. A failed verdict does not stop the chain.
QCoro::Task<void> quickEditSteps(PeopleList& list, const Account& iCloud, CheckReport& run)
{
    ContactDraft card = testCard(iCloud.id, QStringLiteral("Test Quick"));
    card.phones = {newField(labels::phoneMobile, QStringLiteral("555-0101")),
                   newField(labels::work, QStringLiteral("555-0102")),
                   newField(labels::home, QStringLiteral("555-0103"))};
    ContactDraft::Address address;
    address.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    address.label = labels::home;
    address.street = QStringLiteral("1 Test St");
    address.city = QStringLiteral("Testville");
    address.isNew = true;
    card.addresses = {address};
    // The card's ID is known only once it is saved, and every later step needs it.
    const QString cardID = co_await list.edits().save(card);
    const QStringList justCard{cardID};
    co_await list.refetch(justCard);

    QList<ContactDraft::Field> phones = co_await phonesOf(list, cardID);
    run.verdict(phones.size() == 3, QStringLiteral("three phones"));
    const QString mobile = idOfValue(phones, QStringLiteral("555-0101"));
    const QString work = idOfValue(phones, QStringLiteral("555-0102"));
    const QString home = idOfValue(phones, QStringLiteral("555-0103"));
    // Without the three entries the edits below would name no entry at all.
    if (mobile.isEmpty() || work.isEmpty() || home.isEmpty()) {
        // Leaving here skips the address and birthday steps as well; the caller still cleans up
        // the card.
        run.fail(QStringLiteral("found the three numbers"));
        co_return;
    }

    // Turns 555-0101 into 555-0111. The entry is then sought by its old id, so a save that
    // replaced it with a new entry under another id would fail.
    const FieldEdit change1{FieldEdit::Value{FieldKind::phone, mobile, QStringLiteral("555-0111")}};
    auto editing1 = edit(list, cardID, change1);
    co_await std::move(editing1);
    phones = co_await phonesOf(list, cardID);
    const ContactDraft::Field* changed = entry(phones, mobile);
    run.verdict(changed && changed->value == QLatin1String("555-0111"), QStringLiteral("number changed, same entry"));

    const FieldEdit change2{FieldEdit::Label{FieldKind::phone, mobile, labels::phoneIPhone}};
    auto editing2 = edit(list, cardID, change2);
    co_await std::move(editing2);
    phones = co_await phonesOf(list, cardID);
    const ContactDraft::Field* m = entry(phones, mobile);
    run.verdict(m && m->label == labels::phoneIPhone, QStringLiteral("relabeled iPhone"));

    const FieldEdit change3{FieldEdit::Label{FieldKind::phone, home, labels::phoneMain}};
    auto editing3 = edit(list, cardID, change3);
    co_await std::move(editing3);
    phones = co_await phonesOf(list, cardID);
    const ContactDraft::Field* h = entry(phones, home);
    run.verdict(h && h->label == labels::phoneMain, QStringLiteral("relabeled main"));

    // Only the label should turn former: the value 555-0102 is looked for again on the page and
    // after the deletion.
    co_await list.edits().setFormer(true, work, cardID);
    phones = co_await phonesOf(list, cardID);
    const ContactDraft::Field* w = entry(phones, work);
    run.verdict(w && ExLabel::isFormer(w->label), QStringLiteral("work number is ex-"));

    // This reads the card as the page shows it, not the draft. The work number was entered second
    // of three, so finding it last shows that former numbers are placed after the others.
    const std::optional<ContactCard> page = co_await list.card(cardID);
    run.verdict(page && !page->phones.isEmpty() && page->phones.last().value == QLatin1String("555-0102")
                    && page->phones.last().isFormer(),
                QStringLiteral("ex- number shows last on the page"));

    // The id taken for the home number still names this entry, though its label is now main.
    const FieldEdit change4{FieldEdit::Delete{FieldKind::phone, home}};
    auto editing4 = edit(list, cardID, change4);
    co_await std::move(editing4);
    phones = co_await phonesOf(list, cardID);
    QStringList values;
    for (const ContactDraft::Field& f : phones)
        values << f.value;
    // Sorted so that the order of entries does not matter: 555-0102 and 555-0111 must remain, and
    // 555-0103 must be gone.
    values.sort();
    run.verdict(values == QStringList{QStringLiteral("555-0102"), QStringLiteral("555-0111")},
                QStringLiteral("main number deleted"));

    std::optional<ContactDraft> draft = co_await list.edits().draft(cardID);
    const QString addressID = draft && !draft->addresses.isEmpty() ? draft->addresses.first().id : QString();
    // The city is set straight in the draft, on the address with the id just read. The street is
    // not touched, so the verdict can tell a changed city from a rewritten address.
    auto moving = list.edits().update(cardID, [addressID](ContactDraft& d) {
        for (ContactDraft::Address& a : d.addresses)
            if (a.id == addressID) {
                a.city = QStringLiteral("Newtown");
                break;
            }
    });
    co_await std::move(moving);
    draft = co_await list.edits().draft(cardID);
    run.verdict(draft && !draft->addresses.isEmpty() && draft->addresses.first().city == QLatin1String("Newtown")
                    && draft->addresses.first().street == QLatin1String("1 Test St"),
                QStringLiteral("address city changed, street kept"));

    // The id is taken from the read after the save, so the label edit names the address as it now
    // stands.
    const QString readAddressID = draft && !draft->addresses.isEmpty() ? draft->addresses.first().id : QString();
    // Here the former label is built and set as a plain label edit, where the work number went
    // through setFormer; both must satisfy isFormer.
    const FieldEdit change5{FieldEdit::Label{FieldKind::address, readAddressID, ExLabel::former(labels::home)}};
    auto editing5 = edit(list, cardID, change5);
    co_await std::move(editing5);
    draft = co_await list.edits().draft(cardID);
    run.verdict(draft && !draft->addresses.isEmpty() && ExLabel::isFormer(draft->addresses.first().label),
                QStringLiteral("address marked ex-"));

    auto dating = list.edits().update(cardID, [](ContactDraft& d) {
        DateComponents date;
        date.year = 1990;
        date.month = 5;
        date.day = 17;
        d.birthday = date;
    });
    co_await std::move(dating);
    draft = co_await list.edits().draft(cardID);
    run.verdict(draft && draft->birthday && draft->birthday->day == 17, QStringLiteral("birthday set"));

    // A card has one birthday and not a list of them, so the kind alone names it and the id stays
    // empty.
    const FieldEdit change6{FieldEdit::Delete{FieldKind::birthday, QString()}};
    auto editing6 = edit(list, cardID, change6);
    co_await std::move(editing6);
    draft = co_await list.edits().draft(cardID);
    // A card that cannot be read back shows nothing was deleted.
    run.verdict(draft && !draft->birthday, QStringLiteral("birthday deleted"));
}

} // namespace

QCoro::Task<void> runQuickEditTest(PeopleList& list)
{
    CheckReport run(QStringLiteral("quickedit"));
    // The people must be there before the account is looked up in the list.
    co_await waitForPeople(list, false);
    run.line(QStringLiteral("quick edit test: start"));

    const std::optional<Account> iCloud = iCloudAccount(list);
    if (!iCloud) {
        // No card has been made yet, so there is nothing to clean up, but the report is still
        // closed.
        run.fail(QStringLiteral("iCloud"));
        run.done(QStringLiteral("quick edit"));
        co_return;
    }

    // The steps hold references to the account and the report in this coroutine, so they must be
    // awaited before it ends, and before the clean-up takes away the card they edit.
    auto steps = quickEditSteps(list, *iCloud, run);
    auto running = runSteps(run, std::move(steps));
    co_await std::move(running);

    co_await cleanUpTests(list, nullptr);
    run.done(QStringLiteral("quick edit"));
}

} // namespace sol
