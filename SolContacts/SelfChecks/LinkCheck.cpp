// The link check: linked accounts given in three forms are written to a card
// of each test account and read back cleaned, a profile web address shows as
// a link, nothing is shown twice, and an edit keeps the untouched link.
#include "SolContacts/SelfChecks/CheckSteps.h"
#include "SolContacts/SelfChecks/Checks.h"

#include "Platform/ContactStore/Labels.h"
#include "Platform/Error.h"
#include "SolContactsKit/Model/ContactCard.h"
#include "SolContactsKit/PeopleList/PeopleList.h"

#include <QUuid>

using namespace std::chrono_literals;

namespace sol {

using namespace checks;

namespace {

// Each call gives the link a fresh random id. linkSteps later compares ids to tell whether an
// untouched link is still the same one, so two links must not share an id.
LinkedAccount newLink(LinkService service, const QString& handle)
{
    return LinkedAccount{QUuid::createUuid().toString(QUuid::WithoutBraces), service, handle, true};
}

// Keeps the order of the links and any repeats. The verdicts compare this list with ==, so a
// missing, extra or moved service fails them.
QList<LinkService> servicesOf(const QList<LinkedAccount>& links)
{
    QList<LinkService> services;
    for (const LinkedAccount& l : links)
        services << l.service;
    return services;
}

QString namesOf(const QList<LinkedAccount>& links)
{
    QStringList names;
    for (const LinkedAccount& l : links)
        names << displayName(l.service);
    return printedList(names);
}

// Takes cleanHandle() instead of the stored handle, so the verdict is about the cleaned form,
// whichever form the link was written in.
QStringList cleanHandles(const QList<LinkedAccount>& links)
{
    QStringList handles;
    for (const LinkedAccount& l : links)
        handles << l.cleanHandle();
    return handles;
}

// Turns a thrown error into an empty result, so linkSteps can report a failed read as a verdict of
// its own. The caller must test the result before using the draft.
QCoro::Task<std::optional<ContactDraft>> readDraft(PeopleList& list, const QString& cardID)
{
    // A read that fails and one that finds nothing are alike here.
    std::optional<ContactDraft> draft;
    try {
        draft = co_await list.edits().draft(cardID);
    } catch (...) {
        draft.reset();
    }
    co_return draft;
}

// Runs create, read back, display, edit, read again and delete on one card, all through the id
// returned by the first save. A failed create or first read returns early, because the later steps
// need that id and the draft as it was read. A failed edit or second read is reported and the
// steps go on to the delete.
QCoro::Task<void> linkSteps(PeopleList& list, const Account& account, CheckReport& run)
{
    const QString prefix = account.name + QStringLiteral(": ");
    const QString phone = QStringLiteral("+1 310 555 0100");
    ContactDraft card = testCard(account.id, QStringLiteral("Test"));
    card.phones = {newField(labels::phoneMobile, phone)};
    // The LinkedIn profile goes in as a plain web address and not as a link. The draft read back
    // must therefore hold three links, while the card for display must show four.
    card.urls = {newField(labels::work, QStringLiteral("https://www.linkedin.com/in/zz-solcontacts"))};
    // The three forms are a phone number with spaces, a full profile address and a handle with an
    // at sign. They must come back cleaned as +13105550100, zz_solcontacts and zz_solcontacts.
    card.links = {newLink(LinkService::signal, phone),
                  newLink(LinkService::instagram, QStringLiteral("https://www.instagram.com/zz_solcontacts/")),
                  newLink(LinkService::x, QStringLiteral("@zz_solcontacts"))};

    QString cardID;
    std::optional<QString> failure;
    try {
        cardID = co_await list.edits().save(card);
    } catch (const std::exception& e) {
        failure = describe(e);
    }
    if (failure) {
        run.fail(prefix + QStringLiteral("create: ") + *failure);
        co_return;
    }
    run.pass(prefix + QStringLiteral("create"));

    const std::optional<ContactDraft> created = co_await readDraft(list, cardID);
    if (!created) {
        run.fail(prefix + QStringLiteral("read back"));
        co_return;
    }
    const QList<LinkService> given{LinkService::signal, LinkService::instagram, LinkService::x};
    run.verdict(servicesOf(created->links) == given,
                prefix + QStringLiteral("services kept (%1)").arg(namesOf(created->links)));
    const QStringList handles = cleanHandles(created->links);
    run.verdict(handles
                    == QStringList{QStringLiteral("+13105550100"), QStringLiteral("zz_solcontacts"),
                                   QStringLiteral("zz_solcontacts")},
                prefix + QStringLiteral("handles cleaned (%1)").arg(printedList(handles)));

    const std::optional<ContactCard> shown = co_await list.card(cardID);
    if (shown) {
        // LinkedIn must come third, before x, although the draft never listed it: the order is
        // part of the verdict.
        run.verdict(servicesOf(shown->links)
                        == QList<LinkService>{LinkService::signal, LinkService::instagram, LinkService::linkedin,
                                              LinkService::x},
                    prefix + QStringLiteral("card links, web address recognized (%1)").arg(namesOf(shown->links)));
        // The web address already appears among the links, so it must be gone from the card's
        // urls.
        run.verdict(shown->urls.isEmpty() && shown->social.isEmpty(), prefix + QStringLiteral("nothing shown twice"));
    } else {
        run.fail(prefix + QStringLiteral("card"));
    }

    // Starting from a copy of the draft as read keeps the ids of its links. The edit drops x,
    // renames the Instagram handle and appends WhatsApp, which leaves Signal as the untouched
    // link.
    ContactDraft edited = *created;
    edited.links.removeIf([](const LinkedAccount& l) { return l.service == LinkService::x; });
    // With x removed, index 1 is Instagram. The size test keeps the index in range when fewer
    // links came back.
    if (edited.links.size() >= 2)
        edited.links[1].handle = QStringLiteral("zz_solcontacts2");
    edited.links.append(newLink(LinkService::whatsapp, phone));
    failure.reset();
    try {
        co_await list.edits().save(edited, *created);
    } catch (const std::exception& e) {
        failure = describe(e);
    }
    if (failure)
        run.fail(prefix + QStringLiteral("save edit: ") + *failure);
    else
        run.pass(prefix + QStringLiteral("save edit"));

    const std::optional<ContactDraft> after = co_await readDraft(list, cardID);
    if (!after) {
        run.fail(prefix + QStringLiteral("read after edit"));
    } else {
        run.verdict(servicesOf(after->links)
                        == QList<LinkService>{LinkService::signal, LinkService::instagram, LinkService::whatsapp},
                    prefix + QStringLiteral("edit applied (%1)").arg(namesOf(after->links)));
        // first() needs a non-empty list, so an empty one is given as no id.
        const std::optional<QString> firstBefore = created->links.isEmpty()
                                                       ? std::nullopt
                                                       : std::optional<QString>(created->links.first().id);
        const std::optional<QString> firstAfter = after->links.isEmpty()
                                                      ? std::nullopt
                                                      : std::optional<QString>(after->links.first().id);
        // Signal is first before and after the edit, so equal ids mean that the link was kept and
        // not made anew.
        run.verdict(firstBefore == firstAfter, prefix + QStringLiteral("untouched link kept its identity"));
        run.verdict(after->links.size() >= 2 && after->links[1].cleanHandle() == QLatin1String("zz_solcontacts2"),
                    prefix + QStringLiteral("handle changed"));
    }

    // Without this reset, an error left by the edit would be reported again as a failed delete.
    failure.reset();
    try {
        co_await list.edits().deleteContact(cardID);
    } catch (const std::exception& e) {
        failure = describe(e);
    }
    if (failure)
        run.fail(prefix + QStringLiteral("delete: ") + *failure);
    else
        run.pass(prefix + QStringLiteral("delete"));
}

} // namespace

// Takes the accounts one after another, awaiting each before the next, and collects their verdicts
// in one report.
QCoro::Task<void> runLinkTest(PeopleList& list)
{
    CheckReport run(QStringLiteral("linktest"));
    co_await pause(2s);
    run.line(QStringLiteral("link test: start"));

    const QList<Account> accounts = testAccounts(list);
    // A wrong number of accounts fails this verdict but does not stop the check: the loop still
    // runs for those found, and done() is still reached.
    run.verdict(accounts.size() == 2, QStringLiteral("iCloud and Gmail accounts found"));
    for (const Account& account : accounts) {
        // Every error of the steps is caught and written by the steps.
        auto steps = linkSteps(list, account, run);
        co_await std::move(steps);
    }
    run.done(QStringLiteral("link"));
}

} // namespace sol
