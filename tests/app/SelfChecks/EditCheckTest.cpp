// The edit check on a real address book: a clean run, and a card that
// cannot be read back after it was made.
#include "SolContacts/SelfChecks/Checks.h"
#include "tests/app/SelfChecks/SelfCheckFixture.h"

#include <QDirIterator>

namespace sol::test {
namespace {

// The real address book, except that a card never reads back.
class NoReadBack : public SystemAddressBook
{
public:
    using SystemAddressBook::SystemAddressBook;
    // Answers without looking at the file, so creating a card still writes a real one and just the
    // reading back fails.
    QCoro::Task<std::optional<ContactDraft>> draft(QString) override { co_return std::nullopt; }
};

class EditCheckTest : public SelfCheckFixture
{
protected:
    // Looks through all account folders on disk, so a card left behind is noticed even if the list
    // has forgotten it.
    int cardFiles() const
    {
        int n = 0;
        for (QDirIterator it(root, {QStringLiteral("*.vcf")}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();
             it.next())
            ++n;
        return n;
    }
};

TEST_F(EditCheckTest, ACleanRunPassesEveryStepAndLeavesNoCard)
{
    // The address book already holds people, so the count is compared with this start value and
    // not with 0.
    const int before = cardFiles();
    tasks::waitFor(runEditTest(list()));

    const QStringList lines = messages();
    EXPECT_EQ(lines.first(), QStringLiteral("edit test: start"));
    EXPECT_EQ(lines.last(), QStringLiteral("edit test: done, 0 failures"))
        << lines.join(QLatin1Char('\n')).toStdString();
    // The fixed number catches a step that was silently left out, which "0 failures" would not
    // show.
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^PASS "))).size(), 17);
    EXPECT_TRUE(lines.contains(QStringLiteral("PASS search finds it once (found 1)")));
    EXPECT_EQ(cardFiles(), before);
}

TEST_F(EditCheckTest, ASecondMatchForTheSearchFailsWithTheCount)
{
    // The name matches what the check searches for, so its own card and this one make 2.
    writeCard("home", "other.vcf", "ZZ SolContacts", "Other");
    tasks::waitFor(list().load());
    tasks::waitFor(runEditTest(list()));
    const QStringList lines = messages();
    EXPECT_TRUE(lines.contains(QStringLiteral("FAIL search finds it once (found 2)")));
    EXPECT_EQ(lines.last(), QStringLiteral("edit test: done, 1 failures"));
}

TEST_F(EditCheckTest, ACardThatDoesNotReadBackIsCountedAndDeleted)
{
    // Works on the same folder as the fixture's list, so the files can be counted as before.
    PeopleList failing(std::make_shared<NoReadBack>(root));
    tasks::waitFor(failing.load());
    const int before = cardFiles();

    tasks::waitFor(runEditTest(failing));

    // The whole log is compared: after the failed read no further step is tried, yet the closing
    // count is still written.
    EXPECT_EQ(messages(), (QStringList{"edit test: start", "PASS create", "FAIL read after create",
                                       "edit test: done, 1 failures"}));
    EXPECT_EQ(cardFiles(), before);
}

} // namespace
} // namespace sol::test
