// The store's reads against files that change under it: the index keeps only what finds a card,
// so every fetch that asks for fields must see the file as it is now, and a card whose file went
// away is not found, whether the store watches its folders or rescans them (another process).
#include "Platform/ContactStore/ContactStore.h"
#include "tests/platform/ContactStore/StoreTestSupport.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <gtest/gtest.h>

using namespace sol;
using sol::test::codeOf;

namespace {

// Builds the bytes of one whole card. N puts the family name before the given name, FN the other
// way round, and the EMAIL line is left out when no address is given. Two results joined together
// make a file of two cards. The arguments go in unescaped, so a semicolon or line break in one
// would change the card's structure.
QByteArray card(const QByteArray& uid, const QByteArray& given, const QByteArray& family, const QByteArray& email = {})
{
    QByteArray out = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\nN:" + family + ";" + given + ";;;\r\nFN:" + given
                     + " " + family + "\r\nTITLE:Engineer\r\n";
    // TITLE is the same on each card, so a test can tell whether a save kept a field that it never
    // fetched.
    if (!email.isEmpty())
        out += "EMAIL;TYPE=WORK:" + email + "\r\n";
    return out + "END:VCARD\r\n";
}

// One way to open a store on a folder. The tests that loop over these run the same steps and
// expectations for each kind, so a new entry in the table is covered by them without further code.
struct StoreKind
{
    const char* name;
    // A plain function pointer, so the lambdas in the table must capture nothing; all they need
    // comes in through root.
    ContactStore (*open)(const QString& root);
};

const StoreKind storeKinds[] = {
    {"watched", [](const QString& root) { return ContactStore(root); }},
    {"another process", [](const QString& root) { return ContactStore::separateForTesting(root); }},
};

// Both helpers return sorted lists, so the expectations do not depend on the order in which the
// store hands out contacts. Duplicates stay in the list, so a contact handed out twice makes a
// comparison fail.
struct ReadFixture : test::BookFixture
{
    // Asks for a field and not just the identifier, so the result shows what the store takes the
    // card's content to be at this moment. Without a predicate it covers the whole book.
    QStringList givenNames(const ContactStore& store, const std::optional<ContactPredicate>& predicate)
    {
        QStringList out;
        store.enumerateContacts({{ContactKey::givenName}, predicate, true},
                                [&out](const Contact& c, bool&) { out << c.givenName(); });
        out.sort();
        return out;
    }
    // Asks for nothing but identifiers, the fetch that needs no field of a card and so depends
    // most on the index being up to date.
    QStringList identifiers(const ContactStore& store)
    {
        QStringList out;
        store.enumerateContacts({{ContactKey::identifier}, std::nullopt, true},
                                [&out](const Contact& c, bool&) { out << c.identifier(); });
        out.sort();
        return out;
    }
};

TEST_F(ReadFixture, AFetchSeesACardAsItsFileIsNowAfterAnotherProgramChangedIt)
{
    for (const StoreKind& kind : storeKinds) {
        SCOPED_TRACE(kind.name);
        // A book of its own for each kind of store.
        const QString book = QStringLiteral("book-")
                             + QString::fromLatin1(kind.name).replace(QLatin1Char(' '), QLatin1Char('-'));
        const QString ada = book + QStringLiteral("/acct/ada.vcf");
        tmp.write(ada, card("ada-1", "Ada", "Lovelace", "ada@example.org"));
        tmp.write(book + QStringLiteral("/acct/bob.vcf"), card("bob-1", "Bob", "Byron"));
        ContactStore store = kind.open(tmp.filePath(book));
        // Everything read once, so the index knows both files.
        ASSERT_EQ(givenNames(store, std::nullopt).size(), 2);
        // An empty set of keys still yields the identifier. It is taken while the card is still
        // called Lovelace, because the steps below change the very name that finds it.
        const QString id =
            store.unifiedContacts(ContactPredicate::matchingName(QStringLiteral("lovelace")), {}).value(0).identifier();
        ASSERT_FALSE(id.isEmpty());

        // Same path and same UID, but new names and a new address: the identifier taken above must
        // go on finding this card.
        tmp.write(ada, card("ada-1", "Augusta", "King", "augusta@example.org"));

        EXPECT_EQ(store.unifiedContact(id, {ContactKey::givenName, ContactKey::familyName}).familyName(),
                  QStringLiteral("King"));
        // Each word of the search may be just the start of a name: "aug" finds Augusta and "king"
        // finds King. The old name must also stop matching, or the index would be answering from
        // the earlier content.
        EXPECT_EQ(givenNames(store, ContactPredicate::matchingName(QStringLiteral("aug king"))),
                  QStringList{QStringLiteral("Augusta")});
        EXPECT_TRUE(givenNames(store, ContactPredicate::matchingName(QStringLiteral("lovelace"))).isEmpty());
        // The file has the address in small letters, so this also shows that case does not matter
        // when addresses are compared.
        EXPECT_EQ(givenNames(store, ContactPredicate::matchingEmailAddress(QStringLiteral("AUGUSTA@example.org"))),
                  QStringList{QStringLiteral("Augusta")});
        EXPECT_TRUE(
            givenNames(store, ContactPredicate::matchingEmailAddress(QStringLiteral("ada@example.org"))).isEmpty());
        EXPECT_EQ(givenNames(store, std::nullopt), (QStringList{QStringLiteral("Augusta"), QStringLiteral("Bob")}));

        // A second card put into the same file is a contact of its own, also for a fetch of
        // identifiers alone.
        tmp.write(ada, card("ada-1", "Augusta", "King") + card("ada-2", "Annabella", "Milbanke"));
        // Asked before any fetch with fields has seen the rewritten file, so the third contact
        // cannot be owed to such a fetch having refreshed the index. Keep this line ahead of the
        // next one.
        EXPECT_EQ(identifiers(store).size(), 3);
        EXPECT_EQ(givenNames(store, std::nullopt),
                  (QStringList{QStringLiteral("Annabella"), QStringLiteral("Augusta"), QStringLiteral("Bob")}));
        EXPECT_EQ(store.unifiedContact(id, {ContactKey::givenName}).givenName(), QStringLiteral("Augusta"));
    }
}

// The index keeps a card's key, name words and addresses in one text: a search by name or address
// answered from it sees every word and address whole (the last ones too), and nothing of the key.
TEST_F(ReadFixture, SearchesFromTheIndexLookOnlyAtNamesAndAddresses)
{
    tmp.write(QStringLiteral("book/acct/a.vcf"), card("ann@example.org ann", "Bob", "Byron"));
    tmp.write(QStringLiteral("book/acct/c.vcf"), card("cy-1", "Cy", "Ames", "cy@example.org"));
    tmp.write(QStringLiteral("book/acct/d.vcf"), card("d", "Dee", "Dale", "dee@example.org"));
    ContactStore store(tmp.filePath(QStringLiteral("book")));
    // Read once with their fields: the index knows every file now.
    QHash<QString, QString> given;
    // Maps identifiers to given names, because the searches below fetch identifiers alone and
    // could not read a name from the contact. The count of three also shows that the identifiers
    // differ, as equal ones would fall together in the hash.
    store.enumerateContacts({{ContactKey::identifier, ContactKey::givenName}, std::nullopt, true},
                            [&](const Contact& c, bool&) { given.insert(c.identifier(), c.givenName()); });
    ASSERT_EQ(given.size(), 3);

    struct Case
    {
        ContactPredicate predicate;
        QStringList found; // the given names of the cards found
    };
    // The cases cover a word's beginning ("by" for Byron), words in another order than on the card
    // ("ames cy"), a word found only in addresses ("example", which no name search may find) and
    // an address in other case.
    const Case cases[] = {
        {ContactPredicate::matchingName(QStringLiteral("ann")), {}},
        {ContactPredicate::matchingName(QStringLiteral("by")), {QStringLiteral("Bob")}},
        {ContactPredicate::matchingName(QStringLiteral("ames cy")), {QStringLiteral("Cy")}},
        {ContactPredicate::matchingName(QStringLiteral("example")), {}},
        {ContactPredicate::matchingEmailAddress(QStringLiteral("ann@example.org")), {}},
        {ContactPredicate::matchingEmailAddress(QStringLiteral("CY@example.org")), {QStringLiteral("Cy")}},
        {ContactPredicate::matchingEmailAddress(QStringLiteral("dee@example.org")), {QStringLiteral("Dee")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.predicate.arguments().join(QLatin1Char(' ')).toStdString());
        QStringList found;
        // Identifiers alone: the index answers without reading the files.
        store.enumerateContacts({{ContactKey::identifier}, c.predicate, true},
                                [&](const Contact& contact, bool&) { found << given.value(contact.identifier()); });
        // No sorting is needed here, as each case expects one card at most. An identifier missing
        // from the map would add an empty string and so fail the comparison.
        EXPECT_EQ(found, c.found);
    }
}

// Runs four rounds, two kinds of store times two ways to lose the card, all in the same folder.
// Each round writes its files anew and opens its own store, so no index is carried over.
TEST_F(ReadFixture, ACardWhoseFileVanishedOrLostItsCardIsNotFound)
{
    const struct
    {
        const char* name;
        void (*change)(const QString& path);
    } changes[] = {
        {"removed", [](const QString& path) { QFile::remove(path); }},
        {"no card left",
         [](const QString& path) {
             QFile f(path);
             // ASSERT_TRUE needs a function returning void and leaves only this lambda when it
             // fails. The file is closed when f goes out of scope, so the new text is on disk
             // before the store is asked again.
             ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
             f.write("not a card at all\r\n");
         }},
    };
    for (const StoreKind& kind : storeKinds) {
        for (const auto& change : changes) {
            SCOPED_TRACE(std::string(kind.name) + ", " + change.name);
            write(QStringLiteral("acct/ada.vcf"), card("ada-1", "Ada", "Lovelace"));
            write(QStringLiteral("acct/bob.vcf"), card("bob-1", "Bob", "Byron"));
            ContactStore store = kind.open(root);
            ASSERT_EQ(givenNames(store, std::nullopt).size(), 2);
            const QString id =
                store.unifiedContacts(ContactPredicate::matchingName(QStringLiteral("ada")), {}).value(0).identifier();
            ASSERT_FALSE(id.isEmpty());

            change.change(root + QStringLiteral("/acct/ada.vcf"));

            // Asked once with a field and once with none. The second needs nothing from the card's
            // content, yet an identifier the index still remembers must not be enough to find a
            // contact.
            EXPECT_EQ(codeOf([&] { store.unifiedContact(id, {ContactKey::givenName}); }),
                      ContactStoreError::recordDoesNotExist);
            EXPECT_EQ(codeOf([&] { store.unifiedContact(id, {}); }), ContactStoreError::recordDoesNotExist);
            EXPECT_EQ(givenNames(store, std::nullopt), QStringList{QStringLiteral("Bob")});
            EXPECT_FALSE(identifiers(store).contains(id));
            EXPECT_TRUE(givenNames(store, ContactPredicate::matchingName(QStringLiteral("ada"))).isEmpty());
            // Empties the account for the next round. In the "removed" rounds this file is already
            // gone, and QFile::remove then just returns false.
            QFile::remove(root + QStringLiteral("/acct/ada.vcf"));
            QFile::remove(root + QStringLiteral("/acct/bob.vcf"));
        }
    }
}

TEST_F(ReadFixture, AContactFetchedByItsIdentifierAloneSavesOnlyWhatItChanges)
{
    write(QStringLiteral("acct/ada.vcf"), card("ada-1", "Ada", "Lovelace", "ada@example.org"));
    ContactStore store(root);
    Contact contact = store.unifiedContacts(ContactPredicate::matchingName(QStringLiteral("ada")), {}).value(0);
    ASSERT_FALSE(contact.identifier().isEmpty());
    EXPECT_TRUE(contact.changedKeys().isEmpty());
    contact.setNickname(QStringLiteral("Countess"));
    EXPECT_EQ(contact.changedKeys(), ContactKeys{ContactKey::nickname});
    SaveRequest save;
    save.updateContact(contact);
    store.execute(save);

    // The name, title and address were never fetched into the saved contact. A save that wrote out
    // the whole contact instead of its changed keys would have blanked them.
    const Contact now = store.unifiedContact(contact.identifier(), ContactKeys::all());
    EXPECT_EQ(now.nickname(), QStringLiteral("Countess"));
    EXPECT_EQ(now.givenName(), QStringLiteral("Ada"));
    EXPECT_EQ(now.jobTitle(), QStringLiteral("Engineer"));
    EXPECT_EQ(now.emailAddresses().value(0).value, QStringLiteral("ada@example.org"));

    // Read without its fields, such a contact cannot tell another program's value in the field
    // it changes from its own: the save is refused rather than overwrite it.
    Contact stale = store.unifiedContact(contact.identifier(), {});
    // The stale contact must be fetched before this rewrite, or it would not be out of date. The
    // replacement relies on the save above having written the line NICKNAME:Countess.
    write(QStringLiteral("acct/ada.vcf"),
          read(QStringLiteral("acct/ada.vcf")).replace("NICKNAME:Countess", "NICKNAME:Enchantress"));
    stale.setNickname(QStringLiteral("Lady"));
    SaveRequest refused;
    refused.updateContact(stale);
    EXPECT_EQ(codeOf([&] { store.execute(refused); }), ContactStoreError::changedElsewhere);
    EXPECT_TRUE(read(QStringLiteral("acct/ada.vcf")).contains("NICKNAME:Enchantress"));
}

} // namespace

// Stands outside the unnamed namespace but can still use the fixture, card and storeKinds, as
// their names remain visible to the end of the source file.
TEST_F(ReadFixture, AFirstOpenFindsEveryCardOfEveryAccountOnceAndLaterChangesOnce)
{
    for (const StoreKind& kind : storeKinds) {
        SCOPED_TRACE(kind.name);
        const QString book = QStringLiteral("first-")
                             + QString::fromLatin1(kind.name).replace(QLatin1Char(' '), QLatin1Char('-'));
        // Accounts whose folder names begin alike, one without cards, and a file that is no card.
        QHash<QString, QStringList> expected;
        for (const char* account : {"a", "ab", "b"})
            for (int i = 0; i < 40; ++i) {
                // Gives names such as "ax0" and "abx39", unique across the book, so a card listed
                // under the wrong account shows by its name.
                const QByteArray given = QByteArray(account) + "x" + QByteArray::number(i);
                tmp.write(book + QStringLiteral("/%1/n%2.vcf").arg(QLatin1String(account)).arg(i),
                          card(given, given, "Doe"));
                expected[QLatin1String(account)] << QString::fromLatin1(given);
            }
        QDir().mkpath(tmp.filePath(book + QStringLiteral("/empty")));
        tmp.write(book + QStringLiteral("/ab/notes.txt"), "not a card");

        ContactStore store = kind.open(tmp.filePath(book));
        // Taken before any file changes, so the history asked for below starts here and must leave
        // out the 120 cards found on opening.
        const QByteArray token = store.currentHistoryToken();
        for (const QString& account :
             {QStringLiteral("a"), QStringLiteral("ab"), QStringLiteral("b"), QStringLiteral("empty")}) {
            QStringList names = expected.value(account);
            names.sort();
            // Were accounts told apart by the mere beginning of their folder names, "a" would also
            // take in the cards of "ab" and give 80 names instead of 40.
            EXPECT_EQ(givenNames(store, ContactPredicate::inContainer(account)), names) << account.toStdString();
        }
        const QStringList ids = identifiers(store);
        // Three accounts of 40 cards each. The list's size would show a card handed out twice, the
        // set's size two cards sharing one identifier.
        EXPECT_EQ(ids.size(), 120);
        EXPECT_EQ(QSet<QString>(ids.cbegin(), ids.cend()).size(), 120);
        // Must be looked up before the file is removed. Only one name begins with "ax0", that of
        // the card in a/n0.vcf, since "ax10" and the like part from it at the third letter.
        const QString gone =
            store.unifiedContacts(ContactPredicate::matchingName(QStringLiteral("ax0")), {}).value(0).identifier();
        ASSERT_FALSE(gone.isEmpty());

        // After the open: a card added to an account, one removed from another, and a new account.
        tmp.write(book + QStringLiteral("/b/new.vcf"), card("new", "Newcomer", "Doe"));
        ASSERT_TRUE(QFile::remove(tmp.filePath(book + QStringLiteral("/a/n0.vcf"))));
        tmp.write(book + QStringLiteral("/c/c.vcf"), card("c", "Cee", "Doe"));

        QSet<QString> added;
        QSet<QString> deleted;
        for (const ChangeHistoryEvent& e : store.changeHistory({token, true, false}).events) {
            if (e.kind == ChangeHistoryEvent::Kind::addContact)
                added.insert(e.contactIdentifier);
            if (e.kind == ChangeHistoryEvent::Kind::deleteContact)
                deleted.insert(e.contactIdentifier);
        }
        EXPECT_EQ(deleted, QSet<QString>{gone});
        EXPECT_EQ(added.size(), 2);
        // The two added contacts must have identifiers of their own, not one from the first 120,
        // not even that of the removed card.
        EXPECT_FALSE(added.intersects(QSet<QString>(ids.cbegin(), ids.cend())));
        QStringList all = expected.value(QStringLiteral("a")) + expected.value(QStringLiteral("ab"))
                          + expected.value(QStringLiteral("b"));
        // 120 names less the removed one plus two new ones make 121. Being a list and not a set,
        // it also fails if a card is listed twice after the changes.
        all.removeOne(QStringLiteral("ax0"));
        all << QStringLiteral("Newcomer") << QStringLiteral("Cee");
        all.sort();
        EXPECT_EQ(givenNames(store, std::nullopt), all);
    }
}
