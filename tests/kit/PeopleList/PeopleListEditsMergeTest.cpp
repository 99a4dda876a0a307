// Merging people on a real store and cloud folder: which cards stay, what
// they carry afterwards, where the removed cards go, and merges that fail
// at every write in turn without losing a card.
#include "tests/kit/PeopleList/EditsFixture.h"

using namespace sol;
using namespace sol::test;

namespace {

class MergeTest : public EditsFixture
{
protected:
    // The vCards of every card the Trash holds.
    QList<QByteArray> trashedCards() const
    {
        ContactTrash trash(trashFolder());
        QList<QByteArray> out;
        for (const TrashItem& item : run(trash.items()))
            for (const TrashFile::Card& c : run(trash.file(item.id)).cards)
                out << c.vcard;
        return out;
    }
    // Phone lines with numbers of their own: from..from+count-1.
    static QStringList phoneLines(int from, int count)
    {
        QStringList lines;
        for (int i = from; i < from + count; ++i)
            lines << QStringLiteral("TEL:+1 555 %1").arg(i, 7, 10, QLatin1Char('0'));
        return lines;
    }
    // The cards of every account, with their bytes.
    QMap<QString, QByteArray> cardFiles() const
    {
        QMap<QString, QByteArray> out;
        for (const char* account : {"local", "work", "home"})
            for (auto [name, bytes] : test::filesBelow(root + QLatin1Char('/') + account).asKeyValueRange())
                out.insert(QString::fromLatin1(account) + QLatin1Char('/') + name, bytes);
        return out;
    }
    bool inTrash(const QByteArray& marker) const
    {
        for (const QByteArray& v : trashedCards())
            if (v.contains(marker))
                return true;
        return false;
    }
};

TEST_F(MergeTest, PeopleInDifferentAccountsKeepEveryCardUnderOneAnchor)
{
    const QString ann = addPerson("local", "Ann", "Brevell", std::nullopt, {"TEL:111"});
    const QString annie = addPerson("work", "Annie", "Brevell", std::nullopt, {"TEL:222", "EMAIL:ann@x.test"});
    load();
    const auto plan = list->edits().mergePlan({annie, ann}, ann);
    EXPECT_EQ(plan.first.size(), 2);
    EXPECT_TRUE(plan.second.isEmpty());

    const PeopleList::MergeResult result = run(list->edits().merge({annie, ann}, ann));
    EXPECT_EQ(result.id, ann);
    EXPECT_TRUE(result.absorbed.isEmpty());
    for (const QString& card : {ann, annie}) {
        EXPECT_EQ(anchorOf(card)->id, result.solID);
        EXPECT_EQ(phonesOf(card), (QStringList{"111", "222"})) << card.toStdString();
        EXPECT_EQ(read(card).givenName(), "Ann");
    }
    EXPECT_TRUE(anchorOf(ann)->primary);
    EXPECT_FALSE(anchorOf(annie)->primary);
    EXPECT_EQ(list->people().size(), 1);
    EXPECT_EQ(personOf(annie).memberIDs(), (QStringList{ann, annie}));
    EXPECT_FALSE(book->writes.join(",").contains("deleteCard"));
}

TEST_F(MergeTest, DuplicatesInOneAccountGoToTheTrashWithEverythingADraftLeavesOut)
{
    list->edits().setTrash(makeTrash());
    const QString ann = addPerson("local", "Ann", "Brevell", std::nullopt, {"TEL:111"});
    const QString dup = addPerson("local", "Ann", "Brevell", std::nullopt,
                                  {"TEL:222", "X-ABRELATEDNAMES:Cy Brevell", "X-PHONETIC-LAST-NAME:BREH-vel"});
    run(book->setNote("sister of Cy", {dup}));
    load();
    const auto plan = list->edits().mergePlan({dup, ann}, ann);
    ASSERT_EQ(plan.second.size(), 1);
    EXPECT_EQ(plan.second.first().id(), dup);

    run(list->edits().merge({dup, ann}, ann));
    EXPECT_FALSE(exists(dup));
    EXPECT_EQ(phonesOf(ann), (QStringList{"111", "222"}));
    EXPECT_EQ(noteOf(ann), "sister of Cy");
    ASSERT_EQ(list->trashItems().size(), 1);
    const TrashFile file = run(list->trash()->file(list->trashItems().first().id));
    ASSERT_EQ(file.cards.size(), 1);
    EXPECT_TRUE(file.cards.first().vcard.contains("Cy Brevell"));
    EXPECT_TRUE(file.cards.first().vcard.contains("BREH-vel"));
    EXPECT_EQ(file.cards.first().note, QString("sister of Cy"));
    EXPECT_EQ(list->people().size(), 1);
}

TEST_F(MergeTest, WithoutATrashAMergeThatWouldRemoveCardsWritesNothing)
{
    const QString ann = addPerson("local", "Ann", "Brevell", std::nullopt, {"TEL:111"});
    const QString dup = addPerson("local", "Ann", "Brevell", std::nullopt, {"TEL:222"});
    load();
    const auto refused = failureOf<PeopleList::MergeError>(list->edits().merge({dup, ann}, ann));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code(), PeopleList::MergeError::Code::noTrashForMerge);
    EXPECT_EQ(refused->message(), "The cards this merge would remove can't be kept in the Trash: the cloud folder "
                                  "isn't available. Nothing was merged.");
    EXPECT_TRUE(book->writes.isEmpty());
    EXPECT_EQ(phonesOf(ann), QStringList{"111"});
    EXPECT_EQ(phonesOf(dup), QStringList{"222"});
}

