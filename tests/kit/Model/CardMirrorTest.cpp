// A save's change of one card of a person as a change of the person's other
// card (CardMirror::forCard): the user's relabel of a date, related name,
// social or messaging entry reaches the other card's entry it pairs with.
#include "Platform/ContactStore/Labels.h"
#include "SolContactsKit/Model/CardMirror.h"
#include "SolContactsKit/Model/ExLabel.h"

#include <optional>
#include <gtest/gtest.h>

using namespace sol;

namespace {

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

} // namespace
