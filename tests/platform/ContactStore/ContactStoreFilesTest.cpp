// The contact store and the files it reads and writes: files holding several cards, saves that
// must not go ahead (no backup, a file past the size cap).
#include "Platform/ContactStore/ContactStore.h"
#include "tests/common/LogCapture.h"
#include "tests/common/TempDir.h"
#include "tests/platform/ContactStore/StoreTestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <gtest/gtest.h>

using namespace sol;

namespace {

struct CardFilesFixture : test::BookFixture
{
    static QHash<QString, Contact> byGivenName(const QList<Contact>& contacts)
    {
        QHash<QString, Contact> out;
        for (const Contact& c : contacts)
            out.insert(c.givenName(), c);
        return out;
    }
    QHash<QString, Contact> all(ContactStore& store)
    {
        return byGivenName(
            store.unifiedContacts(ContactPredicate::inContainer(QStringLiteral("acct")), ContactKeys::all()));
    }
};

using test::codeOf;

// An export dropped into an account folder: cards with and without a UID, odd
// spelling and line ends, and text between the cards that no card owns.
const QByteArray anna = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:same\r\nN:Export;Anna;;;\r\nFN:Anna "
                        "Export\r\nX-ODD;x-p=\"a,b\":keep\r\nEND:VCARD\r\n";
const QByteArray bert = "begin:vcard\nversion:3.0\nN:Export;Bert;;;\nFN:Bert Export\nTEL:+1 555 0102\nend:vcard\n";
const QByteArray cleo =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:cleo-1\r\nN:Export;Cleo;;;\r\nFN:Cleo Export\r\nEND:VCARD\r\n";
const QByteArray dora =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:dora-1\r\nN:Export;Dora;;;\r\nFN:Dora Export\r\nEND:VCARD\r\n";
const QByteArray between = "\r\n";
const QByteArray exportFile = anna + bert + between + cleo + dora;

} // namespace

TEST_F(CardFilesFixture, EveryCardOfAFileOfSeveralIsAContactWithAStableSafeIdentifier)
{
    // Two more that share a UID.
    write(QStringLiteral("acct/export.vcf"),
          exportFile
              + "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:twin\r\nFN:Eve Twin\r\nEND:VCARD\r\n"
                "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:twin\r\nFN:Fay Twin\r\nEND:VCARD\r\n");
    write(QStringLiteral("acct/single.vcf"),
          "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Alone;Sam;;;\r\nFN:Sam Alone\r\nEND:VCARD\r\n");
    ContactStore store(root);
    const auto first = all(store);
    ASSERT_EQ(first.keys().size(), 7);
    QSet<QString> ids;
    for (const Contact& c : first) {
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9_:-]+$")).match(c.identifier()).hasMatch())
            << c.identifier().toStdString();
        ids.insert(c.identifier());
        // Each resolves to its own card, and stays the same on the next read.
        EXPECT_EQ(store.unifiedContact(c.identifier(), {ContactKey::givenName}).givenName(), c.givenName());
    }
    EXPECT_EQ(ids.size(), 7);
    ContactStore other(root);
    EXPECT_EQ(all(other).value(QStringLiteral("Cleo")).identifier(), first.value(QStringLiteral("Cleo")).identifier());
    EXPECT_EQ(first.value(QStringLiteral("Bert")).phoneNumbers().value(0).value, "+1 555 0102");
    // A card identifier never turns into a path of its own making.
    EXPECT_THROW(store.unifiedContact(first.value(QStringLiteral("Cleo")).identifier() + QStringLiteral("/../x"), {}),
                 ContactStoreError);
}

