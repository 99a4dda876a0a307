// Moving people to the Trash and back on a real store and cloud folder: a
// card leaves the store only once a copy of it is in a Trash file, and a
// Trash file goes only once every card of it is back, also when a write
// fails half-way.
#include "tests/common/Wait.h"
#include "tests/kit/PeopleList/EditsFixture.h"
#include "tests/kit/PeopleList/ScriptedAddressBook.h"

using namespace sol;
using namespace sol::test;

namespace {

class TrashOps : public EditsFixture
{
protected:
    TrashOps()
    {
        ann = addPerson("local", "Ann", "Brevell", anchor("ANNB2345", true), {"TEL:+1 818 555 0101"});
        annWork = addPerson("work", "Ann", "Brevell", anchor("ANNB2345"), {"ORG:Tandrill", photoLine()});
        bob = addPerson("work", "Bob", "Vemi");
        run(real->setNote("Met at the fair.", {ann}));
        load();
        store = makeTrash();
        list->edits().setTrash(store);
        run(list->edits().loadTrash());
        QObject::connect(list.get(), &PeopleList::trashProgressChanged, [this] {
            const auto& p = list->trashProgress();
            progress << (p ? QStringLiteral("%1/%2").arg(p->done).arg(p->total) : QStringLiteral("-"));
        });
        QObject::connect(list.get(), &PeopleList::trashItemsChanged, [this] { ++itemsChanged; });
    }

    static QString photoLine()
    {
        return QStringLiteral("PHOTO;ENCODING=b;TYPE=JPEG:") + QString::fromLatin1(picture(Qt::green).toBase64());
    }
    QString accountName(const QString& id) const
    {
        for (const Account& a : list->accounts())
            if (a.id == id)
                return a.name;
        return id;
    }
    // The people named so in the store, over all accounts.
    int cardsNamed(const QString& family) const
    {
        int n = 0;
        for (const QString& id : allCardIDs())
            n += read(id).familyName() == family;
        return n;
    }
    QStringList trashFiles() const { return QDir(trashFolder()).entryList(QDir::Files); }

    QString ann, annWork, bob;
    std::shared_ptr<ContactTrash> store;
    QStringList progress;
    int itemsChanged = 0;
    ListLog log;
};

TEST_F(TrashOps, APersonOfTwoAccountsGoesToTheTrashAndComesBack)
{
    refuseNotedCards(); // the card with a note goes and comes back through the scripting peer
    const QByteArray photo = read(annWork).imageData().value_or(QByteArray());
    ASSERT_FALSE(photo.isEmpty());

    run(list->edits().moveToTrash({annWork}));
    EXPECT_FALSE(exists(ann));
    EXPECT_FALSE(exists(annWork));
    EXPECT_TRUE(exists(bob));
    EXPECT_FALSE(list->person(ann));
    EXPECT_EQ(list->people().size(), 1);
    EXPECT_TRUE(list->pendingTrash().isEmpty());
    EXPECT_EQ(progress, (QStringList{"0/1", "1/1", "-"}));
    EXPECT_EQ(log.starting("trashed "), QStringList{"trashed 2 cards"});

    ASSERT_EQ(list->trashItems().size(), 1);
    EXPECT_EQ(itemsChanged, 1);
    const TrashItem item = list->trashItems().first();
    EXPECT_EQ(item.name, "Ann Brevell");
    QStringList names{accountName("local"), accountName("work")};
    names.sort();
    EXPECT_EQ(item.accounts, names);
    const TrashFile file = run(store->file(item.id));
    ASSERT_EQ(file.cards.size(), 2);
    for (const TrashFile::Card& c : file.cards)
        EXPECT_EQ(c.note, c.accountID == "local" ? std::optional<QString>("Met at the fair.") : std::nullopt);

    const std::optional<QString> id = run(list->edits().restore(item));
    ASSERT_TRUE(id);
    const Person back = personOf(*id);
    EXPECT_EQ(back.displayName(), "Ann Brevell");
    EXPECT_EQ(back.memberIDs().size(), 2);
    EXPECT_EQ(list->people().size(), 2);
    EXPECT_TRUE(list->trashItems().isEmpty());
    EXPECT_EQ(itemsChanged, 2);
    EXPECT_TRUE(trashFiles().isEmpty());
    EXPECT_EQ(idsIn("local").size(), 1);
    EXPECT_EQ(idsIn("work").size(), 2);
    EXPECT_EQ(run(list->edits().note(*id)), "Met at the fair.");
    EXPECT_EQ(run(list->edits().cardPhotos(*id)), QList<QByteArray>{photo});
    EXPECT_EQ(log.starting("restore: "),
              (QStringList{"restore: imported, mapping", "restore: mapped", "restore: imported, mapping",
                           "restore: mapped", "restore: trash file removed", "restore: refetched", "restore: done"}));
}

TEST_F(TrashOps, WithoutAStoreMovingAndRestoringFailAndDeletingDoesNothing)
{
    const TrashItem item{"x.solcontact", "X", QDateTime::currentDateTimeUtc(), {}, {}, {}};
    run(list->edits().moveToTrash({bob})); // a file to keep in the folder
    ASSERT_EQ(trashFiles().size(), 1);

    list->edits().setTrash(nullptr);
    EXPECT_TRUE(waitUntil([&] { return list->trashItems().isEmpty(); }));
    // Each refusal says why: the cloud folder that holds the Trash is missing.
    for (const QStringList& ids : {QStringList{ann}, QStringList{"no-such-card"}}) {
        const auto failure = failureOf<PeopleList::MergeError>(list->edits().moveToTrash(ids));
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->code(), PeopleList::MergeError::Code::noTrashForDelete);
        EXPECT_EQ(failure->message(), "Deleted contacts can't be kept in the Trash: the cloud folder isn't available. "
                                      "Nothing was deleted.");
    }
    const auto failure = failureOf<PeopleList::MergeError>(list->edits().restore(item));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code(), PeopleList::MergeError::Code::noTrashForRestore);
    EXPECT_EQ(failure->message(), "The Trash can't be read: the cloud folder isn't available. Nothing was restored.");
    run(list->edits().deleteFromTrash(item));
    run(list->edits().emptyTrash());
    EXPECT_TRUE(list->trashItems().isEmpty());
    EXPECT_EQ(trashFiles().size(), 1);
    EXPECT_TRUE(exists(ann));

    list->edits().setTrash(store); // handing the store over lists what it holds
    EXPECT_TRUE(waitUntil([&] { return list->trashItems().size() == 1; }));
}

