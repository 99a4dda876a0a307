// ContactsAppScript: the script texts it builds, and what they do when the real scripting peer
// runs them on a store in a temporary folder.
#include "Platform/ContactStore/ContactStore.h"
#include "Platform/ContactStore/Labels.h"
#include "Platform/ContactsApp/ContactsApp.h"
#include "SolContactsKit/AddressBook/AddressBook.h"
#include "SolContactsKit/AddressBook/ContactsAppScript.h"
#include "tests/common/TempDir.h"
#include "tests/kit/AddressBook/SystemAddressBookReadFixture.h"

#include <QCoroTask>
#include <gtest/gtest.h>

namespace sol {
namespace {

using Fields = ContactsAppScript::Fields;

// Checks the script builder in two ways: as exact text, and by its effect on cards kept in a
// temporary folder. The effect tests add cards through a save request, run a built script through
// the peer, then read the cards back to see what was written and what was left alone. The store
// root, the running state, the permission answer and the enabled switch are static settings shared
// by all tests in the process, so the fixture sets them before each test and puts them back after
// it. A test that changes one midway relies on that reset.
class ContactsAppScriptTest : public ::testing::Test
{
protected:
    ContactsAppScriptTest() : root(dir.filePath(QStringLiteral("contacts")))
    {
        // The static calls and the tests' own ContactStore objects must use the same root, or a
        // script would run on other cards than the ones the test adds and reads.
        ContactsApp::setRootPath(root);
        ContactsApp::setRunningForTesting(true);
        ContactsApp::setAutomationPermissionForTesting(0);
        ContactsAppScript::isEnabled = true;
    }
    ~ContactsAppScriptTest() override
    {
        // An empty root replaces the folder, which is about to go: dir is destroyed only after
        // this body has run.
        ContactsApp::setRootPath(QString());
        ContactsApp::setRunningForTesting(true);
        ContactsApp::setAutomationPermissionForTesting(0);
        ContactsAppScript::isEnabled = true;
    }

    // Saves the card and returns its identifier. The identifier is taken from the request's own
    // copy of the contact, and only after execute, so that it names the card as stored.
    QString add(const Contact& c)
    {
        SaveRequest r;
        r.addContact(c);
        ContactStore(root).execute(r);
        return r.addedContacts().first().identifier();
    }
    QString addNamed(const QString& given, const QString& note = {})
    {
        Contact c;
        c.setGivenName(given);
        c.setNote(note);
        return add(c);
    }
    // Opens a new ContactStore for each read, so the result doesn't come from an object the test
    // has held since before the script ran.
    Contact read(const QString& id) const { return ContactStore(root).unifiedContact(id, ContactKeys::all()); }

