// The three-way change over thousands of random cases. Each case makes a
// random card (the copy the user saw), a random edit by the user and a random
// edit by another program (add, remove, change a value, relabel, change a
// value and its label at once, write a value another way, change a number's
// country code, make the user's own change, reorder, save the whole card
// again under new identifiers, add the same value as the user under its
// label or another, change an entry into a value the user adds, change or
// clear single fields, relabel or rewrite dates and related names), tracking
// every entry through the three versions by a tag of its own, never by the
// identifiers the versions give it. The user lives in one of eleven
// countries (the locale) and the card's numbers are of that country and a
// few others, each in the forms people write it: a number of the user's
// country with or without its code, any other always with it.
//
// Every case is checked against what holds even where the three cards alone
// cannot say which entry became which (two entries of one label changed at
// once after the identifiers were lost): nothing the user wrote is missing
// from the result, nor anything the other program wrote unless a conflict is
// told (the Trash keeps the card as it was); no meaning is there twice; no
// value stays beside the value that replaced it; a value neither side
// changed is there once, and so is one both added; a relabel by the user of
// what the other program only wrote another way is that form under the
// user's label; a conflict is told only where both changed one entry to
// different meanings (a number's meaning is the number, however it is
// written); either side alone is written as it stands. Where the case is
// unambiguous the exact card is known too: every change of the user's is on
// it, every change of the other program's the user did not touch is on it,
// nothing either side replaced is left and nothing is doubled; a conflict is
// told exactly when both changed or removed one entry to different meanings.
//
// SOL_CARD_CHANGE_SEED=n runs from seed n, SOL_CARD_CHANGE_CASES=n that many.
#include "SolContactsKit/Model/CardChange.h"
#include "SolContactsKit/Model/CardMirror.h"
#include "SolContactsKit/Model/EntryPairing.h"
#include "SolContactsKit/Model/ExLabel.h"

#include <phonenumbers/phonenumberutil.h>

#include <QLocale>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <optional>

using namespace sol;

namespace {

using Field = ContactDraft::Field;
using Address = ContactDraft::Address;

const QStringList labels = {QStringLiteral("home"), QStringLiteral("work"), QStringLiteral("other")};

// The user's locales and the countries numbers come from.
struct Country
{
    const char* locale;
    const char* region;
};
const Country countries[] = {
    {"en_US", "US"}, {"en_GB", "GB"}, {"fr_FR", "FR"}, {"de_DE", "DE"}, {"de_CH", "CH"}, {"nl_NL", "NL"},
    {"it_IT", "IT"}, {"pt_BR", "BR"}, {"zh_CN", "CN"}, {"en_AU", "AU"}, {"es_ES", "ES"}, {"es_AR", "AR"},
    {"es_MX", "MX"}, {"be_BY", "BY"}, {"pl_PL", "PL"}, {"ja_JP", "JP"}, {"ru_RU", "RU"}, {"hi_IN", "IN"},
};

// Valid numbers of each country and the forms people write them in, each
// form one the phone-number library reads back as the number: with its code
// ("+cc", "00cc" for "+", "+cc (0)" where the country dials a trunk 0), and
// as written in the country itself (as printed there, without separators,
// with hyphens or dots, in the United States with the trunk 1). No two
// numbers share their national digits. Drawn once, from a seed of their
// own: asking the library for every case would cost more than the cases.
class PhoneNumbers
{
public:
    using PhoneNumber = i18n::phonenumbers::PhoneNumber;
    using PhoneNumberUtil = i18n::phonenumbers::PhoneNumberUtil;

    struct Number
    {
        // The international form, what every form of it means.
        QString meaning;
        int code = 0;
        // The national significant number (Italy's keeps its 0).
        QString digits;
        QStringList coded;
        QStringList national;
    };

    static const PhoneNumbers& all()
    {
        static const PhoneNumbers numbers;
        return numbers;
    }

    const QList<Number>& of(const std::string& region) const { return m_numbers.find(region)->second; }

    static const PhoneNumberUtil& util() { return *PhoneNumberUtil::GetInstance(); }

private:
    PhoneNumbers()
    {
        QRandomGenerator random(71);
        QSet<QString> taken;
        for (const Country& country : countries)
            for (int n = 0; n < 200; ++n)
                m_numbers[country.region] << drawn(country.region, random, taken);
    }

    // A number of the library's example's type and length, its digits after
    // the first two drawn (after the first five, where that gives no valid
    // number soon enough).
    static Number drawn(const std::string& region, QRandomGenerator& random, QSet<QString>& taken)
    {
        const int code = util().GetCountryCodeForRegion(region);
        PhoneNumber example;
        const auto type = random.bounded(2) == 0 ? PhoneNumberUtil::MOBILE : PhoneNumberUtil::FIXED_LINE;
        util().GetExampleNumberForType(region, type, &example);
        std::string digits;
        util().GetNationalSignificantNumber(example, &digits);
        for (int tries = 0;; ++tries) {
            std::string d = digits;
            for (std::size_t i = tries < 200 ? 2 : d.size() - 5; i < d.size(); ++i)
                d[i] = char('0' + random.bounded(10));
            PhoneNumber number;
            if (util().Parse("+" + std::to_string(code) + d, "ZZ", &number) != PhoneNumberUtil::NO_PARSING_ERROR
                || !util().IsValidNumberForRegion(number, region))
                continue;
            QString key = QString::fromStdString(d);
            while (key.startsWith(QLatin1Char('0')))
                key.remove(0, 1);
            if (taken.contains(key) || taken.contains(key.right(10)))
                continue;
            taken << key << key.right(10);
            return forms(number, region);
        }
    }

