// Copying and moving people between accounts on a real store and cloud
// folder: a moved person ends with one merged card in the target account,
// and every card taken out of another account is in a Trash file first,
// also when a write fails half-way.
#include "tests/kit/PeopleList/EditsFixture.h"
#include "tests/kit/PeopleList/ScriptedAddressBook.h"
#include "tests/common/ScreenOrder.h"

#include "SolContactsKit/Model/UnicodeText.h"

using namespace sol;
using namespace sol::test;

namespace {

// Runs PeopleList's move() on cards written to disk, then checks which cards are left in each
// account, what the Trash files hold, and which progress and log lines came out on the way. A test
// usually calls withTrash(), adds cards with addPerson(), calls load() so that the list knows
// them, and only then moves. Cards tied into one person share an anchor id, and the one marked
// primary leads. Faults are set through book, either with failAt() or from its beforeCall hook, so
// that a chosen step of one person's move throws. The parameterised tests repeat one such move
// with the fault at a different step each time.
class MoveOps : public EditsFixture
{
protected:
    MoveOps()
    {
        QObject::connect(list.get(), &PeopleList::bulkProgressChanged, [this] {
            const auto& p = list->bulkProgress();
            // Running progress is kept as text such as "Copying to Work 1/2" and cleared progress
            // as "-", so a last entry of "-" shows that the progress was taken down.
            progress << (p ? QStringLiteral("%1 %2/%3").arg(p->label).arg(p->done).arg(p->total) : QStringLiteral("-"));
        });
    }

    // Without this call the list has no Trash store, and a move of a known person ends in
    // noTrashForMove.
    void withTrash()
    {
        store = makeTrash();
        list->edits().setTrash(store);
        run(list->edits().loadTrash());
    }
    QString nameOf(const QString& account) const
    {
        for (const Account& a : list->accounts())
            if (a.id == account)
                return a.name;
        return account;
    }
    // The phone numbers of every card of the family in the account.
    QStringList phonesIn(const QString& account, const QString& family) const
    {
        QStringList out;
        for (const QString& id : idsIn(account))
            if (read(id).familyName() == family)
                out << phonesOf(id);
        // Sorted so that the expected lists don't depend on the order in which idsIn() gives the
        // cards: "+1 310…" comes before "+1 818…" whichever card held it.
        out.sort();
        return out;
    }
    QStringList cardsOfFamily(const QString& family) const
    {
        QStringList out;
        for (const QString& id : allCardIDs())
            if (read(id).familyName() == family)
                out << id;
        return out;
    }
    // The name must match in full, including the "(from …)" part; nullopt means that no item has
    // it.
    std::optional<TrashFile> trashFileNamed(const QString& name) const
    {
        for (const TrashItem& item : list->trashItems())
            if (item.name == name)
                return run(store->file(item.id));
        return std::nullopt;
    }
    // Every phone number found in a Trash file of the family's person.
    QStringList phonesInTrash() const
    {
        QStringList out;
        // The items of all people are read, so a caller looking for one person's numbers must use
        // numbers nobody else has.
        for (const TrashItem& item : list->trashItems())
            for (const TrashFile::Card& c : run(store->file(item.id)).cards)
                for (const QByteArray& line : c.vcard.split('\n'))
                    if (line.startsWith("TEL"))
                        out << QString::fromUtf8(line.mid(line.indexOf(':') + 1)).trimmed();
        return out;
    }

