// Edits of a card that is not where the list last saw it, on a real store: one another program
// deleted after the list read it, and one the user renamed in a file that holds other cards too
// (cards without UID go by their names there).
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

class RenamedCard : public EditsFixture
{
};

// Two cards without UID in one file, as some exports write them: the one the user renames is
// written as it should be and stays the person the list shows, under the same identifier.
TEST_F(RenamedCard, APersonRenamedInAFileOfSeveralCardsStaysShown)
{
    writeFile(QStringLiteral("local/export.vcf"),
              "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lee;Ann;;;\r\nFN:Ann Lee\r\nTEL:555 0100\r\nEND:VCARD\r\n"
              "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Moss;Bea;;;\r\nFN:Bea Moss\r\nEND:VCARD\r\n");
    load();
    ASSERT_EQ(list->people().size(), 2);
    QString ann;
    QString bea;
    for (const Person& p : list->people())
        (p.givenName() == QStringLiteral("Ann") ? ann : bea) = p.id();

    for (const QString& given : {QStringLiteral("Anna"), QStringLiteral("Hanna")}) {
        SCOPED_TRACE(given.toStdString());
        const ContactDraft base = run(list->edits().draft(ann)).value();
        ContactDraft edited = base;
        edited.givenName = given;
        EXPECT_EQ(run(list->edits().save(edited, base)), ann);

        const std::optional<Person> shown = list->person(ann);
        ASSERT_TRUE(shown.has_value());
        EXPECT_EQ(shown->givenName(), given);
        EXPECT_EQ(list->people().size(), 2);
        EXPECT_EQ(list->person(bea).value_or(Person()).givenName(), QStringLiteral("Bea"));
        EXPECT_EQ(read(ann).givenName(), given);
        EXPECT_EQ(read(ann).phoneNumbers().value(0).value, QStringLiteral("555 0100"));
    }
    // The next read of the whole book finds the same two people.
    load();
    EXPECT_EQ(list->people().size(), 2);
    EXPECT_EQ(list->person(ann).value_or(Person()).givenName(), QStringLiteral("Hanna"));
}

} // namespace
