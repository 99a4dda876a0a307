// A save's change carried onto a person's other card, on a real store:
// after a save of either card, what the user added, changed or removed is
// added, changed or removed on the other card too, while an entry or single
// value the user left stays as each card has it, and neither card takes the
// other's own entries; a card that loses its own version of what the user
// changed is kept in the Trash first (with a status notice), and without a
// Trash such a write is refused. Sync from Primary copies the primary card,
// after keeping the cards it strips in the Trash.
#include "tests/kit/PeopleList/EditsFixture.h"

#include "Platform/ContactStore/Labels.h"
#include "SolContactsKit/Model/ExLabel.h"

#include <QLocale>
#include <QScopeGuard>

#include <functional>

using namespace sol;
using namespace sol::test;

namespace {

class MirrorTest : public EditsFixture
{
protected:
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
    ContactDraft draftOf(const QString& id) { return run(list->edits().draft(id)).value(); }
    QStringList emailsOf(const QString& cardID) const
    {
        QStringList out;
        for (const auto& e : read(cardID).emailAddresses())
            out << e.value;
        return out;
    }
    // The Trash files the list shows that are not among `known`.
    QList<TrashFile> trashFilesBut(const QList<TrashItem>& known = {}) const
    {
        QList<TrashFile> out;
        for (const TrashItem& item : list->trashItems())
            if (!known.contains(item))
                out << run(store->file(item.id));
        return out;
    }

    // Two cards of one person: "local" (the primary) and "home".
    std::pair<QString, QString> addPair(const QString& given, const QStringList& local, const QStringList& home)
    {
        const QString id = SolID::generate();
        const QString first = addPerson("local", given, "Brevell", anchor(id, true), local);
        const QString second = addPerson("home", given, "Brevell", anchor(id), home);
        return {first, second};
    }