    std::shared_ptr<ContactTrash> store;
    QStringList progress;
    ListLog log;
};

TEST_F(MoveOps, IdsOfNobodyChangeNothing)
{
    addPerson("local", "Ann", "Brevell");
    load();
    log.clear();
    // The last argument is true for a copy and false for a move. No Trash is set here, yet nothing
    // is thrown, because no person was found to move.
    run(list->edits().move({"no-such-card"}, "work", false));
    EXPECT_TRUE(progress.isEmpty());
    EXPECT_TRUE(log.starting("refetch").isEmpty());
    EXPECT_TRUE(book->writes.isEmpty());
}

TEST_F(MoveOps, CopyGivesACardInTheTargetToThoseWhoHaveNone)
{
    withTrash();
    const QString ann = addPerson("local", "Ann", "Brevell", std::nullopt, {"TEL:+1 818 555 0101"});
    const QString bob = addPerson("local", "Bob", "Vemi", anchor("BOBV2345", true));
    const QString bobWork = addPerson("work", "Bob", "Vemi", anchor("BOBV2345"));
    load();

    run(list->edits().move({ann, bob}, "work", true));
    // One entry at the start, one after each person, and one when the progress is cleared.
    EXPECT_EQ(progress, (QStringList{"Copying to Work 0/2", "Copying to Work 1/2", "Copying to Work 2/2", "-"}));
    EXPECT_TRUE(exists(ann));
    EXPECT_EQ(phonesIn("work", "Brevell"), QStringList{"+1 818 555 0101"});
    // Ann began with no anchor, so two members here mean that the copy was also tied to her first
    // card. A person with a single card has an empty memberIDs().
    EXPECT_EQ(personOf(ann).memberIDs().size(), 2);
    // Bob was skipped, yet counted.
    EXPECT_EQ(cardsOfFamily("Vemi").size(), 2);
    EXPECT_TRUE(exists(bobWork));
    EXPECT_TRUE(list->trashItems().isEmpty());
}

TEST_F(MoveOps, ATargetTheListDoesNotKnowIsNamedPlainly)
{
    const QString ann = addPerson("local", "Ann", "Brevell");
    load();
    EXPECT_ANY_THROW(run(list->edits().move({ann}, "nowhere", true)));
    // The progress starts before the target turns out to be unusable, so its label needs wording
    // for an account without a known name.
    EXPECT_EQ(progress.value(0), "Copying to the account 0/1");
    EXPECT_EQ(progress.value(progress.size() - 1), "-");
    EXPECT_EQ(log.starting("move to account failed for one person: ").size(), 1);
    EXPECT_TRUE(exists(ann));
}

TEST_F(MoveOps, MovingIntoAnExistingCardMergesAndTrashesTheOther)
{
    withTrash();
    refuseNotedCards(); // noted cards are written and deleted through the scripting peer
    const QString work = addPerson("work", "Ann", "Brevell", anchor("ANNB2345", true), {"TEL:+1 818 555 0101"});
    const QString local = addPerson("local", "Ann", "Brevell", anchor("ANNB2345"),
                                    {"TEL:+1 310 555 0102", "BDAY:1980-05-04"});
    run(real->setNote("Work note.", {work}));
    run(real->setNote("Home note.", {local}));
    load();
    const Person ann = personOf(local);
    ASSERT_EQ(ann.memberIDs().size(), 2);

    run(list->edits().move({ann.id()}, "work", false));
    EXPECT_EQ(progress.first(), "Moving to Work 0/1");
    EXPECT_FALSE(exists(local));
    ASSERT_TRUE(exists(work));
    // Not sorted, unlike phonesIn(): the kept card's own number stays first and the other card's
    // number is added after it. The notes below follow the same order, with an empty line between
    // them.
    EXPECT_EQ(phonesOf(work), (QStringList{"+1 818 555 0101", "+1 310 555 0102"}));
    EXPECT_EQ(noteOf(work), "Work note.\n\nHome note.");
    EXPECT_EQ(log.starting("moved one person: "), QStringList{"moved one person: kept 1, removed 1"});

    const auto file = trashFileNamed("Ann Brevell (from " + nameOf("local") + ")");
    ASSERT_TRUE(file);
    ASSERT_EQ(file->cards.size(), 1);
    EXPECT_EQ(file->cards[0].accountID, "local");
    EXPECT_EQ(file->cards[0].note, "Home note.");
    EXPECT_TRUE(file->cards[0].vcard.contains("BDAY")); // what the merged card may not carry is kept
    EXPECT_EQ(personOf(work).accountIDs(), QStringList{"work"});
}

// A name written to turn text around (a right-to-left override) turns only
// itself: the Trash shows the app's words after it as they are written.
TEST_F(MoveOps, TheTrashNameOfAMovedPersonKeepsTheAppsWordsInOrder)
{
    withTrash();
    const QString rlo(QChar(0x202E));
    const QString local = addPerson("local", "Ann " + rlo + "evil", "Brevell");
    load();

    run(list->edits().move({personOf(local).id()}, "work", false));
    const QList<TrashItem> items = list->trashItems();
    ASSERT_EQ(items.size(), 1);
    // The Trash shows a name as one isolated run.
    const QString shown = text::isolated(items[0].name);
    const QString words = " (from " + nameOf("local") + ")";
    const int at = int(shown.indexOf(words));
    ASSERT_GE(at, 0) << items[0].name.toStdString();
    const QList<int> order = screenOrder(shown, QFont());
    QList<int> written;
    // Runs one position past the words, to take in the character that follows them. With the words
    // at 20 and three characters long, 20, 21, 22, 23 is expected; an override reaching into them
    // would give another order.
    for (int i = at; i <= at + words.size(); ++i)
        written << i;
    EXPECT_EQ(order.mid(order.indexOf(at), written.size()), written);
}

TEST_F(MoveOps, MovingWithoutACardInTheTargetMakesOne)
{
    withTrash();
    const QString local = addPerson("local", "Ann", "Brevell", anchor("ANNB2345", true), {"TEL:+1 818 555 0101"});
    const QString home = addPerson("home", "Ann", "Brevell", anchor("ANNB2345"), {"TEL:+1 310 555 0102"});
    run(real->setNote("Met at the fair.", {home}));
    load();

    // The id given is that of the second card, yet the leading card in the local account goes too:
    // one card's id selects the whole person.
    run(list->edits().move({home}, "work", false));
    EXPECT_FALSE(exists(local));
    EXPECT_FALSE(exists(home));
    ASSERT_EQ(idsIn("work").size(), 1);
    // The size check above must come first, since reading the first element of an empty set is
    // undefined.
    const QString moved = *idsIn("work").cbegin();
    EXPECT_EQ(phonesIn("work", "Brevell"), (QStringList{"+1 310 555 0102", "+1 818 555 0101"}));
    EXPECT_EQ(noteOf(moved), "Met at the fair.");
    EXPECT_EQ(personOf(moved).accountIDs(), QStringList{"work"});
    EXPECT_EQ(list->people().size(), 1);

    QStringList from{nameOf("home"), nameOf("local")};
    // The Trash name lists the accounts by code point, so the expected name is sorted in the same
    // way instead of relying on which account name comes first.
    std::sort(from.begin(), from.end(), [](const QString& a, const QString& b) { return compareCodePoints(a, b) < 0; });
    const auto file = trashFileNamed("Ann Brevell (from " + from.join(", ") + ")");
    ASSERT_TRUE(file);
    // Both cards went into one file, although they came from different accounts.
    EXPECT_EQ(file->cards.size(), 2);
}

TEST_F(MoveOps, PeopleAlreadyInTheTargetAloneAreSkipped)
{
    withTrash();
    const QString one = addPerson("work", "Ann", "Brevell");
    const QString two = addPerson("work", "Bob", "Vemi", anchor("BOBV2345", true));
    addPerson("work", "Bob", "Vemi", anchor("BOBV2345"));
    load();
    run(list->edits().move({one, two}, "work", false));
    // Bob has two cards in the target, and even those are not merged: a person with no card
    // elsewhere is left alone.
    EXPECT_TRUE(book->writes.isEmpty());
    // The last entry is "-", so the one before it holds the final count, in which skipped people
    // are included.
    EXPECT_EQ(progress.value(progress.size() - 2), "Moving to Work 2/2");
}

// Moving a person out of the account of its leading card: the card left in
// the target is the person now.
TEST_F(MoveOps, MovingOutOfTheLeadingCardsAccountKeepsThePersonUnderTheKeptCard)
{
    withTrash();
    const QString lead = addPerson("local", "Ann", "Brevell", anchor("ANNB2345", true), {"TEL:+1 818 555 0101"});
    const QString work = addPerson("work", "Ann", "Brevell", anchor("ANNB2345"), {"TEL:+1 310 555 0102"});
    const QString bob = addPerson("home", "Bob", "Vemi");
    load();
    // Makes sure that the person is known by the card about to be removed; otherwise the change of
    // id checked below would prove nothing.
    ASSERT_EQ(personOf(work).id(), lead);

    run(list->edits().move({lead}, "work", false));
    EXPECT_FALSE(exists(lead));
    EXPECT_EQ(list->people().size(), 2);
    const Person ann = personOf(work);
    EXPECT_EQ(ann.id(), work);
    EXPECT_EQ(ann.accountIDs(), QStringList{"work"});
    // The numbers keep the order the cards had, so the removed leading card's number comes before
    // the kept card's own.
    EXPECT_EQ(ann.phoneNumbers(), (QStringList{"+1 818 555 0101", "+1 310 555 0102"}));
    EXPECT_EQ(personOf(lead).id(), work); // the selection's id finds the person again
    EXPECT_EQ(personOf(bob).id(), bob);
}

// Without a Trash store nothing would keep the cards a move takes out of the
// other accounts, so nobody is moved, and the user is told why; copying
// still works.
TEST_F(MoveOps, WithoutATrashStoreAMoveDeletesNothing)
{
    const QString ann = addPerson("local", "Ann", "Brevell", std::nullopt, {"BDAY:1980-05-04"});
    const QString bob = addPerson("work", "Bob", "Vemi");
    load();
    // Whole folder contents are compared, so a refused move may not leave even a stray file in the
    // book or in the cloud folder.
    const QMap<QString, QByteArray> bookBefore = filesBelow(root);
    const QMap<QString, QByteArray> cloudBefore = filesBelow(cloud);
    const auto failure = failureOf<PeopleList::MergeError>(list->edits().move({ann, bob}, "work", false));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code(), PeopleList::MergeError::Code::noTrashForMove);
    EXPECT_EQ(failure->message(), "The cards this move would take out of their accounts can't be kept in the Trash: "
                                  "the cloud folder isn't available. Nothing was moved.");
    EXPECT_TRUE(exists(ann));
    EXPECT_TRUE(book->writes.isEmpty());
    EXPECT_EQ(filesBelow(root), bookBefore);
    EXPECT_EQ(filesBelow(cloud), cloudBefore);
    EXPECT_EQ(progress.value(progress.size() - 1), "-");

