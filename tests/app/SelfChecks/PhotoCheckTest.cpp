// The photo check on a real address book and a sidecar store in the test's
// folder: a clean run, and its two early ends.
#include "SolContacts/SelfChecks/Checks.h"
#include "SolContactsKit/Sidecar/ContactPhotos.h"
#include "tests/app/SelfChecks/SelfCheckFixture.h"

#include <QDirIterator>

namespace sol::test {
namespace {

// The real address book, except that no new card can be saved.
class RefusesNewCards : public SystemAddressBook
{
public:
    using SystemAddressBook::SystemAddressBook;
    // The throw happens inside a coroutine, so the caller meets it when it awaits the task, not
    // when it calls save. A draft with an id belongs to an existing card and passes through to the
    // real book.
    QCoro::Task<QString> save(ContactDraft draft) override
    {
        if (!draft.id)
            throw std::runtime_error("refused");
        co_return co_await SystemAddressBook::save(std::move(draft));
    }
};

class PhotoCheckTest : public SelfCheckFixture
{
protected:
    // Walks the whole tree and gives paths, not contents. Hidden entries are left out, and a
    // folder that doesn't exist gives an empty list, just like an empty one.
    QStringList entries(const QString& under) const
    {
        QStringList out;
        for (QDirIterator it(under, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
             it.hasNext();)
            out << it.next();
        return out;
    }

    // The base class makes dir before this initializer runs, so the path can be built from it
    // here.
    QString people = dir.filePath(QStringLiteral("cloud/People"));
};

TEST_F(PhotoCheckTest, ACleanRunPassesEveryStepAndRemovesWhatItMade)
{
    // Taken before the run, so that the comparison at the end shows any card file added or
    // removed.
    const QStringList cardsBefore = entries(root);
    tasks::waitFor(runPhotoTest(list(), std::make_shared<ContactPhotos>(people)));

    const QStringList lines = messages();
    const QString all = lines.join(QLatin1Char('\n'));
    EXPECT_EQ(lines.first(), QStringLiteral("photo test: start"));
    EXPECT_EQ(lines.last(), QStringLiteral("photo test: done, 0 failures")) << all.toStdString();
    EXPECT_TRUE(lines.filter(QRegularExpression(QStringLiteral("^FAIL "))).isEmpty()) << all.toStdString();
    // The HEIC and the JPEG picture both became photos of the person.
    EXPECT_TRUE(lines.contains(QStringLiteral("PASS listed 2 photos"))) << all.toStdString();
    // The folder name must end in exactly eight word characters, and one such line must appear, no
    // more.
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^PASS folder named ZZ SolContacts Test \\w{8}$"))).size(),
              1);
    EXPECT_EQ(entries(root), cardsBefore);
    EXPECT_EQ(entries(people), QStringList());
}

TEST_F(PhotoCheckTest, EarlyEndsAreCountedInTheLastLine)
{
    struct Case
    {
        const char* name;
        bool withStore;
        bool refuseCards;
        QString failure;
    };
    const Case cases[] = {
        {"no store", false, false, QStringLiteral("FAIL iCloud Drive available")},
        {"card refused", true, true, QStringLiteral("FAIL create contact")},
    };
    for (const Case& c : cases) {
        // The messages are compared as a whole list, so lines from the case before would make this
        // one fail.
        QFile::remove(logPath);
        PeopleList refusing(std::make_shared<RefusesNewCards>(root));
        tasks::waitFor(refusing.load());
        // Only the second case uses the refusing book; the first must end for want of a photo
        // store alone.
        PeopleList& used = c.refuseCards ? refusing : list();
        tasks::waitFor(runPhotoTest(used, c.withStore ? std::make_shared<ContactPhotos>(people) : nullptr));
        // Three lines and no more: the check stops at its first failure, yet still writes the
        // closing line with that failure counted.
        EXPECT_EQ(messages(), (QStringList{QStringLiteral("photo test: start"), c.failure,
                                           QStringLiteral("photo test: done, 1 failures")}))
            << c.name;
        EXPECT_EQ(entries(people), QStringList()) << c.name;
    }
}

} // namespace
} // namespace sol::test