    static Number forms(const PhoneNumber& number, const std::string& region)
    {
        std::string international;
        std::string e164;
        std::string national;
        std::string nsn;
        util().Format(number, PhoneNumberUtil::INTERNATIONAL, &international);
        util().Format(number, PhoneNumberUtil::E164, &e164);
        util().Format(number, PhoneNumberUtil::NATIONAL, &national);
        util().GetNationalSignificantNumber(number, &nsn);
        Number n{QString::fromStdString(e164), number.country_code(), QString::fromStdString(nsn), {}, {}};
        const QString spaced = QString::fromStdString(international);
        QStringList coded = {spaced, n.meaning, QString(spaced).replace(QLatin1Char(' '), QLatin1Char('-')),
                             QStringLiteral("00") + spaced.mid(1)};
        std::string trunk;
        util().GetNddPrefixForRegion(region, true, &trunk);
        if (trunk == "0" && !number.italian_leading_zero())
            coded << QString(spaced).insert(spaced.indexOf(QLatin1Char(' ')) + 1, QStringLiteral("(0)"));
        for (const QString& form : std::as_const(coded))
            if (reads(form, "ZZ", n.meaning) && !n.coded.contains(form))
                n.coded << form;
        const QString written = QString::fromStdString(national);
        QString plain = written;
        plain.remove(QLatin1Char('(')).remove(QLatin1Char(')'));
        QStringList local = {written, QString(plain).remove(QLatin1Char(' ')).remove(QLatin1Char('-')),
                             QString(plain).replace(QLatin1Char(' '), QLatin1Char('-')),
                             QString(plain).replace(QLatin1Char(' '), QLatin1Char('.')).replace(QLatin1Char('-'),
                                                                                                 QLatin1Char('.'))};
        if (region == "US")
            local << QStringLiteral("1 %1 %2 %3").arg(n.digits.left(3), n.digits.mid(3, 3), n.digits.mid(6));
        local << libraryParsingForms(number, region, n);
        for (const QString& form : std::as_const(local))
            if (!form.startsWith(QLatin1String("00")) && reads(form, region, n.meaning) && !n.coded.contains(form)
                && !n.national.contains(form))
                n.national << form;
        return n;
    }

    // The local forms the library's parsing rules take beyond its own
    // formats: a carrier code where the region dials one (Brazil's "0 41"),
    // China's IP-dialling prefix, Mexico's "+52 1" before a mobile, letters
    // on a keypad for the last digits (a United States number's "555-PLAN").
    // Argentina's mobile 15 and Belarus' trunk 8 come with the national
    // format. Kept only where the library reads the form as the number.
    static QStringList libraryParsingForms(const PhoneNumber& number, const std::string& region, const Number& n)
    {
        QStringList out;
        std::string carrier;
        util().FormatNationalNumberWithCarrierCode(number, "41", &carrier);
        if (!carrier.empty())
            out << QString::fromStdString(carrier);
        if (region == "CN")
            out << QStringLiteral("17951 ") + n.digits;
        if (region == "MX")
            out << QStringLiteral("+52 1 ") + n.digits;
        if (region == "US") {
            // The first letter of each key from 2 to 9.
            static const char* keys = "ADGJMPTW";
            QString letters;
            for (const QChar c : n.digits.right(4))
                if (c >= QLatin1Char('2'))
                    letters += QLatin1Char(keys[c.unicode() - '2']);
            if (letters.size() == 4)
                out << QStringLiteral("(%1) %2-%3").arg(n.digits.left(3), n.digits.mid(3, 3), letters);
        }
        return out;
    }

    // `text` read in `region` ("00" as "+": a valid number abroad) is the number.
    static bool reads(const QString& text, const std::string& region, const QString& meaning)
    {
        std::string raw = text.toStdString();
        if (raw.rfind("00", 0) == 0)
            raw = "+" + raw.substr(2);
        PhoneNumber read;
        if (util().Parse(raw, region, &read) != PhoneNumberUtil::NO_PARSING_ERROR || !util().IsValidNumber(read)
            || read.has_extension())
            return false;
        std::string e164;
        util().Format(read, PhoneNumberUtil::E164, &e164);
        return QString::fromStdString(e164) == meaning;
    }

    std::map<std::string, QList<Number>> m_numbers;
};

// The numbers of one case. The user lives in the locale's country and
// knows people in a few others: a number of the user's own country may be
// written nationally, any other is always written with its code, as such a
// user keeps a card. Each text stands for the number the generator meant.
class PhoneWorld
{
public:
    void reset(quint32 seed, const char* home, QStringList abroad)
    {
        m_random.seed(seed);
        m_home = home;
        m_abroad = std::move(abroad);
        m_numbers.clear();
        m_ofValue.clear();
        m_ofText.clear();
        m_used.clear();
    }

    // The text number `n` is first written as: a number of the user's
    // country or of one of the others, in one of its forms.
    QString text(int n)
    {
        if (const auto known = m_ofValue.constFind(n); known != m_ofValue.cend())
            return m_numbers[*known].first;
        const bool home = m_abroad.isEmpty() || below(100) < 55;
        const std::string region = home ? m_home : m_abroad[below(int(m_abroad.size()))].toStdString();
        const QList<PhoneNumbers::Number>& pool = PhoneNumbers::all().of(region);
        qsizetype pick = below(int(pool.size()));
        while (m_used.contains(pool[pick].meaning))
            pick = below(int(pool.size()));
        const PhoneNumbers::Number& number = pool[pick];
        m_used << number.meaning;
        Number written{number.meaning, number.code, number.digits, number.coded, {}, {}, {}};
        if (home)
            written.national = number.national;
        written.forms = written.coded + written.national;
        // The user's own numbers mostly as the user's country writes them.
        const QStringList& from = home && !written.national.isEmpty() && below(100) < 60 ? written.national
                                                                                           : written.forms;
        written.first = from[below(int(from.size()))];
        m_ofValue.insert(n, add(written));
        return written.first;
    }

    // The same number written another way.
    QString rewritten(const QString& text)
    {
        const Number& number = m_numbers[m_ofText.value(text)];
        QString other = text;
        while (other == text)
            other = number.forms[below(int(number.forms.size()))];
        return other;
    }

    // The national digits of a number written with its code under another
    // code, as one that reads there: another number. Nothing where no other
    // country takes them.
    std::optional<QString> abroad(const QString& text)
    {
        using Util = PhoneNumbers::PhoneNumberUtil;
        const Number number = m_numbers[m_ofText.value(text)];
        const Util& util = PhoneNumbers::util();
        QStringList regions = m_abroad;
        regions << QString::fromStdString(m_home);
        for (qsizetype left = regions.size(); left > 0; --left) {
            const int code = util.GetCountryCodeForRegion(regions.takeAt(below(int(left))).toStdString());
            if (code == number.code)
                continue;
            const std::string written = "+" + std::to_string(code) + number.digits.toStdString();
            PhoneNumbers::PhoneNumber there;
            std::string national;
            std::string international;
            std::string e164;
            if (util.Parse(written, "ZZ", &there) != Util::NO_PARSING_ERROR || !util.IsPossibleNumber(there))
                continue;
            util.GetNationalSignificantNumber(there, &national);
            util.Format(there, Util::E164, &e164);
            if (QString::fromStdString(national) != number.digits)
                continue;
            util.Format(there, Util::INTERNATIONAL, &international);
            Number n{QString::fromStdString(e164), code, number.digits, {}, {}, {}, {}};
            n.coded << QString::fromStdString(international) << QString::fromStdString(written);
            n.forms = n.coded;
            n.first = n.coded.first();
            add(n);
            return n.first;
        }
        return std::nullopt;
    }

