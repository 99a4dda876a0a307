// The add steps check: adding a person to a second account taken apart into
// its address-book steps, run one by one for a card with a birthday and one
// with a social profile, each step logging OK or FAILED with its error.
#include "SolContacts/SelfChecks/CheckSteps.h"
#include "SolContacts/SelfChecks/Checks.h"

#include "SolContactsKit/AddressBook/SystemAddressBook.h"
#include "SolContactsKit/Model/SolID.h"
#include "SolContactsKit/PeopleList/PeopleList.h"

#include <QUuid>

using namespace std::chrono_literals;

namespace sol {

using namespace checks;

namespace {

const QString category = QStringLiteral("addsteps");

// Parts are printed without padding, and a missing one becomes a dash: 1980, 6, 21 gives
// "1980-6-21", and the same day without a year gives "--6-21". No date at all gives "nil".
QString birthdayText(const std::optional<DateComponents>& date)
{
    if (!date)
        return QStringLiteral("nil");
    const auto part = [](const std::optional<int>& n) { return n ? QString::number(*n) : QStringLiteral("-"); };
    return QStringLiteral("%1-%2-%3").arg(part(date->year), part(date->month), part(date->day));
}

// One variant's run: its step lines, counting the steps that failed.
class Variant
{
public:
    // The counter belongs to the caller and is shared by the variants, so it must outlive them.
    // Being a reference, it can be raised from const methods.
    Variant(QString name, int& failures) : m_name(std::move(name)), m_failures(failures) {}