TEST_F(TrashOps, IdsOfNobodyChangeNothing)
{
    log.clear();
    run(list->edits().moveToTrash({"no-such-card"}));
    EXPECT_TRUE(log.messages().isEmpty()) << log.messages().join('\n').toStdString();
    EXPECT_TRUE(progress.isEmpty());
    EXPECT_TRUE(book->writes.isEmpty());
}

TEST_F(TrashOps, TwoIdsOfOnePersonTrashThatPersonOnce)
{
    run(list->edits().moveToTrash({ann, annWork}));
    EXPECT_EQ(list->trashItems().size(), 1);
    EXPECT_TRUE(log.starting("trash failed").isEmpty());
}

// A failure half-way through one person: whatever is no longer in the store
// is in a Trash file, the other people are still trashed, and the first
// failure reaches the caller after the list was refreshed.
struct TrashFault
{
    const char* name;
    int n;
    const char* op;
    bool annFileWritten;
    int annCardsLeft;
    friend void PrintTo(const TrashFault& f, std::ostream* os) { *os << f.name; }
};

class TrashFaults : public TrashOps, public ::testing::WithParamInterface<TrashFault>
{
};

TEST_P(TrashFaults, AFailureHalfWayLosesNothing)
{
    const TrashFault& c = GetParam();
    book->failAt(c.n, c.op);
    const auto failure = failureOf<ContactStoreError>(list->edits().moveToTrash({ann, bob}));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message(), "The disk is full.");
    EXPECT_EQ(log.starting("trash failed for one person: "),
              QStringList{"trash failed for one person: The disk is full."});
    EXPECT_EQ(progress, (QStringList{"0/2", "1/2", "2/2", "-"}));
    EXPECT_TRUE(list->pendingTrash().isEmpty());

    EXPECT_FALSE(exists(bob));
    EXPECT_EQ(cardsNamed("Brevell"), c.annCardsLeft);
    EXPECT_EQ(list->people().size(), c.annCardsLeft > 0 ? 1 : 0);
    // A person still in the address book is shown again.
    qsizetype shown = 0;
    for (const PeopleList::Section& section : list->sections())
        shown += section.people.size();
    EXPECT_EQ(shown, list->people().size());
    EXPECT_EQ(list->trashItems().size(), c.annFileWritten ? 2 : 1);
    if (c.annFileWritten) {
        // Every card that left the store is in the file, with its note.
        const TrashItem item = list->trashItems().last().name == "Ann Brevell" ? list->trashItems().last()
                                                                               : list->trashItems().first();
        const TrashFile file = run(store->file(item.id));
        ASSERT_EQ(file.cards.size(), 2);
        QStringList notes;
        for (const TrashFile::Card& card : file.cards)
            notes << card.note.value_or(QString());
        EXPECT_TRUE(notes.contains("Met at the fair."));
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, TrashFaults,
                         ::testing::Values(TrashFault{"ReadingCards", 1, "cards", false, 2},
                                           TrashFault{"ReadingVCards", 1, "vCards", false, 2},
                                           TrashFault{"ReadingNotes", 1, "notes", false, 2},
                                           TrashFault{"FirstDeletion", 1, "deleteCard", true, 2},
                                           TrashFault{"SecondDeletion", 2, "deleteCard", true, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TrashOps, APersonWhoseCardsVanishedFailsAndTheOthersGo)
{
    run(real->deleteCard(ann));
    run(real->deleteCard(annWork));
    const auto failure = failureOf<AddressBookError>(list->edits().moveToTrash({ann, bob}));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code(), AddressBookError::Code::notFound);
    EXPECT_EQ(log.starting("trash failed for one person: "),
              QStringList{"trash failed for one person: That contact no longer exists."});
    EXPECT_FALSE(exists(bob));
    EXPECT_EQ(list->trashItems().size(), 1);
    EXPECT_TRUE(list->people().isEmpty());
}

// A restore that fails adding a card takes back the cards it already added,
// so the file is still the one copy and trying again does not double them.
TEST_F(TrashOps, ARestoreThatFailsHalfWayCanBeTriedAgain)
{
    run(list->edits().moveToTrash({ann}));
    ASSERT_EQ(list->trashItems().size(), 1);
    const TrashItem item = list->trashItems().first();

    book->failAt(2, "restore");
    EXPECT_TRUE(failureOf<ContactStoreError>(list->edits().restore(item)));
    EXPECT_EQ(cardsNamed("Brevell"), 0);
    EXPECT_EQ(trashFiles().size(), 1);
    EXPECT_EQ(list->trashItems(), QList<TrashItem>{item});

    const std::optional<QString> id = run(list->edits().restore(item));
    ASSERT_TRUE(id);
    EXPECT_EQ(cardsNamed("Brevell"), 2);
    EXPECT_EQ(personOf(*id).memberIDs().size(), 2);
    EXPECT_TRUE(trashFiles().isEmpty());
}

TEST_F(TrashOps, ANoteThatCannotBePutBackKeepsTheEntry)
{
    run(list->edits().moveToTrash({ann}));
    const TrashItem item = list->trashItems().first();

    book->failAt(1, "setNote");
    const auto failure = failureOf<PeopleList::StepError>(list->edits().restore(item));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->step(), "put the note back (the Trash copy is kept)");
    EXPECT_EQ(failure->message(), "put the note back (the Trash copy is kept): The disk is full. (500)");
    EXPECT_EQ(cardsNamed("Brevell"), 2);
    EXPECT_EQ(list->people().size(), 2); // refetched
    EXPECT_EQ(trashFiles().size(), 1);
    EXPECT_EQ(list->trashItems(), QList<TrashItem>{item});
}