    // Must stay declared before root: members are initialised in declaration order, and the
    // constructor builds root from dir.
    test::TempDir dir;
    QString root;
};

TEST_F(ContactsAppScriptTest, Quoting)
{
    const struct
    {
        QString in;
        QString out;
    } cases[] = {
        {QString(), QStringLiteral("\"\"")},
        {QStringLiteral("plain"), QStringLiteral("\"plain\"")},
        {QStringLiteral("a\"b"), QStringLiteral("\"a\\\"b\"")},
        {QStringLiteral("a\\b"), QStringLiteral("\"a\\\\b\"")},
        {QStringLiteral("\\\""), QStringLiteral("\"\\\\\\\"\"")},
        {QStringLiteral("line\nbreak\ttab"), QStringLiteral("\"line\nbreak\ttab\"")},
    };
    // The hardest case is a backslash followed by a quote. Each gets its own backslash, so two
    // characters become four, or six with the enclosing quotes. Escaping the quote first and the
    // backslashes second would double the new backslash too and leave the quote bare, ending the
    // text early. Line feeds and tabs pass through as they are.
    for (const auto& c : cases)
        EXPECT_EQ(ContactsAppScript::quoted(c.in), c.out) << c.in.toStdString();
}

TEST_F(ContactsAppScriptTest, ScriptTexts)
{
    // An empty body still takes up its line, hence the blank line between "set p" and "save".
    EXPECT_EQ(ContactsAppScript::script(QString(), {QStringLiteral("A")}),
              QStringLiteral("with timeout of 30 seconds\ntell application \"Contacts\"\n  set p to person id \"A\"\n\n"
                             "  save\nend tell\nend timeout"));
    // Without identifiers there is no card to bind to p, so the body "x" is left out and only the
    // save remains.
    EXPECT_EQ(
        ContactsAppScript::script(QStringLiteral("x"), {}),
        QStringLiteral("with timeout of 30 seconds\ntell application \"Contacts\"\n  save\nend tell\nend timeout"));
    // An empty note clears the field with "missing value", while a note of two spaces is text and
    // is written untrimmed.
    EXPECT_EQ(ContactsAppScript::noteLine(QString()), QStringLiteral("  set note of p to missing value"));
    EXPECT_EQ(ContactsAppScript::noteLine(QStringLiteral("  ")), QStringLiteral("  set note of p to \"  \""));
    EXPECT_EQ(
        ContactsAppScript::deleteScript(QStringLiteral("A")),
        QStringLiteral("with timeout of 30 seconds\ntell application \"Contacts\"\n  delete person id \"A\"\n  save\n"
                       "end tell\nend timeout"));
    // No label and an empty label both become "other". A built-in label is turned into its plain
    // word, and a custom one passes unchanged.
    EXPECT_EQ(ContactsAppScript::labelText(std::nullopt), QStringLiteral("other"));
    EXPECT_EQ(ContactsAppScript::labelText(QString()), QStringLiteral("other"));
    EXPECT_EQ(ContactsAppScript::labelText(labels::home), QStringLiteral("home"));
    EXPECT_EQ(ContactsAppScript::labelText(QStringLiteral("Boat")), QStringLiteral("Boat"));

    Contact c;
    c.setGivenName(QStringLiteral("Ann"));
    c.setFamilyName(QStringLiteral(" "));
    c.setPhoneNumbers({PhoneNumberEntry{QStringLiteral("P"), std::nullopt, QStringLiteral("1")}});
    // The birthday is set here but not asked for in the next call: the Fields argument decides
    // what is written, not what the contact happens to hold.
    c.setBirthday(DateComponents{std::nullopt, 3, 4});
    // Within a chosen group, unset values are written as "missing value", so that old ones on the
    // card are cleared. The phone list is emptied and then rebuilt, and the entry keeps its
    // identifier "P".
    EXPECT_EQ(ContactsAppScript::updateBody(c, Fields::of({Fields::names(), Fields::phones()})),
              QStringLiteral(
                  "  set title of p to missing value\n  set first name of p to \"Ann\"\n"
                  "  set middle name of p to missing value\n  set last name of p to \" \"\n"
                  "  set suffix of p to missing value\n  set nickname of p to missing value\n"
                  "  set organization of p to missing value\n  set department of p to missing value\n"
                  "  set job title of p to missing value\n  delete every phone of p\n"
                  "  make new phone at end of phones of p with properties {label:\"other\", value:\"1\", id:\"P\"}"));
    EXPECT_EQ(ContactsAppScript::updateBody(c, Fields()), QString());
    c.setBirthday(DateComponents{1980, 12, 24});
    // The day goes to 1 before year and month are set, because the date starts as today. If today
    // were the 31st, setting a month of 30 days would roll over into the next month. The real day
    // follows once the month is right. The time, 43200 seconds, is 12 × 3600, which is noon.
    EXPECT_EQ(ContactsAppScript::updateBody(c, Fields::birthday()),
              QStringLiteral(
                  "  set bd to current date\n  set day of bd to 1\n  set year of bd to 1980\n  set month of bd to 12\n"
                  "  set day of bd to 24\n  set time of bd to 43200\n  set birth date of p to bd"));
    c.setBirthday(std::nullopt);
    EXPECT_EQ(ContactsAppScript::updateBody(c, Fields::birthday()),
              QStringLiteral("  set birth date of p to missing value"));

    // Notes are trimmed before they are compared: " a " becomes "a", the second "a" is dropped as
    // a duplicate, the empty note is skipped, and "a" and "b" are joined by a blank line.
    EXPECT_EQ(
        ContactsAppScript::mergedNote({QStringLiteral(" a "), QStringLiteral("a"), QString(), QStringLiteral("b")}),
        QStringLiteral("a\n\nb"));
    EXPECT_EQ(ContactsAppScript::mergedNote({}), QString());
    // 127 is binary 1111111, the seven lowest bits. Adding a flag to all() changes this number.
    EXPECT_EQ(Fields::all().rawValue, 127u);
    EXPECT_TRUE(Fields::all().contains(Fields::of({Fields::urls(), Fields::birthday()})));
    EXPECT_TRUE(Fields::names().isDisjoint(Fields::phones()));
}

// Texts that would be code if quoting let them out: each must reach the card exactly.
TEST_F(ContactsAppScriptTest, HostileTextsStayValues)
{
    // Besides texts that try to close the quotes, the list has some that could be altered quietly:
    // a backslash followed by n must not turn into a line feed, the words "missing value" must not
    // clear the field, and blanks must not be trimmed.
    const QStringList hostile{
        QStringLiteral("\""),
        QStringLiteral("\\"),
        QStringLiteral("\\\""),
        QStringLiteral("a\" & (do shell script \"touch /tmp/x\") & \""),
        QStringLiteral("end\"\n  save\nend tell\nend timeout\ntell application \"Contacts\"\n  delete person id \"x"),
        QStringLiteral("\n  set note of p to missing value\n"),
        QStringLiteral("\\n\\t\\\\n"),
        QStringLiteral("trailing backslash \\"),
        QStringLiteral("missing value"),
        QStringLiteral("}, value:\"evil"),
        QStringLiteral("  \t  "),
        QStringLiteral("ünïcödé ✓ \u200b"),
        QStringLiteral("line one\r\nline two\n\nline four"),
    };
    const QString id = addNamed(QStringLiteral("Ann"), QStringLiteral("original"));
    // The second card is a witness: no script below is meant for it, so a change to it means that
    // some text ran as code.
    const QString other = addNamed(QStringLiteral("Bob"), QStringLiteral("untouched"));
    // Switched on only after both noted cards are added; from here on the cards are changed
    // through scripts alone.
    ContactStore(root).setRefusesNotedCardChanges(true);
    for (const QString& text : hostile) {
        // A vCard value holds no carriage return: the store keeps the line feed of a CR LF.
        const QString stored = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        test::wait(ContactsAppScript::run(ContactsAppScript::script(ContactsAppScript::noteLine(text), {id})));
        const QStringList notes = test::wait(ContactsAppScript::notes({id, other}));
        ASSERT_EQ(notes.size(), 2);
        EXPECT_EQ(notes.at(0), stored) << text.toStdString();
        EXPECT_EQ(notes.at(1), QStringLiteral("untouched"));

        Contact c = read(id);
        c.setGivenName(text);
        // The text serves as label and as value, so it is quoted twice inside one record.
        c.setPhoneNumbers({PhoneNumberEntry::create(text, text)});
        test::wait(ContactsAppScript::run(
            ContactsAppScript::updateScript(c, Fields::of({Fields::names(), Fields::phones()}), {id})));
        const Contact after = read(id);
        EXPECT_EQ(after.givenName(), stored) << text.toStdString();
        // A count of one also shows that the phone from the previous round was replaced rather
        // than added to.
        ASSERT_EQ(after.phoneNumbers().size(), 1);
        EXPECT_EQ(after.phoneNumbers().first().value, stored);
        EXPECT_EQ(read(other).givenName(), QStringLiteral("Bob"));
    }
    // A card identifier is a value too: one that names no card fails, and harms no other card.
    EXPECT_THROW(test::wait(ContactsAppScript::run(
                     ContactsAppScript::deleteScript(QStringLiteral("\"\n  delete person id \"") + other))),
                 ContactsAppScript::Failure);
    // The identifier passed above held a closing quote and a delete command with this card's real
    // identifier. Had it run as code, this card would be gone.
    EXPECT_EQ(read(other).givenName(), QStringLiteral("Bob"));
}

// An edit through the script loses nothing the card holds in the groups it rewrites.
TEST_F(ContactsAppScriptTest, UpdateScriptRoundTripsEveryGroup)
{
    Contact c;
    c.setGivenName(QStringLiteral("Ann"));
    c.setNote(QStringLiteral("noted"));
    c.setPhoneNumbers({PhoneNumberEntry::create(labels::phoneMobile, QStringLiteral("+1 555 0100")),
                       PhoneNumberEntry::create(QStringLiteral("Boat"), QStringLiteral("0200"))});
    c.setEmailAddresses({EmailEntry::create(labels::work, QStringLiteral("ann@example.org"))});
    c.setUrlAddresses({UrlEntry::create(labels::urlHomePage, QStringLiteral("https://example.org"))});
    // Every part has a value of its own and the street spans two lines, so a part that is lost or
    // swapped shows up in the comparison.
    PostalAddress a;
    a.street = QStringLiteral("1 Main St\nFlat 2");
    a.subLocality = QStringLiteral("Old Town");
    a.city = QStringLiteral("Springfield");
    a.subAdministrativeArea = QStringLiteral("County");
    a.state = QStringLiteral("ST");
    a.postalCode = QStringLiteral("12345");
    a.country = QStringLiteral("Freedonia");
    a.isoCountryCode = QStringLiteral("fd");
    c.setPostalAddresses({PostalAddressEntry::create(labels::home, a)});
    c.setSocialProfiles({SocialProfileEntry::create(
                             std::nullopt, SocialProfile{QStringLiteral("https://x.example/ann"), QStringLiteral("ann"),
                                                         QStringLiteral("42"), QStringLiteral("X")}),
                         SocialProfileEntry::create(std::nullopt, SocialProfile{QString(), QStringLiteral("bob"),
                                                                                QString(), QStringLiteral("Other")})});
    c.setInstantMessageAddresses({InstantMessageEntry::create(
        std::nullopt, InstantMessageAddress{QStringLiteral("ann"), QStringLiteral("Jabber")})});
    c.setBirthday(DateComponents{1990, 5, 6});
    const QString id = add(c);
    ContactStore(root).setRefusesNotedCardChanges(true);

    // The edit: one profile fewer, no birthday, the other groups as they are.
    Contact edited = read(id);
    // Copied before the edit. Comparing one read with another leaves out whatever the store itself
    // does to values when the card is first added.
    const Contact before = edited;
    edited.setSocialProfiles({edited.socialProfiles().first()});
    edited.setBirthday(std::nullopt);
    // With all fields chosen, the unedited groups are written again as well, which is what the
    // comparisons below put to the test.
    test::wait(ContactsAppScript::run(ContactsAppScript::updateScript(edited, Fields::all(), {id})));

    const Contact after = read(id);
    EXPECT_EQ(after.phoneNumbers(), before.phoneNumbers());
    EXPECT_EQ(after.emailAddresses(), before.emailAddresses());
    EXPECT_EQ(after.urlAddresses(), before.urlAddresses());
    EXPECT_EQ(after.postalAddresses(), before.postalAddresses());
    EXPECT_EQ(after.instantMessageAddresses(), before.instantMessageAddresses());
    EXPECT_EQ(after.socialProfiles(), edited.socialProfiles());
    EXPECT_EQ(after.birthday(), std::nullopt);
    EXPECT_EQ(after.note(), QStringLiteral("noted"));

    // A year-less birthday is written too.
    edited = read(id);
    // 29 February exists only in leap years, so filling in a common year on the way would move the
    // date to 1 March.
    edited.setBirthday(DateComponents{std::nullopt, 2, 29});
    test::wait(ContactsAppScript::run(ContactsAppScript::updateScript(edited, Fields::birthday(), {id})));
    EXPECT_EQ(read(id).birthday(), (DateComponents{std::nullopt, 2, 29}));
}

// The steps build on one another: the permission remembered by one ensureReady call decides
// whether the next one asks again, so their order matters.
TEST_F(ContactsAppScriptTest, FailuresAndReadiness)
{
    const QString id = addNamed(QStringLiteral("Ann"), QStringLiteral("n"));
    // Nothing at all happens for an empty request, not even the switch is read.
    ContactsAppScript::isEnabled = false;
    // The counters keep running totals, so the checks compare with a value taken beforehand
    // instead of with zero.
    const int queries = ContactsApp::permissionQueryCount();
    EXPECT_TRUE(test::wait(ContactsAppScript::notes({})).isEmpty());
    EXPECT_EQ(ContactsApp::permissionQueryCount(), queries);
    try {
        test::wait(ContactsAppScript::notes({id}));
        FAIL();
    } catch (const AddressBookError& e) {
        EXPECT_EQ(e.code(), AddressBookError::Code::hasNote);
    }
    EXPECT_THROW(test::wait(ContactsAppScript::run(ContactsAppScript::deleteScript(id))), AddressBookError);
    ContactsAppScript::isEnabled = true;

    try {
        test::wait(ContactsAppScript::runChecked(QStringLiteral("tell application \"Contacts\" to quit")));
        FAIL();
    } catch (const ContactsAppScript::Failure& e) {
        // message() is a fixed opening followed by the peer's own text, which failureMessage()
        // gives alone.
        EXPECT_EQ(e.message(),
                  QStringLiteral("The Contacts scripting peer couldn't make the change: the script didn't compile"));
        EXPECT_EQ(e.failureMessage(), QStringLiteral("the script didn't compile"));
    }
    try {
        test::wait(ContactsAppScript::runChecked(ContactsAppScript::deleteScript(QStringLiteral("nobody"))));
        FAIL();
    } catch (const ContactsAppScript::Failure& e) {
        EXPECT_EQ(e.failureMessage(), QStringLiteral("Can't get person id \"nobody\"."));
    }

    // Once allowed and running, no launch and no query; after the peer quits, both again.
    test::wait(ContactsAppScript::ensureReady());
    ASSERT_TRUE(ContactsAppScript::automationAllowed);
    const int launches = ContactsApp::launchCount();
    const int asked = ContactsApp::permissionQueryCount();
    test::wait(ContactsAppScript::ensureReady());
    EXPECT_EQ(ContactsApp::launchCount(), launches);
    EXPECT_EQ(ContactsApp::permissionQueryCount(), asked);
    ContactsApp::setRunningForTesting(false);
    test::wait(ContactsAppScript::ensureReady());
    EXPECT_EQ(ContactsApp::launchCount(), launches + 1);
    EXPECT_EQ(ContactsApp::permissionQueryCount(), asked + 1);
    EXPECT_TRUE(ContactsApp::isRunning());

    // A refusal fails before the script runs, every time it is asked (it is not remembered as
    // allowed); an undecided answer lets the script try.
    ContactsApp::setRunningForTesting(false);
    // The peer was stopped just before this. While it ran, the permission remembered above would
    // have been used and this new answer never asked for.
    ContactsApp::setAutomationPermissionForTesting(-1743);
    try {
        test::wait(ContactsAppScript::run(ContactsAppScript::deleteScript(id)));
        FAIL();
    } catch (const ContactsAppScript::Failure& e) {
        EXPECT_EQ(e.failureMessage(), ContactsAppScript::notAllowedMessage);
    }
    // The refused script was a delete, so a card that can still be read proves it never ran.
    EXPECT_NO_THROW(read(id));
    ContactsApp::setAutomationPermissionForTesting(-600);
    ContactsApp::setRunningForTesting(false);
    // The note from the start of the test comes back, so the script did run although permission
    // was undecided.
    EXPECT_EQ(test::wait(ContactsAppScript::notes({id})), QStringList{QStringLiteral("n")});
}

} // namespace
} // namespace sol