    // Written without its country code.
    bool national(const QString& text) const { return m_numbers[m_ofText.value(text)].national.contains(text); }

    // What a text means: the number's international form.
    QString meaning(const QString& text) const
    {
        const auto at = m_ofText.constFind(text);
        return at == m_ofText.cend() ? QStringLiteral("unknown ") + text : m_numbers[*at].meaning;
    }

private:
    struct Number
    {
        QString meaning;
        int code = 0;
        QString digits;
        QStringList coded;
        QStringList national;
        QStringList forms;
        QString first;
    };

    int below(int n) { return int(m_random.bounded(n)); }

    qsizetype add(const Number& n)
    {
        const qsizetype at = m_numbers.size();
        m_numbers << n;
        for (const QString& form : std::as_const(n.forms))
            m_ofText.insert(form, at);
        return at;
    }

    QRandomGenerator m_random;
    std::string m_home;
    QStringList m_abroad;
    QList<Number> m_numbers;
    QHash<int, qsizetype> m_ofValue;
    QHash<QString, qsizetype> m_ofText;
    QSet<QString> m_used;
};

PhoneWorld& phoneWorld()
{
    static PhoneWorld world;
    return world;
}

// One kind of listed entry: where it sits in a draft, a value of its own for
// each number, the same value written another way, and how it reads.
struct Phones
{
    using Entry = Field;
    static constexpr const char* name = "phone";
    static QList<Field>& list(ContactDraft& d) { return d.phones; }
    static Field make(const QString& id, const QString& label, int n) { return {id, label, phoneWorld().text(n)}; }
    static void reformat(Field& f) { f.value = phoneWorld().rewritten(f.value); }
    // The same digits under another country code: another number. False
    // where no other country of the case takes them.
    static bool abroad(Field& f)
    {
        const std::optional<QString> there = phoneWorld().abroad(f.value);
        if (there)
            f.value = *there;
        return there.has_value();
    }
    static bool same(const Field& a, const Field& b)
    {
        return phoneWorld().meaning(a.value) == phoneWorld().meaning(b.value);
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

// Capitals aside.
bool sameLabel(const QString& a, const QString& b)
{
    return a.toCaseFolded() == b.toCaseFolded();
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
    // Added by the user with the value the other program changed the entry
    // of this tag into: one entry afterwards, in that entry's place.
    int meets = 0;
    // Of one value with another entry of the base, under another label.
    bool twin = false;
};

// A relabel by the user and a form rewrite by the other program: the
// rewrite under the user's label, one entry, no conflict (the other program
// changed nothing the entry says). Where the other program relabelled and
// the user rewrote, the user's version is written and the other label told
// as a conflict (CardChange's table), so that case is none of this.
template<typename K>
std::optional<typename K::Entry> rewriteUnderNewLabel(const Tracked<K>& t)
{
    if (!t.base || !t.mine || !t.theirs || !K::same(*t.theirs, *t.base) || !sameLabel(t.theirs->label, t.base->label))
        return std::nullopt;
    typename K::Entry relabelled = *t.base;
    relabelled.label = t.mine->label;
    typename K::Entry rewritten = *t.theirs;
    rewritten.label = t.base->label;
    if (sameLabel(t.mine->label, t.base->label) || !sameEntry<K>(*t.mine, relabelled)
        || sameEntry<K>(rewritten, *t.base))
        return std::nullopt;
    typename K::Entry e = *t.theirs;
    e.label = t.mine->label;
    return e;
}

// What a case's result is checked against, whatever the pairing: each
// faults it finds.
using Invariant = std::function<QStringList(const ContactDraft& result, const QStringList& conflicts)>;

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
    // The other entries' labels the result must hold.
    QHash<QString, QString> otherLabels;
    // The kinds whose exact result the three cards do not tell.
    QSet<QString> ambiguous;
    QList<Invariant> invariants;
    // The user's locale, whose country's numbers are written nationally.
    QLocale locale;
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
        m_storeIDs = !m_reserialize && chance(50);
        // The user's country and up to three others the person's numbers
        // are of.
        const int count = int(std::size(countries));
        const Country& home = countries[below(count)];
        QStringList abroad;
        for (int n = below(4); n > 0; --n)
            if (const QString other = QString::fromLatin1(countries[below(count)].region);
                other != QLatin1String(home.region) && !abroad.contains(other))
                abroad << other;
        c.locale = QLocale(QString::fromLatin1(home.locale));
        phoneWorld().reset(m_random.generate(), home.region, abroad);
        singles(c);
        entries<Phones>(c);
        entries<Emails>(c);
        entries<Urls>(c);
        entries<Addresses>(c);
        others(c);
        return c;
    }

private:
    bool chance(int percent) { return int(m_random.bounded(100)) < percent; }
    int below(int n) { return int(m_random.bounded(n)); }
    QString label() { return labels[below(int(labels.size()))]; }
    QString otherLabel(const QString& than)
    {
        QString other = label();
        while (other == than)
            other = label();
        return other;
    }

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
        const QString kind = QString::fromLatin1(K::name);
        QList<Tracked<K>> all;
        const int count = below(6);
        for (int i = 0; i < count; ++i) {
            Tracked<K> t;
            t.tag = ++m_tag;
            t.base = K::make(QStringLiteral("b%1").arg(t.tag), label(), ++m_value);
            all << t;
        }
        // Two entries of one value under two labels (a date that is an
        // anniversary and a wedding). Each relabel of one is a label of its
        // own, so that no relabel makes two entries of one meaning.
        if (m_storeIDs && count > 0 && chance(40)) {
            Tracked<K>& of = all[below(count)];
            Tracked<K> t;
            t.tag = ++m_tag;
            t.base = *of.base;
            t.base->id = QStringLiteral("b%1").arg(t.tag);
            t.base->label = QStringLiteral("x-twin%1").arg(t.tag);
            t.twin = of.twin = true;
            all.insert(below(int(all.size()) + 1), t);
        }
        if (m_storeIDs) {
            QList<Entry*> order;
            for (Tracked<K>& t : all)
                order << &*t.base;
            storeIDs<K>(order);
        }
        const auto relabel = [this](const Tracked<K>& t, const QString& from) {
            return t.twin ? QStringLiteral("x-re%1").arg(t.tag) : otherLabel(from);
        };