    std::shared_ptr<ContactTrash> store;
};

using Edit = std::function<void(ContactDraft&)>;

void removePhone(ContactDraft& d, const QString& value)
{
    d.phones.removeIf([&](const ContactDraft::Field& f) { return f.value == value; });
}

// What one card holds after a save.
struct Holds
{
    QStringList phones{};
    QStringList emails{};
    QString nickname{};
    std::optional<DateComponents> birthday{};
};

// One save of one of the two cards, and what both cards hold afterwards.
struct Row
{
    const char* what = "";
    QStringList saved{}; // the saved card's own lines
    QStringList other{}; // the other card's
    Edit edit{};
    Holds onSaved{};
    Holds onOther{};
    // The other card's earlier version is expected in the Trash, holding this line.
    QByteArray trashed{};
};

TEST_F(MirrorTest, ASaveCarriesTheUsersChangeOntoTheOtherCardWhichKeepsWhatTheUserLeft)
{
    withTrash();
    const DateComponents april{.year = 1980, .month = 4, .day = 2};
    const Row rows[] = {
        {.what = "an entry only on the other card stays there, and only there",
         .saved = {"TEL;TYPE=HOME:111"},
         .other = {"TEL;TYPE=CELL:222", "EMAIL:ann@home.test"},
         .edit = [](ContactDraft& d) { d.organization = "Tandrill"; },
         .onSaved = {.phones = {"111"}},
         .onOther = {.phones = {"222"}, .emails = {"ann@home.test"}}},
        {.what = "the one entry of a label on each card, left by the user, stays as each card has it",
         .saved = {"TEL;TYPE=HOME:111", "EMAIL:ann@home.test"},
         .other = {"TEL;TYPE=HOME:222", "EMAIL:ann@home.test"},
         .edit = [](ContactDraft& d) { d.organization = "Tandrill"; },
         .onSaved = {.phones = {"111"}, .emails = {"ann@home.test"}},
         .onOther = {.phones = {"222"}, .emails = {"ann@home.test"}}},
        {.what = "an entry added on the saved card reaches the other",
         .saved = {"TEL;TYPE=HOME:111"},
         .other = {"TEL;TYPE=CELL:222"},
         .edit = [](ContactDraft& d) { d.emails << ContactDraft::Field{.id = "n1", .value = "ann@new.test", .isNew = true}; },
         .onSaved = {.phones = {"111"}, .emails = {"ann@new.test"}},
         .onOther = {.phones = {"222"}, .emails = {"ann@new.test"}}},
        {.what = "an entry removed on the saved card leaves both",
         .saved = {"TEL:111", "TEL:222"},
         .other = {"TEL:111", "TEL:222"},
         .edit = [](ContactDraft& d) { removePhone(d, "222"); },
         .onSaved = {.phones = {"111"}},
         .onOther = {.phones = {"111"}}},
        {.what = "the removal takes only that entry, never another of its label",
         .saved = {"TEL:111"},
         .other = {"TEL:333"},
         .edit = [](ContactDraft& d) { removePhone(d, "111"); },
         .onOther = {.phones = {"333"}}},
        {.what = "an edited value reaches both",
         .saved = {"TEL:111", "EMAIL:ann@old.test"},
         .other = {"TEL:111", "EMAIL:ann@old.test"},
         .edit = [](ContactDraft& d) { d.emails[0].value = "ann@new.test"; },
         .onSaved = {.phones = {"111"}, .emails = {"ann@new.test"}},
         .onOther = {.phones = {"111"}, .emails = {"ann@new.test"}}},
        {.what = "an edited value the other card lacks is new to it",
         .saved = {"EMAIL;TYPE=WORK:ann@old.test"},
         .other = {"EMAIL;TYPE=HOME:ann@home.test"},
         .edit = [](ContactDraft& d) { d.emails[0].value = "ann@new.test"; },
         .onSaved = {.emails = {"ann@new.test"}},
         .onOther = {.emails = {"ann@new.test", "ann@home.test"}}},
        {.what = "one value written two ways is not doubled, and each card keeps its way",
         .saved = {"TEL:+1 (555) 010-0199", "EMAIL:Ann@Home.test"},
         .other = {"TEL:555-010-0199", "EMAIL:ann@home.test"},
         .edit = [](ContactDraft& d) { d.jobTitle = "Pilot"; },
         .onSaved = {.phones = {"+1 (555) 010-0199"}, .emails = {"Ann@Home.test"}},
         .onOther = {.phones = {"555-010-0199"}, .emails = {"ann@home.test"}}},
        {.what = "a birthday the user changed reaches the other card",
         .saved = {"BDAY:1980-04-02"},
         .other = {"BDAY:1980-04-02", "TEL:222"},
         .edit = [](ContactDraft& d) { d.birthday = DateComponents{.year = 1980, .month = 5, .day = 2}; },
         .onSaved = {.birthday = DateComponents{.year = 1980, .month = 5, .day = 2}},
         .onOther = {.phones = {"222"}, .birthday = DateComponents{.year = 1980, .month = 5, .day = 2}}},
        {.what = "a birthday the user changed reaches the other card that held none",
         .saved = {"BDAY:1980-04-02"},
         .other = {"TEL:222"},
         .edit = [](ContactDraft& d) { d.birthday = DateComponents{.year = 1980, .month = 5, .day = 2}; },
         .onSaved = {.birthday = DateComponents{.year = 1980, .month = 5, .day = 2}},
         .onOther = {.phones = {"222"}, .birthday = DateComponents{.year = 1980, .month = 5, .day = 2}}},
        {.what = "a birthday the user left is not copied onto the other card",
         .saved = {"BDAY:1980-04-02"},
         .other = {"TEL:222"},
         .edit = [](ContactDraft& d) { d.organization = "Tandrill"; },
         .onSaved = {.birthday = april},
         .onOther = {.phones = {"222"}}},
        {.what = "single values only the other card holds stay there",
         .saved = {"TEL:111"},
         .other = {"NICKNAME:Annie", "BDAY:1980-04-02"},
         .edit = [](ContactDraft& d) { d.organization = "Tandrill"; },
         .onSaved = {.phones = {"111"}},
         .onOther = {.nickname = "Annie", .birthday = april}},
        {.what = "a single value the user set reaches the card that lacks it",
         .saved = {"TEL:111"},
         .other = {"TEL:222"},
         .edit = [](ContactDraft& d) { d.nickname = "Nan"; },
         .onSaved = {.phones = {"111"}, .nickname = "Nan"},
         .onOther = {.phones = {"222"}, .nickname = "Nan"}},
        {.what = "a single value cleared on the saved card leaves both",
         .saved = {"NICKNAME:Annie"},
         .other = {"NICKNAME:Annie"},
         .edit = [](ContactDraft& d) { d.nickname.clear(); }},
        {.what = "a single value the user left stays as each card has it",
         .saved = {"NICKNAME:Ann"},
         .other = {"NICKNAME:Annie", "TEL:222"},
         .edit = [](ContactDraft& d) { d.organization = "Tandrill"; },
         .onSaved = {.nickname = "Ann"},
         .onOther = {.phones = {"222"}, .nickname = "Annie"}},
        {.what = "a single value the user changed: the saved card's wins",
         .saved = {"NICKNAME:Ann"},
         .other = {"NICKNAME:Annie", "TEL:222"},
         .edit = [](ContactDraft& d) { d.nickname = "Nan"; },
         .onSaved = {.nickname = "Nan"},
         .onOther = {.phones = {"222"}, .nickname = "Nan"},
         .trashed = "NICKNAME:Annie"},
        {.what = "a value cleared on the saved card that the other card held otherwise",
         .saved = {"NICKNAME:Ann"},
         .other = {"NICKNAME:Annie"},
         .edit = [](ContactDraft& d) { d.nickname.clear(); },
         .trashed = "NICKNAME:Annie"},
    };
    int n = 0;
    for (const Row& row : rows) {
        for (const bool primarySaved : {true, false}) {
            SCOPED_TRACE(std::string(row.what) + (primarySaved ? ", primary card saved" : ", second card saved"));
            const QString given = QStringLiteral("Ann%1").arg(++n);
            const auto [local, home] = primarySaved ? addPair(given, row.saved, row.other)
                                                    : addPair(given, row.other, row.saved);
            load();
            const QString saved = primarySaved ? local : home;
            const QString other = primarySaved ? home : local;
            const QList<TrashItem> trashBefore = list->trashItems();
            book->writes.clear();

            const ContactDraft shown = draftOf(saved);
            ContactDraft d = shown;
            row.edit(d);
            run(list->edits().save(d, shown));

            for (const QString& card : {local, home}) {
                SCOPED_TRACE(card == saved ? "on the saved card" : "on the other card");
                const Holds& want = card == saved ? row.onSaved : row.onOther;
                QStringList phones = phonesOf(card);
                QStringList expected = want.phones;
                phones.sort();
                expected.sort();
                EXPECT_EQ(phones, expected);
                EXPECT_EQ(emailsOf(card), want.emails);
                EXPECT_EQ(read(card).nickname(), want.nickname);
                EXPECT_EQ(read(card).birthday(), want.birthday);
            }
            // Each card is written once.
            EXPECT_EQ(book->writes, (QStringList{"save " + saved, "save " + other, "copyPhoto " + other}));

            const QList<TrashFile> trashed = trashFilesBut(trashBefore);
            if (row.trashed.isEmpty()) {
                EXPECT_TRUE(trashed.isEmpty());
                EXPECT_FALSE(list->statusNotice());
            } else {
                // The other card, as it was before the save.
                ASSERT_EQ(trashed.size(), 1);
                ASSERT_EQ(trashed[0].cards.size(), 1);
                const QByteArray vcard = trashed[0].cards[0].vcard;
                EXPECT_TRUE(vcard.contains(row.trashed)) << vcard.toStdString();
                EXPECT_TRUE(vcard.contains("Brevell;" + given.toUtf8())) << vcard.toStdString();
                const QString account = nameOf(primarySaved ? "home" : "local");
                EXPECT_EQ(trashed[0].cards[0].accountID, primarySaved ? "home" : "local");
                EXPECT_EQ(trashed[0].name, given + " Brevell (earlier " + account + " card)");
                EXPECT_EQ(list->statusNotice(), "Kept the " + account
                                                    + " card's earlier version in the Trash: it held details "
                                                      "the save replaced.");
            }
        }
    }
}

// What a card says of its dates, related names, social and messaging
// entries: each as "label value (kind)", in the card's order.
QStringList othersOf(const Contact& c)
{
    QStringList out;
    const auto add = [&out](const auto& entry, const QString& value, const char* kind) {
        out << (entry.label.value_or(QString()) + " " + value).trimmed() + " (" + kind + ")";
    };
    for (const auto& e : c.dates()) {
        const DateComponents& d = e.value;
        add(e, QStringLiteral("%1-%2-%3").arg(d.year.value_or(0)).arg(d.month.value_or(0)).arg(d.day.value_or(0)),
            "date");
    }
    for (const auto& e : c.contactRelations())
        add(e, e.value.name, "related");
    for (const auto& e : c.socialProfiles())
        add(e, e.value.service + "/" + e.value.username, "social");
    for (const auto& e : c.instantMessageAddresses())
        add(e, e.value.service + "/" + e.value.username, "message");
    return out;
}

// The user's relabel of the entry whose value key begins with `key`.
void relabel(ContactDraft& d, const QString& key, const std::function<QString(const QString&)>& label)
{
    for (auto it = d.otherLabels.begin(); it != d.otherLabels.end(); ++it)
        if (d.otherKeys.value(it.key()).startsWith(key))
            *it = label(*it);
}

// A date, related name, social or messaging entry relabelled on one card
// (marked former included) is relabelled on the other card's entry of that
// value, or the only one of its label there, whose own other label is kept
// in the Trash first; the other card's entries the user did not touch keep
// their labels. A messaging link the user changed stays a messaging entry
// on the other card, not a social profile.
TEST_F(MirrorTest, ARelabelOrALinkTheUserChangedReachesTheOtherCardAsItsOwnKindOfEntry)
{
    withTrash();
    const QString anniversary = "item1.X-ABDATE:2001-06-01";
    const QString anniversaryLabel = "item1.X-ABLabel:_$!<Anniversary>!$_";
    struct OthersRow
    {
        const char* what;
        QStringList saved;
        QStringList other;
        Edit edit;
        QStringList onSaved;
        QStringList onOther;
        QByteArray trashed{};
    };
    const auto markFormer = [](const QString& key) {
        return [key](ContactDraft& d) { relabel(d, key, [](const QString& l) { return ExLabel::former(l); }); };
    };
    const OthersRow rows[] = {
        {"a date marked former; the other card's other date stays as it has it",
         {anniversary, anniversaryLabel},
         {anniversary, anniversaryLabel, "item2.X-ABDATE:1998-03-02", "item2.X-ABLabel:first met"},
         markFormer("date"),
         {"ex-anniversary 2001-6-1 (date)"},
         {"ex-anniversary 2001-6-1 (date)", "first met 1998-3-2 (date)"}},
        {"a date the other card writes otherwise, its only anniversary",
         {anniversary, anniversaryLabel},
         {"item1.X-ABDATE:--06-01", anniversaryLabel},
         markFormer("date"),
         {"ex-anniversary 2001-6-1 (date)"},
         {"ex-anniversary 0-6-1 (date)"}},
        {"a date the other card holds under another label: the user's, that card's kept in the Trash",
         {anniversary, anniversaryLabel},
         {anniversary, "item1.X-ABLabel:wedding"},
         markFormer("date"),
         {"ex-anniversary 2001-6-1 (date)"},
         {"ex-anniversary 2001-6-1 (date)"},
         "wedding"},
        {"a related name relabelled",
         {"item1.X-ABRELATEDNAMES:Cy Lee", "item1.X-ABLabel:_$!<Spouse>!$_"},
         {"item1.X-ABRELATEDNAMES:Cy Lee", "item1.X-ABLabel:_$!<Spouse>!$_"},
         [](ContactDraft& d) { relabel(d, "relation", [](const QString&) { return QStringLiteral("partner"); }); },
         {"partner Cy Lee (related)"},
         {"partner Cy Lee (related)"}},
        {"a social entry marked former",
         {"X-SOCIALPROFILE;TYPE=plodder;X-USER=annlee:https://plodder.example/annlee"},
         {"X-SOCIALPROFILE;TYPE=plodder;X-USER=annlee:https://plodder.example/annlee", "TEL:222"},
         markFormer("social"),
         {"ex-other plodder/annlee (social)"},
         {"ex-other plodder/annlee (social)"}},
        {"a messaging link changed that the other card holds",
         {"IMPP;X-SERVICE-TYPE=Telegram:x-apple:annab"},
         {"IMPP;X-SERVICE-TYPE=Telegram:x-apple:annab", "TEL:222"},
         [](ContactDraft& d) { d.links[0].handle = "annberg"; },
         {"Telegram/annberg (message)"},
         {"Telegram/annberg (message)"}},
    };
    int n = 0;
    for (const OthersRow& row : rows) {
        for (const bool primarySaved : {true, false}) {
            SCOPED_TRACE(std::string(row.what) + (primarySaved ? ", primary card saved" : ", second card saved"));
            const QString given = QStringLiteral("Cy%1").arg(++n);
            const auto [local, home] = primarySaved ? addPair(given, row.saved, row.other)
                                                    : addPair(given, row.other, row.saved);
            load();
            const QString saved = primarySaved ? local : home;
            const QString other = primarySaved ? home : local;
            const QList<TrashItem> trashBefore = list->trashItems();

            const ContactDraft shown = draftOf(saved);
            ContactDraft d = shown;
            row.edit(d);
            run(list->edits().save(d, shown));

            EXPECT_EQ(othersOf(read(saved)), row.onSaved);
            EXPECT_EQ(othersOf(read(other)), row.onOther);
            // The other card's earlier version, where it held its own label.
            const QList<TrashFile> trashed = trashFilesBut(trashBefore);
            EXPECT_EQ(trashed.size(), row.trashed.isEmpty() ? 0 : 1);
            if (!row.trashed.isEmpty() && !trashed.isEmpty()) {
                const QByteArray vcard = trashed[0].cards.value(0).vcard;
                EXPECT_TRUE(vcard.contains(row.trashed)) << vcard.toStdString();
            }
        }
    }
}

// Without a Trash nothing could keep what the user's changed value would
// take from the other card: the save is refused before anything is written. A save
// that takes nothing from the other card goes through as before.
TEST_F(MirrorTest, WithoutATrashASaveThatWouldReplaceAnotherCardsValueChangesNothing)
{
    const auto [a, b] =
        addPair("Ann", {"NICKNAME:Ann", "TEL;TYPE=HOME:111"}, {"NICKNAME:Annie", "TEL;TYPE=CELL:222"});
    load();
    const Contact beforeA = read(a);
    const Contact beforeB = read(b);
    ContactDraft d = draftOf(a);
    d.nickname = "Nan";
    const auto failure = failureOf<Error>(list->edits().save(d, draftOf(a)));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message(), "This change would replace details that only the " + nameOf("home")
                                      + " card holds (nickname), and without a Trash its earlier version can't be "
                                        "kept. Nothing was changed.");
    EXPECT_TRUE(book->writes.isEmpty());
    EXPECT_EQ(read(a), beforeA);
    EXPECT_EQ(read(b), beforeB);