TEST_F(MergeTest, AnchorCircleHiddenPhotoAndNoteAreCombined)
{
    list->edits().setTrash(makeTrash());
    const QString first = SolID::generate();
    const QString second = SolID::generate();
    const QString a = addPerson("local", "Ann", "Brevell", anchor(first, false, ContactCircle::known, true));
    const QString b = addPerson("work", "Ann", "Brevell", anchor(second, false, ContactCircle::goodFriends),
                                {"PHOTO;ENCODING=b;TYPE=JPEG:" + picture().toBase64()});
    const QString c = addPerson("home", "Ann", "Brevell", anchor(second, false, std::nullopt, true));
    run(book->setNote("  likes tea \n", {b}));
    load();
    ASSERT_EQ(list->people().size(), 2);

    const PeopleList::MergeResult result = run(list->edits().merge({a, b}, a));
    EXPECT_EQ(result.solID, first);
    EXPECT_EQ(result.absorbed, QStringList{second});
    for (const QString& card : {a, b, c}) {
        const SolID::Anchor anchor = *anchorOf(card);
        EXPECT_EQ(anchor.id, first);
        EXPECT_EQ(anchor.circle, ContactCircle::goodFriends); // the closest
        EXPECT_FALSE(anchor.hidden);                          // not every card was hidden
        EXPECT_EQ(anchor.primary, card == a);
        EXPECT_TRUE(read(card).imageData()) << card.toStdString();
        EXPECT_EQ(noteOf(card).trimmed(), "likes tea");
    }
    // The picture came from b to the others, never onto itself; b's note was
    // already the target (trimmed), so it was not written again.
    EXPECT_FALSE(book->writes.contains("copyPhoto " + b));
    EXPECT_TRUE(book->writes.contains("setNote " + a + "," + c) || book->writes.contains("setNote " + c + "," + a));

    // A given photo and a blank given note: the photo is set on each kept
    // card, and every kept card's note is cleared.
    book->writes.clear();
    run(list->edits().merge({a}, a, std::nullopt, QString("  "), picture(Qt::blue)));
    for (const QString& card : {a, b, c}) {
        EXPECT_TRUE(book->writes.contains("setContactPhoto " + card));
        EXPECT_EQ(noteOf(card), "");
    }
}

TEST_F(MergeTest, ATrashThatCannotBeWrittenStopsTheMergeBeforeAnyCardIsRemoved)
{
    // A Trash folder that is a plain file: every Trash write fails.
    const QString blocked = dir.write("cloud-blocked", "not a folder");
    list->edits().setTrash(std::make_shared<ContactTrash>(blocked));
    const QString ann = addPerson("local", "Ann", "Brevell", std::nullopt, {"TEL:111"});
    const QString dup = addPerson("local", "Ann", "Brevell", std::nullopt, {"TEL:222", "X-ABRELATEDNAMES:Cy"});
    load();
    EXPECT_TRUE(failureOf<Error>(list->edits().merge({dup, ann}, ann)));
    EXPECT_FALSE(book->writes.join(",").contains("deleteCard"));
    EXPECT_TRUE(exists(dup));
    EXPECT_EQ(read(dup).contactRelations().size(), 1);
}