// The identifier a card goes by: its file's own when it is the only card of its file that can be
// read, wherever the unreadable ones stand; else its file's followed by ":u" and its UID in URL-safe
// Base64 without padding (":n" and its formatted name when it has no UID), with ":1" and on for
// later cards of the same key. Earlier launches and other programs know the cards by these.
TEST_F(CardFilesFixture, EachCardGoesByTheIdentifierItsFileAndItsKeyGiveIt)
{
    const auto card = [](const QByteArray& uid, const QByteArray& formatted, const QByteArray& given) {
        return "BEGIN:VCARD\r\nVERSION:3.0\r\n" + (uid.isEmpty() ? QByteArray() : "UID:" + uid + "\r\n") + "N:Key;"
               + given + ";;;\r\nFN:" + formatted + "\r\nEND:VCARD\r\n";
    };
    // Nothing in it can be read: the store keeps it as text between cards.
    const QByteArray unreadable = "BEGIN:VCARD\r\nVERSION:3.0\r\nno colon here\r\nEND:VCARD\r\n";
    const auto key = [](char kind, const QByteArray& text) {
        return QStringLiteral(":") + QLatin1Char(kind)
               + QString::fromLatin1(text.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    };
    struct Shape
    {
        const char* what;
        QByteArray bytes;
        QHash<QString, QString> afterFileId; // by given name; empty: the file's own identifier
    };
    const QList<Shape> shapes = {
        {"one card", card("a", "Ann Key", "Ann"), {{"Ann", ""}}},
        {"an unreadable card, then one", unreadable + card("bc", "Bo Key", "Bo"), {{"Bo", ""}}},
        {"one card, then an unreadable one", card({}, "Cy Key", "Cy") + unreadable, {{"Cy", ""}}},
        {"two cards with an unreadable one between",
         card("abc", "Di Key", "Di") + unreadable + card("abcde", "Ed Key", "Ed"),
         {{"Di", key('u', "abc")}, {"Ed", key('u', "abcde")}}},
        {"a UID and a name beyond ASCII",
         card("zoë-1", "Fa Key", "Fa") + card({}, "Gü Key", "Gus"),
         {{"Fa", key('u', "zoë-1")}, {"Gus", key('n', "Gü Key")}}},
        {"two cards of one name and no UID",
         card({}, "Twin", "Hal") + card({}, "Twin", "Ian"),
         {{"Hal", key('n', "Twin")}, {"Ian", key('n', "Twin") + QStringLiteral(":1")}}},
    };
    for (qsizetype i = 0; i < shapes.size(); ++i)
        write(QStringLiteral("acct/shape%1.vcf").arg(i), shapes[i].bytes);
    ContactStore store(root);
    const auto contacts = all(store);
    for (const Shape& shape : shapes) {
        for (auto it = shape.afterFileId.cbegin(); it != shape.afterFileId.cend(); ++it) {
            SCOPED_TRACE(std::string(shape.what) + ", " + it.key().toStdString());
            ASSERT_TRUE(contacts.contains(it.key()));
            const QString id = contacts.value(it.key()).identifier();
            // A file's own identifier is its folder and its name, each encoded, with one ':' between.
            const QString fileId = id.section(QLatin1Char(':'), 0, 1);
            EXPECT_EQ(id.mid(fileId.size()), it.value()) << id.toStdString();
        }
    }
    EXPECT_EQ(contacts.size(), 9);
}

TEST_F(CardFilesFixture, AnEditOrDeleteRewritesOneCardAndLeavesTheOthersByteForByte)
{
    write(QStringLiteral("acct/export.vcf"), exportFile);
    ContactStore store(root);
    const QByteArray token = store.currentHistoryToken();
    auto contacts = all(store);

    Contact bertEdit = contacts.value(QStringLiteral("Bert"));
    bertEdit.setJobTitle(QStringLiteral("Editor"));
    SaveRequest edit;
    edit.updateContact(bertEdit);
    store.execute(edit);
    QByteArray now = read(QStringLiteral("acct/export.vcf"));
    EXPECT_TRUE(now.startsWith(anna)) << now.constData();
    EXPECT_TRUE(now.endsWith(between + cleo + dora)) << now.constData();
    EXPECT_TRUE(now.contains("TITLE:Editor"));
    EXPECT_EQ(all(store).value(QStringLiteral("Bert")).jobTitle(), "Editor");

    const QString annaId = contacts.value(QStringLiteral("Anna")).identifier();
    const QString cleoId = contacts.value(QStringLiteral("Cleo")).identifier();
    SaveRequest del;
    del.deleteContact(contacts.value(QStringLiteral("Anna")));
    store.execute(del);
    now = read(QStringLiteral("acct/export.vcf"));
    EXPECT_FALSE(now.contains("Anna"));
    EXPECT_TRUE(now.endsWith(between + cleo + dora));
    contacts = all(store);
    EXPECT_EQ(contacts.keys().size(), 3);
    EXPECT_FALSE(contacts.contains(QStringLiteral("Anna")));
    EXPECT_EQ(contacts.value(QStringLiteral("Cleo")).identifier(), cleoId);

    // The history names the card that went, and no other card as gone.
    QSet<QString> deleted;
    for (const ChangeHistoryEvent& e : store.changeHistory({token}).events)
        if (e.kind == ChangeHistoryEvent::Kind::deleteContact)
            deleted.insert(e.contactIdentifier);
    EXPECT_EQ(deleted, QSet<QString>{annaId});

    // Deleting every card removes the file.
    SaveRequest rest;
    for (const Contact& c : contacts)
        rest.deleteContact(c);
    store.execute(rest);
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("/acct/export.vcf")));
}