    d = draftOf(a);
    d.nickname = "Annie";
    run(list->edits().save(d, draftOf(a)));
    for (const QString& card : {a, b})
        EXPECT_EQ(read(card).nickname(), "Annie");
    EXPECT_EQ(phonesOf(a), QStringList{"111"});
    EXPECT_EQ(phonesOf(b), QStringList{"222"});
}

// The saved card's picture goes onto the other card. A picture of the other
// card's own goes to the Trash with its earlier version first; without a
// Trash that card keeps its picture, and the edit still reaches it.
TEST_F(MirrorTest, TheOtherCardsOwnPictureIsKeptWhenTheSavedCardsGoesOntoIt)
{
    const QByteArray blue = picture(Qt::blue);
    const QByteArray green = picture(Qt::green);
    const auto photoLine = [](const QByteArray& image) {
        return image.isEmpty() ? QStringList{}
                               : QStringList{"PHOTO;ENCODING=b;TYPE=PNG:" + QString::fromLatin1(image.toBase64())};
    };
    struct PictureRow
    {
        const char* what;
        QByteArray saved;
        QByteArray other;
        bool trash;
        QByteArray otherAfter;
        bool keptInTrash;
    };
    const PictureRow rows[] = {
        {"two pictures", blue, green, true, blue, true},
        {"the same picture", blue, blue, true, blue, false},
        {"the saved card has none", {}, green, true, green, false},
        {"only the saved card has one", blue, {}, true, blue, false},
        {"two pictures, no Trash", blue, green, false, green, false},
    };
    for (const PictureRow& row : rows) {
        SCOPED_TRACE(row.what);
        list->edits().setTrash(nullptr);
        if (row.trash)
            withTrash();
        const QList<TrashItem> known = list->trashItems();
        const QString given = QString::fromLatin1(row.what).replace(' ', '-');
        const auto [a, b] = addPair(given, QStringList{"TEL:111"} + photoLine(row.saved), photoLine(row.other));
        load();

        ContactDraft d = draftOf(a);
        d.jobTitle = "Pilot";
        run(list->edits().save(d, draftOf(a)));
        EXPECT_EQ(read(b).jobTitle(), "Pilot");
        EXPECT_EQ(read(b).imageData().value_or(QByteArray()), row.otherAfter);
        EXPECT_EQ(read(a).imageData().value_or(QByteArray()), row.saved);
        const QList<TrashFile> trashed = row.trash ? trashFilesBut(known) : QList<TrashFile>{};
        ASSERT_EQ(trashed.size(), row.keptInTrash ? 1 : 0);
        if (row.keptInTrash) {
            ASSERT_EQ(trashed[0].cards.size(), 1);
            EXPECT_EQ(trashed[0].cards[0].accountID, "home");
            EXPECT_TRUE(trashed[0].cards[0].vcard.contains(green.toBase64().left(40)));
        }
    }
}