    run(list->edits().move({ann}, "work", true));
    EXPECT_TRUE(exists(ann));
    // Bob's card was there before, and the second is Ann's copy.
    EXPECT_EQ(idsIn("work").size(), 2);
}

TEST_F(MoveOps, TwoFailuresAreBothLoggedAndTheFirstIsThrown)
{
    withTrash();
    const QString ann = addPerson("local", "Ann", "Brevell");
    const QString bob = addPerson("local", "Bob", "Vemi");
    const QString cy = addPerson("local", "Cy", "Orsay");
    load();
    book->failAt(1, "notes", std::make_exception_ptr(AddressBookError(AddressBookError::Code::hasNote)));
    book->beforeCall = [&](const QString& op, const QString&) {
        // Ann's "notes" call finds the first fault still pending and uses it up. Bob's "notes"
        // call finds none and sets the next "draft" call to fail. Bob's own drafts are already
        // read by then, so it is Cy who fails.
        if (op == "notes" && !book->faultPending())
            book->failAt(1, "draft");
    };
    const auto failure = failureOf<AddressBookError>(list->edits().move({ann, bob, cy}, "work", false));
    ASSERT_TRUE(failure);
    // The error is Ann's, the first one, although Cy's came later.
    EXPECT_EQ(failure->code(), AddressBookError::Code::hasNote);
    EXPECT_EQ(log.starting("move to account failed for one person: ").size(), 2);
    EXPECT_TRUE(exists(ann));
    EXPECT_FALSE(exists(bob));
    EXPECT_TRUE(exists(cy));
}