TEST_F(CardFilesFixture, ASaveThatCannotKeepItsBackupFailsAndLeavesTheFileAlone)
{
    // Cut off before its END line, so the codec read it only partly.
    const QByteArray torn =
        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Okafor;Benedetta;;;\r\nFN:Benedetta Okafor\r\nX-UNREAD;;=:?\r\n";
    write(QStringLiteral("acct/torn.vcf"), torn);
    // Where the backup folder would go, a file stands in the way.
    write(QStringLiteral(".solcontacts/backup"), "not a folder");
    ContactStore store(root);
    Contact c = all(store).value(QStringLiteral("Benedetta"));
    ASSERT_FALSE(c.identifier().isEmpty());
    c.setJobTitle(QStringLiteral("Engineer"));
    SaveRequest r;
    r.updateContact(c);
    EXPECT_EQ(codeOf([&] { store.execute(r); }), ContactStoreError::ioFailure);
    EXPECT_EQ(read(QStringLiteral("acct/torn.vcf")), torn);
}

TEST_F(CardFilesFixture, ASaveReadsNoMoreThanTheReadPathWould)
{
    const QByteArray small = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Large;Lena;;;\r\nFN:Lena Large\r\n";
    write(QStringLiteral("acct/large.vcf"), small + "END:VCARD\r\n");
    ContactStore store(root);
    Contact c = all(store).value(QStringLiteral("Lena"));
    ASSERT_FALSE(c.identifier().isEmpty());

    // Another program makes the file larger than the store reads.
    QByteArray big = small;
    const QByteArray filler = "X-FILLER:" + QByteArray(70, 'x') + "\r\n";
    while (big.size() <= 17 * 1024 * 1024)
        big += filler;
    big += "END:VCARD\r\n";
    write(QStringLiteral("acct/large.vcf"), big);

    c.setJobTitle(QStringLiteral("Archivist"));
    SaveRequest r;
    r.updateContact(c);
    EXPECT_EQ(codeOf([&] { store.execute(r); }), ContactStoreError::recordNotWritable);
    EXPECT_EQ(read(QStringLiteral("acct/large.vcf")).size(), big.size());
}

namespace {

const QByteArray outsider = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Outside;Olga;;;\r\nFN:Olga Outside\r\nEND:VCARD\r\n";

} // namespace

TEST_F(CardFilesFixture, NothingIsReadOrWrittenThroughALinkThatLeadsOutOfTheAddressBook)
{
    tmp.write(QStringLiteral("elsewhere/olga.vcf"), outsider);
    tmp.write(QStringLiteral("elsewhere/acct2/inner.vcf"), outsider);
    const QString outside = tmp.filePath(QStringLiteral("elsewhere/olga.vcf"));
    write(QStringLiteral("acct/real.vcf"),
          "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Inside;Ida;;;\r\nFN:Ida Inside\r\nEND:VCARD\r\n");
    ASSERT_TRUE(QFile::link(outside, root + QStringLiteral("/acct/link.vcf")));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/acct/real.vcf"), root + QStringLiteral("/acct/alias.vcf")));
    ASSERT_TRUE(QFile::link(tmp.filePath(QStringLiteral("elsewhere/acct2")), root + QStringLiteral("/linked")));

    test::LogCapture warnings;
    ContactStore store(root);
    // A link inside the book reads as its own card; a link out of it, or a linked account folder
    // out of it, reads as nothing.
    const QList<Contact> found = store.unifiedContacts(ContactPredicate::matchingName(QStringLiteral("Inside")), {});
    EXPECT_EQ(found.size(), 2);
    EXPECT_TRUE(store.unifiedContacts(ContactPredicate::matchingName(QStringLiteral("Outside")), {}).isEmpty());
    EXPECT_TRUE(store.containers(ContainerPredicate::withIdentifiers({QStringLiteral("linked")})).isEmpty());
    // The link is logged once, not on every read.
    store.unifiedContacts(ContactPredicate::matchingName(QStringLiteral("Outside")), {});
    EXPECT_EQ(warnings.messages().filter(QStringLiteral("link.vcf")).size(), 1)
        << warnings.messages().join(QLatin1Char('\n')).toStdString();

    // A card read while its file was inside, whose file then turns into a link out, is not written.
    write(QStringLiteral("acct/turn.vcf"),
          "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Turncoat;Tom;;;\r\nFN:Tom Turncoat\r\nEND:VCARD\r\n");
    Contact tom = all(store).value(QStringLiteral("Tom"));
    ASSERT_FALSE(tom.identifier().isEmpty());
    QFile::remove(root + QStringLiteral("/acct/turn.vcf"));
    ASSERT_TRUE(QFile::link(outside, root + QStringLiteral("/acct/turn.vcf")));
    tom.setJobTitle(QStringLiteral("Spy"));
    SaveRequest r;
    r.updateContact(tom);
    EXPECT_NE(codeOf([&] { store.execute(r); }), 0);
    EXPECT_EQ(tmp.read(QStringLiteral("elsewhere/olga.vcf")), outsider);
}

