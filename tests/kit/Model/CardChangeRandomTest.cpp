// The three-way change over thousands of random cases. Each case makes a
// random card (the copy the user saw), a random edit by the user and a random
// edit by another program (add, remove, change a value, relabel, write a value
// another way, reorder, save the whole card again under new identifiers, add
// the same value as the user, change or clear single fields), tracking every
// entry through the three versions by a tag of its own, never by the
// identifiers the versions give it. From that the exact expected card is
// known: every change of the user's is on it, every change of the other
// program's the user did not touch is on it, nothing either side replaced is
// left and nothing is doubled; a conflict is told exactly when both changed or
// removed one entry to different meanings.
//
// SOL_CARD_CHANGE_SEED=n runs from seed n, SOL_CARD_CHANGE_CASES=n that many.
#include "SolContactsKit/Model/CardChange.h"

#include <QRandomGenerator>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

using namespace sol;

namespace {

using Field = ContactDraft::Field;
using Address = ContactDraft::Address;

const QStringList labels = {QStringLiteral("home"), QStringLiteral("work"), QStringLiteral("other")};

// One kind of listed entry: where it sits in a draft, a value of its own for
// each number, the same value written another way, and how it reads.
struct Phones
{
    using Entry = Field;
    static constexpr const char* name = "phone";
    static QList<Field>& list(ContactDraft& d) { return d.phones; }
    static Field make(const QString& id, const QString& label, int n)
    {
        return {id, label, QStringLiteral("312-555-%1").arg(n, 4, 10, QLatin1Char('0'))};
    }
    static void reformat(Field& f) { f.value = QStringLiteral("+1 (312) 555 ") + f.value.right(4); }
    static bool same(const Field& a, const Field& b)
    {
        return ContactDraft::phoneKey(a.value) == ContactDraft::phoneKey(b.value);
    }
    static QString show(const Field& f) { return f.id + QLatin1Char(' ') + f.label + QLatin1Char(':') + f.value; }
};

struct Emails
{
    using Entry = Field;
    static constexpr const char* name = "e-mail";
    static QList<Field>& list(ContactDraft& d) { return d.emails; }
    static Field make(const QString& id, const QString& label, int n)
    {
        return {id, label, QStringLiteral("p%1@mail.test").arg(n)};
    }
    static void reformat(Field& f) { f.value = f.value.toUpper(); }
    static bool same(const Field& a, const Field& b)
    {
        return ContactDraft::entryKey(a.value) == ContactDraft::entryKey(b.value);
    }
    static QString show(const Field& f) { return Phones::show(f); }
};

struct Urls
{
    using Entry = Field;
    static constexpr const char* name = "web address";
    static QList<Field>& list(ContactDraft& d) { return d.urls; }
    static Field make(const QString& id, const QString& label, int n)
    {
        return {id, label, QStringLiteral("https://site%1.test/a").arg(n)};
    }
    static void reformat(Field& f) { f.value = QStringLiteral(" ") + f.value.toUpper(); }
    static bool same(const Field& a, const Field& b) { return Emails::same(a, b); }
    static QString show(const Field& f) { return Phones::show(f); }
};

struct Addresses
{
    using Entry = Address;
    static constexpr const char* name = "address";
    static QList<Address>& list(ContactDraft& d) { return d.addresses; }
    static Address make(const QString& id, const QString& label, int n)
    {
        return {id,
                label,
                QStringLiteral("%1 Main St").arg(n),
                QStringLiteral("Springfield"),
                QStringLiteral("IL"),
                QString::number(60000 + n),
                QStringLiteral("USA")};
    }
    static void reformat(Address& a)
    {
        a.street = a.street.toUpper() + QLatin1Char('.');
        a.city = a.city.toUpper();
    }
    static bool same(const Address& a, const Address& b)
    {
        return ContactDraft::addressKey(a) == ContactDraft::addressKey(b)
               && a.city.toCaseFolded() == b.city.toCaseFolded();
    }
    static QString show(const Address& a)
    {
        return a.id + QLatin1Char(' ') + a.label + QLatin1Char(':')
               + QStringList{a.street, a.city, a.state, a.postalCode, a.country}.join(QLatin1Char(','));
    }
};

// The same meaning: the label (capitals aside) and the value as its kind compares it.
template<typename K>
bool sameMeaning(const typename K::Entry& a, const typename K::Entry& b)
{
    return a.label.toCaseFolded() == b.label.toCaseFolded() && K::same(a, b);
}

template<typename K>
bool sameEntry(const typename K::Entry& a, const typename K::Entry& b)
{
    return K::show(a).section(QLatin1Char(' '), 1) == K::show(b).section(QLatin1Char(' '), 1);
}

enum class Fate { kept, rewritten, changed, removed };

// One entry through the versions.
template<typename K>
struct Tracked
{
    using Entry = typename K::Entry;
    int tag = 0;
    std::optional<Entry> base;
    std::optional<Entry> mine;
    std::optional<Entry> theirs;
    // Added by both, of one value: one entry afterwards.
    bool shared = false;
};

struct Case
{
    ContactDraft base;
    ContactDraft edited;
    ContactDraft current;
    // What the result must be, kind by kind: each entry as it reads, in the
    // card's order (the user's own entries apart, in the user's order).
    QHash<QString, QStringList> fromCard;
    QHash<QString, QStringList> fromUser;
    QSet<QString> conflicts;
    ContactDraft expectedSingles;
};

class Generator
{
public:
    explicit Generator(quint32 seed) : m_random(seed) {}

