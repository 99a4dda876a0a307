// The contact editor while another program (a sync tool) rewrites the card:
// either while the editor is open, or between the save's own read of the card
// and its write (the address book's test hook). Done puts only what the user
// changed in the editor onto the card as it is on disk then, its entries
// paired by meaning: a phone the sync tool only wrote another way is the same
// phone. Every case compares the card file afterwards with the exact card
// expected, and the Trash with the exact entry expected or none. The editor
// is opened, filled and closed the user's way: Ctrl+E, clicks and typed keys,
// Ctrl+E again for Done.
#include "tests/app/Editor/EditorFixture.h"

#include "SolContacts/Actions/Navigation.h"
#include "SolContacts/Editor/FieldSection.h"
#include "SolContacts/Widgets/ValueLineEdit.h"
#include "SolContacts/Page/PersonPane.h"
#include "SolContacts/Shell/DetailColumn.h"
#include "SolContactsKit/AddressBook/SystemAddressBook.h"
#include "tests/app/Page/CardLines.h"
#include "tests/common/Wait.h"
#include "tests/common/WorkDone.h"

#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>
#include <atomic>

namespace sol::test {
namespace {

using namespace cardlines;

// Eve's card as the editor first reads it: two mobile phones.
const QStringList eve = {
    QStringLiteral("N:Evans;Eve;;;"),
    QStringLiteral("FN:Eve Evans"),
    QStringLiteral("TEL;TYPE=cell:312-555-1931"),
    QStringLiteral("TEL;TYPE=cell:312-555-1932"),
    QStringLiteral("EMAIL;TYPE=home:eve@home.example"),
};

enum class When { whileShown, betweenReadAndWrite };

// What the user does in the editor.
enum class User {
    secondPhone,   // the second phone becomes 312-555-1942
    noFirstPhone,  // the first phone removed
};

struct Case
{
    const char* name;
    User user;
    // The card as the other program leaves it, from Eve's card; nullopt: it
    // deletes the card.
    std::function<std::optional<QStringList>(const QStringList&)> other;
    // The card afterwards; nullopt: no card.
    std::optional<QStringList> expected;
    // Whether the card as the other program left it is kept in the Trash.
    bool kept = false;
    // The editor's error, when the save fails (the editor stays).
    QString error = {};
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

QStringList with(QStringList lines, const QString& start, const QString& line)
{
    return set(std::move(lines), start, line);
}
QStringList after(QStringList lines, const QString& start, const QString& line)
{
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].startsWith(start)) {
            lines.insert(i + 1, line);
            break;
        }
    return lines;
}

const QString first = QStringLiteral("TEL;TYPE=cell:312-555-1931");
const QString second = QStringLiteral("TEL;TYPE=cell:312-555-1932");
const QString typed = QStringLiteral("TEL;TYPE=cell:312-555-1942");

const std::vector<Case>& cases()
{
    static const std::vector<Case> all = {
        {"anotherField", User::secondPhone,
         [](const QStringList& c) { return c + QStringList{QStringLiteral("NICKNAME:Evie")}; },
         with(eve, second, typed) + QStringList{QStringLiteral("NICKNAME:Evie")}},
        {"anotherPhone", User::secondPhone,
         [](const QStringList& c) { return c + QStringList{QStringLiteral("TEL;TYPE=work:312-555-0177")}; },
         // The store writes a card's phones together.
         after(with(eve, second, typed), typed, QStringLiteral("TEL;TYPE=work:312-555-0177"))},
        // Both numbers written another way: the first stays in the sync
        // tool's form, the second is the user's.
        {"bothPhonesReformatted", User::secondPhone,
         [](const QStringList& c) {
             return with(with(c, first, QStringLiteral("TEL;TYPE=cell:(312) 555 1931")), second,
                         QStringLiteral("TEL;TYPE=cell:(312) 555 1932"));
         },
         with(with(eve, first, QStringLiteral("TEL;TYPE=cell:(312) 555 1931")), second, typed)},
        {"samePhoneChanged", User::secondPhone,
         [](const QStringList& c) { return with(c, second, QStringLiteral("TEL;TYPE=cell:312-555-1952")); },
         with(eve, second, typed), true},
        // A phone the user removed does not come back written another way.
        {"removedWhileReformatted", User::noFirstPhone,
         [](const QStringList& c) {
             return with(with(c, first, QStringLiteral("TEL;TYPE=cell:(312) 555 1931")), second,
                         QStringLiteral("TEL;TYPE=cell:(312) 555 1932"));
         },
         drop(with(eve, second, QStringLiteral("TEL;TYPE=cell:(312) 555 1932")), first)},
        {"removedWhileChanged", User::noFirstPhone,
         [](const QStringList& c) { return with(c, first, QStringLiteral("TEL;TYPE=cell:312-555-1939")); },
         drop(eve, first), true},
        {"reserialized", User::secondPhone, [](const QStringList& c) { return reserialized(c); },
         with(reserialized(eve), QStringLiteral("TEL;TYPE=CELL:(312) 555 1932"),
              QStringLiteral("TEL;TYPE=CELL:312-555-1942"))},
        {"deleted", User::secondPhone, [](const QStringList&) { return std::optional<QStringList>(); }, std::nullopt,
         false, QStringLiteral("That contact no longer exists.")},
    };
    return all;
}

class EditorChangeFixture : public EditorFixture
{
protected:
    EditorChangeFixture()
    {
        QByteArray bytes = "BEGIN:VCARD\r\nVERSION:3.0\r\n";
        for (const QString& line : eve)
            bytes += line.toUtf8() + "\r\n";
        writeFile(QStringLiteral("home/eve.vcf"), bytes + "END:VCARD\r\n");
        tasks::waitFor(list().load());
        trash = std::make_shared<ContactTrash>(dir.filePath(QStringLiteral("cloud/Trash")));
        list().edits().setTrash(trash);
    }
    ~EditorChangeFixture() override
    {
        SystemAddressBook::setBeforeWriteHookForTesting({});
        finishStartedWork();
        win.reset();
    }