TEST_F(CardFilesFixture, StaleTemporaryFilesGoWhenTheStoreOpens)
{
    const QByteArray half = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Half";
    write(QStringLiteral("acct/card.vcf.Ab12Cd"), half);
    write(QStringLiteral("acct/card.vcf.Zz9Yy8"), half);
    write(QStringLiteral("acct/notes.txt.Ab12Cd"), half);
    QFile old(root + QStringLiteral("/acct/card.vcf.Ab12Cd"));
    ASSERT_TRUE(old.open(QIODevice::ReadWrite));
    ASSERT_TRUE(old.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    old.close();

    ContactStore store(root);
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("/acct/card.vcf.Ab12Cd")));
    // One being written right now by another save, and what is not ours, stay.
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("/acct/card.vcf.Zz9Yy8")));
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("/acct/notes.txt.Ab12Cd")));
}

TEST_F(CardFilesFixture, ACardFileWhoseNameIsNotUtf8IsListedEditedAndDeleted)
{
    // "café.vcf" as an old Latin-1 system wrote it, and a name with a lone continuation byte.
    const QList<QByteArray> names = {QByteArray("caf\xe9.vcf"), QByteArray("x\x80y.vcf")};
    const QByteArray folder = QFile::encodeName(root) + "/acct/";
    for (qsizetype i = 0; i < names.size(); ++i) {
        QFile f;
        const int fd = ::open((folder + names[i]).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(f.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
        f.write(QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Latin;Name%1;;;\r\nFN:Name%1 Latin\r\nEND:VCARD\r\n")
                    .arg(i)
                    .toUtf8());
    }
    const auto rawNames = [&] {
        QSet<QByteArray> out;
        if (DIR* dir = ::opendir(folder.constData())) {
            while (const dirent* de = ::readdir(dir))
                if (de->d_name[0] != '.')
                    out.insert(QByteArray(de->d_name));
            ::closedir(dir);
        }
        return out;
    };
    const auto bytesOf = [&](const QByteArray& name) {
        QFile f;
        const int fd = ::open((folder + name).constData(), O_RDONLY);
        if (fd < 0 || !f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
            return QByteArray();
        return f.readAll();
    };

    ContactStore store(root);
    auto contacts = all(store);
    ASSERT_EQ(contacts.keys().size(), 2);
    Contact first = contacts.value(QStringLiteral("Name0"));
    first.setJobTitle(QStringLiteral("Baker"));
    SaveRequest edit;
    edit.updateContact(first);
    store.execute(edit);
    EXPECT_TRUE(bytesOf(names[0]).contains("TITLE:Baker"));
    EXPECT_EQ(rawNames(), (QSet<QByteArray>{names[0], names[1]}));
    EXPECT_EQ(store.unifiedContact(first.identifier(), {ContactKey::jobTitle}).jobTitle(), "Baker");

    SaveRequest del;
    del.deleteContact(contacts.value(QStringLiteral("Name1")));
    store.execute(del);
    EXPECT_EQ(rawNames(), QSet<QByteArray>{names[0]});
    EXPECT_EQ(all(store).keys(), QList<QString>{QStringLiteral("Name0")});
}
