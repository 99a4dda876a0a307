// The quick-edit popovers while another program (a sync tool) rewrites the
// card: it writes either while the popover is shown, or between the save's
// own read of the card and its write (the address book's test hook). Save
// puts only what the user changed in the popover onto the card as it is on
// disk then; what the other program wrote stays, and where it changed the
// same entry as the user, the card as it was goes to the Trash first. Every
// case compares the card file afterwards with the exact card expected, and
// the Trash with the exact entry expected or none. The popovers are opened
// and filled the user's way: a double click on the name, the address or the
// birthday, a click on a panel's plus button, typed keys, a click on Save.
#include "SolContacts/Page/ContactPageView.h"
#include "SolContacts/Page/FieldPanel.h"
#include "SolContacts/Page/FieldRow.h"
#include "SolContacts/Page/PersonPane.h"
#include "SolContacts/Page/QuickEditView.h"
#include "SolContactsKit/AddressBook/SystemAddressBook.h"
#include "tests/app/Page/CardLines.h"
#include "tests/app/Page/OneCardPaneFixture.h"
#include "tests/common/Wait.h"
#include "tests/common/WorkDone.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <atomic>

namespace sol::test {
namespace {

using namespace cardlines;

// Qi's card as the popover first reads it.
const QStringList qi = {
    QStringLiteral("N:Quill;Qi;;;"),
    QStringLiteral("FN:Qi Quill"),
    QStringLiteral("ORG:Tandrill Corp"),
    QStringLiteral("TITLE:Engineer"),
    QStringLiteral("TEL;TYPE=cell:312-555-1931"),
    QStringLiteral("TEL;TYPE=home:312-555-0100"),
    QStringLiteral("EMAIL;TYPE=home:qi@home.example"),
    QStringLiteral("ADR;TYPE=home:;;1 Elm St;Accord;NY;12404;USA"),
    QStringLiteral("URL:https://qi.example"),
    QStringLiteral("BDAY:1962-12-01"),
};

enum class Popover { names, address, birthday, addPhone, addEmail, addWeb, addAddress };
enum class When { whileShown, betweenReadAndWrite };

// What the user does in the popover.
enum class User {
    middleName,   // types "Jo" in Middle
    noCompany,    // empties Company
    street,       // the street becomes "9 Oak Ave"
    dayLater,     // the date one day later (the Up key on the day)
    noBirthday,   // unticks "Has a birthday"
    typedValue,   // types the new entry's value
};

struct Case
{
    const char* name;
    Popover popover;
    User user;
    // The card as the other program leaves it, from Qi's card; nullopt: it
    // deletes the card.
    std::function<std::optional<QStringList>(const QStringList&)> other;
    // The card afterwards; nullopt: no card.
    std::optional<QStringList> expected;
    // Whether the card as the other program left it is kept in the Trash.
    bool kept = false;
    // The popover's error line, when the save fails (the popover stays).
    QString error = {};
};

std::optional<QStringList> deleted(const QStringList&)
{
    return std::nullopt;
}

// Qi's card with lines replaced: each pair is the start of a line and the line.
QStringList with(QStringList lines, std::initializer_list<std::pair<const char*, const char*>> changes)
{
    for (const auto& [start, line] : changes)
        lines = set(lines, QString::fromUtf8(start), QString::fromUtf8(line));
    return lines;
}
// Qi's card with a line put after the one that starts with `start`.
QStringList after(QStringList lines, const char* start, const QString& line)
{
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].startsWith(QString::fromUtf8(start))) {
            lines.insert(i + 1, line);
            break;
        }
    return lines;
}
QStringList plus(QStringList lines, const QStringList& more)
{
    return lines + more;
}

const QString gone = QStringLiteral("That contact no longer exists.");