TEST_F(MoveOps, WithTheScriptingChannelOffNoNoteIsWritten)
{
    withTrash();
    const QString work = addPerson("work", "Ann", "Brevell", anchor("ANNB2345", true));
    const QString local = addPerson("local", "Ann", "Brevell", anchor("ANNB2345"));
    load();
    ContactsAppScript::isEnabled = false;
    run(list->edits().move({local}, "work", false));
    // The flag is static and shared with the other tests in the process, so it is switched back on
    // as soon as the move is done.
    ContactsAppScript::isEnabled = true;
    EXPECT_FALSE(exists(local));
    EXPECT_TRUE(exists(work));
    for (const QString& w : book->writes)
        EXPECT_FALSE(w.startsWith("setNote")) << w.toStdString();
}

// A write failing half-way through the second of three people: the other two
// are moved, and every card of the second is either still in the store or
// in a Trash file.
struct MoveFault
{
    // Becomes part of the test's name, where GoogleTest accepts only letters, digits and
    // underscores.
    const char* name;
    // Which call of op fails, counted from 1 once the fault is set; not used for "trash".
    int n;
    // A call of the address book, or "trash", which the test brings about itself by blocking the
    // folder.
    const char* op;
    bool removedAny; // some of Bob's old cards are gone (and in a file)
    // GoogleTest calls this to show the parameter by name instead of as raw bytes.
    friend void PrintTo(const MoveFault& f, std::ostream* os) { *os << f.name; }
};

class MoveFaults : public MoveOps, public ::testing::WithParamInterface<MoveFault>
{
};