    QString file() const { return root + QStringLiteral("/home/eve.vcf"); }

    // The main window on Eve with the inline editor opened by Ctrl+E.
    InlineContactEditor* openEditor()
    {
        win = shown();
        pane = win->detailColumn()->personPane();
        const QString id = idOf(QStringLiteral("Eve Evans"));
        win->navigation().setSelection(id);
        if (!waitFor([&] { return pane->shownCard() && pane->shownCard()->id() == id; }))
            return nullptr;
        QTest::keyClick(win.get(), Qt::Key_E, Qt::ControlModifier);
        if (!waitFor([&] { return pane->inlineEditor() && pane->inlineEditor()->form(); }))
            return nullptr;
        return pane->inlineEditor();
    }

    static void userEdit(InlineContactEditor* editor, User user)
    {
        FieldSection* phones = editor->form()->phones();
        switch (user) {
        case User::secondPhone: {
            QLineEdit* value = phones->valueField(1);
            QTest::mouseClick(value, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
            QTest::keyClick(value, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(value, QStringLiteral("312-555-1942"));
            return;
        }
        case User::noFirstPhone: QTest::mouseClick(phones->removeButtons().value(0), Qt::LeftButton); return;
        }
    }

    std::unique_ptr<MainWindow> win;
    PersonPane* pane = nullptr;
    std::shared_ptr<ContactTrash> trash;
};

class EditorChangeTest : public EditorChangeFixture, public ::testing::WithParamInterface<std::tuple<Case, When>>
{
};

TEST_P(EditorChangeTest, DoneWritesTheUsersChangeOntoTheCardAsItIsNow)
{
    const auto& [c, when] = GetParam();
    QPointer<InlineContactEditor> editor = openEditor();
    ASSERT_TRUE(editor);
    ASSERT_EQ(editor->form()->phones()->entryCount(), 2);

    std::atomic<bool> landed = false;
    const auto otherWrite = [&] {
        const std::optional<QStringList> lines = c.other(eve);
        if (lines)
            EXPECT_TRUE(write(file(), *lines));
        else
            EXPECT_TRUE(QFile::remove(file()));
    };
    if (when == When::whileShown) {
        otherWrite();
        landed = true;
    } else {
        SystemAddressBook::setBeforeWriteHookForTesting([&](const QString&) {
            if (!landed.exchange(true))
                otherWrite();
        });
    }
    userEdit(editor, c.user);
    const ContactDraft typedDraft = editor->editor()->draft();
    QTest::keyClick(win.get(), Qt::Key_E, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return !pane->inlineEditor() || editor->editor()->errorMessage().has_value(); }));
    finishStartedWork();
    SystemAddressBook::setBeforeWriteHookForTesting({});
    EXPECT_TRUE(landed);