// A note held at launch whose card a device gave a newer note meanwhile waits for the Trash:
// once there is one, the card's newer note is kept in it and the held note goes back on the card.
TEST_F(TrashOps, AHeldNoteWaitsForTheTrashToKeepTheCardsNewerNote)
{
    refuseNotedCards();
    const QString held = QStringLiteral("Met at the fair.");
    const QString newer = QStringLiteral("newer note written on the phone");
    list->edits().setTrash(nullptr); // as at launch, before the cloud folder is ready
    run(real->setNote(newer, {ann}));
    NoteGuard::hold({{ann, held}});
    EXPECT_EQ(run(real->restoreHeldNotes()), 0);
    EXPECT_EQ(noteOf(ann), newer);

    list->edits().setTrash(store);
    ASSERT_TRUE(waitUntil([] { return NoteGuard::held().isEmpty(); }));
    EXPECT_EQ(noteOf(ann), held);
    const QList<TrashItem> items = run(store->items());
    ASSERT_EQ(items.size(), 1);
    const TrashFile file = run(store->file(items.first().id));
    ASSERT_EQ(file.cards.size(), 1);
    EXPECT_EQ(file.cards.first().note, newer);
    EXPECT_EQ(file.cards.first().accountID, QStringLiteral("local"));
}

TEST_F(TrashOps, AnEntryWithoutCardsIsRemovedAndNamesNobody)
{
    TrashFile empty;
    empty.name = "Nobody";
    empty.deletedAt = QDateTime::currentDateTimeUtc();
    run(store->add(empty));
    run(list->edits().loadTrash());
    ASSERT_EQ(list->trashItems().size(), 1);
    EXPECT_EQ(run(list->edits().restore(list->trashItems().first())), std::nullopt);
    EXPECT_TRUE(list->trashItems().isEmpty());
    EXPECT_EQ(log.starting("restore: "),
              (QStringList{"restore: trash file removed", "restore: refetched", "restore: done"}));
}