TEST_F(MirrorTest, SyncFromPrimaryCopiesThePrimaryAfterKeepingTheCardsItStripsInTheTrash)
{
    withTrash();
    const QString id = SolID::generate();
    const QString a = addPerson("local", "Ann", "Brevell", anchor(id, true), {"TEL:111", "NICKNAME:Ann"});
    const QString b = addPerson("home", "Ann", "Brevell", anchor(id), {"TEL:222", "EMAIL:ann@home.test"});
    // Holds nothing the primary lacks: copied over without a Trash copy.
    const QString c = addPerson("work", "Ann", "Brevell", anchor(id), {"TEL:111"});
    load();
    ASSERT_EQ(personOf(a).memberIDs(), (QStringList{a, b, c}));

    run(list->edits().mirrorCards(personOf(a).id()));
    for (const QString& card : {a, b, c}) {
        EXPECT_EQ(phonesOf(card), QStringList{"111"});
        EXPECT_TRUE(emailsOf(card).isEmpty());
        EXPECT_EQ(read(card).nickname(), "Ann");
    }
    const QList<TrashFile> trashed = trashFilesBut();
    ASSERT_EQ(trashed.size(), 1);
    ASSERT_EQ(trashed[0].cards.size(), 1);
    const QByteArray vcard = trashed[0].cards[0].vcard;
    EXPECT_TRUE(vcard.contains("TEL:222")) << vcard.toStdString();
    EXPECT_TRUE(vcard.contains("EMAIL:ann@home.test")) << vcard.toStdString();
    EXPECT_EQ(trashed[0].cards[0].accountID, "home");
    EXPECT_EQ(list->statusNotice(), "Kept the " + nameOf("home")
                                        + " card's earlier version in the Trash: it held details Sync from "
                                          "Primary replaced.");

    // The next save clears the notice.
    ContactDraft d = draftOf(a);
    d.jobTitle = "Pilot";
    run(list->edits().save(d, draftOf(a)));
    EXPECT_FALSE(list->statusNotice());
}