    if (c.error.isEmpty()) {
        EXPECT_FALSE(pane->inlineEditor()) << editor->editor()->errorMessage().value_or(QString()).toStdString();
    } else {
        // The editor stays with what was typed and says why.
        ASSERT_TRUE(editor);
        EXPECT_EQ(editor->editor()->errorMessage().value_or(QString()), c.error);
        EXPECT_EQ(editor->editor()->draft(), typedDraft);
    }
    EXPECT_EQ(onDisk(file()), c.expected);
    QList<Kept> expectedTrash;
    if (c.kept)
        expectedTrash << Kept{QStringLiteral("Eve Evans (earlier Home card)"), c.other(eve).value_or(QStringList())};
    EXPECT_EQ(inTrash(trash), expectedTrash);
}

std::string caseName(const ::testing::TestParamInfo<std::tuple<Case, When>>& info)
{
    const auto& [c, when] = info.param;
    return std::string(c.name) + (when == When::whileShown ? "_whileShown" : "_betweenReadAndWrite");
}

INSTANTIATE_TEST_SUITE_P(InlineEditor, EditorChangeTest,
                         ::testing::Combine(::testing::ValuesIn(cases()),
                                            ::testing::Values(When::whileShown, When::betweenReadAndWrite)),
                         caseName);

// The New Contact sheet whose first Save wrote the card but not its note: the
// sync tool adds an e-mail address to the new card before Save is pressed
// again. The second Save is a change of that card as the first one wrote it,
// so the synced address stays beside the nickname typed since.
TEST_F(EditorChangeFixture, ANewContactSavedAgainKeepsWhatTheSyncToolAddedSinceTheFirstTry)
{
    const std::shared_ptr<FaultyAddressBook> book = reopenBehindFaultyBook();
    win = shown();
    QTest::keyClick(win.get(), Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return win->addSheet() && win->addSheet()->isVisible(); }));
    QPointer<ContactEditorSheet> sheet = win->addSheet();
    ContactEditorForm* form = sheet->form();
    const auto type = [](QWidget* field, const QString& text) {
        ASSERT_TRUE(field);
        QTest::mouseClick(field, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
        QTest::keyClicks(field, text);
    };
    type(form->textField(QStringLiteral("First")), QStringLiteral("Rita"));
    type(form->textField(QStringLiteral("Last")), QStringLiteral("Retry"));
    ASSERT_TRUE(form->noteEditor());
    type(form->noteEditor()->viewport(), QStringLiteral("Met at the fair."));
    ASSERT_EQ(sheet->form()->noteEditor()->toPlainText(), QStringLiteral("Met at the fair."));

    book->failAt(1, QStringLiteral("setNote"));
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    // The card is written, its note is not: the sheet stays and says so.
    QPointer<QMessageBox> alert;
    ASSERT_TRUE(waitFor([&] { return (alert = sheet->findChild<QMessageBox*>()) && alert->isVisible(); }));
    finishStartedWork();
    EXPECT_TRUE(sheet->editor()->errorMessage());
    QTest::keyClick(alert, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return !alert || !alert->isVisible(); }));
    const QStringList files = cardsContaining("Retry");
    ASSERT_EQ(files.size(), 1);
    const QString path = root + QLatin1Char('/') + files[0];
    const std::optional<QStringList> first = onDisk(path);
    ASSERT_TRUE(first);

    const QStringList synced = *first + QStringList{QStringLiteral("EMAIL;TYPE=home:rita@sync.example")};
    ASSERT_TRUE(write(path, synced));
    type(form->textField(QStringLiteral("Nickname")), QStringLiteral("Ri"));
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !sheet; }));
    finishStartedWork();

    const QStringList expected = synced + QStringList{QStringLiteral("NICKNAME:Ri"), QStringLiteral("NOTE:Met at the fair.")};
    EXPECT_EQ(onDisk(path), expected);
    EXPECT_EQ(inTrash(trash), QList<Kept>());
    const std::optional<Person> rita = list().person(idOf(QStringLiteral("Rita Retry")));
    ASSERT_TRUE(rita);
    EXPECT_EQ(tasks::waitFor(list().edits().note(rita->id())).value_or(QString()), QStringLiteral("Met at the fair."));
}

} // namespace
} // namespace sol::test