    Case make()
    {
        Case c;
        c.base.id = QStringLiteral("card");
        c.base.givenName = QStringLiteral("Ann");
        m_reserialize = chance(20);
        m_reorder = m_reserialize || chance(25);
        singles(c);
        entries<Phones>(c);
        entries<Emails>(c);
        entries<Urls>(c);
        entries<Addresses>(c);
        return c;
    }

private:
    bool chance(int percent) { return int(m_random.bounded(100)) < percent; }
    int below(int n) { return int(m_random.bounded(n)); }
    QString label() { return labels[below(int(labels.size()))]; }

    void singles(Case& c)
    {
        using Member = QString NameAndWork::*;
        const std::pair<Member, const char*> texts[] = {
            {&NameAndWork::middleName, "middle name"}, {&NameAndWork::nickname, "nickname"},
            {&NameAndWork::organization, "company"},   {&NameAndWork::department, "department"},
            {&NameAndWork::jobTitle, "job title"},
        };
        c.edited = c.base;
        c.current = c.base;
        c.expectedSingles = c.base;
        for (const auto& [member, name] : texts) {
            const QString was = chance(60) ? QStringLiteral("was-") + QString::number(below(1000)) : QString();
            c.base.*member = was;
            const int user = below(10);
            const int other = below(10);
            const QString mine = user < 2 ? QString() : user < 4 ? QStringLiteral("mine") : was;
            const QString theirs = other < 2 ? QString() : other < 4 ? QStringLiteral("theirs") : was;
            c.edited.*member = mine;
            c.current.*member = theirs;
            c.expectedSingles.*member = mine != was ? mine : theirs;
            if (mine != was && theirs != was && theirs != mine)
                c.conflicts << QString::fromLatin1(name);
        }
        const auto date = [this] {
            return DateComponents{.year = 1960 + below(3), .month = 1 + below(2), .day = 1 + below(2)};
        };
        if (chance(50))
            c.base.birthday = date();
        c.edited.birthday = chance(30) ? (chance(50) ? std::optional(date()) : std::nullopt) : c.base.birthday;
        c.current.birthday = chance(30) ? (chance(50) ? std::optional(date()) : std::nullopt) : c.base.birthday;
        c.expectedSingles.birthday = c.edited.birthday != c.base.birthday ? c.edited.birthday : c.current.birthday;
        if (c.edited.birthday != c.base.birthday && c.current.birthday != c.base.birthday
            && c.current.birthday != c.edited.birthday)
            c.conflicts << QStringLiteral("birthday");
    }

