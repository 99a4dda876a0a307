// The merge sheet's state: the primary card, the load, the user's edits and
// what the merge writes, on a real store and cloud folder.
#include "tests/app/Merge/MergeFixture.h"

#include "SolContacts/Widgets/CardText.h"

#include "SolContactsKit/Model/ExLabel.h"

using namespace sol;
using namespace sol::test;

namespace {

// The store tests put cards in place, call load() so the list knows them, open a MergeModel over
// their ids with model(), and run the merge with mergeNow(). They then read back cards, notes,
// whole files or photo folders, since the model's own word is not enough. The order matters:
// personOf() and model() work on the loaded list, so cards added later need another load(). The
// table tests instead give a model with an empty group its result through setResult(). The ids of
// finished merges collect in merged, so an empty merged means that no merge was reported.
class MergeModelTest : public MergeFixture
{
};

TEST_F(MergeModelTest, LoadsEveryCardForTheFullestPrimary)
{
    addGroup();
    // The counts come first because the choice of primary rests on them: b and c tie at 9, above
    // a's 7, and b, which stands earlier in the group, is expected to win.
    ASSERT_EQ(personOf(a).filledCount(), 7);
    ASSERT_EQ(personOf(b).filledCount(), 9);
    ASSERT_EQ(personOf(c).filledCount(), 9);
    auto m = model({a, b, c});

    EXPECT_EQ(m->primary(), personOf(b).id());
    // The plan depends on the primary. With b chosen, c is the one card to be given up, while a
    // and b stay.
    const auto [kept, extra] = list->edits().mergePlan({a, b, c}, *m->primary());
    ASSERT_EQ(extra.size(), 1);
    EXPECT_EQ(extra.first().id(), c);

    ASSERT_EQ(m->drafts().size(), 3);
    // The primary's draft comes first, whatever the group's order, which here starts with a. The
    // result takes its single-valued fields, such as the given name, from that leading draft.
    EXPECT_EQ(m->drafts().first().id, b);
    EXPECT_EQ(m->result().givenName, "Ann");
    // Three drafts give two choices because equal names are listed once, and "Ann" leads because
    // the primary's draft does.
    EXPECT_EQ(MergeModel::choices(m->drafts(), &ContactDraft::givenName), (QStringList{"Ann", "Anna"}));
    EXPECT_EQ(m->note(), "Met at conf.\n\nLikes tea");
    EXPECT_FALSE(m->noteError());
    EXPECT_TRUE(m->canMerge());

    // An empty group chooses nothing and loads nothing.
    MergeModel empty(*list, {}, DuplicateGroup{}, {});
    // Choosing must cope with having no people at all: primary() stays unset, and without a
    // primary the model cannot merge.
    empty.choosePrimary();
    EXPECT_FALSE(empty.primary());
    EXPECT_FALSE(empty.canMerge());
}

TEST_F(MergeModelTest, EntriesOnAPersonsOtherCardsReachTheResult)
{
    // B's person holds a second card (Home) with a number its first card lacks.
    const QString solID = SolID::generate();
    // The shared solID in both anchors makes b and b2 one person once loaded, and the isMerged()
    // assertion below confirms it. Without that, b2 would be a stranger to this merge.
    b = addPerson("work", "Ann", "Abbot", anchor(solID, true), {"TEL:222"});
    const QString b2 = addPerson("home", "Ann", "Abbot", anchor(solID), {"TEL:999"});
    c = addPerson("local", "Ann", "Abbot", std::nullopt, {"TEL:333"});
    load();
    ASSERT_TRUE(personOf(b).isMerged());
    // Only b and c are named. The number 999 can reach the result only if the model also reads the
    // other cards of b's person.
    auto m = model({b, c});
    QStringList phones;
    for (const auto& f : m->result().phones)
        phones << f.value;
    EXPECT_TRUE(phones.contains("999")) << phones.join(", ").toStdString();

    mergeNow(*m);
    // The number must stay on the card it came from and also be copied to b, which lacked it
    // before.
    EXPECT_TRUE(phonesOf(b2).contains("999"));
    EXPECT_TRUE(phonesOf(b).contains("999"));
}

TEST_F(MergeModelTest, EditsChangeExactlyWhatReachesTheKeptCards)
{
    addGroup();
    auto m = model({a, b, c});
    const ContactDraft& r = m->result();
    ASSERT_EQ(r.phones.size(), 3); // 222, 111 from B, 333 from C
    // Asserted before the edits because the indexes below rely on it: entry 1 is dropped and entry
    // 0 is relabelled.
    ASSERT_GE(r.emails.size(), 3);

    m->moveEntry(MergeModel::EntryList::phones, 0, 1); // 111, 222, 333
    m->moveEntry(MergeModel::EntryList::phones, 2, 3); // outside: nothing
    // The value is copied for the later search of the cards, while setKept() finds the entry by
    // its id.
    const QString droppedEmail = r.emails[1].value;
    // Dropping an entry does not take it out of result(), so index 0 below still means the same
    // email. The entry is left out only when the final draft is made.
    m->setKept(false, r.emails[1].id);
    const QString workLabel = r.emails[0].label;
    m->setLabel(MergeModel::EntryList::emails, 0, ExLabel::former(workLabel));
    m->setField(&ContactDraft::organization, "Orrin");
    mergeNow(*m);
    ASSERT_FALSE(m->errorMessage()) << m->errorMessage()->toStdString();
    ASSERT_EQ(merged.size(), 1);

    // Both kept cards must end up with the same lists in the user's order, including the new
    // label, so each is read back from the store.
    for (const QString& kept : {a, b}) {
        EXPECT_EQ(phonesOf(kept), (QStringList{"111", "222", "333"}));
        const QStringList emails = emailsOf(kept);
        EXPECT_FALSE(emails.contains(droppedEmail));
        EXPECT_EQ(emails.first(), "ann@b.test");
        EXPECT_TRUE(ExLabel::isFormer(read(kept).emailAddresses().first().label.value_or(QString())));
        EXPECT_EQ(read(kept).organizationName(), "Orrin");
    }
    EXPECT_FALSE(exists(c));
    EXPECT_EQ(noteOf(a), "Met at conf.\n\nLikes tea");
    EXPECT_EQ(noteOf(b), "Met at conf.\n\nLikes tea");
}

TEST_F(MergeModelTest, FinalDraftLeavesOutExactlyTheUntickedEntries)
{
    ContactDraft result;
    result.givenName = "Ann";
    result.organization = "Tandrill";
    // Ids and values differ on purpose: the cases drop entries by id, such as p2, and compare what
    // remains by value, such as 2.
    result.phones = {{"p1", "", "1"}, {"p2", "", "2"}, {"p3", "", "3"}};
    result.emails = {{"e1", "", "x@y"}};
    result.links = {{"l1", LinkService::signal, "ann", false}};

    struct Case
    {
        QSet<QString> dropped;
        QStringList phones;
        qsizetype emails;
        qsizetype links;
    };
    // The second case drops p2 and e1, leaving phones 1 and 3, no email and the one link. The
    // third drops every phone and the link, and also names an id that no entry has, which must be
    // ignored without harm to the email.
    const QList<Case> cases{
        {{}, {"1", "2", "3"}, 1, 1},
        {{"p2", "e1"}, {"1", "3"}, 0, 1},
        {{"p1", "p2", "p3", "l1", "nothing"}, {}, 1, 0},
    };
    for (const Case& k : cases) {
        MergeModel m(*list, {}, DuplicateGroup{}, {});
        m.setResult(result);
        for (const QString& id : k.dropped)
            m.setKept(false, id);
        const ContactDraft d = m.finalDraft();
        QStringList phones;
        for (const auto& f : d.phones)
            phones << f.value;
        EXPECT_EQ(phones, k.phones);
        EXPECT_EQ(d.emails.size(), k.emails);
        EXPECT_EQ(d.links.size(), k.links);
        EXPECT_EQ(d.givenName, "Ann");
        EXPECT_EQ(d.organization, "Tandrill");
        // finalDraft() filters a copy. The result itself must still equal what was set, with the
        // unticked entries in place.
        EXPECT_EQ(m.result(), result);
    }
}

TEST_F(MergeModelTest, MovingSeveralEntriesKeepsTheirOrder)
{
    struct Case
    {
        QList<qsizetype> offsets;
        // A gap in the list as it was before the move, not a final index. Moving entry 0 to gap 3
        // of a, b, c puts it after c. moveEntry() counts differently: there, 0 to 1 swaps the
        // first two.
        qsizetype to;
        QStringList expected;
    };
    // In the third case a lies before gap 1 and c after it. Both are gathered at the gap in their
    // old order, giving a, c, b. In the last case the gap is right before the moved entry, so the
    // list stays as it is.
    const QList<Case> cases{
        {{0}, 3, {"b", "c", "a"}},
        {{2}, 0, {"c", "a", "b"}},
        {{0, 2}, 1, {"a", "c", "b"}},
        {{1}, 1, {"a", "b", "c"}},
    };
    for (const Case& k : cases) {
        MergeModel m(*list, {}, DuplicateGroup{}, {});
        ContactDraft urls;
        urls.urls = {{"a", "", "a"}, {"b", "", "b"}, {"c", "", "c"}};
        m.setResult(urls);
        m.moveEntries(MergeModel::EntryList::urls, k.offsets, k.to);
        QStringList got;
        for (const auto& f : m.result().urls)
            got << f.id;
        EXPECT_EQ(got, k.expected);
    }
}

TEST_F(MergeModelTest, ANewerPrimaryWinsOverAnEarlierLoad)
{
    addGroup();
    auto m = model({a, b, c});
    m->setPrimary(a);
    // There is no settle() between the two calls, so the load for a can still be under way when c
    // is chosen. Its late answer must not replace the one for c.
    m->setPrimary(c);
    settle(*m);
    ASSERT_FALSE(m->drafts().isEmpty());
    EXPECT_EQ(m->drafts().first().id, c);
    // "Anna" is c's name, where the first load had given "Ann", so the result was rebuilt along
    // with the drafts.
    EXPECT_EQ(m->result().givenName, "Anna");
}

TEST_F(MergeModelTest, AFailedNoteReloadShowsTheErrorAndKeepsNoEarlierNote)
{
    addGroup();
    auto m = model({a, b, c});
    // Without a note to begin with, the check that it is gone after the failure would prove
    // nothing.
    ASSERT_TRUE(m->note());
    // This text belongs to the load for b. It must reach no card after the reload fails, which the
    // last check on a's note confirms.
    m->setNote("edited for B");
    // Set after the first load has ended, so that the read of the notes which fails is the one
    // started by the new primary.
    book->failAt(1, "notes");
    m->setPrimary(a);
    settle(*m);
    EXPECT_FALSE(m->note());
    EXPECT_EQ(m->noteError(), "Couldn't read the notes: The disk is full.");
    // The merge then leaves the notes to the cards themselves.
    mergeNow(*m);
    ASSERT_FALSE(m->errorMessage());
    EXPECT_EQ(noteOf(a), "Met at conf.\n\nLikes tea");
}

TEST_F(MergeModelTest, ACardThatCannotBeReadStopsTheMerge)
{
    addGroup();
    // Set before the model exists, so it strikes the second of the three draft reads and leaves
    // two drafts. A merge from those two would miss the third card's details.
    book->failAt(2, "draft");
    auto m = model({a, b, c});
    EXPECT_EQ(m->drafts().size(), 2);
    ASSERT_TRUE(m->loadError());
    EXPECT_TRUE(m->loadError()->startsWith("Couldn't read every card: "));
    EXPECT_FALSE(m->canMerge());
    // mergeNow() is called although canMerge() is false. Comparing all the files shows that the
    // model itself refuses, not just a button that is off.
    const auto before = files();
    mergeNow(*m);
    EXPECT_EQ(files(), before);
    EXPECT_TRUE(merged.isEmpty());

    // Reading every card again clears it.
    m->setPrimary(a);
    settle(*m);
    EXPECT_FALSE(m->loadError());
    EXPECT_TRUE(m->canMerge());
}

TEST_F(MergeModelTest, TheChosenPhotoLeadsAndTheSidecarsMergeWithNothingLost)
{
    const QString solA = SolID::generate();
    const QString solC = SolID::generate();
    a = addPerson("home", "Ann", "Abbot", anchor(solA), {"PHOTO;ENCODING=b;TYPE=JPEG:" + picture(Qt::red).toBase64()});
    // Three numbers make b the fullest card, so the primary has neither a picture nor a solID of
    // its own. Both must then come from the others.
    b = addPerson("work", "Ann", "Abbot", std::nullopt, {"TEL:1", "TEL:2", "TEL:3"});
    c = addPerson("local", "Ann", "Abbot", anchor(solC),
                  {"PHOTO;ENCODING=b;TYPE=JPEG:" + picture(Qt::blue).toBase64()});
    load();
    run(photoStore->setPastJobs({PastJob("Tandrill", "Clerk", "2010")}, solA, "Ann Abbot"));
    run(photoStore->setPastJobs({PastJob("Orrin", "Lead", "2020")}, solC, "Ann Abbot"));
    run(photoStore->addPhoto(picture(Qt::green), solC, "Ann Abbot", QDateTime::currentDateTime()));

    auto m = model({a, b, c});
    EXPECT_EQ(m->primary(), b);
    // Only the pictures on the cards are offered, one from a and one from c. The green one in c's
    // folder is not among them.
    ASSERT_EQ(m->photos().size(), 2);
    m->setPhotoPick(1);
    mergeNow(*m);
    ASSERT_FALSE(m->errorMessage()) << m->errorMessage()->toStdString();

    const std::optional<ContactDraft> d = run(list->edits().draft(b));
    ASSERT_TRUE(d);
    for (const QString& kept : {a, b, c})
        EXPECT_EQ(read(kept).imageData(), read(c).imageData());
    // Both card pictures and the absorbed person's own photo are in the kept folder, with both jobs.
    EXPECT_EQ(run(photoStore->photos(solA)).size(), 3);
    EXPECT_EQ(run(photoStore->pastJobs(solA)).size(), 2);
    EXPECT_FALSE(run(photoStore->folder(solC, {}, false)));
    EXPECT_FALSE(list->actionError());
}

TEST_F(MergeModelTest, PhotosTheCloudFolderCannotKeepStopTheMergeBeforeAnyCardIsWritten)
{
    a = addPerson("home", "Ann", "Abbot", std::nullopt, {"PHOTO;ENCODING=b;TYPE=JPEG:" + picture(Qt::red).toBase64()});
    b = addPerson("work", "Ann", "Abbot", std::nullopt,
                  {"PHOTO;ENCODING=b;TYPE=JPEG:" + picture(Qt::blue).toBase64(), "TEL:1"});
    load();
    // Something that is no folder stands where the people's folders go.
    const QString people = cloud + "/Documents/People";
    // Opening a QFile for writing does not create missing folders, so the parent has to be there
    // before the blocker can be made.
    ASSERT_TRUE(QDir().mkpath(cloud + "/Documents"));
    QFile blocker(people);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    auto m = model({a, b});
    ASSERT_EQ(m->primary(), b);
    ASSERT_EQ(m->photos().size(), 2);
    m->setPhotoPick(1);
    bool dismissed = false;
    QObject::connect(m.get(), &MergeModel::dismissRequested, [&dismissed] { dismissed = true; });
    // Taken just before the merge, so that one comparison shows no card was touched, though photos
    // are only one part of the merge.
    const auto before = files();
    mergeNow(*m);
    ASSERT_TRUE(m->errorMessage());
    EXPECT_TRUE(m->errorMessage()->startsWith("Nothing was merged, as the cards' photos could not be kept in the "
                                              "cloud folder: "))
        << m->errorMessage()->toStdString();
    EXPECT_EQ(files(), before);
    EXPECT_TRUE(merged.isEmpty());
    EXPECT_FALSE(dismissed);
    EXPECT_TRUE(m->canMerge());

    // With the folder free again the same sheet merges; both pictures end up
    // in the merged person's one folder.
    ASSERT_TRUE(QFile::remove(people));
    mergeNow(*m);
    ASSERT_EQ(merged.size(), 1);
    EXPECT_TRUE(dismissed);
    const std::optional<Person> person = list->person(merged.first());
    // Neither card had an anchor, so the person's solID was given by the merge, and it leads to
    // the folder.
    ASSERT_TRUE(person && person->solID());
    EXPECT_EQ(run(photoStore->photos(*person->solID())).size(), 2);
    // A single folder also shows that the failed first attempt left no second one behind.
    EXPECT_EQ(QDir(people).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 1);
    EXPECT_EQ(read(a).imageData(), read(b).imageData());
    EXPECT_FALSE(list->actionError());
}

TEST_F(MergeModelTest, AMergeFailingAtAnyWriteLosesNothingAndStaysOpen)
{
    int failures = 0;
    // Round n makes the nth write of the merge fail, so the rounds walk through its writes one by
    // one. The first round in which the merge ends before reaching write n has covered them all
    // and leaves the loop.
    for (int n = 1; n < 30; ++n) {
        // The tag keeps this round's cards apart from those that earlier rounds left in the same
        // store and Trash.
        const QString tag = QString::number(n);
        a = addPerson("home", "Ann" + tag, "Abbot", std::nullopt, {"TEL:111", "X-ABRELATEDNAMES:rel-a-" + tag});
        b = addPerson("work", "Ann" + tag, "Abbot", std::nullopt,
                      {"TEL:222", "TEL:2", "X-ABRELATEDNAMES:rel-b-" + tag});
        c = addPerson("home", "Ann" + tag, "Abbot", std::nullopt, {"TEL:333", "X-ABRELATEDNAMES:rel-c-" + tag});
        run(book->setNote("note " + tag, {c}));
        load();
        merged.clear();
        auto m = model({a, b, c});
        ASSERT_EQ(m->primary(), b);
        book->writes.clear();
        // Set after the model has loaded and right before the merge, so that n counts the merge's
        // own writes.
        book->failAt(n);
        mergeNow(*m);
        // A fault still pending was never reached, which means the merge went through.
        const bool failed = !book->faultPending();
        book->clearFault();
        if (!failed) {
            EXPECT_EQ(merged.size(), 1);
            break;
        }
        ++failures;
        EXPECT_EQ(m->errorMessage(), "The disk is full.") << n;
        // The model still stands for its sheet: the failure is not told twice.
        EXPECT_FALSE(list->actionError()) << n;
        EXPECT_FALSE(m->working());
        EXPECT_TRUE(merged.isEmpty()) << n;
        // Every card is still in its account or kept whole in the Trash.
        EXPECT_TRUE(exists(a) && exists(b)) << n;
        // A late failure can come after c has left its account. It must then be in the Trash with
        // its related name, a line unique to this card and round.
        if (!exists(c)) {
            bool trashed = false;
            ContactTrash trash(trashFolder());
            for (const TrashItem& item : run(trash.items()))
                for (const TrashFile::Card& card : run(trash.file(item.id)).cards)
                    trashed = trashed || card.vcard.contains("rel-c-" + tag.toUtf8());
            EXPECT_TRUE(trashed) << n;
        }
    }
    // Guards against a loop that ends early because faults were not reached, which would make the
    // checks above empty.
    EXPECT_GE(failures, 5);
}

TEST_F(MergeModelTest, WithoutAStoreTheMergeEndsAndThePhotoTextSaysSo)
{
    a = addPerson("home", "Ann", "Abbot", std::nullopt, {"PHOTO;ENCODING=b;TYPE=JPEG:" + picture(Qt::red).toBase64()});
    b = addPerson("work", "Ann", "Abbot", std::nullopt, {"PHOTO;ENCODING=b;TYPE=JPEG:" + picture(Qt::blue).toBase64()});
    load();
    auto m = model({a, b}, false);
    // The pictures are read from the cards, so the choice is offered even without a photo store.
    ASSERT_EQ(m->photos().size(), 2);
    bool dismissed = false;
    QObject::connect(m.get(), &MergeModel::dismissRequested, [&dismissed] { dismissed = true; });
    mergeNow(*m);
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(merged.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(cloud + "/Documents/People"));
    EXPECT_FALSE(MergeModel::photoFooter(2, false).contains("kept in their photos"));
}

TEST(MergeTexts, SingularAndPluralTexts)
{
    EXPECT_EQ(MergeModel::title(1), "Merge 1 Card");
    EXPECT_EQ(MergeModel::title(3), "Merge 3 Cards");
    EXPECT_TRUE(MergeModel::extraCardsText(1).startsWith("1 extra card is in"));
    EXPECT_TRUE(MergeModel::extraCardsText(2).startsWith("2 extra cards are in"));
    EXPECT_EQ(MergeModel::photoFooter(1, true), "The cards' photo stays their contact photo.");
    EXPECT_EQ(MergeModel::photoFooter(3, true),
              "The middle one becomes the contact photo. All 3 are kept in their photos.");
    EXPECT_EQ(MergeModel::mainEntryNote(1), std::nullopt);
    EXPECT_EQ(MergeModel::mainEntryNote(2), "The first is the main one other apps use.");

    ContactDraft::Address address{"x", "", "1 Main St", "", "IL", "62701", "USA"};
    // The empty part is skipped without a stray comma, and the country is left out. An address
    // with only a country therefore gives an empty summary.
    EXPECT_EQ(MergeModel::addressSummary(address), "1 Main St, IL, 62701");
    EXPECT_EQ(MergeModel::addressSummary({"y", "", "", "", "", "", "USA"}), "");

    Person::Fields one;
    one.id = "1";
    one.filledCount = 1;
    // With no organization or number to show, the summary falls back to the count.
    EXPECT_EQ(MergeModel::cardSummary(Person(one)), "1 field");
    Person::Fields many;
    many.id = "2";
    many.organization = "Tandrill";
    many.phoneNumbers = {"1", "2", "3"};
    // Each value is shown as an isolated run, a phone in its stored order.
    using cardtext::Kind;
    EXPECT_EQ(MergeModel::cardSummary(Person(many)),
              QStringList({cardtext::shown(u"Tandrill"), cardtext::shown(u"1", Kind::address),
                           cardtext::shown(u"2", Kind::address)})
                  .join(QStringLiteral(" \u00B7 ")));

    ContactDraft spaced, plain, empty;
    spaced.familyName = "  Abbot ";
    plain.familyName = "Abbot";
    empty.familyName = " \t";
    // Values are trimmed before they are compared, so the first two are one choice, and one made
    // only of spaces is none.
    EXPECT_EQ(MergeModel::choices({spaced, plain, empty}, &ContactDraft::familyName), QStringList{"Abbot"});
}

} // namespace