const std::vector<Case>& cases()
{
    static const std::vector<Case> all = {
        // ---- Name and Work -------------------------------------------------
        {"namesOtherFields", Popover::names, User::middleName,
         [](const QStringList& c) {
             return plus(with(c, {{"ORG:", "ORG:Tandrill Group"}, {"TITLE:", "TITLE:Architect"}}),
                         {QStringLiteral("NICKNAME:Quin")});
         },
         plus(with(qi, {{"N:", "N:Quill;Qi;Jo;;"},
                        {"FN:", "FN:Qi Jo Quill"},
                        {"ORG:", "ORG:Tandrill Group"},
                        {"TITLE:", "TITLE:Architect"}}),
              {QStringLiteral("NICKNAME:Quin")})},
        {"namesAnotherPart", Popover::names, User::middleName,
         [](const QStringList& c) { return with(c, {{"N:", "N:Quill;Quincy;;;"}}); },
         with(qi, {{"N:", "N:Quill;Quincy;Jo;;"}, {"FN:", "FN:Quincy Jo Quill"}})},
        {"namesSamePartChanged", Popover::names, User::middleName,
         [](const QStringList& c) { return with(c, {{"N:", "N:Quill;Qi;Jay;;"}}); },
         with(qi, {{"N:", "N:Quill;Qi;Jo;;"}, {"FN:", "FN:Qi Jo Quill"}}), true},
        {"namesRemovedWhileChanged", Popover::names, User::noCompany,
         [](const QStringList& c) { return with(c, {{"ORG:", "ORG:Tandrill Group"}}); }, drop(qi, "ORG:"), true},
        {"namesReserialized", Popover::names, User::middleName,
         [](const QStringList& c) { return reserialized(c); },
         reserialized(with(qi, {{"N:", "N:Quill;Qi;Jo;;"}, {"FN:", "FN:Qi Jo Quill"}}))},
        {"namesDeleted", Popover::names, User::middleName, deleted, std::nullopt, false, gone},

        // ---- Address -------------------------------------------------------
        {"addressOtherField", Popover::address, User::street,
         [](const QStringList& c) { return plus(c, {QStringLiteral("EMAIL;TYPE=work:qi@work.example")}); },
         plus(with(qi, {{"ADR;", "ADR;TYPE=home:;;9 Oak Ave;Accord;NY;12404;USA"}}),
              {QStringLiteral("EMAIL;TYPE=work:qi@work.example")})},
        {"addressAnotherAddress", Popover::address, User::street,
         [](const QStringList& c) { return plus(c, {QStringLiteral("ADR;TYPE=work:;;2 Mill Rd;Accord;NY;12404;USA")}); },
         // The store writes a card's addresses together, in the card's order.
         after(with(qi, {{"ADR;", "ADR;TYPE=home:;;9 Oak Ave;Accord;NY;12404;USA"}}), "ADR;",
               QStringLiteral("ADR;TYPE=work:;;2 Mill Rd;Accord;NY;12404;USA"))},
        // The same address written another way (capitals, full stops): the
        // user's, with no conflict.
        {"addressReformatted", Popover::address, User::street,
         [](const QStringList& c) { return with(c, {{"ADR;", "ADR;TYPE=HOME:;;1 ELM ST.;ACCORD;N.Y.;12404;U.S.A."}}); },
         with(qi, {{"ADR;", "ADR;TYPE=HOME:;;9 Oak Ave;Accord;NY;12404;USA"}})},
        {"addressSameChanged", Popover::address, User::street,
         [](const QStringList& c) { return with(c, {{"ADR;", "ADR;TYPE=home:;;1 Elm St;Accord;NY;12405;USA"}}); },
         with(qi, {{"ADR;", "ADR;TYPE=home:;;9 Oak Ave;Accord;NY;12404;USA"}}), true},
        {"addressRemovedByOther", Popover::address, User::street,
         [](const QStringList& c) { return drop(c, "ADR;"); },
         plus(drop(qi, "ADR;"), {QStringLiteral("ADR;TYPE=HOME:;;9 Oak Ave;Accord;NY;12404;USA")}), true},
        {"addressReserialized", Popover::address, User::street,
         [](const QStringList& c) { return reserialized(c); },
         reserialized(with(qi, {{"ADR;", "ADR;TYPE=home:;;9 Oak Ave;Accord;NY;12404;USA"}}))},
        {"addressDeleted", Popover::address, User::street, deleted, std::nullopt, false, gone},

        // ---- Birthday ------------------------------------------------------
        {"birthdayOtherField", Popover::birthday, User::dayLater,
         [](const QStringList& c) { return plus(c, {QStringLiteral("NICKNAME:Quin")}); },
         // A changed birthday is written last.
         plus(drop(qi, "BDAY:"), {QStringLiteral("NICKNAME:Quin"), QStringLiteral("BDAY:1962-12-02")})},
        {"birthdayReformatted", Popover::birthday, User::dayLater,
         [](const QStringList& c) { return with(c, {{"BDAY:", "BDAY:19621201"}}); },
         with(qi, {{"BDAY:", "BDAY:1962-12-02"}})},
        {"birthdaySameChanged", Popover::birthday, User::dayLater,
         [](const QStringList& c) { return with(c, {{"BDAY:", "BDAY:1962-12-09"}}); },
         with(qi, {{"BDAY:", "BDAY:1962-12-02"}}), true},
        {"birthdayRemovedWhileChanged", Popover::birthday, User::noBirthday,
         [](const QStringList& c) { return with(c, {{"BDAY:", "BDAY:1962-12-09"}}); }, drop(qi, "BDAY:"), true},
        {"birthdayReserialized", Popover::birthday, User::dayLater,
         [](const QStringList& c) { return reserialized(c); },
         plus(drop(reserialized(qi), "BDAY:"), {QStringLiteral("BDAY:1962-12-02")})},
        {"birthdayDeleted", Popover::birthday, User::dayLater, deleted, std::nullopt, false, gone},

        // ---- The Add forms -------------------------------------------------
        {"addPhoneAnotherPhone", Popover::addPhone, User::typedValue,
         [](const QStringList& c) { return plus(c, {QStringLiteral("TEL;TYPE=work:312-555-0177")}); },
         // The user's new phone where the user put it, after the phones it
         // showed; the store writes a card's phones together.
         after(after(qi, "TEL;TYPE=home", QStringLiteral("TEL;TYPE=CELL:312-555-0142")), "TEL;TYPE=CELL",
               QStringLiteral("TEL;TYPE=work:312-555-0177"))},
        {"addPhoneAddedBothWays", Popover::addPhone, User::typedValue,
         [](const QStringList& c) { return plus(c, {QStringLiteral("TEL;TYPE=cell:+1 312 555 0142")}); },
         after(qi, "TEL;TYPE=home", QStringLiteral("TEL;TYPE=cell:312-555-0142"))},
        {"addPhoneReserialized", Popover::addPhone, User::typedValue,
         [](const QStringList& c) { return reserialized(c); },
         after(reserialized(qi), "TEL;TYPE=CELL", QStringLiteral("TEL;TYPE=CELL:312-555-0142"))},
        {"addPhoneDeleted", Popover::addPhone, User::typedValue, deleted, std::nullopt, false, gone},
        {"addEmailOtherField", Popover::addEmail, User::typedValue,
         [](const QStringList& c) { return with(c, {{"TEL;TYPE=home", "TEL;TYPE=home:312-555-0199"}}); },
         after(with(qi, {{"TEL;TYPE=home", "TEL;TYPE=home:312-555-0199"}}), "EMAIL;",
               QStringLiteral("EMAIL;TYPE=HOME,INTERNET:qi@new.example"))},
        {"addEmailAddedBothWays", Popover::addEmail, User::typedValue,
         [](const QStringList& c) { return plus(c, {QStringLiteral("EMAIL;TYPE=home:QI@New.Example")}); },
         // One address: the user's, in the line the sync tool wrote.
         after(qi, "EMAIL;", QStringLiteral("EMAIL;TYPE=home:qi@new.example"))},
        {"addWebOtherField", Popover::addWeb, User::typedValue,
         [](const QStringList& c) { return plus(c, {QStringLiteral("NICKNAME:Quin")}); },
         plus(after(after(qi, "URL:", QStringLiteral("item1.URL:https://qi.new.example")), "item1.URL",
                    QStringLiteral("item1.X-ABLABEL:_$!<HomePage>!$_")),
              {QStringLiteral("NICKNAME:Quin")})},
        {"addAddressAnotherAddress", Popover::addAddress, User::typedValue,
         [](const QStringList& c) { return plus(c, {QStringLiteral("ADR;TYPE=work:;;2 Mill Rd;Accord;NY;12404;USA")}); },
         after(after(qi, "ADR;", QStringLiteral("ADR;TYPE=HOME:;;5 Pine Rd;;;;")), "ADR;TYPE=HOME",
               QStringLiteral("ADR;TYPE=work:;;2 Mill Rd;Accord;NY;12404;USA"))},
        {"addAddressDeleted", Popover::addAddress, User::typedValue, deleted, std::nullopt, false, gone},
    };
    return all;
}

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class QuickEditFixture : public OneCardPaneFixture
{
protected:
    QuickEditFixture()
    {
        trash = std::make_shared<ContactTrash>(dir.filePath(QStringLiteral("cloud/Trash")));
        list().edits().setTrash(trash);
        QByteArray bytes = "BEGIN:VCARD\r\nVERSION:3.0\r\n";
        for (const QString& line : qi)
            bytes += line.toUtf8() + "\r\n";
        showCard(QStringLiteral("home/qi.vcf"), bytes + "END:VCARD\r\n", QStringLiteral("Qi Quill"), {560, 760});
        pane->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
    }
    ~QuickEditFixture() override { SystemAddressBook::setBeforeWriteHookForTesting({}); }

    QString file() const { return root + QStringLiteral("/home/qi.vcf"); }

    // The other program's write.
    void otherWrite(const Case& c) const
    {
        const std::optional<QStringList> lines = c.other(qi);
        if (lines)
            EXPECT_TRUE(write(file(), *lines));
        else
            EXPECT_TRUE(QFile::remove(file()));
    }

    FieldPanel* panel(const QString& title) const
    {
        for (FieldPanel* p : pane->page()->panels())
            if (p->title() == title)
                return p;
        return nullptr;
    }

    // The popover, opened as the user opens it and loaded.
    QuickEditView* open(Popover popover)
    {
        const auto dclick = [](QWidget* w) {
            if (w)
                QTest::mouseDClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
        };
        const auto plusOf = [&](const QString& title) {
            FieldPanel* p = panel(title);
            if (p && p->plusButton())
                QTest::mouseClick(p->plusButton(), Qt::LeftButton);
        };
        switch (popover) {
        case Popover::names: dclick(pane->page()->nameLabel()); break;
        case Popover::address: dclick(panel(QStringLiteral("Address"))->rows().value(0)->valueView()); break;
        case Popover::birthday: dclick(panel(QStringLiteral("Birthday"))->rows().value(0)->valueView()); break;
        case Popover::addPhone: plusOf(QStringLiteral("Phone")); break;
        case Popover::addEmail: plusOf(QStringLiteral("Email")); break;
        case Popover::addWeb: plusOf(QStringLiteral("Web")); break;
        case Popover::addAddress: plusOf(QStringLiteral("Address")); break;
        }
        // The form comes after the draft: it is shown, and the popover grown
        // around it, an event later.
        QPointer<QuickEditView> view;
        const auto formShown = [&] {
            if (!(view = QuickEditView::current()) || !view->loaded() || !view->isVisible())
                return false;
            QWidget* part = view->dateField() ? static_cast<QWidget*>(view->dateField())
                            : view->streetField() ? static_cast<QWidget*>(view->streetField())
                                                  : view->valueField() ? static_cast<QWidget*>(view->valueField())
                                                                       : view->field(QStringLiteral("Department"));
            return part && part->isVisible()
                   && view->rect().contains(QRect(part->mapTo(view.data(), QPoint(0, 0)), part->size()));
        };
        if (!QTest::qWaitFor(formShown, patienceMs)) {
            ADD_FAILURE() << "no popover";
            return nullptr;
        }
        return view;
    }

    // Clicks into a text field and replaces what it holds by typing.
    static void retype(QWidget* field, const QString& text)
    {
        QTest::mouseClick(field, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        if (text.isEmpty())
            QTest::keyClick(field, Qt::Key_Backspace);
        else
            QTest::keyClicks(field, text);
    }

    static void userEdit(QuickEditView* view, Popover popover, User user)
    {
        switch (user) {
        case User::middleName:
            QTest::mouseClick(view->field(QStringLiteral("Middle")), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
            QTest::keyClicks(view->field(QStringLiteral("Middle")), QStringLiteral("Jo"));
            return;
        case User::noCompany: retype(view->field(QStringLiteral("Company")), QString()); return;
        case User::street: retype(view->streetField(), QStringLiteral("9 Oak Ave")); return;
        case User::dayLater:
            // The day is the first part of the date ("1 December 1962").
            QTest::mouseClick(view->dateField(), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
            QTest::keyClick(view->dateField(), Qt::Key_Home);
            QTest::keyClick(view->dateField(), Qt::Key_Up);
            return;
        case User::noBirthday:
            // On its box, at the left of the row.
            QTest::mouseClick(view->birthdayToggle(), Qt::LeftButton, Qt::NoModifier,
                              QPoint(6, view->birthdayToggle()->height() / 2));
            return;
        case User::typedValue:
            switch (popover) {
            case Popover::addPhone: QTest::keyClicks(view->focusWidget(), QStringLiteral("312-555-0142")); return;
            case Popover::addEmail: QTest::keyClicks(view->focusWidget(), QStringLiteral("qi@new.example")); return;
            case Popover::addWeb: QTest::keyClicks(view->focusWidget(), QStringLiteral("https://qi.new.example")); return;
            case Popover::addAddress: QTest::keyClicks(view->focusWidget(), QStringLiteral("5 Pine Rd")); return;
            default: ADD_FAILURE() << "nothing to type in this popover"; return;
            }
        }
    }

    std::shared_ptr<ContactTrash> trash;
};

class QuickEditChangeTest : public QuickEditFixture, public ::testing::WithParamInterface<std::tuple<Case, When>>
{
};

TEST_P(QuickEditChangeTest, SaveWritesTheUsersChangeOntoTheCardAsItIsNow)
{
    const auto& [c, when] = GetParam();
    QPointer<QuickEditView> view = open(c.popover);
    ASSERT_TRUE(view);

    std::atomic<bool> landed = false;
    if (when == When::whileShown) {
        otherWrite(c);
        landed = true;
    } else {
        SystemAddressBook::setBeforeWriteHookForTesting([&](const QString&) {
            if (!landed.exchange(true))
                otherWrite(c);
        });
    }
    userEdit(view, c.popover, c.user);
    ASSERT_TRUE(view->edited());
    QTest::mouseClick(view->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view || (!view->saving() && view->errorMessage()); }, patienceMs));
    finishStartedWork();
    SystemAddressBook::setBeforeWriteHookForTesting({});
    EXPECT_TRUE(landed);

    if (c.error.isEmpty()) {
        EXPECT_FALSE(view) << "the popover stays: " << view->errorMessage().value_or(QString()).toStdString();
    } else {
        // The popover stays with what was typed and says why.
        ASSERT_TRUE(view);
        EXPECT_EQ(view->errorMessage().value_or(QString()), c.error);
        EXPECT_TRUE(view->edited());
    }
    EXPECT_EQ(onDisk(file()), c.expected);
    const std::optional<QStringList> other = c.other(qi);
    QList<Kept> expectedTrash;
    if (c.kept)
        expectedTrash << Kept{QStringLiteral("Qi Quill (earlier Home card)"), other.value_or(QStringList())};
    EXPECT_EQ(inTrash(trash), expectedTrash);
}

std::string caseName(const ::testing::TestParamInfo<std::tuple<Case, When>>& info)
{
    const auto& [c, when] = info.param;
    return std::string(c.name) + (when == When::whileShown ? "_whileShown" : "_betweenReadAndWrite");
}

INSTANTIATE_TEST_SUITE_P(Popovers, QuickEditChangeTest,
                         ::testing::Combine(::testing::ValuesIn(cases()),
                                            ::testing::Values(When::whileShown, When::betweenReadAndWrite)),
                         caseName);

// The birthday popover saved untouched after the sync tool changed the date
// (the page behind shows the synced one): the synced date stays, and the
// card is as the sync tool wrote it.
TEST_F(QuickEditFixture, ABirthdaySavedUntouchedLeavesTheSyncedDate)
{
    const auto shownDate = [&] {
        FieldPanel* birthday = panel(QStringLiteral("Birthday"));
        return birthday && !birthday->rows().isEmpty() ? birthday->rows()[0]->valueView()->text() : QString();
    };
    const QString before = shownDate();
    QPointer<QuickEditView> view = open(Popover::birthday);
    ASSERT_TRUE(view);
    const QStringList synced = with(qi, {{"BDAY:", "BDAY:1962-12-09"}});
    ASSERT_TRUE(write(file(), synced));
    // The list reads the book again, as the store's watcher has it do.
    tasks::waitFor(list().load());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shownDate().isEmpty() && shownDate() != before; }, patienceMs));
    ASSERT_TRUE(view);
    QTest::mouseClick(view->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view; }, patienceMs));
    finishStartedWork();
    EXPECT_EQ(onDisk(file()), synced);
    EXPECT_EQ(inTrash(trash), QList<Kept>());
}

// Without a Trash the card's own version of what both changed can't be kept:
// the save is refused, nothing is written, and the popover keeps the typing
// and says why.
TEST_F(QuickEditFixture, WithoutATrashAConflictIsRefusedAndTheTypingStays)
{
    list().edits().setTrash(nullptr);
    QPointer<QuickEditView> view = open(Popover::names);
    ASSERT_TRUE(view);
    const QStringList synced = with(qi, {{"N:", "N:Quill;Qi;Jay;;"}});
    ASSERT_TRUE(write(file(), synced));
    userEdit(view, Popover::names, User::middleName);
    QTest::mouseClick(view->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view || (!view->saving() && view->errorMessage()); }, patienceMs));
    finishStartedWork();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->errorMessage().value_or(QString()),
              "Another program changed this contact's middle name too, and without a Trash its version can't be "
              "kept. Nothing was saved.");
    EXPECT_EQ(view->field(QStringLiteral("Middle"))->text(), "Jo");
    EXPECT_EQ(onDisk(file()), synced);
}

} // namespace
} // namespace sol::test
