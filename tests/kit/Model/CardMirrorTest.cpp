// A save's change of one card of a person as a change of the person's other
// card (CardMirror::forCard): the user's relabel of a date, related name,
// social or messaging entry reaches the other card's entry it pairs with;
// a birthday the user changed reaches it and one the user left does not; a
// messaging link the user changed stays a messaging entry there; and
// entries of one value on the card, which the store names by value and
// rank, are found by what they say, not by a name another entry took.
#include "Platform/ContactStore/Labels.h"
#include "SolContactsKit/Model/CardMirror.h"
#include "SolContactsKit/Model/EntryPairing.h"
#include "SolContactsKit/Model/ExLabel.h"

#include <QLocale>

#include <functional>
#include <optional>
#include <gtest/gtest.h>

using namespace sol;

namespace {

using Edit = std::function<void(ContactDraft&)>;

// One date, related name, social or messaging entry as a draft reads it.
struct Other
{
    QString id;
    QString label;
    QString key;
};

ContactDraft withOthers(const QString& cardID, const QList<Other>& others)
{
    ContactDraft d;
    d.id = cardID;
    d.givenName = QStringLiteral("Ann");
    for (const Other& o : others) {
        d.otherLabels.insert(o.id, o.label);
        d.otherKeys.insert(o.id, o.key);
    }
    return d;
}

// What an entry says, as the draft holds it: its kind, then its value.
QString key(const char* kind, const char* value)
{
    return QLatin1String(kind) + QChar(0x1f) + QLatin1String(value);
}

const QString anniversary = labels::dateAnniversary;
const QString former = ExLabel::former(labels::dateAnniversary);
const QString wedding = QStringLiteral("wedding");
const QString weddingDay = key("date", "2001-6-1");
const QString firstMet = key("date", "1998-3-2");
const QString spouse = QStringLiteral("_$!<Spouse>!$_");
const QString cy = key("relation", "cy lee");
const QString plodder = key("social", "plodder/annlee");
const QString zephyr = key("message", "zephyr/ann");

TEST(CardMirrorTest, TheUsersRelabelOfADateRelatedNameSocialOrMessagingEntryReachesTheOtherCard)
{
    struct Row
    {
        const char* what;
        QList<Other> saved;              // the saved card's entries as the user's copy read them
        QString relabelled;              // the one the user relabels
        QString label;                   // to this
        QList<Other> other;              // the other card read with the user's copy
        std::optional<QList<Other>> now; // the other card as it is now, where another program wrote it since
        QHash<QString, QString> labels;  // the other card's labels afterwards
        QStringList lost;
    };
    const Row rows[] = {
        {"a date marked former: the other card's date of that value; its other date stays as it has it",
         {{"a1", anniversary, weddingDay}, {"a2", QStringLiteral("met"), firstMet}},
         "a1",
         former,
         {{"b1", anniversary, weddingDay}, {"b2", QStringLiteral("first met"), firstMet}},
         {},
         {{"b1", former}, {"b2", QStringLiteral("first met")}},
         {}},
        {"a related name relabelled",
         {{"a1", spouse, cy}},
         "a1",
         QStringLiteral("partner"),
         {{"b1", spouse, cy}},
         {},
         {{"b1", QStringLiteral("partner")}},
         {}},
        {"a social entry marked former",
         {{"a1", QString(), plodder}},
         "a1",
         ExLabel::former(QString()),
         {{"b1", QString(), plodder}},
         {},
         {{"b1", QStringLiteral("ex-other")}},
         {}},
        {"a messaging entry marked former, the other card's label in capitals",
         {{"a1", QStringLiteral("home"), zephyr}},
         "a1",
         ExLabel::former(QStringLiteral("home")),
         {{"b1", QStringLiteral("HOME"), zephyr}},
         {},
         {{"b1", ExLabel::former(QStringLiteral("home"))}},
         {}},
        {"a former date marked current again",
         {{"a1", former, weddingDay}},
         "a1",
         anniversary,
         {{"b1", former, weddingDay}},
         {},
         {{"b1", anniversary}},
         {}},
        {"the other card writes the date otherwise: the only anniversary there",
         {{"a1", anniversary, weddingDay}},
         "a1",
         former,
         {{"b1", anniversary, key("date", "0-6-1")}, {"b2", spouse, cy}},
         {},
         {{"b1", former}, {"b2", spouse}},
         {}},
        {"of two dates of one value there, the one under the label the user saw",
         {{"a1", wedding, weddingDay}},
         "a1",
         ExLabel::former(wedding),
         {{"b1", anniversary, weddingDay}, {"b2", wedding, weddingDay}},
         {},
         {{"b1", anniversary}, {"b2", ExLabel::former(wedding)}},
         {}},
        {"the other card holds it under another label: the user's label, and that card's is lost",
         {{"a1", anniversary, weddingDay}},
         "a1",
         former,
         {{"b1", wedding, weddingDay}},
         {},
         {{"b1", former}},
         {"label"}},
        {"the other card already marked it former: nothing lost",
         {{"a1", anniversary, weddingDay}},
         "a1",
         former,
         {{"b1", former, weddingDay}},
         {},
         {{"b1", former}},
         {}},
        {"the other card lacks it, neither that value nor that label: its entries stay",
         {{"a1", anniversary, weddingDay}},
         "a1",
         former,
         {{"b1", wedding, firstMet}, {"b2", spouse, cy}},
         {},
         {{"b1", wedding}, {"b2", spouse}},
         {}},
        {"another program rewrote the other card's date since: the relabel meets it",
         {{"a1", anniversary, weddingDay}},
         "a1",
         former,
         {{"b1", anniversary, weddingDay}, {"b2", spouse, cy}},
         QList<Other>{{"b9", anniversary, key("date", "2001-6-0")}, {"b2", spouse, cy}},
         {{"b9", former}, {"b2", spouse}},
         {}},
        {"another program relabelled it otherwise since: the user's label, and the program's is lost",
         {{"a1", anniversary, weddingDay}},
         "a1",
         former,
         {{"b1", anniversary, weddingDay}},
         QList<Other>{{"b1", wedding, weddingDay}},
         {{"b1", former}},
         {"label"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const ContactDraft before = withOthers(QStringLiteral("A"), row.saved);
        ContactDraft after = before;
        after.otherLabels[row.relabelled] = row.label;
        const ContactDraft base = withOthers(QStringLiteral("B"), row.other);
        const ContactDraft now = row.now ? withOthers(QStringLiteral("B"), *row.now) : base;
        const CardMirror::CardWrite w = CardMirror::forCard(before, after, base, now);
        EXPECT_EQ(w.draft.otherLabels, row.labels);
        // What each entry says is the card's: the draft writes only labels.
        EXPECT_EQ(w.draft.otherKeys, now.otherKeys);
        EXPECT_EQ(w.lost, row.lost);
    }
}

TEST(CardMirrorTest, ABirthdayTheUserChangedReachesTheOtherCardAndOneTheUserLeftIsNotCopied)
{
    const DateComponents april{.year = 1980, .month = 4, .day = 2};
    const DateComponents may{.year = 1980, .month = 5, .day = 2};
    const DateComponents june{.year = 1981, .month = 6, .day = 3};
    using Birthday = std::optional<DateComponents>;
    struct Row
    {
        const char* what;
        Birthday before; // the saved card's, as the user's copy read it
        Birthday after;  // the user's
        Birthday other;  // the other card's
        Birthday result;
        QStringList lost;
    };
    const Row rows[] = {
        {"changed, the other card held the one the user saw", april, may, april, may, {}},
        {"changed, the other card held none", april, may, {}, may, {}},
        {"set where the saved card held none, the other card held none", {}, may, {}, may, {}},
        {"changed, the other card held its own", april, may, june, may, {"birthday"}},
        {"left, the other card holds none: none", april, april, {}, {}, {}},
        {"left, the other card holds its own: its own", april, april, june, june, {}},
        {"none left, the other card holds one: it stays", {}, {}, june, june, {}},
        {"removed, the other card held the one the user saw", april, {}, april, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ContactDraft before;
        before.id = QStringLiteral("A");
        before.birthday = row.before;
        ContactDraft after = before;
        after.birthday = row.after;
        ContactDraft other;
        other.id = QStringLiteral("B");
        other.birthday = row.other;
        const CardMirror::CardWrite w = CardMirror::forCard(before, after, other, other);
        EXPECT_EQ(w.draft.birthday, row.result);
        EXPECT_EQ(w.lost, row.lost);
    }
}

// The draft written to the other card marks each link read from a
// messaging entry, the user's changed one included, so that it is written
// back as a messaging entry and not as a social profile.
TEST(CardMirrorTest, ALinkKeepsTheKindOfEntryTheUserMadeItOnTheOtherCard)
{
    const LinkedAccount telegram{QStringLiteral("a1"), LinkService::telegram, QStringLiteral("annab")};
    const LinkedAccount instagram{QStringLiteral("a2"), LinkService::instagram, QStringLiteral("ann.b")};
    // The saved card: a Telegram link read from a messaging entry and an
    // Instagram link read from a social profile.
    ContactDraft before;
    before.id = QStringLiteral("A");
    before.links = {telegram, instagram};
    before.messageLinkIDs = {telegram.id};

    const auto handle = [](const QString& service, const QString& to) {
        return Edit([=](ContactDraft& d) {
            for (LinkedAccount& l : d.links)
                if (rawValue(l.service) == service)
                    l.handle = to;
        });
    };
    struct Row
    {
        const char* what;
        Edit edit;
        QList<LinkedAccount> other;  // the other card's links
        QSet<QString> otherMessages; // those read from messaging entries
        QStringList links;           // the other card's afterwards: handle, "message" or "social"
    };
    const Row rows[] = {
        {"a messaging link changed that the other card holds: its entry, still messaging",
         handle("telegram", "annberg"),
         {{"b1", LinkService::telegram, "annab"}},
         {"b1"},
         {"annberg message"}},
        {"a messaging link changed that the other card lacks: new there, messaging",
         handle("telegram", "annberg"),
         {},
         {},
         {"annberg message"}},
        {"a messaging link changed, the other card holds the social links only",
         handle("telegram", "annberg"),
         {{"b2", LinkService::instagram, "ann.b"}},
         {},
         {"ann.b social", "annberg message"}},
        {"a social link changed that the other card lacks: new there, social",
         handle("instagram", "ann.berg"),
         {{"b1", LinkService::telegram, "annab"}},
         {"b1"},
         {"ann.berg social", "annab message"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ContactDraft after = before;
        row.edit(after);
        ContactDraft other;
        other.id = QStringLiteral("B");
        other.links = row.other;
        other.messageLinkIDs = row.otherMessages;
        const CardMirror::CardWrite w = CardMirror::forCard(before, after, other, other);
        QStringList links;
        for (const LinkedAccount& l : w.draft.links)
            links << l.handle + (w.draft.messageLinkIDs.contains(l.id) ? " message" : " social");
        links.sort();
        EXPECT_EQ(links, row.links);
        EXPECT_TRUE(w.lost.isEmpty()) << w.lost.join(", ").toStdString();
    }
}

// The store names an entry by its value and its rank among the entries of
// that value: a number another program wrote before the card's entry of
// that value takes the entry's name. On the card read now as on the card
// the user's copy came from, such a name says nothing.
TEST(CardMirrorTest, AnEntryOfOneValueIsFoundByWhatItSaysNotByTheNameAnotherEntryTook)
{
    const QLocale was;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    using Field = ContactDraft::Field;
    const QString home = labels::home;
    const QString mobile = labels::phoneMobile;
    const QString work = labels::work;
    struct Row
    {
        const char* what;
        Edit edit;
        QStringList phones; // the other card's afterwards, label and value
    };
    const Row rows[] = {
        {"the user changes the number",
         [](ContactDraft& d) { d.phones[0].value = "(312) 555-0827"; },
         {mobile + " (312) 555-0826", home + " (312) 555-0827", work + " (312) 555-0901"}},
        {"the user relabels the number",
         [&](ContactDraft& d) { d.phones[0].label = work; },
         {mobile + " (312) 555-0826", work + " (312) 555-0826", work + " (312) 555-0901"}},
        {"the user removes the number",
         [](ContactDraft& d) { d.phones.removeFirst(); },
         {mobile + " (312) 555-0826", work + " (312) 555-0901"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ContactDraft before;
        before.id = QStringLiteral("A");
        before.phones = {Field{"a1", home, "(312) 555-0826"}, Field{"a2", work, "(312) 555-0901"}};
        ContactDraft after = before;
        row.edit(after);
        // The other card as the user's copy was read, and as another program
        // left it: its mobile of the home number's value written first, so
        // the mobile took the home number's name.
        ContactDraft base;
        base.id = QStringLiteral("B");
        base.phones = {Field{"X0", home, "(312) 555-0826"}, Field{"Y0", work, "(312) 555-0901"}};
        ContactDraft now = base;
        now.phones = {Field{"X0", mobile, "(312) 555-0826"}, Field{"X1", home, "(312) 555-0826"},
                      Field{"Y0", work, "(312) 555-0901"}};
        const CardMirror::CardWrite w = CardMirror::forCard(before, after, base, now);
        QStringList phones;
        for (const Field& f : w.draft.phones)
            phones << f.label + " " + f.value;
        EXPECT_EQ(phones, row.phones);
        EXPECT_TRUE(w.lost.isEmpty()) << w.lost.join(", ").toStdString();
    }
    QLocale::setDefault(was);
}


// What the user left of an entry stays as the other card has it, part by
// part: its label where the user changed only the number, its form of the
// number where the user changed only the label; a number the user adds that
// the card holds already stays as the card holds it; an entry the user
// changes pairs with the card's only by the number it held, never by its
// label, so a number only the saved card held is new to the other card.
// Nothing there is lost where the card keeps all it had of its own.
TEST(CardMirrorTest, WhatTheUserLeftOfAnEntryStaysAsTheOtherCardHasIt)
{
    const QLocale was;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    using Field = ContactDraft::Field;
    const QString mobile = labels::phoneMobile;
    const QString iPhone = labels::phoneIPhone;
    const QString fax = labels::phoneWorkFax;
    const QString work = labels::work;
    const QString home = labels::home;
    struct Row
    {
        const char* what;
        QList<Field> saved; // the saved card's numbers as the user's copy read them
        Edit edit;
        QList<Field> other;  // the other card's
        QStringList phones;  // the other card's afterwards, label and value
        QStringList lost;
    };
    const Row rows[] = {
        {"label left: the number changed under the other card's own label",
         {{"a1", mobile, "(312) 555-0101"}},
         [](ContactDraft& d) { d.phones[0].value = "(312) 555-0199"; },
         {{"b1", iPhone, "+1 312-555-0101"}},
         {iPhone + " (312) 555-0199"},
         {}},
        {"label left, the other card's label in capitals of its own",
         {{"a1", home, "(312) 555-0101"}},
         [](ContactDraft& d) { d.phones[0].value = "(312) 555-0199"; },
         {{"b1", "HOME", "3125550101"}},
         {"HOME (312) 555-0199"},
         {}},
        {"value left: the label changed on the other card's own form of the number",
         {{"a1", mobile, "(312) 555-0101"}},
         [&](ContactDraft& d) { d.phones[0].label = work; },
         {{"b1", mobile, "+1 312-555-0101"}},
         {work + " +1 312-555-0101"},
         {}},
        {"an addition the other card holds under another label: its entry stays",
         {{"a1", home, "(312) 555-0120"}},
         [&](ContactDraft& d) { d.phones << Field{"a2", mobile, "(312) 555-0101"}; },
         {{"b1", iPhone, "+1 312-555-0101"}, {"b2", home, "(312) 555-0120"}},
         {iPhone + " +1 312-555-0101", home + " (312) 555-0120"},
         {}},
        {"a number only the saved card holds changed: new to the other card, whose own of that label stays",
         {{"a1", fax, "(312) 555-0300"}},
         [](ContactDraft& d) { d.phones[0].value = "(312) 555-0311"; },
         {{"b1", fax, "(312) 555-0400"}},
         {fax + " (312) 555-0400", fax + " (312) 555-0311"},
         {}},
        {"a number changed to one the other card holds already: the old one goes, that entry stays",
         {{"a1", mobile, "(312) 555-0101"}},
         [](ContactDraft& d) { d.phones[0].value = "(312) 555-0199"; },
         {{"b1", mobile, "(312) 555-0101"}, {"b2", iPhone, "+1 312 555 0199"}},
         {iPhone + " +1 312 555 0199"},
         {}},
        {"a number removed that the other card writes its own way under its own label",
         {{"a1", mobile, "(312) 555-0101"}, {"a2", home, "(312) 555-0120"}},
         [](ContactDraft& d) { d.phones.removeFirst(); },
         {{"b1", iPhone, "+1 312-555-0101"}, {"b2", home, "(312) 555-0120"}},
         {home + " (312) 555-0120"},
         {}},
        {"the label changed where the other card has a label of its own: the user's, and the card's is lost",
         {{"a1", mobile, "(312) 555-0101"}},
         [&](ContactDraft& d) { d.phones[0].label = work; },
         {{"b1", iPhone, "+1 312-555-0101"}},
         {work + " +1 312-555-0101"},
         {"phone"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ContactDraft before;
        before.id = QStringLiteral("A");
        before.phones = row.saved;
        ContactDraft after = before;
        row.edit(after);
        ContactDraft other;
        other.id = QStringLiteral("B");
        other.phones = row.other;
        const CardMirror::CardWrite w = CardMirror::forCard(before, after, other, other);
        QStringList phones;
        for (const Field& f : w.draft.phones)
            phones << f.label + " " + f.value;
        phones.sort();
        QStringList want = row.phones;
        want.sort();
        EXPECT_EQ(phones, want);
        EXPECT_EQ(w.lost, row.lost);
    }
    QLocale::setDefault(was);
}

// The same of e-mail addresses: the other card's label where the user
// changed only the address, its own form where the user changed only the
// label, and its entry where the user adds an address it holds.
TEST(CardMirrorTest, WhatTheUserLeftOfAnEMailStaysAsTheOtherCardHasIt)
{
    using Field = ContactDraft::Field;
    const QString home = labels::home;
    const QString work = labels::work;
    const QList<Field> old = {Field{"a1", home, "ann@old.test"}};
    struct Row
    {
        const char* what;
        QList<Field> saved;
        Edit edit;
        QStringList emails;
    };
    const Row rows[] = {
        {"the address changed", old, [](ContactDraft& d) { d.emails[0].value = "ann@new.test"; },
         {home.toUpper() + " ann@new.test"}},
        {"the label changed", old, [&](ContactDraft& d) { d.emails[0].label = work; }, {work + " Ann@Old.test"}},
        {"added again", {}, [&](ContactDraft& d) { d.emails << Field{"a2", work, "ann@old.test"}; },
         {home.toUpper() + " Ann@Old.test"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ContactDraft before;
        before.id = QStringLiteral("A");
        before.emails = row.saved;
        ContactDraft after = before;
        row.edit(after);
        ContactDraft other;
        other.id = QStringLiteral("B");
        other.emails = {Field{"b1", home.toUpper(), "Ann@Old.test"}};
        const CardMirror::CardWrite w = CardMirror::forCard(before, after, other, other);
        QStringList emails;
        for (const Field& f : w.draft.emails)
            emails << f.label + " " + f.value;
        EXPECT_EQ(emails, row.emails);
        EXPECT_TRUE(w.lost.isEmpty()) << w.lost.join(", ").toStdString();
    }
}


// A person's three cards, their numbers read in one comparison: a number
// written without its code is the one another card writes with the code of
// the user's country, where cards write those digits under two codes, so
// the digits under the other code are another number on every card. Read
// card by card, or step by step, the card holding only the other code's
// would take it for the user's number.
TEST(CardMirrorTest, TheNumbersOfAllThePersonsCardsAreReadAsOne)
{
    const QLocale was;
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    using Field = ContactDraft::Field;
    const QString mobile = labels::phoneMobile;
    const QString work = labels::work;
    const QString national = QStringLiteral("06 12 34 56 78");
    const QString french = QStringLiteral("+33 6 12 34 56 78");
    const QString dutch = QStringLiteral("+31 6 12 34 56 78");
    struct Row
    {
        const char* what;
        Edit edit;
        QList<Field> other;                // the other card as the user's copy was read
        std::optional<QList<Field>> now;   // as another device left it since
        QStringList phones;                // the other card's afterwards
        QStringList lost;
    };
    const Row rows[] = {
        {"the number changed: the card holding the Dutch number keeps it and gets the user's",
         [](ContactDraft& d) { d.phones[0].value = "06 99 88 77 66"; },
         {{"b1", mobile, dutch}},
         {},
         {mobile + " " + dutch, mobile + " 06 99 88 77 66"},
         {}},
        {"the number changed: the card writing it with its code takes it",
         [](ContactDraft& d) { d.phones[0].value = "06 99 88 77 66"; },
         {{"b1", mobile, french}},
         {},
         {mobile + " 06 99 88 77 66"},
         {}},
        {"relabelled, another device having made the card's number the Dutch one: its version is lost",
         [&](ContactDraft& d) { d.phones[0].label = work; },
         {{"b1", mobile, national}},
         QList<Field>{{"b9", mobile, dutch}},
         {work + " " + national},
         {"phone"}},
        {"relabelled, another device having written the card's number with its code: the user's label on it",
         [&](ContactDraft& d) { d.phones[0].label = work; },
         {{"b1", mobile, national}},
         QList<Field>{{"b9", mobile, french}},
         {work + " " + french},
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ContactDraft before;
        before.id = QStringLiteral("A");
        before.phones = {Field{"a1", mobile, national}};
        ContactDraft after = before;
        row.edit(after);
        ContactDraft base;
        base.id = QStringLiteral("B");
        base.phones = row.other;
        const ContactDraft now = row.now ? [&] {
            ContactDraft d = base;
            d.phones = *row.now;
            return d;
        }()
                                         : base;
        // The person's third card holds both numbers the other cards may mean.
        ContactDraft third;
        third.id = QStringLiteral("C");
        third.phones = {Field{"c1", mobile, french}, Field{"c2", QStringLiteral("NL"), dutch}};
        const PhoneReading phones = EntryPairing::phonesOf({&before, &after, &base, &now, &third});
        const CardMirror::CardWrite w = CardMirror::forCard(before, after, base, now, phones);
        QStringList got;
        for (const Field& f : w.draft.phones)
            got << f.label + " " + f.value;
        got.sort();
        QStringList want = row.phones;
        want.sort();
        EXPECT_EQ(got, want);
        EXPECT_EQ(w.lost, row.lost);
    }
    QLocale::setDefault(was);
}

} // namespace
