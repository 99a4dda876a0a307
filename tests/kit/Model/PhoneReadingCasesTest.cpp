// A phone number written without its country code means one number wherever
// it is compared: in the three versions of a change, and on every card of a
// person. Read one way in one version (beside numbers of another country) and
// another way in the next, it is lost, doubled or taken for a conflict. Each
// table below is written as a user of one country keeps a card (only that
// country's numbers without a code), at the level where the write is made:
// the three-way change, the user's change mirrored to the person's other
// card, and Sync from Primary.
#include "SolContactsKit/Model/CardChange.h"
#include "SolContactsKit/Model/CardMirror.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <algorithm>

using namespace sol;

namespace {

using Field = ContactDraft::Field;

// The user's locale for one row, the one before it back afterwards.
class LocaleFor
{
public:
    explicit LocaleFor(const char* name) { QLocale::setDefault(QLocale(QString::fromLatin1(name))); }
    ~LocaleFor() { QLocale::setDefault(m_was); }
    LocaleFor(const LocaleFor&) = delete;
    LocaleFor& operator=(const LocaleFor&) = delete;

private:
    QLocale m_was;
};

// "id label:value" entries, one per text.
QList<Field> phones(const QStringList& texts)
{
    QList<Field> out;
    for (const QString& t : texts) {
        const QString rest = t.section(QLatin1Char(' '), 1);
        out << Field{t.section(QLatin1Char(' '), 0, 0), rest.section(QLatin1Char(':'), 0, 0),
                     rest.section(QLatin1Char(':'), 1)};
    }
    return out;
}

ContactDraft card(const char* id, const QStringList& texts)
{
    ContactDraft d;
    d.id = QString::fromLatin1(id);
    d.givenName = QStringLiteral("Ann");
    d.phones = phones(texts);
    return d;
}

// "label:value" of each number, sorted: what the card holds, however many
// times, whatever the order.
QStringList held(const QList<Field>& fields)
{
    QStringList out;
    for (const Field& f : fields)
        out << f.label + QLatin1Char(':') + f.value;
    out.sort();
    return out;
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Whether `kinds` (a write's conflicts or losses) names phones, the kinds
// shown where it does not.
::testing::AssertionResult namesPhones(const QStringList& kinds, bool want)
{
    if (kinds.contains(QStringLiteral("phone")) == want)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << (want ? "no phone in [" : "a phone in [")
                                         << kinds.join(QStringLiteral(", ")).toStdString() << "]";
}

// The three-way change: the card as the editor read it (base), the user's
// version of it and the card as another device left it. Rows are what a user
// saw go wrong; each names the number it is about.
struct RebaseRow
{
    const char* what;
    const char* locale;
    QStringList base;
    QStringList mine;
    QStringList theirs;
    QStringList result;
    bool conflict;
};

void checkRebase(const RebaseRow& row)
{
    SCOPED_TRACE(std::string(row.locale) + ": " + row.what);
    const LocaleFor locale(row.locale);
    const ContactDraft base = card("card", row.base);
    const ContactDraft edited = card("card", row.mine);
    const ContactDraft current = card("card", row.theirs);
    const CardChange::Rebased r = CardChange::rebase(base, edited, current);
    EXPECT_EQ(held(r.draft.phones), sorted(row.result));
    EXPECT_TRUE(namesPhones(r.conflicts, row.conflict));
}

// While the editor is open another device writes the card's numbers: the
// other numbers of each version (of other countries) never change how a
// number written without its code reads.
TEST(PhoneReadingRebase, ANumberReadsOneWayInAllThreeVersions)
{
    const RebaseRow rows[] = {
        {"both add one number: the number neither touched stays, the added one once",
         "fr_FR",
         {"b1 work:+34-683-050-330", "b2 mobile:0188265991"},
         {"b1 work:+34-683-050-330", "b2 mobile:0188265991", "u1 work:+33 768 723 196"},
         {"b1 work:+34-683-050-330", "b2 mobile:0188265991", "r1 work:+33 768 723 196"},
         {"work:+34-683-050-330", "mobile:0188265991", "work:+33 768 723 196"},
         false},
        {"both remove one number, the user relabels another: the national mobile stays",
         "de_DE",
         {"b1 work:+1-512-625-7648", "b2 office:0170 159 081 82", "b3 boss:+49 309 992 7382"},
         {"b2 office:0170 159 081 82", "b3 iPhone:+49 309 992 7382"},
         {"b2 office:0170 159 081 82", "b3 boss:+49 309 992 7382"},
         {"office:0170 159 081 82", "iPhone:+49 309 992 7382"},
         false},
        {"each side adds numbers of other countries: the national one stays",
         "de_CH",
         {"b1 mobile:+34620384590", "b2 boss:079 820 36 58"},
         {"b1 mobile:+34620384590", "b2 boss:079 820 36 58", "u1 work:+41 44 668 18 00",
          "u2 home:+41 31 322 21 11"},
         {"b1 mobile:+34620384590", "b2 boss:079 820 36 58", "r1 other:+1 (303) 596-6035"},
         {"mobile:+34620384590", "boss:079 820 36 58", "work:+41 44 668 18 00", "home:+41 31 322 21 11",
          "other:+1 (303) 596-6035"},
         false},
        {"both add one national number beside an international one: once",
         "nl_NL",
         {"b1 mobile:+34-915-107-260"},
         {"b1 mobile:+34-915-107-260", "u1 main:0031 616 509 962", "u2 iPhone:06-56458898"},
         {"b1 mobile:+34-915-107-260", "r1 iPhone:06-56458898"},
         {"mobile:+34-915-107-260", "main:0031 616 509 962", "iPhone:06-56458898"},
         false},
        {"the user relabels, the other device rewrites and removes the foreign number",
         "en_US",
         {"b1 main:1 713 889 0452", "b2 main:+31 635 682 975"},
         {"b1 office:1 713 889 0452", "b2 main:+31 635 682 975"},
         {"r1 main:(713) 889-0452"},
         {"office:(713) 889-0452"},
         false},
        {"the user removes a number the other device only rewrote",
         "en_US",
         {"b1 private:+31632950195", "b2 cabin:212-818-5207", "b3 cabin:415-435-0111"},
         {"b1 private:+31632950195", "b3 cabin:415-435-0111"},
         {"b1 private:+31632950195", "r2 cabin:1 212 818 5207", "r3 cabin:1 415 435 0111"},
         {"private:+31632950195", "cabin:1 415 435 0111"},
         false},
        {"the user relabels a number the other device rewrote beside a new one",
         "en_GB",
         {"b1 other:+44 787 170 7112", "b2 main:02087929611", "b3 iPhone:0034 626 459 937"},
         {"b1 other:+44 787 170 7112", "b2 private:02087929611", "b3 iPhone:0034 626 459 937"},
         {"b1 other:+44 787 170 7112", "r2 main:(020) 8792 9611", "b3 iPhone:0034 626 459 937",
          "r4 mobile:+44-782-677-1645"},
         {"other:+44 787 170 7112", "private:(020) 8792 9611", "iPhone:0034 626 459 937",
          "mobile:+44-782-677-1645"},
         false},
        {"the user deletes a number the other device wrote with +44 (0)",
         "en_GB",
         {"b1 mobile:07911 123456", "b2 work:+49 30 1234567"},
         {"b2 work:+49 30 1234567"},
         {"r1 mobile:+44 (0)7911 123456", "b2 work:+49 30 1234567"},
         {"work:+49 30 1234567"},
         false},
        // One national number in two countries is two numbers: neither
        // side's addition is taken for the other's.
        {"the user adds a Polish number, the other device a French one of the same digits",
         "pl_PL",
         {"b1 home:+48 22 111 22 33"},
         {"b1 home:+48 22 111 22 33", "u1 work:+48 12 345 80 98"},
         {"b1 home:+48 22 111 22 33", "r1 work:+33 1 23 45 80 98"},
         {"home:+48 22 111 22 33", "work:+48 12 345 80 98", "work:+33 1 23 45 80 98"},
         false},
        // The store names an entry by its value: the swap moves no
        // identifier, but two numbers that differ only in their extension
        // are two numbers.
        {"the other device swaps two extensions of one number while the user changes one",
         "en_US",
         {"s12 work:+1 312-555-1931 ext. 12", "s13 work:+1 312-555-1931 ext. 13"},
         {"s12 work:+1 312-555-1931 ext. 14", "s13 work:+1 312-555-1931 ext. 13"},
         {"s13 work:+1 312-555-1931 ext. 13", "s12 work:+1 312-555-1931 ext. 12"},
         {"work:+1 312-555-1931 ext. 13", "work:+1 312-555-1931 ext. 14"},
         false},
    };
    for (const RebaseRow& row : rows)
        checkRebase(row);
}

// A number written nationally and the same number written with its code are
// one number: the other device saves the card again, writing its numbers
// the other way, while the user relabels one, and the card holds the
// rewrite under the user's label, once, with no conflict. Beside it another
// number of its label, rewritten too, so that only its value finds it
// again. The trunk 0 of a short national
// number goes, Italy's 0 stays part of the number, and "00" is the
// international prefix only where what follows is a number abroad.
TEST(PhoneReadingRebase, ANumberRewrittenWithOrWithoutItsCodeIsOneNumber)
{
    struct Row
    {
        const char* what;
        const char* locale;
        const char* was;
        const char* now;
        // Another number of the label, as the base and the other device write it.
        const char* beside;
        const char* besideNow;
        // Whether `was` and `now` are one number.
        bool same;
    };
    const Row rows[] = {
        {"a Berlin number of ten digits with its trunk 0", "de_DE", "030 1234567", "+49 30 1234567", "030 7654321",
         "+49 30 7654321", true},
        {"a Zurich number of ten digits with its trunk 0", "de_CH", "044 123 45 67", "+41 44 123 45 67",
         "044 765 43 21", "+41 44 765 43 21", true},
        {"a Zurich number written with +41 (0)", "de_CH", "044 123 45 67", "+41 (0)44 123 45 67", "044 765 43 21",
         "+41 (0)44 765 43 21", true},
        {"a Rome number keeps its 0 written with +39", "it_IT", "06 1234 5678", "+39 06 1234 5678", "06 8765 4321",
         "+39 06 8765 4321", true},
        {"a Rome number written with +39, then nationally", "it_IT", "+39 06 1234 5678", "06 1234 5678",
         "+39 06 8765 4321", "06 8765 4321", true},
        {"a Rome number written with 0039 abroad", "en_US", "+39 06 1234 5678", "0039 06 1234 5678",
         "(212) 607-0194", "001 212 607 0194", true},
        // In Brazil "00" and a carrier's two digits dial abroad: "0041 44 …"
        // through carrier 41 is a London number, not "+41 44 …", which is no
        // number in Switzerland.
        {"00, a carrier and a London number", "pt_BR", "0041 44 20 7946 0958", "+44 20 7946 0958",
         "(11) 3456-7890", "+55 11 3456-7890", true},
        {"00, a carrier and a New York number", "pt_BR", "0031 1 212 555 0100", "+1 212-555-0100", "(11) 3456-7890",
         "(11) 3456-7890", true},
        // Without its 0 an Italian landline's digits are another number, a
        // mobile's: the other device changed what the user relabelled.
        {"a landline is not the mobile of its digits without the 0", "it_IT", "0331 234567", "+39 331 234567",
         "06 8765 4321", "+39 06 8765 4321", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.locale) + ": " + row.what);
        const LocaleFor locale(row.locale);
        const QString was = QString::fromUtf8(row.was);
        const QString now = QString::fromUtf8(row.now);
        const QString beside = QStringLiteral("b2 home:") + QString::fromUtf8(row.beside);
        const QString besideNow = QString::fromUtf8(row.besideNow);
        const ContactDraft base = card("card", {QStringLiteral("b1 home:") + was, beside});
        const ContactDraft edited = card("card", {QStringLiteral("b1 work:") + was, beside});
        const ContactDraft current =
            card("card", {QStringLiteral("r1 home:") + now, QStringLiteral("r2 home:") + besideNow});
        const CardChange::Rebased r = CardChange::rebase(base, edited, current);
        const QStringList got = held(r.draft.phones);
        EXPECT_TRUE(namesPhones(r.conflicts, !row.same));
        if (row.same)
            EXPECT_EQ(got, sorted({QStringLiteral("work:") + now, QStringLiteral("home:") + besideNow}));
        else
            EXPECT_TRUE(got.contains(QStringLiteral("work:") + was)) << got.join(QStringLiteral("; ")).toStdString();
    }
}

// The user's change of card A (before → after) as the write of the person's
// card B (read as `b` both when the user's copy was read and now: no other
// device): B's numbers afterwards, and whether the write loses a version of
// B's own.
struct MirrorRow
{
    const char* what;
    const char* locale;
    QStringList before;
    QStringList after;
    QStringList b;
    QStringList result;
    bool lost;
};

TEST(PhoneReadingMirror, TheUsersChangeReachesTheOtherCardsNumberWhateverItsNeighbours)
{
    const QString brazil = QStringLiteral("a2 mobile:(11) 91234-5678");
    const QStringList brazilB = {"b1 work:+55 11 3456-7890", "b2 mobile:(11) 91234-5678",
                                 "b3 mobile:(21) 99876-5432"};
    const QString china = QStringLiteral("a2 mobile:138 1234 5678");
    const QStringList chinaB = {"b1 work:+86 10 6552 9988", "b2 mobile:138 1234 5678", "b3 mobile:139 8765 4321"};
    const MirrorRow rows[] = {
        {"a Brazilian mobile changed beside a Portuguese number", "pt_BR",
         {"a1 home:+351 21 123 4567", brazil}, {"a1 home:+351 21 123 4567", "a2 mobile:(11) 98888-7777"}, brazilB,
         {"work:+55 11 3456-7890", "mobile:(11) 98888-7777", "mobile:(21) 99876-5432"}, false},
        {"a Brazilian mobile removed beside a Portuguese number", "pt_BR",
         {"a1 home:+351 21 123 4567", brazil}, {"a1 home:+351 21 123 4567"}, brazilB,
         {"work:+55 11 3456-7890", "mobile:(21) 99876-5432"}, false},
        {"a Chinese mobile changed beside a US number", "zh_CN",
         {"a1 home:+1 415 555 0100", china}, {"a1 home:+1 415 555 0100", "a2 mobile:138 8888 7777"}, chinaB,
         {"work:+86 10 6552 9988", "mobile:138 8888 7777", "mobile:139 8765 4321"}, false},
        {"a Chinese mobile removed beside a US number", "zh_CN",
         {"a1 home:+1 415 555 0100", china}, {"a1 home:+1 415 555 0100"}, chinaB,
         {"work:+86 10 6552 9988", "mobile:139 8765 4321"}, false},
        {"a Chinese mobile changed, the user in the United States", "en_US",
         {"a1 home:+1 415 555 0100", china}, {"a1 home:+1 415 555 0100", "a2 mobile:138 8888 7777"}, chinaB,
         {"work:+86 10 6552 9988", "mobile:138 8888 7777", "mobile:139 8765 4321"}, false},
        {"a Chinese mobile removed, the user in the United States", "en_US",
         {"a1 home:+1 415 555 0100", china}, {"a1 home:+1 415 555 0100"}, chinaB,
         {"work:+86 10 6552 9988", "mobile:139 8765 4321"}, false},
        // "1 512 237 3075" also reads as a valid German mobile.
        {"a number added beside a national number written with its trunk 1 and a German one", "en_US",
         {"a1 mobile:1 512 237 3075", "a2 work:+49 30 2612 4410"},
         {"a1 mobile:1 512 237 3075", "a2 work:+49 30 2612 4410", "a3 home:+1 (512) 577-6541"},
         {"b1 mobile:+1-512-237-3075", "b2 work:+1 212 607 0194"},
         {"mobile:+1-512-237-3075", "work:+1 212 607 0194", "home:+1 (512) 577-6541"}, false},
        {"a Berlin number relabelled beside a British one: the card keeps its form", "de_DE",
         {"a1 home:030 34789351", "a2 work:+44 7771 374339"},
         {"a1 main:030 34789351", "a2 work:+44 7771 374339"},
         {"b1 home:+49 30 34789351", "b2 work:+49 30 83625886"},
         {"main:+49 30 34789351", "work:+49 30 83625886"}, false},
    };
    for (const MirrorRow& row : rows) {
        SCOPED_TRACE(std::string(row.locale) + ": " + row.what);
        const LocaleFor locale(row.locale);
        const ContactDraft before = card("A", row.before);
        const ContactDraft after = card("A", row.after);
        const ContactDraft b = card("B", row.b);
        const CardMirror::CardWrite write = CardMirror::forCard(before, after, b, b);
        EXPECT_EQ(held(write.draft.phones), sorted(row.result));
        EXPECT_TRUE(namesPhones(write.lost, row.lost));
    }
}

// Sync from Primary writes card A's numbers over card B: B loses a number
// only where A does not hold it in any form, and each of B's numbers A holds
// keeps B's entry (its identifier), so nothing is removed and added again.
struct SyncRow
{
    const char* what;
    const char* locale;
    QStringList a;
    QStringList b;
    bool lost;
};

TEST(PhoneReadingSync, ANumberTheSourceHoldsInAnyFormIsNoLoss)
{
    const SyncRow rows[] = {
        {"B's numbers as B writes them, beside Portuguese numbers on A", "pt_BR",
         {"a1 home:+351 21 123 4567", "a2 home:+351 21 765 4321", "a3 work:+55 11 3456-7890",
          "a4 mobile:(11) 91234-5678"},
         {"b1 work:+55 11 3456-7890", "b2 mobile:(11) 91234-5678"}, false},
        {"B's numbers written another way, beside a German number on A", "en_US",
         {"a1 mobile:1 512 237 3075", "a2 work:+49 30 2612 4410", "a3 work:+1 212 607 0194"},
         {"b1 mobile:+1-512-237-3075", "b2 work:+1 212 607 0194"}, false},
        {"a number of B's that A lacks is lost", "pt_BR",
         {"a1 home:+351 21 123 4567", "a3 work:+55 11 3456-7890"},
         {"b1 work:+55 11 3456-7890", "b2 mobile:(11) 91234-5678"}, true},
    };
    for (const SyncRow& row : rows) {
        SCOPED_TRACE(std::string(row.locale) + ": " + row.what);
        const LocaleFor locale(row.locale);
        const ContactDraft a = card("A", row.a);
        const ContactDraft b = card("B", row.b);
        const QStringList lost = CardMirror::lostToSync(b, a);
        EXPECT_TRUE(namesPhones(lost, row.lost));
        if (row.lost)
            continue;
        // Each of B's numbers is written over B's own entry.
        const ContactDraft change = CardMirror::asChangeOf(a, b);
        for (const Field& mine : b.phones)
            EXPECT_EQ(std::count_if(change.phones.cbegin(), change.phones.cend(),
                                    [&](const Field& f) { return f.id == mine.id; }),
                      1)
                << mine.value.toStdString() << " is not written over B's entry";
    }
}

} // namespace