TEST_F(MirrorTest, WithoutATrashSyncFromPrimaryThatWouldStripACardChangesNothing)
{
    const auto [a, b] = addPair("Ann", {"TEL:111"}, {"TEL:222", "BDAY:1980-04-02"});
    load();
    const Contact before = read(b);
    const auto failure = failureOf<Error>(list->edits().mirrorCards(personOf(a).id()));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message(), "Sync from Primary would replace details that only the " + nameOf("home")
                                      + " card holds (phone, birthday), and without a Trash its earlier version "
                                        "can't be kept. Nothing was changed.");
    EXPECT_TRUE(book->writes.isEmpty());
    EXPECT_EQ(read(b), before);
}

// A card another program changed between the save's read of it and the
// mirror's: what it added stays there, and the saved card, written once,
// takes nothing from it.
TEST_F(MirrorTest, AnEntryAddedToTheOtherCardDuringTheSaveStaysOnIt)
{
    const auto [a, b] = addPair("Ann", {"TEL;TYPE=HOME:111"}, {"TEL;TYPE=CELL:222"});
    load();
    bool added = false;
    book->beforeCall = [&](const QString& op, const QString& target) {
        if (op == "save" && target == a && !added) {
            added = true;
            Contact other = ContactStore(root).unifiedContact(b, ContactDraft::keysToFetch());
            other.setPhoneNumbers(other.phoneNumbers() << PhoneNumberEntry::create(labels::work, "444"));
            SaveRequest request;
            request.updateContact(other);
            ContactStore(root).execute(request);
        }
    };
    const ContactDraft shown = draftOf(a);
    ContactDraft d = shown;
    d.jobTitle = "Pilot";
    run(list->edits().save(d, shown));
    book->beforeCall = nullptr;
    EXPECT_EQ(phonesOf(a), QStringList{"111"});
    QStringList phones = phonesOf(b);
    phones.sort();
    EXPECT_EQ(phones, (QStringList{"222", "444"}));
    for (const QString& card : {a, b})
        EXPECT_EQ(read(card).jobTitle(), "Pilot");
    EXPECT_EQ(book->writes, (QStringList{"save " + a, "save " + b, "copyPhoto " + b}));
}