    template<typename K>
    void entries(Case& c)
    {
        using Entry = typename K::Entry;
        QList<Tracked<K>> all;
        const int count = below(5);
        for (int i = 0; i < count; ++i) {
            Tracked<K> t;
            t.tag = ++m_tag;
            t.base = K::make(QStringLiteral("b%1").arg(t.tag), label(), ++m_value);
            all << t;
        }

        // The other program's fate of each entry first: a value it changes
        // must stay findable by its label, so of the entries it changes the
        // value of or removes, no two share a label.
        enum class Theirs { keep, value, relabel, reformat, remove };
        QList<Theirs> plan;
        for (qsizetype i = 0; i < all.size(); ++i) {
            const int r = below(100);
            plan << (r < 40 ? Theirs::keep
                     : r < 58 ? Theirs::value
                     : r < 68 ? Theirs::relabel
                     : r < 80 ? Theirs::reformat
                              : Theirs::remove);
        }
        for (qsizetype i = 0; i < all.size(); ++i) {
            if (plan[i] != Theirs::value)
                continue;
            for (qsizetype j = 0; j < all.size(); ++j)
                if (j != i && (plan[j] == Theirs::value || plan[j] == Theirs::remove)
                    && all[j].base->label == all[i].base->label)
                    plan[i] = Theirs::keep;
        }
        for (qsizetype i = 0; i < all.size(); ++i) {
            Tracked<K>& t = all[i];
            Entry theirs = *t.base;
            switch (plan[i]) {
            case Theirs::keep: break;
            case Theirs::value:
                theirs = K::make(otherID(), theirs.label, ++m_value);
                break;
            case Theirs::relabel: {
                QString other = label();
                while (other == theirs.label)
                    other = label();
                theirs.label = other;
                theirs.id = otherID();
                break;
            }
            case Theirs::reformat:
                K::reformat(theirs);
                theirs.id = otherID();
                break;
            case Theirs::remove: break;
            }
            if (plan[i] != Theirs::remove)
                t.theirs = theirs;
        }

        // The user's edit.
        for (Tracked<K>& t : all) {
            Entry mine = *t.base;
            const int r = below(100);
            if (r < 15) {
                continue; // removed
            } else if (r < 30) {
                const Entry fresh = K::make(mine.id, mine.label, ++m_value);
                mine = fresh;
            } else if (r < 40) {
                QString other = label();
                while (other == mine.label)
                    other = label();
                mine.label = other;
            } else if (r < 45) {
                K::reformat(mine);
            }
            t.mine = mine;
        }
        // Additions: the user's at random places, the other program's at
        // the end, some of one value on both sides.
        QList<Tracked<K>> added;
        for (int n = below(3); n > 0; --n) {
            Tracked<K> t;
            t.tag = ++m_tag;
            t.mine = K::make(QStringLiteral("u%1").arg(t.tag), label(), ++m_value);
            if (chance(35)) {
                t.shared = true;
                Entry theirs = K::make(otherID(), QStringLiteral("x-sync%1").arg(t.tag), m_value);
                if (chance(50))
                    K::reformat(theirs);
                t.theirs = theirs;
            }
            added << t;
        }
        for (int n = below(3); n > 0; --n) {
            Tracked<K> t;
            t.tag = ++m_tag;
            t.theirs = K::make(otherID(), QStringLiteral("x-sync%1").arg(t.tag), ++m_value);
            added << t;
        }

        // The versions' lists. The user's: the base's order with the user's
        // additions anywhere. The card's: the base's order (or reversed),
        // the additions after.
        QList<Tracked<K>> userOrder;
        for (const Tracked<K>& t : all)
            if (t.mine)
                userOrder << t;
        for (const Tracked<K>& t : added)
            if (t.mine)
                userOrder.insert(below(int(userOrder.size()) + 1), t);
        QList<Tracked<K>> cardOrder;
        for (const Tracked<K>& t : all)
            if (t.theirs)
                cardOrder << t;
        for (const Tracked<K>& t : added)
            if (t.theirs)
                cardOrder << t;
        if (m_reorder)
            std::reverse(cardOrder.begin(), cardOrder.end());
        if (m_reserialize) {
            // The whole card saved again by another device: new identifiers,
            // capitals in the labels, values written its own way.
            for (Tracked<K>& t : cardOrder) {
                t.theirs->id = otherID();
                t.theirs->label = t.theirs->label.toUpper();
                if (std::is_same_v<K, Phones>)
                    K::reformat(*t.theirs);
            }
        }

        QList<Entry>& baseList = K::list(c.base);
        QList<Entry>& mineList = K::list(c.edited);
        QList<Entry>& theirList = K::list(c.current);
        for (const Tracked<K>& t : all)
            baseList << *t.base;
        for (const Tracked<K>& t : userOrder)
            mineList << *t.mine;
        for (const Tracked<K>& t : cardOrder)
            theirList << *t.theirs;

        // What the result must be.
        const QString kind = QString::fromLatin1(K::name);
        QStringList& fromCard = c.fromCard[kind];
        QStringList& fromUser = c.fromUser[kind];
        bool conflict = false;
        QSet<int> onCard;
        for (const Tracked<K>& t : cardOrder) {
            onCard.insert(t.tag);
            const Entry& theirs = *t.theirs;
            if (!t.base) {
                if (t.shared) {
                    Entry e = *t.mine;
                    e.id = theirs.id;
                    fromCard << K::show(e);
                } else {
                    fromCard << K::show(theirs);
                }
                continue;
            }
            const Fate fate = sameEntry<K>(theirs, *t.base)   ? Fate::kept
                              : sameMeaning<K>(theirs, *t.base) ? Fate::rewritten
                                                                : Fate::changed;
            if (!t.mine) {
                conflict = conflict || fate == Fate::changed;
                continue;
            }
            if (sameEntry<K>(*t.mine, *t.base)) {
                fromCard << K::show(theirs);
                continue;
            }
            conflict = conflict || (fate == Fate::changed && !sameMeaning<K>(theirs, *t.mine));
            Entry e = *t.mine;
            e.id = theirs.id;
            fromCard << K::show(e);
        }
        for (const Tracked<K>& t : userOrder) {
            if (onCard.contains(t.tag))
                continue;
            if (t.base && sameEntry<K>(*t.mine, *t.base))
                continue; // kept by the user, removed by the other program
            if (t.base)
                conflict = true; // changed by the user, removed by the other program
            fromUser << K::show(*t.mine);
        }
        if (conflict)
            c.conflicts << kind;
    }