TEST_F(TrashOps, DeletingAndEmptyingTheTrash)
{
    // Each deletion for good leaves one line in the app's own log, naming the files that went.
    TempDir logs;
    AppLog::setFolder(logs.path());
    const auto goneLines = [&] {
        AppLog::flush();
        QStringList lines;
        for (const QByteArray& line : logs.read("app.log").split('\n'))
            if (line.contains("deleted for good"))
                lines << QString::fromUtf8(line.mid(line.indexOf(" [") + 1));
        return lines;
    };
    run(list->edits().moveToTrash({ann}));
    run(list->edits().moveToTrash({bob}));
    ASSERT_EQ(list->trashItems().size(), 2);
    const TrashItem first = list->trashItems().first();
    const QString second = list->trashItems().last().id;

    run(list->edits().deleteFromTrash(first));
    EXPECT_EQ(list->trashItems().size(), 1);
    // Deleting it again fails, and the list stays as it was.
    EXPECT_TRUE(failureOf<FileError>(list->edits().deleteFromTrash(first)));
    EXPECT_EQ(list->trashItems().size(), 1);
    EXPECT_EQ(goneLines(),
              QStringList{"[list] Delete Forever: 1 Trash item deleted for good: \u201C" + first.id + "\u201D"})
        << "one line, and none for the failed second try";

    // Emptying goes on past what cannot go (a folder named like a Trash
    // file), and its line names what went before the error comes.
    ASSERT_TRUE(QDir(trashFolder()).mkpath("stuck.solcontact/inner"));
    EXPECT_TRUE(failureOf<FileError>(list->edits().emptyTrash()));
    EXPECT_EQ(trashFiles(), QStringList{});
    EXPECT_EQ(goneLines().value(1), "[list] Empty Trash: 1 Trash item deleted for good: \u201C" + second + "\u201D");

    // Emptying an empty Trash says so too.
    ASSERT_TRUE(QDir(trashFolder() + "/stuck.solcontact").removeRecursively());
    run(list->edits().emptyTrash());
    EXPECT_TRUE(list->trashItems().isEmpty());
    EXPECT_EQ(goneLines().value(2), "[list] Empty Trash: 0 Trash items deleted for good");
    EXPECT_EQ(goneLines().size(), 3);
    AppLog::setFolder({});
}

TEST(TrashCards, PairsCardsWithTheirVCardsAccountNamesAndNotes)
{
    const CardRef a{"a", "a", "acc1"}, b{"b", "b", "acc2"}, c{"c", "c", "gone"};
    const QHash<QString, QString> names{{"acc1", "Home"}, {"acc2", "Work"}};
    const QList<CardRef> all{c, a, b};

    const QList<TrashFile::Card> got = PeopleListEdits::trashCards({a, b, c}, {"va", "vb", "vc"}, all,
                                                                   QStringList{"note c", "note a", ""}, names);
    ASSERT_EQ(got.size(), 3);
    EXPECT_EQ(got[0].accountName, "Home");
    EXPECT_EQ(got[0].vcard, "va");
    EXPECT_EQ(got[0].note, "note a");
    EXPECT_EQ(got[1].note, std::nullopt); // an empty note is no note
    EXPECT_EQ(got[2].accountID, "gone");
    EXPECT_EQ(got[2].accountName, "gone"); // an account the list does not know
    EXPECT_EQ(got[2].note, "note c");

    // No notes, too few notes, fewer vCards than cards.
    EXPECT_EQ(PeopleListEdits::trashCards({a}, {"va"}, all, std::nullopt, names)[0].note, std::nullopt);
    EXPECT_EQ(PeopleListEdits::trashCards({b}, {"vb"}, all, QStringList{"x"}, names)[0].note, std::nullopt);
    EXPECT_EQ(PeopleListEdits::trashCards({a, b}, {"va"}, all, std::nullopt, names).size(), 1);
}

} // namespace

// Two people whose cards share one file (each with its own UID), as an
// export leaves them: the first one's going changes the file, and the second
// still goes.
TEST_F(TrashOps, TwoPeopleSharingOneFileBothGo)
{
    writeFile("home/shared1.vcf",
              "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:rolf-1\r\nN:Brandt;Rolf;;;\r\nFN:Rolf Brandt\r\nEND:VCARD\r\n"
              "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:sara-1\r\nN:Lind;Sara;;;\r\nFN:Sara Lind\r\nEND:VCARD\r\n");
    QStringList ids = idsIn("home").values();
    ASSERT_EQ(ids.size(), 2);
    load();
    const int before = int(list->people().size());
    run(list->edits().moveToTrash(ids));
    EXPECT_TRUE(idsIn("home").isEmpty());
    EXPECT_FALSE(QFile::exists(root + "/home/shared1.vcf"));
    EXPECT_EQ(list->trashItems().size(), 2);
    EXPECT_EQ(int(list->people().size()), before - 2);
    EXPECT_TRUE(log.starting("trash failed").isEmpty());
}