TEST_P(MoveFaults, AFailureHalfWayLosesNothing)
{
    const MoveFault& c = GetParam();
    withTrash();
    const QString ann = addPerson("local", "Ann", "Brevell");
    // Each of Bob's cards has a number of its own, so a lost card shows up as a missing number.
    const QString bob = addPerson("local", "Bob", "Vemi", anchor("BOBV2345", true), {"TEL:+1 212 555 0001"});
    addPerson("home", "Bob", "Vemi", anchor("BOBV2345"), {"TEL:+1 212 555 0002"});
    addPerson("work", "Bob", "Vemi", anchor("BOBV2345"), {"TEL:+1 212 555 0003"});
    const QString cy = addPerson("local", "Cy", "Orsay");
    run(real->setNote("Owes me lunch.", {bob}));
    load();

    // Count from Bob's first call of the operation on.
    bool armed = false;
    book->beforeCall = [&](const QString& op, const QString& target) {
        // Ann is moved first and makes the same calls, so counting must wait until a call names
        // Bob's card.
        if (!armed && op == "cards" && target.contains(bob)) {
            armed = true;
            if (QString::fromLatin1(c.op) == "trash") {
                // A file where the Trash folder should be: the Trash write fails.
                QDir(cloud + "/Documents").rename("Trash", "Trash-away");
                writeFile("../cloud/Documents/Trash", "not a folder");
            } else {
                book->failAt(c.n, c.op);
            }
        }
        // Puts the real Trash folder back before Cy's turn, or Cy would fail as well. The test for
        // a plain file holds only in the "trash" row. The file has to go first, because a rename
        // does not replace an existing entry.
        if (armed && op == "cards" && target.contains(cy) && QFileInfo(trashFolder()).isFile()) {
            QFile::remove(trashFolder());
            QDir(cloud + "/Documents").rename("Trash-away", "Trash");
        }
    };
    EXPECT_ANY_THROW(run(list->edits().move({ann, bob, cy}, "work", false)));
    EXPECT_EQ(log.starting("move to account failed for one person: ").size(), 1);
    EXPECT_EQ(progress.value(progress.size() - 2), "Moving to Work 3/3");
    EXPECT_EQ(progress.value(progress.size() - 1), "-");

    // Ann and Cy were moved.
    EXPECT_FALSE(exists(ann));
    EXPECT_FALSE(exists(cy));
    EXPECT_EQ(cardsOfFamily("Brevell").size(), 1);
    EXPECT_EQ(cardsOfFamily("Orsay").size(), 1);

    // Bob: every number is in the store or in the Trash.
    QStringList found;
    for (const QString account : {"local", "home", "work"})
        found << phonesIn(account, "Vemi");
    found << phonesInTrash();
    for (const char* phone : {"+1 212 555 0001", "+1 212 555 0002", "+1 212 555 0003"})
        EXPECT_TRUE(found.contains(QString::fromLatin1(phone))) << phone;
    // When the second deletion fails, the first has already emptied either local or home, so one
    // of the two is empty. Which account comes first is left open.
    EXPECT_EQ(phonesIn("local", "Vemi").isEmpty() || phonesIn("home", "Vemi").isEmpty(), c.removedAny);
}

// In each row but the last the failure comes before any of Bob's cards is deleted, so both old
// cards are expected to be still in place.
INSTANTIATE_TEST_SUITE_P(Steps, MoveFaults,
                         ::testing::Values(MoveFault{"ReadingADraft", 2, "draft", false},
                                           MoveFault{"ReadingTheNotes", 1, "notes", false},
                                           MoveFault{"SavingTheKeptCard", 1, "save", false},
                                           MoveFault{"WritingTheNote", 1, "setNote", false},
                                           MoveFault{"ReadingTheVCards", 1, "vCards", false},
                                           MoveFault{"WritingTheTrashFile", 0, "trash", false},
                                           MoveFault{"TheSecondDeletion", 2, "deleteCard", true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

// Two people whose cards share one file, moved together: taking the first
// one's card out of the file does not stop the second.
TEST_F(MoveOps, TwoPeopleSharingOneFileBothMove)
{
    withTrash();
    // Written by hand to get two unrelated people into a single file.
    writeFile("home/shared1.vcf",
              "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:rolf-1\r\nN:Brandt;Rolf;;;\r\nFN:Rolf Brandt\r\nEND:VCARD\r\n"
              "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:sara-1\r\nN:Lind;Sara;;;\r\nFN:Sara Lind\r\nEND:VCARD\r\n");
    const QStringList ids = idsIn("home").values();
    ASSERT_EQ(ids.size(), 2);
    load();
    run(list->edits().move(ids, "work", false));
    EXPECT_TRUE(idsIn("home").isEmpty());
    QStringList moved;
    for (const QString& id : idsIn("work"))
        moved << read(id).givenName();
    // Either person may have been moved first, so the names are compared in sorted order.
    moved.sort();
    EXPECT_EQ(moved, (QStringList{"Rolf", "Sara"}));
    EXPECT_EQ(list->people().size(), 2);
    EXPECT_TRUE(log.starting("move to account failed").isEmpty());
}
