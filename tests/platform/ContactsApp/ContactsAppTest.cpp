// The Contacts scripting peer: which texts compile, and what the compiled scripts do to a real
// store in a temporary folder.
#include "Platform/ContactStore/ContactStore.h"
#include "Platform/ContactStore/Labels.h"
#include "Platform/ContactsApp/ContactsApp.h"
#include "Platform/VCard/VCard.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

namespace sol {
namespace {

// The scripting peer takes its folder from a static setting, not from an object, so the fixture
// sets it for each test and resets it afterwards. Otherwise a later test could run against a
// folder that is already gone.
class ContactsAppTest : public ::testing::Test
{
protected:
    ContactsAppTest() : root(dir.filePath(QStringLiteral("contacts"))) { ContactsApp::setRootPath(root); }
    ~ContactsAppTest() override { ContactsApp::setRootPath(QString()); }

    // Saves through a store object that lives for one statement. The new identifier is read from
    // the request afterwards, so the request has to outlive the store.
    QString addCard(const QString& given, const QString& note = {})
    {
        Contact c;
        c.setGivenName(given);
        if (!note.isEmpty())
            c.setNote(note);
        SaveRequest r;
        r.addContact(c);
        ContactStore(root).execute(r);
        return r.addedContacts().first().identifier();
    }

    // Opens a new store for each read, so a test sees what was saved and not the state of an
    // object it still holds.
    Contact read(const QString& id) const { return ContactStore(root).unifiedContact(id, ContactKeys::all()); }

    // A text that does not compile raises runtime_error, not ScriptError. The tests that expect a
    // ScriptError therefore cannot pass just because their script was mistyped.
    ScriptResult run(const QString& text) const
    {
        const auto compiled = ContactsApp::compile(text);
        if (!compiled)
            throw std::runtime_error("did not compile");
        return ContactsApp::execute(**compiled);
    }

    // Wraps statements in the timeout and tell blocks and adds the single save after them. The
    // inner text brings its own indentation and must not end in a line feed, since one is added
    // before save.
    static QString envelope(const QString& inner)
    {
        return QStringLiteral("with timeout of 30 seconds\ntell application \"Contacts\"\n") + inner
               + QStringLiteral("\n  save\nend tell\nend timeout");
    }