// Entries the cards share by value (a phone's last ten digits, an address's
// street and ZIP) may differ in label or other parts from card to card. A
// save that did not touch the entry leaves each card's own version; one that
// changed it, and Sync from Primary, write over another card's version only
// after keeping it in the Trash.
TEST_F(MirrorTest, AnotherCardsOwnLabelOfASharedEntryIsKeptOrTrashed)
{
    withTrash();
    struct LabelRow
    {
        const char* what;
        bool sync;
        Edit edit;
        QString otherLabel; // the other card's phone label afterwards
        bool trashed;
    };
    const LabelRow rows[] = {
        {"a save that leaves the phone", false, [](ContactDraft& d) { d.jobTitle = "Pilot"; }, labels::phoneMobile,
         false},
        {"a save that relabels the phone", false, [](ContactDraft& d) { d.phones[0].label = labels::work; },
         labels::work, true},
        {"Sync from Primary", true, {}, labels::home, true},
    };
    int n = 0;
    for (const LabelRow& row : rows) {
        SCOPED_TRACE(row.what);
        const QString given = QStringLiteral("Bo%1").arg(++n);
        const auto [a, b] = addPair(given,
                                    {"TEL;TYPE=HOME:555-0100", "ADR;TYPE=HOME:;;1 Main St;Springfield;IL;62701;"},
                                    {"TEL;TYPE=CELL:(555) 0100", "ADR;TYPE=HOME:;;1 Main St;Shelbyville;IL;62701;"});
        load();
        const QList<TrashItem> known = list->trashItems();
        if (row.sync) {
            run(list->edits().mirrorCards(personOf(a).id()));
        } else {
            ContactDraft d = draftOf(a);
            row.edit(d);
            run(list->edits().save(d, draftOf(a)));
        }
        const Contact other = read(b);
        ASSERT_EQ(other.phoneNumbers().size(), 1);
        EXPECT_EQ(other.phoneNumbers()[0].label.value_or(QString()), row.otherLabel);
        const QList<TrashFile> trashed = trashFilesBut(known);
        ASSERT_EQ(trashed.size(), row.trashed ? 1 : 0);
        if (row.trashed) {
            const QByteArray vcard = trashed[0].cards.value(0).vcard;
            EXPECT_TRUE(vcard.contains("CELL")) << vcard.toStdString();
            EXPECT_TRUE(vcard.contains("Shelbyville")) << vcard.toStdString();
        } else {
            EXPECT_EQ(other.postalAddresses().value(0).value.city, "Shelbyville");
        }
    }
}


