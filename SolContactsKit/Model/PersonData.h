#pragma once
// The shared data behind Person, for the three files that make up the type:
// the value (Person.cpp), its search storage (PersonSearch.cpp) and its
// snapshot coding (PersonCoding.cpp). Nothing else includes it.
#include "SolContactsKit/Model/Person.h"
#include "SolContactsKit/Model/PersonTextPool.h"

#include <QAtomicInteger>
#include <QByteArrayView>
#include <QSharedData>
#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>

namespace sol {

// Memory for the matching bytes of people. A search runs over every person of
// the list, so it goes fastest when the bytes it reads lie one after another:
// people built one after another on a thread get their blocks from the same
// slab, in order, instead of wherever the allocator finds room. A slab lives
// while any person uses it (one reference per block, plus one while it is its
// thread's current slab).
class MatchSlab
{
public:
    static constexpr size_t kCapacity = 16 * 1024;

    static MatchSlab* create(size_t capacity)
    {
        void* memory = ::operator new(sizeof(MatchSlab) + capacity);
        return new (memory) MatchSlab(capacity);
    }
    void ref() { m_refs.ref(); }
    void release()
    {
        if (!m_refs.deref()) {
            this->~MatchSlab();
            ::operator delete(this);
        }
    }
    // Room for n bytes, or nullptr when the slab is full.
    char* take(size_t n)
    {
        if (m_capacity - m_used < n)
            return nullptr;
        char* at = data() + m_used;
        m_used += (n + 7) & ~size_t(7);
        m_used = std::min(m_used, m_capacity);
        ref();
        return at;
    }

private:
    explicit MatchSlab(size_t capacity) : m_refs(1), m_capacity(capacity) {}
    char* data() { return reinterpret_cast<char*>(this + 1); }

    QAtomicInteger<int> m_refs;
    size_t m_capacity;
    size_t m_used = 0;
};

// The base fields of a person as held in memory. Most cards have a name, a
// company, phones and e-mails; a middle name, a nickname, a department or an
// identifier are rare, so those sit in one part of their own that exists only
// when one of them is set: a large book then holds no empty texts for them.
class PersonBase
{
public:
    QString id;
    QString givenName;
    QString familyName;
    QString organization;
    QString jobTitle;
    QStringList phoneNumbers;
    QStringList emailAddresses;
    QStringList accountIDs;
    QStringList postalCodes;
    QStringList places;
    QStringList memberIDs;
    qint64 filledCount = 0;
    std::optional<ContactCircle> circle;
    bool hasImage = false;
    bool detailed = false;
    bool hidden = false;
    bool isPrimaryCard = false;

    PersonBase() = default;
    explicit PersonBase(Person::Fields f)
        : id(std::move(f.id)), givenName(std::move(f.givenName)), familyName(std::move(f.familyName)),
          organization(std::move(f.organization)), jobTitle(std::move(f.jobTitle)),
          phoneNumbers(std::move(f.phoneNumbers)), emailAddresses(std::move(f.emailAddresses)),
          accountIDs(std::move(f.accountIDs)), postalCodes(std::move(f.postalCodes)), places(std::move(f.places)),
          memberIDs(std::move(f.memberIDs)), filledCount(f.filledCount), circle(f.circle), hasImage(f.hasImage),
          detailed(f.detailed), hidden(f.hidden), isPrimaryCard(f.isPrimaryCard)
    {
        if (!f.middleName.isEmpty() || !f.nickname.isEmpty() || !f.department.isEmpty() || f.solID)
            m_rare = std::make_unique<Rare>(
                Rare{std::move(f.middleName), std::move(f.nickname), std::move(f.department), std::move(f.solID)});
    }
    PersonBase(const PersonBase& other)
        : id(other.id), givenName(other.givenName), familyName(other.familyName), organization(other.organization),
          jobTitle(other.jobTitle), phoneNumbers(other.phoneNumbers), emailAddresses(other.emailAddresses),
          accountIDs(other.accountIDs), postalCodes(other.postalCodes), places(other.places),
          memberIDs(other.memberIDs), filledCount(other.filledCount), circle(other.circle), hasImage(other.hasImage),
          detailed(other.detailed), hidden(other.hidden), isPrimaryCard(other.isPrimaryCard),
          m_rare(other.m_rare ? std::make_unique<Rare>(*other.m_rare) : nullptr)
    {
    }
    PersonBase(PersonBase&&) noexcept = default;
    PersonBase& operator=(PersonBase&&) noexcept = default;
    PersonBase& operator=(const PersonBase& other) { return *this = PersonBase(other); }

