// A first launch, with no snapshot: the table shows the first people read
// while the rest of the names are read, and a row chosen meanwhile stays
// chosen, and in sight, once everyone is in.
#include "tests/app/AppFixture.h"
#include "tests/common/Wait.h"

#include "SolContacts/Actions/Navigation.h"
#include "SolContacts/People/PeopleTable.h"
#include "SolContacts/People/PeopleTableModel.h"
#include "tests/common/WorkDone.h"

#include <QCoroFuture>
#include <QPromise>
#include <QTest>

using namespace sol;
using namespace sol::test;

namespace {

// The real address book, whose names pass ends only once the test lets it.
class GatedNames : public SystemAddressBook
{
public:
    using SystemAddressBook::SystemAddressBook;
    QPromise<void> gate;

    QCoro::Task<AddressBookSnapshot> readNames(std::function<void(AddressBookSnapshot)> firstPart) override
    {
        AddressBookSnapshot all = co_await SystemAddressBook::readNames(std::move(firstPart));
        co_await gate.future();
        co_return all;
    }
};

class FirstLaunchFillIn : public ::testing::Test
{
protected:
    FirstLaunchFillIn() : root(dir.filePath(QStringLiteral("contacts")))
    {
        QSettings().clear();
        // Forty people whose files come in another order than their names.
        for (int i = 0; i < 40; ++i) {
            const QByteArray given = QByteArray(1, char('A' + (i * 7) % 26)) + "nna" + QByteArray::number(i);
            const QByteArray bytes = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lark;" + given + ";;;\r\nFN:" + given
                                     + " Lark\r\nEND:VCARD\r\n";
            QDir().mkpath(root + QStringLiteral("/home"));
            QFile f(root + QStringLiteral("/home/p%1.vcf").arg(i, 2, 10, QLatin1Char('0')));
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        book = std::make_shared<GatedNames>(root);
        book->setFirstPartSize(5);
        book->gate.start();
        app = std::make_unique<SolContactsApp>(book);
    }

    ~FirstLaunchFillIn() override
    {
        test::finishStartedWork();
        app.reset();
        QSettings().clear();
    }

    TempDir dir;
    QString root;
    std::shared_ptr<GatedNames> book;
    std::unique_ptr<SolContactsApp> app;
};

TEST_F(FirstLaunchFillIn, ARowChosenWhileTheRestIsReadStaysChosenAndInSight)
{
    Navigation nav;
    PeopleTable table(app->list(), nav);
    table.resize(320, 400);
    table.show();
    auto loading = app->list().load();

    ASSERT_TRUE(QTest::qWaitFor([&] { return table.rowIDs().size() == 5; }, sol::test::patienceMs));
    EXPECT_TRUE(app->list().isLoading());
    const QString chosen = table.rowIDs().at(3);
    const QRect row = table.visualRect(table.rowsModel().index(table.rowsModel().rowOf(chosen), 0));
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, row.center());
    ASSERT_EQ(nav.selection(), chosen);

    book->gate.finish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return table.rowIDs().size() == 40; }, sol::test::patienceMs));
    QCoro::waitFor(loading);
    QCoreApplication::processEvents();
    EXPECT_EQ(nav.selection(), chosen);
    EXPECT_EQ(table.selectedIDs(), QStringList{chosen});
    // The chosen row moved down among the newcomers; the table keeps it in
    // sight once the rows it coalesces are placed.
    const auto now = [&] { return table.visualRect(table.rowsModel().index(table.rowsModel().rowOf(chosen), 0)); };
    EXPECT_TRUE(QTest::qWaitFor([&] { return table.viewport()->rect().contains(now()); }, sol::test::patienceMs))
        << now().y();
}

} // namespace
