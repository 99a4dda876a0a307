// Edits of a card that is not where the list last saw it, on a real store: one another program
// deleted after the list read it.
#include "tests/kit/PeopleList/EditsFixture.h"

#include "SolContactsKit/AddressBook/CardWrite.h"

#include <functional>

using namespace sol;
using namespace sol::test;

namespace {

class GoneCard : public EditsFixture
{
};

// The address book throws the store's error for a card it cannot fetch; every edit that reads
// the card first tells the user the contact is gone, in the words it always used, and writes
// nothing.
TEST_F(GoneCard, AnEditOfACardAnotherProgramDeletedSaysItNoLongerExists)
{
    struct Row
    {
        const char* what;
        std::function<QCoro::Task<void>(const QString& card, const QString& phone)> edit;
    };
    const QList<Row> rows{
        {"a change of the card",
         [this](const QString& card, const QString&) {
             return list->edits().update(card, [](ContactDraft& d) { d.nickname = QStringLiteral("Nan"); });
         }},
        {"a former mark by the entry's id",
         [this](const QString& card, const QString& phone) { return list->edits().setFormer(true, phone, card); }},
        {"a move to another account",
         [this](const QString& card, const QString&) {
             return list->edits().move({card}, QStringLiteral("work"), false);
         }},
    };
    int files = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const QString card = addPerson(QStringLiteral("local"), QStringLiteral("Ann"), QStringLiteral("Lee"),
                                       std::nullopt, {QStringLiteral("TEL;TYPE=CELL:555 0100")});
        load();
        const QString phone = read(card).phoneNumbers().value(0).identifier;
        ASSERT_TRUE(run(list->edits().draft(card)).has_value());
        QFile::remove(root + QStringLiteral("/local/card%1.vcf").arg(++files));
        ASSERT_FALSE(exists(card));

        // The list's own read of it finds nothing, and says no more.
        EXPECT_FALSE(run(list->edits().draft(card)).has_value());
        book->writes.clear();
        const auto failure = failureOf<Error>(row.edit(card, phone));
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->message(), QStringLiteral("That contact no longer exists."));
        EXPECT_TRUE(book->writes.isEmpty()) << book->writes.join(QStringLiteral(", ")).toStdString();
        EXPECT_TRUE(allCardIDs().isEmpty());
    }
}

} // namespace