// A person of three cards, one per account, for a French user: the saved
// card writes the mobile without its code, another card with France's, and
// the third holds those digits under the Netherlands' code, another number.
// The save reads the numbers of all three cards as one comparison, so the
// Dutch number is no form of the user's: it stays, the user's new number
// joins it, the French card's number is changed, and nothing is lost.
TEST_F(MirrorTest, ASaveReadsTheNumbersOfAllThePersonsCardsAsOne)
{
    const QLocale was;
    const auto restore = qScopeGuard([&was] { QLocale::setDefault(was); });
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    withTrash();
    const QString id = SolID::generate();
    const QString saved = addPerson("local", "Lise", "Brevell", anchor(id, true), {"TEL;TYPE=CELL:06 12 34 56 78"});
    const QString dutch = addPerson("home", "Lise", "Brevell", anchor(id), {"TEL;TYPE=CELL:+31 6 12 34 56 78"});
    const QString french = addPerson("work", "Lise", "Brevell", anchor(id), {"TEL;TYPE=CELL:+33 6 12 34 56 78"});
    load();
    ASSERT_EQ(personOf(saved).memberIDs().size(), 3);
    const QList<TrashItem> known = list->trashItems();
    run(list->edits().update(saved, [](ContactDraft& d) { d.phones[0].value = QStringLiteral("06 99 88 77 66"); }));
    EXPECT_EQ(phonesOf(saved), QStringList{"06 99 88 77 66"});
    QStringList onDutch = phonesOf(dutch);
    onDutch.sort();
    EXPECT_EQ(onDutch, (QStringList{"+31 6 12 34 56 78", "06 99 88 77 66"}));
    EXPECT_EQ(phonesOf(french), QStringList{"06 99 88 77 66"});
    EXPECT_TRUE(trashFilesBut(known).isEmpty());
    EXPECT_FALSE(list->statusNotice());
}

} // namespace