    test::TempDir dir;
    QString root;
};

TEST_F(ContactsAppTest, OnlyTheSystemsFormsCompile)
{
    // Proves that the basic form compiles, so the rejected variants below fail for their own
    // differences. The store is empty here: compiling judges the text alone and does not look for
    // person "X".
    const QString good = envelope(QStringLiteral("  set p to person id \"X\"\n  set note of p to \"a\""));
    ASSERT_TRUE(ContactsApp::compile(good));
    const QStringList bad{
        QString(),
        QStringLiteral("tell application \"Contacts\" to quit"),
        QStringLiteral("do shell script \"rm -rf ~\""),
        good + QLatin1Char('\n'),                                                                 // trailing line feed
        QLatin1Char(' ') + good,                                                                  // leading blank
        envelope(QStringLiteral("  set p to person id \"X\"\n  set note of p to \"a\" & \"b\"")), // an expression
        envelope(QStringLiteral(
            "  set p to person id \"X\"\n  set note of p to \"a\\nb\"")), // an escape quoting never makes
        envelope(QStringLiteral("  set p to person id \"X\"\n  set note of p to \"open")), // an unclosed text
        envelope(QStringLiteral("  set p to person id \"X\"\n  set notes of p to \"a\"")), // an unknown property
        envelope(QStringLiteral("  set p to person id \"X\"\n  make new phone at end of phones of p with properties "
                                "{label:\"home\", value:\"1\", value:\"2\"}")), // a key twice
        envelope(QStringLiteral("  set p to person id \"X\"\n  make new phone at end of emails of p with properties "
                                "{label:\"home\", value:\"1\"}")), // kinds mixed
        envelope(QStringLiteral("  delete person id \"X\"\n  delete person id \"Y\"")),
        QStringLiteral("tell application \"Contacts\" to return (image of person id \"X\") is missing value"),
    };
    for (const QString& text : bad)
        EXPECT_FALSE(ContactsApp::compile(text)) << text.toStdString();
}

TEST_F(ContactsAppTest, UpdateWritesEveryHeldChangeAtSave)
{
    const QString a = addCard(QStringLiteral("Ann"), QStringLiteral("noted"));
    const QString b = addCard(QStringLiteral("Bob"));
    // With this set, the script must still be able to change the card that has a note, and the
    // note must survive. It is set through a temporary object, yet has to hold for the stores
    // opened later.
    ContactStore(root).setRefusesNotedCardChanges(true);
    // Two layers of escapes: the script text holds \" and \\, which the peer reads as a quote and
    // one backslash, giving Cy "the" \one. The day goes to 1 before year and month are set,
    // because on the 31st a change to month 2 would otherwise roll over into March.
    const QString body = QStringLiteral(
        "  set first name of p to \"Cy \\\"the\\\" \\\\one\"\n"
        "  set last name of p to missing value\n"
        "  delete every phone of p\n"
        "  make new phone at end of phones of p with properties {label:\"mobile\", value:\"+1 555\", id:\"P1\"}\n"
        "  make new address at end of addresses of p with properties {label:\"Home\", street:\"1 Main\nFlat 2\", "
        "city:\"Town\", state:\"\", zip:\"123\", country:\"X\", sub locality:\"Old\", country code:\"xx\", id:\"A1\"}\n"
        "  set bd to current date\n  set day of bd to 1\n  set year of bd to 1990\n  set month of bd to 2\n"
        "  set day of bd to 28\n  set time of bd to 43200\n  set birth date of p to bd");
    // The same body is used twice. The second "set p" points p at the other person, so one script
    // with one save changes both cards.
    run(envelope(QStringLiteral("  set p to person id \"%1\"\n%3\n  set p to person id \"%2\"\n%3").arg(a, b, body)));
    for (const QString& id : {a, b}) {
        const Contact c = read(id);
        EXPECT_EQ(c.givenName(), QStringLiteral("Cy \"the\" \\one"));
        // Setting a property to missing value clears it, and it reads back as an empty text.
        EXPECT_EQ(c.familyName(), QString());
        ASSERT_EQ(c.phoneNumbers().size(), 1);
        EXPECT_EQ(c.phoneNumbers().first().label, labels::phoneMobile);
        ASSERT_EQ(c.postalAddresses().size(), 1);
        const PostalAddress addr = c.postalAddresses().first().value;
        EXPECT_EQ(addr.street, QStringLiteral("1 Main\nFlat 2"));
        EXPECT_EQ(addr.subLocality, QStringLiteral("Old"));
        EXPECT_EQ(addr.isoCountryCode, QStringLiteral("xx"));
        // The script says "Home" with a capital, and the address still reads back with the
        // standard home label.
        EXPECT_EQ(c.postalAddresses().first().label, labels::home);
        // The 43200 seconds, twelve hours, set on the date leave no trace: a birthday keeps only
        // year, month and day.
        EXPECT_EQ(c.birthday(), (DateComponents{1990, 2, 28}));
    }
    EXPECT_EQ(read(a).note(), QStringLiteral("noted"));
}

TEST_F(ContactsAppTest, AFailingScriptChangesNothing)
{
    const QString a = addCard(QStringLiteral("Ann"));
    // The valid change to Ann comes first and the unknown person second, so a peer that wrote each
    // change as it went would leave Ann renamed.
    const QString text = envelope(QStringLiteral("  set p to person id \"%1\"\n  set first name of p to \"Zed\"\n"
                                                 "  set p to person id \"nobody\"\n  set first name of p to \"Zed\"")
                                      .arg(a));
    try {
        run(text);
        // Reached only when the script ran without an error. FAIL ends the test here and does not
        // pass through the catch below.
        FAIL() << "ran";
    } catch (const ScriptError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Can't get person id \"nobody\"."));
    }
    EXPECT_EQ(read(a).givenName(), QStringLiteral("Ann"));
    // A date that does not exist fails before anything is written.
    EXPECT_THROW(run(envelope(QStringLiteral("  set p to person id \"%1\"\n  set first name of p to \"Zed\"\n"
                                             "  set birth date of p to {month:2, day:31}")
                                  .arg(a))),
                 ScriptError);
    EXPECT_EQ(read(a).givenName(), QStringLiteral("Ann"));
}

// The peer writes through the store's save: a change that would make a card more than the reader
// reads back whole fails with the store's message, and the card stays as it was.
TEST_F(ContactsAppTest, AChangeTooLargeToReadBackFailsAndChangesNothing)
{
    const QString a = addCard(QStringLiteral("Ann"));
    // One semicolon more than the reader's default limit on parameter values. Taking the number
    // from ParseLimits keeps the text just over the limit if that limit changes.
    const QString parts(vcard::ParseLimits().maxParameterValues + 1, QLatin1Char(';'));
    try {
        run(envelope(QStringLiteral("  set p to person id \"%1\"\n  set first name of p to \"Zed\"\n"
                                    "  set organization of p to \"%2\"")
                         .arg(a, parts)));
        FAIL() << "ran";
    } catch (const ScriptError& e) {
        EXPECT_EQ(e.message().toStdString(), ContactStoreError::cardTooLargeMessage().toStdString());
    }
    // The first name was set before the oversized organization, so both are checked: neither
    // change may reach the card.
    EXPECT_EQ(read(a).givenName(), QStringLiteral("Ann"));
    EXPECT_EQ(read(a).organizationName(), QString());
}

TEST_F(ContactsAppTest, DeleteReadNotesAndImageQuery)
{
    const QString a = addCard(QStringLiteral("Ann"), QStringLiteral("first\nsecond"));
    const QString b = addCard(QStringLiteral("Bob"));
    ContactStore(root).setRefusesNotedCardChanges(true);

    // The system's note read: one guarded read a person, an empty text where there is none.
    QString read = QStringLiteral("with timeout of 10 seconds\ntell application \"Contacts\"\n  set out to {}\n");
    // "gone" names no person. Its own try block turns the error into an empty text, so the result
    // still has one item per person, in the order asked.
    for (const QString& id : {a, QStringLiteral("gone")})
        read += QStringLiteral(
                    "  try\n    set n to note of person id \"%1\"\n    if n is missing value then set n to \"\"\n"
                    "  on error\n    set n to \"\"\n  end try\n  set end of out to n\n")
                    .arg(id);
    read += QStringLiteral("  return out\nend tell\nend timeout");
    const ScriptResult notes = run(read);
    ASSERT_EQ(notes.numberOfItems(), 2);
    // Items count from 1. An empty text and a missing item differ: item 2 is empty, while item 3
    // is past the end and gives nullopt.
    EXPECT_EQ(notes.itemText(1), QStringLiteral("first\nsecond"));
    EXPECT_EQ(notes.itemText(2), QString());
    EXPECT_EQ(notes.itemText(3), std::nullopt);

    const QString image = QStringLiteral(
        "tell application \"Contacts\" to return (image of person id \"%1\") is not missing value");
    EXPECT_EQ(run(image.arg(b)).booleanValue(), false);
    {
        Contact c = ContactStore(root).unifiedContact(b, ContactKeys{ContactKey::imageData});
        // The length is given explicitly. These three bytes are enough, since the query asks only
        // whether an image is there.
        c.setImageData(QByteArray("\xff\xd8\xff", 3));
        SaveRequest r;
        r.updateContact(c);
        ContactStore(root).execute(r);
    }
    EXPECT_EQ(run(image.arg(b)).booleanValue(), true);
    // This query has no try block, so an unknown person is an error and not the answer false.
    EXPECT_THROW(run(image.arg(QStringLiteral("gone"))), ScriptError);

    // Ann's card has a note and the refusing setting is on, yet the delete must go through.
    run(envelope(QStringLiteral("  delete person id \"%1\"").arg(a)));
    EXPECT_THROW(ContactStore(root).unifiedContact(a, ContactKeys{ContactKey::identifier}), ContactStoreError);
}

} // namespace
} // namespace sol
