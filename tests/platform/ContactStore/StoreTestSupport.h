#pragma once
// What the store tests share: an address book in a temporary folder with one
// account folder, the error code a store call fails with, and an edit of a
// real-world card through the store.
#include "Platform/ContactStore/ContactStore.h"
#include "Platform/ContactStore/ContactStoreError.h"
#include "tests/common/TempDir.h"

#include <QDir>
#include <functional>
#include <gtest/gtest.h>

namespace sol::test {

// A book at "book" in a temporary folder; its account "acct" is made before each test.
struct BookFixture : ::testing::Test
{
    TempDir tmp;
    QString root = tmp.filePath(QStringLiteral("book"));

    void SetUp() override { QDir().mkpath(root + QStringLiteral("/acct")); }
    QByteArray read(const QString& rel) { return tmp.read(QStringLiteral("book/") + rel); }
    void write(const QString& rel, const QByteArray& bytes) { tmp.write(QStringLiteral("book/") + rel, bytes); }
};

// The store error's code the call fails with; 0 when it succeeds.
inline int codeOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const ContactStoreError& e) {
        return e.code();
    }
    return 0;
}

// Gives the one card of account "acct" a new job title and saves it through
// the store. The contact as it was read, with every key; an empty one when
// the account does not hold exactly one card.
inline Contact retitleOnlyCard(ContactStore& store, const QString& title)
{
    const QList<Contact> all = store.unifiedContacts(ContactPredicate::inContainer(QStringLiteral("acct")),
                                                     ContactKeys::all());
    EXPECT_EQ(all.size(), 1);
    if (all.size() != 1)
        return {};
    Contact edited = all[0];
    edited.setJobTitle(title);
    SaveRequest r;
    r.updateContact(edited);
    store.execute(r);
    return all[0];
}

// A card of the vCard corpus alone in account "acct" of a book in a
// temporary folder, given a new job title through the store: the card's
// bytes before, the contact as it was read (empty when the card could not
// be read) and the card file as the store wrote it.
struct RetitledCard
{
    RetitledCard(const QString& name, const QString& title)
        : original(corpusCard(name)), file(tmp.write(QStringLiteral("book/acct/card.vcf"), original)),
          store(tmp.filePath(QStringLiteral("book"))), before(retitleOnlyCard(store, title))
    {
    }
    QByteArray written() const { return readFile(file); }

    TempDir tmp;
    QByteArray original;
    QString file;
    ContactStore store;
    Contact before;
};

} // namespace sol::test