// Every write of a merge fails in turn, on a fresh pair of people each time:
// the merge stops there, and every card is still in the store or in the Trash.
TEST_F(MergeTest, AMergeFailingAtAnyWriteLosesNoCard)
{
    list->edits().setTrash(makeTrash());
    int total = 0;
    for (int n = 1;; ++n) {
        const QString tag = QString("M%1").arg(n);
        const QString a = addPerson(
            "local", "Ann" + tag, "Brevell", std::nullopt,
            {"TEL:111", "X-ABRELATEDNAMES:rel-a-" + tag, "PHOTO;ENCODING=b;TYPE=JPEG:" + picture().toBase64()});
        const QString b = addPerson("local", "Ann" + tag, "Brevell", std::nullopt,
                                    {"TEL:222", "X-ABRELATEDNAMES:rel-b-" + tag});
        const QString c = addPerson("work", "Ann" + tag, "Brevell", std::nullopt, {"X-ABRELATEDNAMES:rel-c-" + tag});
        run(book->setNote("note " + tag, {b}));
        load();
        book->writes.clear();
        book->failAt(n);
        try {
            run(list->edits().merge({b, c}, a));
        } catch (const ContactStoreError&) {
        } catch (const Error&) {
        }
        const bool failed = !book->faultPending() && book->writes.last().endsWith("(failed)");
        book->clearFault();

        for (const auto& [card, marker] : {std::pair{a, "rel-a-"}, std::pair{b, "rel-b-"}, std::pair{c, "rel-c-"}}) {
            const QByteArray m = QByteArray(marker) + tag.toUtf8();
            EXPECT_TRUE(exists(card) || inTrash(m)) << "write " << n << " lost " << m.constData();
        }
        EXPECT_TRUE(exists(a) && exists(c)) << n;
        if (!failed) {
            total = n - 1;
            EXPECT_FALSE(exists(b));
            EXPECT_TRUE(inTrash("rel-b-" + tag.toUtf8()));
            break;
        }
        // A surplus card not yet in the Trash is still in its account.
        if (!inTrash("rel-b-" + tag.toUtf8())) {
            EXPECT_TRUE(exists(b)) << n;
        }
        ASSERT_LT(n, 20);
    }
    EXPECT_GE(total, 6); // saves, anchors, photo, note, delete
}

// A merge whose kept cards would hold more than the address book reads
// back fails with the plain message before anything is written: every card
// as it was, nothing in the Trash. The kept card's own lines, which no draft
// carries, count too: the check is on the cards as the merge would leave them.
TEST_F(MergeTest, AMergeTooLargeToReadBackFailsBeforeAnyWrite)
{
    list->edits().setTrash(makeTrash());
    QStringList ownLines;
    for (int i = 0; i < 9000; ++i)
        ownLines << QStringLiteral("X-KEPT-%1:not in any draft").arg(i);
    struct Case
    {
        const char* what;
        QStringList a, b, c; // a and c in one account, b in another
    };
    const QList<Case> cases = {
        {"12,000 phones", phoneLines(0, 4000), phoneLines(4000, 4000), phoneLines(8000, 4000)},
        {"1,100 phones onto a card of 9,000 lines of its own", ownLines + phoneLines(0, 400), phoneLines(400, 400),
         phoneLines(800, 300)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString a = addPerson("local", "Ann", c.what, std::nullopt, c.a);
        const QString b = addPerson("work", "Ann", c.what, std::nullopt, c.b);
        const QString dup = addPerson("local", "Ann", c.what, std::nullopt, c.c);
        load();
        const QMap<QString, QByteArray> before = cardFiles();
        book->writes.clear();
        const auto refused = failureOf<AddressBookError>(list->edits().merge({b, dup}, a));
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->code(), AddressBookError::Code::tooLarge);
        EXPECT_EQ(refused->message().toStdString(),
                  AddressBookError::messageFor(AddressBookError::Code::tooLarge).toStdString());
        EXPECT_TRUE(refused->message().endsWith(QLatin1String("Nothing was changed.")));
        EXPECT_TRUE(book->writes.isEmpty()) << book->writes.join(", ").toStdString();
        EXPECT_EQ(cardFiles(), before);
        EXPECT_TRUE(trashedCards().isEmpty());
    }
}

// A save the store refuses as too large reaches the app as the plain
// message, whichever write it was.
TEST_F(MergeTest, ASaveTooLargeToReadBackFailsWithThePlainMessage)
{
    const QString ann = addPerson("local", "Ann", "Brevell", std::nullopt, {"TEL:111"});
    load();
    const ContactDraft base = *run(book->draft(ann));
    ContactDraft draft = base;
    for (const QString& line : phoneLines(0, 10000))
        draft.phones << ContactDraft::Field{QUuid::createUuid().toString(QUuid::WithoutBraces), {}, line.mid(4), true};
    const QByteArray before = cardFiles().value(QStringLiteral("local/card1.vcf"));
    const auto refused = failureOf<AddressBookError>(book->saveChange(base, draft));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code(), AddressBookError::Code::tooLarge);
    EXPECT_EQ(phonesOf(ann), QStringList{"111"});
    EXPECT_EQ(cardFiles().value(QStringLiteral("local/card1.vcf")), before);
}

} // namespace
