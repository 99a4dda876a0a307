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

class PersonData : public QSharedData
{
public:
    PersonData() = default;
    PersonData(const PersonData& other)
        : QSharedData(other), base(other.base), derivedHere(other.derivedHere), displayName(other.displayName), sortKey(other.sortKey),
          sectionLetter(other.sectionLetter), firstNameSortKey(other.firstNameSortKey),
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

    Person::Fields base;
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