    const QString& middleName() const { return m_rare ? m_rare->middleName : emptyText(); }
    const QString& nickname() const { return m_rare ? m_rare->nickname : emptyText(); }
    const QString& department() const { return m_rare ? m_rare->department : emptyText(); }
    const std::optional<QString>& solID() const
    {
        static const std::optional<QString> none;
        return m_rare ? m_rare->solID : none;
    }
    void setSolID(std::optional<QString> solID)
    {
        if (!m_rare && !solID)
            return;
        rare().solID = std::move(solID);
    }

    Person::Fields fields() const
    {
        return Person::Fields{id,          givenName,     middleName(), familyName,     nickname(), organization,
                              jobTitle,    department(),  phoneNumbers, emailAddresses, accountIDs, hasImage,
                              postalCodes, places,        filledCount,  detailed,       solID(),    hidden,
                              circle,      isPrimaryCard, memberIDs};
    }

    // The name, company and job texts, which people tend to have in common;
    // the rare ones only when present.
    template<typename F>
    void forEachCommonText(F&& f)
    {
        for (QString* s : {&givenName, &familyName, &organization, &jobTitle})
            f(*s);
        if (m_rare) {
            for (QString* s : {&m_rare->middleName, &m_rare->nickname, &m_rare->department})
                f(*s);
        }
    }

private:
    struct Rare
    {
        QString middleName;
        QString nickname;
        QString department;
        std::optional<QString> solID;
    };
    static const QString& emptyText()
    {
        static const QString empty;
        return empty;
    }
    Rare& rare()
    {
        if (!m_rare)
            m_rare = std::make_unique<Rare>();
        return *m_rare;
    }

    std::unique_ptr<Rare> m_rare;
};

class PersonData : public QSharedData
{
public:
    PersonData() = default;
    PersonData(const PersonData& other)
        : QSharedData(other), base(other.base), derivedHere(other.derivedHere), displayName(other.displayName),
          sortKey(other.sortKey), sectionLetter(other.sectionLetter), firstNameSortKey(other.firstNameSortKey),
          firstNameSectionLetter(other.firstNameSectionLetter), areaCodes(other.areaCodes),
          phoneDigits(other.phoneDigits), unencodedSearchText(other.unencodedSearchText), slab(other.slab),
          matchBlock(other.matchBlock)
    {
        if (slab)
            slab->ref();
    }
    PersonData& operator=(const PersonData&) = delete;
    ~PersonData()
    {
        if (slab)
            slab->release();
    }

    PersonBase base;
    // The derived fields were computed from base here, not taken as decoded.
    bool derivedHere = false;

    QString displayName;
    QString sortKey;
    QString sectionLetter;
    QString firstNameSortKey;
    QString firstNameSectionLetter;
    QStringList areaCodes;
    QStringList phoneDigits;
    // The search text lives only as UTF-8 in the matching block, which gives
    // it back exactly: it is the longest text of a person, and a large book
    // would hold it twice. A text that UTF-8 cannot carry exactly (one with an
    // unpaired surrogate, which only a damaged snapshot can hold) is kept
    // here as well; otherwise this stays null.
    QString unencodedSearchText;

    // What matching reads, in one block: the byte lengths of the two texts
    // (two 32-bit numbers), the UTF-8 of the search text, then the UTF-8 of
    // the phone digits joined by line feeds. A digit query holds only
    // numerals, so it can never match across the line feed between two
    // numbers.
    MatchSlab* slab = nullptr;
    const char* matchBlock = nullptr;

    // Fills slab and matchBlock from the search text and phoneDigits.
    void buildMatchBlock(const QString& searchText);
    // The UTF-8 of the search text in the matching block.
    QByteArrayView searchBytes() const;
    QString searchText() const;
    // Swaps the texts people tend to have in common for the pool's equal ones.
    void shareTexts(PersonTextPool& pool);
};

namespace personDetail {

// Derives every computed field of d from its base fields, and the matching block.
void derive(PersonData& d);

} // namespace personDetail
} // namespace sol
