// The pictures, contact photo and note of a person whose cards lie in
// several accounts, on a real store with the Contacts scripting peer.
#include "tests/kit/PeopleList/EditsFixture.h"

using namespace sol;
using namespace sol::test;

namespace {

QString photoLine(const QByteArray& picture)
{
    return QStringLiteral("PHOTO;ENCODING=b;TYPE=JPEG:") + QString::fromLatin1(picture.toBase64());
}

class PhotosAndNotes : public EditsFixture
{
protected:
    // One person, one card in each given account, tied by one anchor; the
    // first card carries the primary mark, so it comes first in card order.
    QStringList personIn(const QStringList& accounts, const QList<QStringList>& extra = {})
    {
        const QString solID = SolID::generate();
        QStringList ids;
        for (qsizetype i = 0; i < accounts.size(); ++i)
            ids << addPerson(accounts[i], "Ann", "Brevell", anchor(solID, i == 0), extra.value(i));
        return ids;
    }
};

TEST_F(PhotosAndNotes, CardPhotosKeepsEachDistinctPictureOnce)
{
    const QByteArray red = picture(Qt::red);
    QByteArray redTwin = red; // same length, one byte apart
    redTwin[redTwin.size() / 2] = char(redTwin[redTwin.size() / 2] ^ 0x01);
    const QByteArray blue = picture(Qt::blue);

    struct Case
    {
        const char* name;
        QList<QByteArray> pictures; // per card; empty: no picture
        QSet<QByteArray> expected;
        qsizetype count;
    };
    const QList<Case> cases{
        {"the same picture on two cards", {red, red}, {red}, 1},
        {"a repeat among three", {red, blue, red}, {red, blue}, 2},
        {"one byte apart", {red, redTwin}, {red, redTwin}, 2},
        {"no pictures", {{}, {}}, {}, 0},
    };
    const QStringList accounts{"local", "work", "home"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<QStringList> extra;
        for (const QByteArray& p : c.pictures)
            extra << (p.isEmpty() ? QStringList() : QStringList{photoLine(p)});
        const QStringList ids = personIn(accounts.mid(0, c.pictures.size()), extra);
        load();
        const QList<QByteArray> got = run(list->edits().cardPhotos(ids.last()));
        EXPECT_EQ(got.size(), c.count);
        EXPECT_EQ(QSet<QByteArray>(got.cbegin(), got.cend()), c.expected);
        for (const QString& id : ids)
            run(real->deleteCard(id));
    }
    EXPECT_TRUE(run(list->edits().cardPhotos("no-such-card")).isEmpty());
}

TEST_F(PhotosAndNotes, SetContactPhotoWritesAndReloads)
{
    const QStringList ids = personIn({"local"});
    load();
    ASSERT_FALSE(personOf(ids[0]).hasImage());
    // A card written behind the list's back shows only if the list reloads.
    const QString bob = addPerson("work", "Bob", "Vemi");

    run(list->edits().setContactPhoto(picture(), ids[0]));
    EXPECT_TRUE(personOf(ids[0]).hasImage());
    EXPECT_TRUE(list->person(bob));
    EXPECT_EQ(run(list->edits().cardPhotos(ids[0])),
              QList<QByteArray>{read(ids[0]).imageData().value_or(QByteArray())});
}

TEST_F(PhotosAndNotes, SetContactPhotoOnAnUnknownIdThrowsAndDoesNotReload)
{
    const QStringList ids = personIn({"local"});
    load();
    const QString bob = addPerson("work", "Bob", "Vemi");
    const auto failure = failureOf<AddressBookError>(list->edits().setContactPhoto(picture(), "no-such-card"));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code(), AddressBookError::Code::notFound);
    EXPECT_FALSE(list->person(bob));

    // A failed write leaves the card as it was.
    book->failAt(1);
    EXPECT_TRUE(failureOf<ContactStoreError>(list->edits().setContactPhoto(picture(), ids[0])));
    EXPECT_FALSE(read(ids[0]).imageData());
    EXPECT_FALSE(list->person(bob));
}