        // The user's edit.
        for (Tracked<K>& t : all) {
            Entry mine = *t.base;
            const int r = below(100);
            if (r < 15) {
                continue; // removed
            } else if (r < 30) {
                mine = K::make(mine.id, mine.label, ++m_value);
            } else if (r < 40) {
                mine.label = relabel(t, mine.label);
            } else if (r < 45) {
                K::reformat(mine);
            } else if (r < 50) {
                mine = K::make(mine.id, relabel(t, mine.label), ++m_value);
            }
            t.mine = mine;
        }

        // The other program's fate of each entry. A value it changes or an
        // entry it removes is found again by its label only where no other
        // entry of that label is changed or removed too; a case where two
        // are, or where an entry changes its value and label at once, is one
        // whose exact card the three versions do not tell (unless the user
        // left the entry and nothing else is lost to find).
        enum class Theirs { keep, value, relabel, reformat, remove, valueAndLabel, sameAsUser, abroad };
        QList<Theirs> plan;
        bool abroad = false;
        for (qsizetype i = 0; i < all.size(); ++i) {
            const int r = below(100);
            Theirs fate = r < 34   ? Theirs::keep
                          : r < 50 ? Theirs::value
                          : r < 58 ? Theirs::relabel
                          : r < 68 ? Theirs::reformat
                          : r < 78 ? Theirs::remove
                          : r < 84 ? Theirs::valueAndLabel
                          : r < 94 ? Theirs::sameAsUser
                                   : Theirs::abroad;
            if (fate == Theirs::abroad && (!std::is_same_v<K, Phones> || abroad))
                fate = Theirs::reformat;
            // A number written without its code beside the same digits
            // under a code is that number written with it (the other
            // device tells where it is), not another one: the digits go
            // abroad only from a number every version writes with its code
            // (of two entries of one number, the other's versions are not
            // known yet).
            if constexpr (std::is_same_v<K, Phones>)
                if (fate == Theirs::abroad
                    && (all[i].twin || phoneWorld().national(all[i].base->value)
                        || (all[i].mine && phoneWorld().national(all[i].mine->value))))
                    fate = Theirs::reformat;
            // The user's removal made by the other program too.
            if (fate == Theirs::sameAsUser && !all[i].mine)
                fate = Theirs::remove;
            abroad = abroad || fate == Theirs::abroad;
            plan << fate;
        }
        const bool anyLabel = chance(15);
        // A number under another code that is no valid one there may be
        // read by its digits alone: like a changed value, it is found again
        // by its label.
        const auto lost = [](Theirs f) {
            return f == Theirs::value || f == Theirs::remove || f == Theirs::valueAndLabel || f == Theirs::abroad;
        };
        const auto foundByLabel = [](Theirs f) { return f == Theirs::value || f == Theirs::abroad; };
        for (qsizetype i = 0; i < all.size(); ++i) {
            if (!foundByLabel(plan[i]) || anyLabel)
                continue;
            for (qsizetype j = 0; j < all.size(); ++j)
                if (j != i && lost(plan[j]) && all[j].base->label == all[i].base->label)
                    plan[i] = Theirs::keep;
        }
        int losts = 0;
        for (qsizetype i = 0; i < all.size(); ++i)
            losts += lost(plan[i]) ? 1 : 0;
        for (qsizetype i = 0; i < all.size(); ++i) {
            const bool userKept = all[i].mine && sameEntry<K>(*all[i].mine, *all[i].base);
            if ((plan[i] == Theirs::valueAndLabel && (!userKept || losts > 1)) || (foundByLabel(plan[i]) && anyLabel))
                c.ambiguous << kind;
        }
        for (qsizetype i = 0; i < all.size(); ++i) {
            Tracked<K>& t = all[i];
            Entry theirs = *t.base;
            switch (plan[i]) {
            case Theirs::keep: break;
            case Theirs::value:
                theirs = K::make(otherID(), theirs.label, ++m_value);
                break;
            case Theirs::relabel:
                theirs.label = relabel(t, theirs.label);
                theirs.id = otherID();
                break;
            case Theirs::reformat:
                K::reformat(theirs);
                theirs.id = otherID();
                break;
            case Theirs::remove: break;
            case Theirs::valueAndLabel:
                theirs = K::make(otherID(), relabel(t, theirs.label), ++m_value);
                break;
            case Theirs::sameAsUser:
                if (!t.mine)
                    break;
                theirs = *t.mine;
                theirs.id = sameEntry<K>(*t.mine, *t.base) ? t.base->id : otherID();
                if (chance(30)) {
                    K::reformat(theirs);
                    theirs.id = otherID();
                }
                break;
            case Theirs::abroad:
                if constexpr (std::is_same_v<K, Phones>)
                    if (!K::abroad(theirs))
                        K::reformat(theirs);
                theirs.id = otherID();
                break;
            }
            const bool removed = plan[i] == Theirs::remove || (plan[i] == Theirs::sameAsUser && !t.mine);
            if (!removed)
                t.theirs = theirs;
            // Without identifiers to go by, entries of one value are told
            // apart by their labels: where the other program relabels one,
            // which is which the three cards do not tell.
            if (t.twin && t.theirs && t.theirs->label != t.base->label)
                c.ambiguous << kind;
        }