    QString otherID() { return QStringLiteral("o%1").arg(++m_ids); }

    QRandomGenerator m_random;
    bool m_reserialize = false;
    bool m_reorder = false;
    int m_tag = 0;
    int m_value = 0;
    int m_ids = 0;
};

QString dump(const ContactDraft& d)
{
    QStringList out;
    const std::pair<QString NameAndWork::*, const char*> texts[] = {
        {&NameAndWork::middleName, "middle"}, {&NameAndWork::nickname, "nickname"},
        {&NameAndWork::organization, "org"},  {&NameAndWork::department, "department"},
        {&NameAndWork::jobTitle, "title"},
    };
    for (const auto& [member, name] : texts)
        out << QStringLiteral("%1=%2").arg(QString::fromLatin1(name), d.*member);
    out << QStringLiteral("birthday=")
               + (d.birthday ? QStringLiteral("%1-%2-%3")
                                   .arg(d.birthday->year.value_or(0))
                                   .arg(d.birthday->month.value_or(0))
                                   .arg(d.birthday->day.value_or(0))
                             : QStringLiteral("none"));
    ContactDraft copy = d;
    for (const Field& f : copy.phones)
        out << QStringLiteral("TEL ") + Phones::show(f);
    for (const Field& f : copy.emails)
        out << QStringLiteral("EMAIL ") + Emails::show(f);
    for (const Field& f : copy.urls)
        out << QStringLiteral("URL ") + Urls::show(f);
    for (const Address& a : copy.addresses)
        out << QStringLiteral("ADR ") + Addresses::show(a);
    return out.join(QStringLiteral("\n  "));
}

// The result's entries of one kind, split into those in the card's order and
// the user's own, by the expected user's entries.
template<typename K>
QString checkKind(const Case& c, ContactDraft result)
{
    const QString kind = QString::fromLatin1(K::name);
    const QStringList wantCard = c.fromCard.value(kind);
    const QStringList wantUser = c.fromUser.value(kind);
    QStringList gotCard;
    QStringList gotUser;
    for (const auto& e : K::list(result)) {
        // An entry the user made and the card never held carries its own
        // identifier; the rest carry the card's.
        const QString shown = K::show(e);
        if (wantUser.contains(shown))
            gotUser << shown;
        else
            gotCard << shown;
    }
    if (gotCard != wantCard || gotUser != wantUser)
        return QStringLiteral("%1: want card's [%2] and user's [%3], got [%4] and [%5]")
            .arg(kind, wantCard.join(QStringLiteral("; ")), wantUser.join(QStringLiteral("; ")),
                 gotCard.join(QStringLiteral("; ")), gotUser.join(QStringLiteral("; ")));
    return {};
}

QString check(const Case& c)
{
    const CardChange::Rebased r = CardChange::rebase(c.base, c.edited, c.current);
    QStringList faults;
    for (const QString& fault : {checkKind<Phones>(c, r.draft), checkKind<Emails>(c, r.draft),
                                 checkKind<Urls>(c, r.draft), checkKind<Addresses>(c, r.draft)})
        if (!fault.isEmpty())
            faults << fault;
    ContactDraft singles = r.draft;
    singles.phones = c.expectedSingles.phones;
    singles.emails = c.expectedSingles.emails;
    singles.urls = c.expectedSingles.urls;
    singles.addresses = c.expectedSingles.addresses;
    if (singles != c.expectedSingles)
        faults << QStringLiteral("single fields: want\n  %1\ngot\n  %2").arg(dump(c.expectedSingles), dump(singles));
    const QSet<QString> told(r.conflicts.cbegin(), r.conflicts.cend());
    if (told != c.conflicts || told.size() != r.conflicts.size())
        faults << QStringLiteral("conflicts: want [%1], got [%2]")
                      .arg(QStringList(c.conflicts.cbegin(), c.conflicts.cend()).join(QStringLiteral(", ")),
                           r.conflicts.join(QStringLiteral(", ")));

    // Nothing changed on one side: the other side's version, exactly.
    const CardChange::Rebased untouched = CardChange::rebase(c.base, c.base, c.current);
    if (untouched.draft != c.current || !untouched.conflicts.isEmpty())
        faults << QStringLiteral("rebase(base, base, current) is not current:\n  %1").arg(dump(untouched.draft));
    const CardChange::Rebased alone = CardChange::rebase(c.base, c.edited, c.base);
    if (alone.draft != c.edited || !alone.conflicts.isEmpty())
        faults << QStringLiteral("rebase(base, edited, base) is not edited:\n  %1").arg(dump(alone.draft));
    if (faults.isEmpty())
        return {};
    return faults.join(QLatin1Char('\n')) + QStringLiteral("\nbase:\n  %1\nedited:\n  %2\ncurrent:\n  %3\nresult:\n  %4")
                                                .arg(dump(c.base), dump(c.edited), dump(c.current), dump(r.draft));
}

TEST(CardChangeRandom, EveryChangeOfEitherSideIsOnTheCardExactlyOnce)
{
    const quint32 first = qEnvironmentVariableIsSet("SOL_CARD_CHANGE_SEED")
                              ? quint32(qEnvironmentVariableIntValue("SOL_CARD_CHANGE_SEED"))
                              : 1;
    const int cases = qEnvironmentVariableIsSet("SOL_CARD_CHANGE_CASES")
                          ? qEnvironmentVariableIntValue("SOL_CARD_CHANGE_CASES")
                          : 5000;
    for (quint32 seed = first; seed < first + quint32(cases); ++seed) {
        const Case c = Generator(seed).make();
        const QString fault = check(c);
        if (!fault.isEmpty()) {
            ADD_FAILURE() << "seed " << seed << "\n" << fault.toStdString();
            return;
        }
    }
}

} // namespace