TEST_F(PhotosAndNotes, NoteMergesTheCardsNotesInCardOrder)
{
    struct Case
    {
        const char* name;
        QStringList notes; // per card, the first card first
        QString expected;
    };
    const QList<Case> cases{
        {"one sentence three ways", {"Met at the fair.", "  Met at the fair. \n", ""}, "Met at the fair."},
        {"two notes, first card first", {"A", "B"}, "A\n\nB"},
        {"no notes", {"", ""}, ""},
    };
    const QStringList accounts{"work", "local", "home"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList ids = personIn(accounts.mid(0, c.notes.size()));
        for (qsizetype i = 0; i < ids.size(); ++i)
            run(real->setNote(c.notes[i], {ids[i]}));
        load();
        ASSERT_EQ(list->cardIDs(ids.last()).first(), ids.first());
        EXPECT_EQ(run(list->edits().note(ids.last())), c.expected);
        for (const QString& id : ids)
            run(real->deleteCard(id));
    }
}

TEST_F(PhotosAndNotes, SetNoteWritesEveryCardAndAnEmptyTextClearsThem)
{
    refuseNotedCards(); // the peer's route, as on a store that guards notes
    const QStringList ids = personIn({"local", "work"});
    run(real->setNote("old", {ids[1]}));
    load();

    const QString text = "  Likes tea.\n";
    run(list->edits().setNote(text, ids[0]));
    EXPECT_EQ(noteOf(ids[0]), text); // written as given, not trimmed
    EXPECT_EQ(noteOf(ids[1]), text);
    EXPECT_EQ(run(list->edits().note(ids[1])), "Likes tea.");

    run(list->edits().setNote("", ids[1]));
    EXPECT_EQ(noteOf(ids[0]), "");
    EXPECT_EQ(noteOf(ids[1]), "");
}

// Text typed back to the note it began from is no change: whatever another
// program wrote meanwhile stays, nothing is written, nothing goes to the
// Trash, and without a Trash nothing is refused.
TEST_F(PhotosAndNotes, ANoteTypedBackToWhereItBeganWritesNothing)
{
    const QString began = QStringLiteral("Started here");
    const struct
    {
        const char* name;
        QString now; // the card's note when the write comes
        QString text;
        bool trash;
    } cases[] = {
        {"changed elsewhere, with a Trash", QStringLiteral("Phone note"), began, true},
        {"changed elsewhere, no Trash", QStringLiteral("Phone note"), began, false},
        {"changed elsewhere, spaces around the text", QStringLiteral("Phone note"), QStringLiteral("  Started here\n"),
         true},
        {"unchanged, spaces around the text", began, QStringLiteral(" Started here "), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList ids = personIn({"local"});
        run(real->setNote(c.now, {ids[0]}));
        load();
        const std::shared_ptr<ContactTrash> trash = c.trash ? makeTrash() : nullptr;
        list->edits().setTrash(trash);
        book->writes.clear();
        run(list->edits().setNote(c.text, ids[0], began));
        EXPECT_EQ(noteOf(ids[0]), c.now);
        EXPECT_TRUE(book->writes.isEmpty()) << book->writes.join(", ").toStdString();
        if (trash) {
            EXPECT_TRUE(run(trash->items()).isEmpty());
        }
        EXPECT_FALSE(list->statusNotice());
        run(real->deleteCard(ids[0]));
    }
}

TEST_F(PhotosAndNotes, WithTheScriptingChannelOffANoteIsAbsentAndCannotBeWritten)
{
    const QStringList ids = personIn({"local"});
    run(real->setNote("kept", {ids[0]}));
    load();
    ContactsAppScript::isEnabled = false;
    EXPECT_EQ(run(list->edits().note(ids[0])), std::nullopt);
    const auto failure = failureOf<AddressBookError>(list->edits().setNote("new", ids[0]));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code(), AddressBookError::Code::hasNote);
    ContactsAppScript::isEnabled = true;
    EXPECT_EQ(noteOf(ids[0]), "kept");
}

TEST_F(PhotosAndNotes, ReadFailuresReachTheCaller)
{
    const QStringList ids = personIn({"local"});
    load();
    book->failAt(1, "cards");
    EXPECT_TRUE(failureOf<ContactStoreError>(list->edits().note(ids[0])));
    book->failAt(1, "notes");
    EXPECT_TRUE(failureOf<ContactStoreError>(list->edits().note(ids[0])));
    book->failAt(1, "cards");
    EXPECT_TRUE(failureOf<ContactStoreError>(list->edits().setNote("x", ids[0])));
    EXPECT_EQ(noteOf(ids[0]), "");
}

} // namespace