        // Additions: the user's at random places, the other program's at
        // the end, some of one value on both sides; and some by the user of
        // the value the other program changed an entry the user left into.
        QList<Tracked<K>> added;
        for (int n = below(3); n > 0; --n) {
            Tracked<K> t;
            t.tag = ++m_tag;
            t.mine = K::make(QStringLiteral("u%1").arg(t.tag), label(), ++m_value);
            if (chance(35)) {
                t.shared = true;
                Entry theirs = K::make(otherID(), chance(50) ? t.mine->label : QStringLiteral("x-sync%1").arg(t.tag),
                                       m_value);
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
        for (qsizetype i = 0; i < all.size(); ++i) {
            const Tracked<K>& t = all[i];
            if (plan[i] != Theirs::value || !t.mine || !sameEntry<K>(*t.mine, *t.base) || !chance(40))
                continue;
            Tracked<K> n;
            n.tag = ++m_tag;
            n.meets = t.tag;
            n.mine = *t.theirs;
            n.mine->id = QStringLiteral("u%1").arg(n.tag);
            if (chance(50))
                n.mine->label = otherLabel(n.mine->label);
            added << n;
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
        if (m_storeIDs) {
            // The other program puts the entries of one value in another
            // order: the identifiers the store gives by rank go with the places.
            QList<qsizetype> twins;
            for (qsizetype p = 0; p < cardOrder.size(); ++p)
                if (cardOrder[p].twin)
                    twins << p;
            if (twins.size() == 2 && chance(50))
                std::swap(cardOrder[twins[0]], cardOrder[twins[1]]);
            QList<Entry*> order;
            for (Tracked<K>& t : cardOrder)
                order << &*t.theirs;
            storeIDs<K>(order);
        }
        if (m_reserialize) {
            // The whole card saved again by another device: new identifiers,
            // capitals in the labels, values written its own way.
            for (Tracked<K>& t : cardOrder) {
                t.theirs->id = otherID();
                t.theirs->label = t.theirs->label.toUpper();
                if constexpr (std::is_same_v<K, Phones>)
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
        QHash<int, Tracked<K>> meeting; // the tag an addition meets -> the addition
        for (const Tracked<K>& t : added)
            if (t.meets)
                meeting.insert(t.meets, t);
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
                    conflict = conflict || !sameMeaning<K>(theirs, *t.mine);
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
                if (const auto n = meeting.constFind(t.tag); n != meeting.cend()) {
                    Entry e = *n->mine;
                    e.id = theirs.id;
                    fromCard << K::show(e);
                    onCard.insert(n->tag);
                    conflict = conflict || !sameMeaning<K>(theirs, *n->mine);
                    continue;
                }
                fromCard << K::show(theirs);
                continue;
            }
            conflict = conflict || (fate == Fate::changed && !sameMeaning<K>(theirs, *t.mine));
            Entry e = *t.mine;
            e.id = theirs.id;
            // Only relabelled by the user: the card's form of the value stays.
            Entry relabelled = *t.base;
            relabelled.label = t.mine->label;
            if (fate != Fate::changed && sameEntry<K>(*t.mine, relabelled)) {
                e = theirs;
                e.label = t.mine->label;
            }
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

        // Each entry as the card holds it in the end (saved again, reordered).
        QList<Tracked<K>> tracked = all + added;
        for (Tracked<K>& t : tracked)
            for (const Tracked<K>& final : std::as_const(cardOrder))
                if (final.tag == t.tag)
                    t.theirs = final.theirs;
        c.invariants << [tracked, kind, ambiguous = c.ambiguous.contains(kind)](
                            const ContactDraft& result, const QStringList& conflicts) {
            ContactDraft copy = result;
            return invariants<K>(tracked, kind, K::list(copy), conflicts.contains(kind), ambiguous);
        };
    }

    // What holds whatever the pairing, by the tags' truth.
    // Where the cards do not tell which entry became which, a conflict needs
    // only an entry each side changed or removed: under some reading of the
    // cards they are one.
    template<typename K>
    static QStringList invariants(const QList<Tracked<K>>& tracked, const QString& kind,
                                  const QList<typename K::Entry>& result, bool told, bool ambiguous)
    {
        using Entry = typename K::Entry;
        QStringList faults;
        const auto holds = [&](const Entry& e) {
            return std::any_of(result.cbegin(), result.cend(), [&](const Entry& r) { return sameMeaning<K>(r, e); });
        };
        const auto holdsValue = [&](const Entry& e) {
            return std::any_of(result.cbegin(), result.cend(), [&](const Entry& r) { return K::same(r, e); });
        };
        bool clash = false;
        bool userTouchedAny = false;
        bool theyTouchedAny = false;
        const auto count = [&](const std::function<bool(const Entry&)>& matches) {
            return std::count_if(result.cbegin(), result.cend(), matches);
        };
        for (const Tracked<K>& t : tracked) {
            const bool mineWrote = t.mine && (!t.base || !sameEntry<K>(*t.mine, *t.base));
            const bool theirsWrote = t.theirs && (!t.base || !sameMeaning<K>(*t.theirs, *t.base));
            const std::optional<Entry> rewriteRelabelled = rewriteUnderNewLabel<K>(t);
            if (rewriteRelabelled) {
                if (count([&](const Entry& r) { return sameEntry<K>(r, *rewriteRelabelled); }) != 1)
                    faults << QStringLiteral("%1: the user's relabel of the other program's rewrite is not %2 once")
                                  .arg(kind, K::show(*rewriteRelabelled));
            } else if (mineWrote && !holds(*t.mine)) {
                faults << QStringLiteral("%1: the user's %2 is gone").arg(kind, K::show(*t.mine));
            }
            if (theirsWrote && !holds(*t.theirs) && !told)
                faults << QStringLiteral("%1: the other program's %2 is gone, untold").arg(kind, K::show(*t.theirs));
            // A value neither side changed stays, once.
            if (t.base && t.mine && t.theirs && sameEntry<K>(*t.mine, *t.base) && sameMeaning<K>(*t.theirs, *t.base)
                && count([&](const Entry& r) { return sameMeaning<K>(r, *t.base); }) != 1)
                faults << QStringLiteral("%1: %2, which neither side changed, is not there once")
                              .arg(kind, K::show(*t.base));
            // A value both added is there once.
            if (t.shared && count([&](const Entry& r) { return K::same(r, *t.mine); }) != 1)
                faults << QStringLiteral("%1: %2, which both added, is not there once").arg(kind, K::show(*t.mine));
            const bool apart = !t.mine != !t.theirs
                               || (t.mine && t.theirs && !sameMeaning<K>(*t.theirs, *t.mine) && !rewriteRelabelled);
            if (!t.base) {
                clash = clash || (t.mine && t.theirs && apart);
            } else {
                // A conflict is where both changed one entry to different meanings.
                const bool userTouched = !t.mine || !sameEntry<K>(*t.mine, *t.base);
                const bool theyTouched = !t.theirs || !sameMeaning<K>(*t.theirs, *t.base);
                clash = clash || (userTouched && theyTouched && apart);
                userTouchedAny = userTouchedAny || userTouched;
                theyTouchedAny = theyTouchedAny || theyTouched;
                // No value stays beside the value that replaced it: the
                // user's replacement or removal always wins, the other
                // program's wherever the user left the entry; where the user
                // relabelled it, the user's label keeps it, told.
                const bool userKept = t.mine && sameEntry<K>(*t.mine, *t.base);
                const bool theyReplaced = !t.theirs || !K::same(*t.theirs, *t.base);
                const bool mustGo = !t.mine || !K::same(*t.mine, *t.base) || (userKept && theyReplaced);
                if (mustGo && !t.twin && holdsValue(*t.base))
                    faults << QStringLiteral("%1: %2 stays beside what replaced it").arg(kind, K::show(*t.base));
                if (!mustGo && !userKept && theyReplaced && !told)
                    faults << QStringLiteral("%1: %2 kept over the other program's change, untold")
                                  .arg(kind, K::show(*t.base));
            }
            if (t.meets)
                for (const Tracked<K>& other : tracked)
                    if (other.tag == t.meets && other.theirs && !sameMeaning<K>(*other.theirs, *t.mine))
                        clash = true;
        }
        if (ambiguous)
            clash = clash || (userTouchedAny && theyTouchedAny);
        if (told && !clash)
            faults << QStringLiteral("%1: a conflict told where no entry was changed two ways").arg(kind);
        // No meaning twice.
        for (qsizetype a = 0; a < result.size(); ++a)
            for (qsizetype b = a + 1; b < result.size(); ++b)
                if (sameMeaning<K>(result[a], result[b]))
                    faults << QStringLiteral("%1: %2 twice").arg(kind, K::show(result[a]));
        return faults;
    }

    // Dates and related names: the user marks some former; the other
    // program relabels some, rewrites some values (new identifiers), removes
    // some; the labels are the user's where the card still holds the entry.
    void others(Case& c)
    {
        struct Other
        {
            QString kind;
            QString id;
            QString label;
            QString value;
        };
        static const QStringList dateLabels = {QStringLiteral("_$!<Anniversary>!$_"), QStringLiteral("_$!<Other>!$_"),
                                               QStringLiteral("wedding")};
        static const QStringList nameLabels = {QStringLiteral("_$!<Spouse>!$_"), QStringLiteral("_$!<Mother>!$_"),
                                               QStringLiteral("_$!<Friend>!$_")};
        QSet<QString> placesLost;
        bool ambiguous = false;
        const auto put = [](ContactDraft& d, const Other& o) {
            d.otherLabels.insert(o.id, o.label);
            d.otherKeys.insert(o.id, o.kind + QChar(0x1f) + o.value);
        };
        for (int n = below(4); n > 0; --n) {
            const int tag = ++m_tag;
            const bool date = chance(50);
            const QStringList& pool = date ? dateLabels : nameLabels;
            Other was{date ? QStringLiteral("date") : QStringLiteral("relation"), QStringLiteral("d%1").arg(tag),
                      pool[below(int(pool.size()))], QString::number(++m_value)};
            put(c.base, was);
            QString mine = was.label;
            if (chance(40))
                mine = ExLabel::former(was.label);
            c.edited.otherLabels.insert(was.id, mine);
            c.edited.otherKeys.insert(was.id, c.base.otherKeys.value(was.id));
            Other now = was;
            const int r = below(100);
            const QString place = was.kind + was.label;
            if (r < 15) {
                ambiguous = ambiguous || placesLost.contains(place);
                placesLost.insert(place);
                continue; // removed: a relabel of it is passed over
            }
            if (r < 35) {
                now.label = pool[below(int(pool.size()))];
            } else if (r < 55) {
                now.value = QString::number(++m_value);
                ambiguous = ambiguous || placesLost.contains(place);
                placesLost.insert(place);
            }
            if (r >= 35 || m_reserialize)
                now.id = otherID();
            put(c.current, now);
            const bool relabelled = mine != was.label;
            c.otherLabels.insert(now.id, relabelled ? mine : now.label);
            if (relabelled && now.label != was.label && now.label != mine)
                c.conflicts << QStringLiteral("label");
        }
        if (ambiguous)
            c.ambiguous << QStringLiteral("label");
    }

    QString otherID() { return QStringLiteral("o%1").arg(++m_ids); }

    // Identifiers as the store gives them: the value as written and how many
    // entries of that value came before it.
    template<typename K>
    static void storeIDs(const QList<typename K::Entry*>& order)
    {
        QHash<QString, int> seen;
        for (typename K::Entry* e : order) {
            typename K::Entry value = *e;
            value.id.clear();
            value.label.clear();
            const QString raw = K::show(value);
            e->id = QStringLiteral("s%1-%2").arg(qHash(raw, 0)).arg(seen[raw]++);
        }
    }

    QRandomGenerator m_random;
    bool m_reserialize = false;
    bool m_reorder = false;
    bool m_storeIDs = false;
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
    QStringList others = d.otherLabels.keys();
    others.sort();
    for (const QString& id : std::as_const(others))
        out << QStringLiteral("OTHER %1 %2:%3").arg(id, d.otherLabels.value(id), d.otherKeys.value(id).replace(QChar(0x1f), QLatin1Char(' ')));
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
    const std::pair<QString, QString (*)(const Case&, ContactDraft)> kinds[] = {
        {QStringLiteral("phone"), &checkKind<Phones>},
        {QStringLiteral("e-mail"), &checkKind<Emails>},
        {QStringLiteral("web address"), &checkKind<Urls>},
        {QStringLiteral("address"), &checkKind<Addresses>},
    };
    // The exact card where the three versions tell it.
    for (const auto& [kind, checkOf] : kinds)
        if (!c.ambiguous.contains(kind))
            if (const QString fault = checkOf(c, r.draft); !fault.isEmpty())
                faults << fault;
    if (!c.ambiguous.contains(QStringLiteral("label")) && r.draft.otherLabels != c.otherLabels)
        faults << QStringLiteral("other labels: want %1 entries as the tags say, got another map").arg(c.otherLabels.size());
    if (r.draft.otherKeys != c.current.otherKeys
        || QSet<QString>(r.draft.otherLabels.keyBegin(), r.draft.otherLabels.keyEnd())
               != QSet<QString>(c.current.otherLabels.keyBegin(), c.current.otherLabels.keyEnd()))
        faults << QStringLiteral("other entries: not the card's own");
    ContactDraft singles = r.draft;
    singles.phones = c.expectedSingles.phones;
    singles.emails = c.expectedSingles.emails;
    singles.urls = c.expectedSingles.urls;
    singles.addresses = c.expectedSingles.addresses;
    singles.otherLabels = c.expectedSingles.otherLabels;
    singles.otherKeys = c.expectedSingles.otherKeys;
    if (singles != c.expectedSingles)
        faults << QStringLiteral("single fields: want\n  %1\ngot\n  %2").arg(dump(c.expectedSingles), dump(singles));
    QSet<QString> told(r.conflicts.cbegin(), r.conflicts.cend());
    QSet<QString> want = c.conflicts;
    if (told.size() != r.conflicts.size())
        faults << QStringLiteral("a conflict told twice: [%1]").arg(r.conflicts.join(QStringLiteral(", ")));
    told -= c.ambiguous;
    want -= c.ambiguous;
    if (told != want)
        faults << QStringLiteral("conflicts: want [%1], got [%2]")
                      .arg(QStringList(c.conflicts.cbegin(), c.conflicts.cend()).join(QStringLiteral(", ")),
                           r.conflicts.join(QStringLiteral(", ")));
    // What holds whatever the pairing.
    for (const Invariant& invariant : c.invariants)
        faults << invariant(r.draft, r.conflicts);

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
    // Each case sets the user's locale: a number written without its code
    // is one of the user's country.
    const QLocale was;
    const auto restore = qScopeGuard([&was] { QLocale::setDefault(was); });
    const quint32 first = qEnvironmentVariableIsSet("SOL_CARD_CHANGE_SEED")
                              ? quint32(qEnvironmentVariableIntValue("SOL_CARD_CHANGE_SEED"))
                              : 1;
    const int cases = qEnvironmentVariableIsSet("SOL_CARD_CHANGE_CASES")
                          ? qEnvironmentVariableIntValue("SOL_CARD_CHANGE_CASES")
                          : 20000;
    for (quint32 seed = first; seed < first + quint32(cases); ++seed) {
        const Case c = Generator(seed).make();
        QLocale::setDefault(c.locale);
        const QString fault = check(c);
        if (!fault.isEmpty()) {
            ADD_FAILURE() << "seed " << seed << " in " << c.locale.name().toStdString() << "\n" << fault.toStdString();
            return;
        }
    }
}


// ---- A person of three cards ------------------------------------------------
//
// The user saves one card (A) of a person whose two other cards (B, C) hold
// some of its numbers, each in a form and under a label of its own, and
// numbers of their own. Each of the user's entries is kept, changed to
// another number (a new one, or one only another card holds), relabelled,
// both, or removed; the user adds numbers, some of which another card
// holds. Every number of the three cards and the user's version is read in
// one comparison. Each other card must then hold exactly what the rule
// says, part by part: an entry the user left, or the user's card lacks, as
// the card has it; the number whose value alone the user changed under the
// card's label; the card's form of a number the user only relabelled; a
// number the user brought that the card holds, as the card holds it; a
// change of a number the card lacks, new there; and a loss told exactly
// where the user relabelled a number the card labels otherwise (than the
// user saw it, and than the user made it). Sync from
// Primary, writing the saved card over each other card, tells a loss
// exactly where the card holds a number the saved card lacks or labels
// otherwise, a number only written another way being none, and gives each
// of the card's entries to one entry of the saved card at most.
class PersonCase
{
public:
    explicit PersonCase(quint32 seed) : m_random(seed)
    {
        const int count = int(std::size(countries));
        const Country& home = countries[below(count)];
        QStringList abroad;
        for (int n = below(4); n > 0; --n)
            if (const QString other = QString::fromLatin1(countries[below(count)].region);
                other != QLatin1String(home.region) && !abroad.contains(other))
                abroad << other;
        locale = QLocale(QString::fromLatin1(home.locale));
        phoneWorld().reset(m_random.generate(), home.region, abroad);
        for (ContactDraft* d : {&before, &b, &c})
            d->givenName = QStringLiteral("Ann");
        before.id = QStringLiteral("A");
        b.id = QStringLiteral("B");
        c.id = QStringLiteral("C");
        const int numbers = 2 + below(6);
        for (int n = 1; n <= numbers; ++n) {
            const bool onA = chance(60);
            if (onA)
                put(before, n, label());
            for (ContactDraft* d : {&b, &c})
                if (chance(55))
                    put(*d, n, onA && chance(50) ? sameLabelMaybeCapitals(labelOf(before, n)) : label());
        }
        m_next = numbers;
        after = before;
        QList<ContactDraft::Field>& mine = after.phones;
        for (qsizetype i = mine.size() - 1; i >= 0; --i) {
            const int r = below(100);
            if (r < 40)
                continue;
            if (r < 55) {
                mine.removeAt(i);
            } else if (r < 70) {
                mine[i].label = otherLabel(mine[i].label);
            } else {
                if (r >= 85)
                    mine[i].label = otherLabel(mine[i].label);
                mine[i].value = phoneWorld().text(brought());
            }
        }
        for (int n = below(3); n > 0; --n) {
            mine.insert(below(int(mine.size()) + 1),
                        ContactDraft::Field{QStringLiteral("u%1").arg(n), label(), phoneWorld().text(brought()), true});
        }
    }

    QString check() const
    {
        const PhoneReading phones = EntryPairing::phonesOf({&before, &after, &b, &c});
        QStringList faults;
        for (const ContactDraft* card : {&b, &c}) {
            const CardMirror::CardWrite w = CardMirror::forCard(before, after, *card, *card, phones);
            bool lost = false;
            const QStringList want = expected(*card, lost);
            const QStringList got = shown(w.draft);
            if (got != want)
                faults << QStringLiteral("card %1: want [%2], got [%3]")
                              .arg(*card->id, want.join(QStringLiteral("; ")), got.join(QStringLiteral("; ")));
            if (w.lost != (lost ? QStringList{QStringLiteral("phone")} : QStringList()))
                faults << QStringLiteral("card %1: lost [%2], want %3")
                              .arg(*card->id, w.lost.join(QStringLiteral(", ")), lost ? "phone" : "nothing");

            // Sync from Primary, the saved card the primary.
            bool loses = false;
            for (const ContactDraft::Field& f : card->phones)
                if (!std::any_of(after.phones.cbegin(), after.phones.cend(), [&](const ContactDraft::Field& g) {
                        return sameLabel(g.label, f.label) && sameNumber(g.value, f.value);
                    }))
                    loses = true;
            const QStringList toSync = CardMirror::lostToSync(*card, after, &phones);
            if (!toSync.isEmpty() != loses || (loses && toSync != QStringList{QStringLiteral("phone")}))
                faults << QStringLiteral("card %1: Sync from Primary tells [%2], want %3")
                              .arg(*card->id, toSync.join(QStringLiteral(", ")), loses ? "phone" : "nothing");
            const ContactDraft synced = CardMirror::asChangeOf(after, *card, nullptr, &phones);
            QSet<QString> ids;
            for (const ContactDraft::Field& f : synced.phones) {
                if (!f.isNew && ids.contains(f.id))
                    faults << QStringLiteral("card %1: Sync from Primary gives its entry %2 twice").arg(*card->id, f.id);
                ids.insert(f.id);
            }
        }
        if (faults.isEmpty())
            return {};
        return faults.join(QLatin1Char('\n'))
               + QStringLiteral("\nsaved card before:\n  %1\nafter:\n  %2\nB:\n  %3\nC:\n  %4")
                     .arg(shown(before).join(QStringLiteral("\n  ")), shown(after).join(QStringLiteral("\n  ")),
                          shown(b).join(QStringLiteral("\n  ")), shown(c).join(QStringLiteral("\n  ")));
    }

    QLocale locale;

private:
    // What the card must hold after the mirror, each "label|text", sorted;
    // `lost` set where it loses its own label of a number the user relabelled.
    QStringList expected(const ContactDraft& card, bool& lost) const
    {
        QStringList out;
        const auto holds = [&](const QString& value) {
            return std::any_of(card.phones.cbegin(), card.phones.cend(),
                               [&](const ContactDraft::Field& f) { return sameNumber(f.value, value); });
        };
        for (const ContactDraft::Field& f : card.phones) {
            const auto was = std::find_if(before.phones.cbegin(), before.phones.cend(),
                                          [&](const ContactDraft::Field& a) { return sameNumber(a.value, f.value); });
            if (was == before.phones.cend()) {
                out << f.label + QLatin1Char('|') + f.value;
                continue;
            }
            const auto now = std::find_if(after.phones.cbegin(), after.phones.cend(),
                                          [&](const ContactDraft::Field& m) { return m.id == was->id; });
            if (now == after.phones.cend())
                continue; // removed
            const bool relabelled = now->label != was->label;
            const bool revalued = now->value != was->value;
            if (revalued && holds(now->value))
                continue; // the card holds the new number already: that entry stays
            if (relabelled && !sameLabel(f.label, was->label) && !sameLabel(f.label, now->label))
                lost = true;
            out << (relabelled ? now->label : f.label) + QLatin1Char('|') + (revalued ? now->value : f.value);
        }
        for (const ContactDraft::Field& m : after.phones) {
            const auto was = std::find_if(before.phones.cbegin(), before.phones.cend(),
                                          [&](const ContactDraft::Field& a) { return a.id == m.id; });
            if (was != before.phones.cend() && (m.label == was->label && m.value == was->value))
                continue; // left by the user
            if (was != before.phones.cend() && holds(was->value))
                continue; // met above
            if (!holds(m.value))
                out << m.label + QLatin1Char('|') + m.value;
        }
        out.sort();
        return out;
    }

    static QStringList shown(const ContactDraft& d)
    {
        QStringList out;
        for (const ContactDraft::Field& f : d.phones)
            out << f.label + QLatin1Char('|') + f.value;
        out.sort();
        return out;
    }

    static bool sameNumber(const QString& a, const QString& b)
    {
        return phoneWorld().meaning(a) == phoneWorld().meaning(b);
    }

    void put(ContactDraft& d, int n, const QString& l)
    {
        const QString first = phoneWorld().text(n);
        d.phones << ContactDraft::Field{QStringLiteral("%1%2").arg(*d.id).arg(n), l,
                                        chance(50) ? first : phoneWorld().rewritten(first)};
    }

    static QString labelOf(const ContactDraft& d, int n)
    {
        return d.phones.constLast().id == QStringLiteral("%1%2").arg(*d.id).arg(n) ? d.phones.constLast().label
                                                                                   : QString();
    }

    // A number the user brings: a new one, or one only the other cards hold.
    int brought()
    {
        for (const ContactDraft* d : {&b, &c})
            for (const ContactDraft::Field& f : d->phones)
                if (chance(15) && !m_brought.contains(f.value) && !holdsAnyForm(before, f.value)
                    && !holdsAnyForm(after, f.value)) {
                    m_brought.insert(f.value);
                    return f.id.mid(1).toInt();
                }
        return ++m_next;
    }
    static bool holdsAnyForm(const ContactDraft& d, const QString& value)
    {
        return std::any_of(d.phones.cbegin(), d.phones.cend(),
                           [&](const ContactDraft::Field& f) { return sameNumber(f.value, value); });
    }

    QString sameLabelMaybeCapitals(const QString& l) { return chance(30) ? l.toUpper() : l; }
    QString label() { return m_labels[below(int(m_labels.size()))]; }
    QString otherLabel(const QString& than)
    {
        QString other = label();
        while (sameLabel(other, than))
            other = label();
        return other;
    }
    bool chance(int percent) { return int(m_random.bounded(100)) < percent; }
    int below(int n) { return int(m_random.bounded(n)); }

    const QStringList m_labels = {QStringLiteral("home"), QStringLiteral("work"), QStringLiteral("mobile"),
                                  QStringLiteral("iPhone"), QStringLiteral("x-own")};
    QRandomGenerator m_random;
    int m_next = 0;
    QSet<QString> m_brought;

public:
    ContactDraft before;
    ContactDraft after;
    ContactDraft b;
    ContactDraft c;
};

TEST(CardChangeRandom, TheMirrorAndSyncFromPrimaryOnThreeCardsKeepWhatTheUserLeft)
{
    const QLocale was;
    const auto restore = qScopeGuard([&was] { QLocale::setDefault(was); });
    const quint32 first = qEnvironmentVariableIsSet("SOL_CARD_CHANGE_SEED")
                              ? quint32(qEnvironmentVariableIntValue("SOL_CARD_CHANGE_SEED"))
                              : 1;
    const int cases = qEnvironmentVariableIsSet("SOL_CARD_CHANGE_CASES")
                          ? qEnvironmentVariableIntValue("SOL_CARD_CHANGE_CASES")
                          : 5000;
    for (quint32 seed = first; seed < first + quint32(cases); ++seed) {
        const PersonCase c(seed);
        QLocale::setDefault(c.locale);
        const QString fault = c.check();
        if (!fault.isEmpty()) {
            ADD_FAILURE() << "seed " << seed << " in " << c.locale.name().toStdString() << "\n" << fault.toStdString();
            return;
        }
    }
}

} // namespace