    void info(const QString& text) const { TestLog::log(m_name + QStringLiteral(": ") + text, category); }
    // Logs the step's OK or FAILED line; returns whether it went through.
    bool step(const QString& step, const std::exception_ptr& error) const
    {
        // A null exception_ptr means that nothing was thrown.
        if (!error) {
            info(step + QStringLiteral(" OK"));
            return true;
        }
        ++m_failures;
        TestLog::log(m_name + QStringLiteral(": ") + step + QLatin1Char(' ') + failedText(error), category,
                     TestLog::Level::error);
        return false;
    }
    // A step that cannot run because an earlier one gave it nothing to work on.
    void skipped(const QString& step, const QString& why) const
    {
        // Counted like a failure, so a run with a skipped step cannot end with 0 failures.
        ++m_failures;
        TestLog::log(m_name + QStringLiteral(": ") + step + QStringLiteral(" FAILED skipped: ") + why, category,
                     TestLog::Level::error);
    }

private:
    QString m_name;
    int& m_failures;
};

// Runs the steps in a fixed order, since later ones use the IDs and the draft that earlier ones
// produced. Most failures are logged and the variant goes on; only a missing card or a missing
// draft ends it early. The references must stay valid until the task finishes, which holds because
// the caller awaits it.
QCoro::Task<void> runVariant(SystemAddressBook& book, PeopleList& list, const Variant& v, ContactDraft card,
                             const QString& secondAccount)
{
    QString primary;
    std::exception_ptr error;
    try {
        primary = co_await book.save(card);
    } catch (...) {
        error = std::current_exception();
    }
    if (!v.step(QStringLiteral("create in iCloud"), error))
        co_return;

    QString solID;
    // One error variable serves all the steps. Without this reset, an earlier failure would be
    // reported again for a step that went through.
    error = nullptr;
    try {
        solID = co_await book.ensureSolID(primary);
    } catch (...) {
        error = std::current_exception();
    }
    // The result is ignored on purpose of the flow below: after a failure solID is still empty,
    // and the anchor steps test for that.
    v.step(QStringLiteral("ensureSolID"), error);

    std::optional<ContactDraft> read;
    error = nullptr;
    try {
        read = co_await book.draft(primary);
    } catch (...) {
        error = std::current_exception();
    }
    v.step(QStringLiteral("fetch draft"), error);
    // Tests the draft itself, not the error, because the copy is built from it. The card already
    // exists by now, so the clean-up runs before leaving.
    if (!read) {
        co_await cleanUpTests(list, nullptr);
        co_return;
    }

    // Turns the draft that was read into one for a new card: fresh field IDs, no card ID carried
    // over from the primary, and the second account as its home.
    ContactDraft copy = read->withFreshIDs(QString());
    copy.id.reset();
    copy.accountID = secondAccount;
    // Without a SolID there is no anchor to share: the copy keeps none
    // rather than one with an empty identifier.
    if (!solID.isEmpty())
        copy.anchorURL = SolID::Anchor(solID, false, std::nullopt).urlString();
    QStringList links;
    for (const LinkedAccount& l : copy.links)
        links << displayName(l.service) + QStringLiteral(":") + l.handle;
    v.info(QStringLiteral("copy birthday=%1 links=%2").arg(birthdayText(copy.birthday), printedList(links)));

    QString newCard;
    error = nullptr;
    try {
        newCard = co_await book.save(copy);
    } catch (...) {
        error = std::current_exception();
    }
    v.step(QStringLiteral("save copy to Gmail"), error);

    // Asked only after both cards are saved, so the line below can show whether the primary's
    // unified ID now differs from the one it was created with. Where no unified ID is found, the
    // card's own ID stands in.
    const std::optional<QString> newUnifiedID = co_await book.unifiedID(newCard);
    const QString newUnified = newUnifiedID.value_or(newCard);
    const std::optional<QString> primaryUnified = co_await book.unifiedID(primary);
    v.info(QStringLiteral("ids primary=%1 primaryNow=%2 newCard=%3 newUnified=%4")
               .arg(primary, primaryUnified.value_or(primary), newCard, newUnified));

    const QString setAnchor = QStringLiteral("setAnchor on primary (old id)");
    if (solID.isEmpty()) {
        v.skipped(setAnchor, QStringLiteral("no SolID"));
    } else {
        // Built from the same SolID as the copy's anchor, but marked primary. It is written to the
        // ID that create returned, not to the unified ID just looked up.
        SolID::Anchor anchor(solID, false, std::nullopt);
        anchor.primary = true;
        error = nullptr;
        try {
            co_await book.writeAnchor(anchor, primary);
        } catch (...) {
            error = std::current_exception();
        }
        v.step(setAnchor, error);
    }

    error = nullptr;
    try {
        co_await book.copyPhoto(primary, newUnified);
    } catch (...) {
        error = std::current_exception();
    }
    v.step(QStringLiteral("copyImage"), error);

    // A comparison for the earlier save: the same copy without birthday and links, under another
    // name. If this one is saved and the full copy was not, the fields taken out are the likely
    // cause.
    ContactDraft bare = copy;
    bare.birthday.reset();
    bare.links.clear();
    bare.givenName = testGivenName;
    bare.familyName = QStringLiteral("Test Bare");
    error = nullptr;
    try {
        co_await book.save(bare);
    } catch (...) {
        error = std::current_exception();
    }
    v.step(QStringLiteral("save copy without birthday/links"), error);

    co_await cleanUpTests(list, nullptr);
}

} // namespace

// Runs the two variants in turn, each adding one field to the test card, and sums their failures
// in one counter.
QCoro::Task<void> runAddStepsTest(PeopleList& list)
{
    co_await pause(3s);
    const std::optional<Account> iCloud = iCloudAccount(list);
    const std::optional<Account> second = secondTestAccount(list);
    // A run without its accounts says so rather than leaving no line at all.
    if (!iCloud || !second) {
        TestLog::log(QStringLiteral("FAIL accounts"), category, TestLog::Level::error);
        TestLog::log(QStringLiteral("add steps: done, 1 failures"), category);
        co_return;
    }

    // The steps call this address book directly, while the list serves to find the accounts and to
    // clean up.
    SystemAddressBook book(storeRoot());
    int failures = 0;

    ContactDraft withBirthday = testCard(iCloud->id, QStringLiteral("Test"));
    DateComponents date;
    date.year = 1980;
    date.month = 6;
    date.day = 21;
    withBirthday.birthday = date;
    const Variant birthday(QStringLiteral("birthday"), failures);
    co_await runVariant(book, list, birthday, withBirthday, second->id);

    ContactDraft withSocial = testCard(iCloud->id, QStringLiteral("Test"));
    withSocial.links = {LinkedAccount{QUuid::createUuid().toString(QUuid::WithoutBraces), LinkService::instagram,
                                      QStringLiteral("zz_test"), true}};
    const Variant social(QStringLiteral("social"), failures);
    co_await runVariant(book, list, social, withSocial, second->id);

    // If ensureSolID fails in one variant and all else passes, the count is 2: the failed step,
    // and the anchor step skipped for want of a SolID.
    TestLog::log(QStringLiteral("add steps: done, %1 failures").arg(failures), category);
}

} // namespace sol
