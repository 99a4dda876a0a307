// The editor's rows and the linked-accounts section: entries added and
// removed by id, the birthday with and without a year, pasted addresses and
// the contact's own numbers for links reached by phone.
#include "tests/app/Editor/EditorFixture.h"

#include "Platform/ContactStore/Labels.h"
#include "SolContacts/Editor/AddressSection.h"
#include "SolContacts/Editor/BirthdaySection.h"
#include "SolContacts/Editor/FieldSection.h"
#include "SolContacts/Editor/JobsSection.h"
#include "SolContacts/Editor/LinksEditorSection.h"
#include "SolContactsKit/Model/ExLabel.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QToolButton>

namespace sol::test {

namespace {

// Every entry gets an id of its own, so entries with the same label and value can still be told
// apart.
ContactDraft::Field phone(const QString& label, const QString& value)
{
    return ContactDraft::Field{ContactEditor::newID(), label, value, false};
}

} // namespace

using EditorRowsTest = EditorFixture;

TEST_F(EditorRowsTest, LinksOfPhoneServicesTakeTheContactsMobileNumbersFirst)
{
    ContactDraft draft;
    draft.givenName = QStringLiteral("Lin");
    draft.phones = {phone(labels::work, "555 0101"), phone(labels::phoneMobile, "555 0202"),
                    phone(labels::phoneMobile, "   "), phone(ExLabel::former(labels::phoneMobile), "555 0303"),
                    phone(labels::phoneIPhone, "555 0404")};
    // Current mobile and iPhone numbers come first, then the rest, each group in card order. The
    // blank entry is dropped, and a former mobile number counts as one of the rest, so 555 0303
    // ends up behind the work number.
    EXPECT_EQ(LinksEditorSection::phoneNumbers(draft), (QStringList{"555 0202", "555 0404", "555 0101", "555 0303"}));

    draft.phones = {phone(labels::work, "555 0101"), phone(labels::phoneMobile, "555 0202"),
                    phone(labels::phoneMobile, "   ")};
    auto editor = ContactEditor::make(list(), draft, false, nullptr);
    LinksEditorSection section(editor);
    // Picks the service by its text in the Add menu, as a user would. A service the menu lacks
    // adds nothing, which the checks after the calls would show.
    const auto add = [&](LinkService service) {
        for (QAction* a : section.addButton()->menu()->actions())
            if (a->text() == displayName(service))
                a->trigger();
    };
    add(LinkService::signal);
    add(LinkService::telegram);
    const QList<LinkedAccount>& links = editor->draft().links;
    ASSERT_EQ(links.size(), 2);
    // Signal starts with the mobile number although the work number is listed first. Telegram also
    // accepts a username, so its handle is left empty for the user to fill in.
    EXPECT_EQ(links[0].handle, QStringLiteral("555 0202"));
    EXPECT_TRUE(links[0].isNew);
    EXPECT_EQ(links[1].handle, QString());

    ASSERT_EQ(section.rows().size(), 2);
    const LinksEditorSection::Row& signal = section.rows()[0];
    ASSERT_TRUE(signal.numbers);
    EXPECT_EQ(signal.numbers->toolTip(), QStringLiteral("Use one of this contact's numbers"));
    // Sent by hand so that whatever the menu does on opening has happened before its items are
    // read, without a popup on screen.
    emit signal.numbers->menu()->aboutToShow();
    QStringList items;
    for (QAction* a : signal.numbers->menu()->actions())
        items << a->text();
    // Numbers read in the order they are dialled.
    EXPECT_EQ(items, (QStringList{"\u2066\u202D555 0202\u202C\u2069", "\u2066\u202D555 0101\u202C\u2069"}));
    // Item 1 is the work number. The draft and the field receive it bare, without the direction
    // controls that wrap the menu text.
    signal.numbers->menu()->actions().value(1)->trigger();
    EXPECT_EQ(editor->draft().links[0].handle, QStringLiteral("555 0101"));
    EXPECT_EQ(signal.handle->text(), QStringLiteral("555 0101"));

    const LinksEditorSection::Row& telegram = section.rows()[1];
    EXPECT_FALSE(telegram.numbers);
    EXPECT_EQ(telegram.handle->placeholderText(), QStringLiteral("Username or phone"));

    // Another service keeps the handle, takes that service's hint and drops
    // the number menu.
    for (QAction* a : signal.service->menu()->actions())
        if (a->text() == QStringLiteral("Instagram"))
            a->trigger();
    // Pending events run before the row is checked. From here on the row is fetched from the
    // section again, and the earlier reference to it is not used any more.
    QCoreApplication::processEvents();
    EXPECT_EQ(editor->draft().links[0].service, LinkService::instagram);
    EXPECT_EQ(editor->draft().links[0].handle, QStringLiteral("555 0101"));
    EXPECT_EQ(section.rows()[0].handle->placeholderText(), QStringLiteral("Username"));
    EXPECT_FALSE(section.rows()[0].numbers);

    // WhatsApp without any number: empty, with its hint, no menu; the menu
    // comes once the contact has a number.
    editor->draft().phones.clear();
    add(LinkService::whatsapp);
    EXPECT_EQ(editor->draft().links.last().handle, QString());
    EXPECT_EQ(section.rows().last().handle->placeholderText(), QStringLiteral("Phone number"));
    EXPECT_FALSE(section.rows().last().numbers);
    editor->draft().phones = {phone(labels::home, "555 0505")};
    // The phones were changed directly in the draft, so the section has to be told. The row gets
    // its number menu once the pending events have run.
    editor->draftEdited();
    QCoreApplication::processEvents();
    EXPECT_TRUE(section.rows().last().numbers);
}

TEST_F(EditorRowsTest, EntriesAreAddedLastAndRemovedByID)
{
    auto editor = ContactEditor::make(list(), ContactDraft(), false, nullptr);
    // The section works on whichever list of the draft the member pointer names, here the web
    // addresses.
    FieldSection section(editor, &ContactDraft::urls, ContactDraft::urlLabels(), QStringLiteral("URL"),
                         QStringLiteral("Add Web"));
    section.addButton()->click();
    section.addButton()->click();
    const QList<ContactDraft::Field>& urls = editor->draft().urls;
    ASSERT_EQ(urls.size(), 2);
    EXPECT_NE(urls[0].id, urls[1].id);
    // 36 characters is the length of a UUID written without braces: 32 hex digits and 4 hyphens.
    EXPECT_EQ(urls[0].id.size(), 36);
    EXPECT_EQ(urls[0].label, labels::urlHomePage);
    EXPECT_TRUE(urls[0].isNew && urls[0].value.isEmpty());
    EXPECT_EQ(section.valueFields().value(0)->placeholderText(), QStringLiteral("URL"));

    // Two entries sharing an id go together; the others keep their order.
    const QString second = urls[1].id;
    // The list now holds first, second, twin and last, with the twin sharing the first entry's id.
    // Removing the first by id must therefore leave second and last, where removal by position
    // would leave three entries.
    editor->draft().urls.append(ContactDraft::Field{urls[0].id, QString(), QStringLiteral("twin"), false});
    editor->draft().urls.append(ContactDraft::Field{ContactEditor::newID(), QString(), QStringLiteral("last"), false});
    // The two entries were put straight into the draft, so the rows must be built again to match
    // it.
    section.rebuild();
    section.removeButtons().value(0)->click();
    QCoreApplication::processEvents();
    ASSERT_EQ(editor->draft().urls.size(), 2);
    EXPECT_EQ(editor->draft().urls[0].id, second);
    EXPECT_EQ(editor->draft().urls[1].value, QStringLiteral("last"));
    EXPECT_EQ(section.valueFields().size(), 2);
}

TEST_F(EditorRowsTest, ABirthdayWithoutAYearKeepsHavingNoYear)
{
    struct Case
    {
        const char* name;
        DateComponents birthday;
        QDate shown;
    };
    // A missing year is shown as 2000, a leap year, so that 29 February stays a valid date. A
    // missing day is shown as the 1st.
    const QList<Case> cases{
        {"full date", {1979, 3, 14}, QDate(1979, 3, 14)},
        {"no year shows in a leap year", {std::nullopt, 2, 29}, QDate(2000, 2, 29)},
        {"no day", {1990, 7, std::nullopt}, QDate(1990, 7, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(editorRows::shownBirthday(c.birthday), c.shown);
    }
    // 31 February does not exist in any year, so the field falls back to today.
    EXPECT_EQ(editorRows::shownBirthday({1990, 2, 31}), QDate::currentDate());

    ContactDraft draft;
    draft.birthday = DateComponents{std::nullopt, 3, 14};
    auto editor = ContactEditor::make(list(), draft, false, nullptr);
    BirthdaySection section(editor);
    EXPECT_TRUE(section.toggle()->isChecked());
    EXPECT_FALSE(section.yearToggle()->isChecked());
    // The date field always holds a full date, so the year it fills in is kept out of sight by
    // leaving it out of the format.
    EXPECT_FALSE(section.dateEdit()->displayFormat().contains(QLatin1Char('y')));

    // The 2000 here is only the filler year. With the year toggle off it must not reach the draft,
    // which would otherwise turn a birthday without a year into one in 2000.
    section.dateEdit()->setDate(QDate(2000, 3, 15)); // only the day changed
    EXPECT_EQ(editor->draft().birthday, (DateComponents{std::nullopt, 3, 15}));
    section.yearToggle()->setChecked(true);
    section.dateEdit()->setDate(QDate(1985, 3, 15));
    EXPECT_EQ(editor->draft().birthday, (DateComponents{1985, 3, 15}));

    // Off and on again starts over at 1 January 1980.
    section.toggle()->setChecked(false);
    EXPECT_FALSE(editor->draft().birthday);
    section.toggle()->setChecked(true);
    // The 1985 date is not remembered while the toggle is off, and the fresh start includes a year
    // although the birthday first had none.
    EXPECT_EQ(editor->draft().birthday, (DateComponents{1980, 1, 1}));
}

TEST_F(EditorRowsTest, APastedWholeAddressIsSplitOnlyIntoAnEmptyAddress)
{
    // Three cases side by side: a stored address with everything in its street, a new one that
    // already has a city, and a new one that is empty. Only the last may be split.
    ContactDraft draft;
    ContactDraft::Address stored = ContactEditor::newAddress();
    stored.isNew = false;
    stored.street = QStringLiteral("1 Main St, Springfield, IL 62701");
    ContactDraft::Address filled = ContactEditor::newAddress();
    filled.city = QStringLiteral("Shelbyville");
    draft.addresses = {stored, filled, ContactEditor::newAddress()};
    auto editor = ContactEditor::make(list(), draft, false, nullptr);
    AddressSection section(editor);
    // A stored street with a comma is shown as it is.
    EXPECT_EQ(editor->draft().addresses[0].city, QString());

    const QString pasted = QStringLiteral("742 Evergreen Terrace, Springfield, IL 62704");
    // Splitting here would replace Shelbyville with Springfield, so the whole text stays in the
    // street.
    section.blocks()[1].street->setPlainText(pasted);
    EXPECT_EQ(editor->draft().addresses[1].street, pasted);
    EXPECT_EQ(editor->draft().addresses[1].city, QStringLiteral("Shelbyville"));

    // The same text in the empty block is taken apart: the street ends at the first comma, the
    // city at the second, and the rest gives state and postal code.
    section.blocks()[2].street->setPlainText(pasted);
    const ContactDraft::Address& split = editor->draft().addresses[2];
    EXPECT_EQ(split.street, QStringLiteral("742 Evergreen Terrace"));
    EXPECT_EQ(split.city, QStringLiteral("Springfield"));
    EXPECT_EQ(split.state, QStringLiteral("IL"));
    EXPECT_EQ(split.postalCode, QStringLiteral("62704"));
    EXPECT_EQ(split.label, labels::home);
    // The split must also reach the widgets, including the street field whose own change set it
    // off. Otherwise the form would show the whole address while the draft held only its first
    // part.
    EXPECT_EQ(section.blocks()[2].city->text(), QStringLiteral("Springfield"));
    EXPECT_EQ(section.blocks()[2].street->toPlainText(), QStringLiteral("742 Evergreen Terrace"));
}

TEST_F(EditorRowsTest, AddPreviousJobNeedsTheCloudFolderButShownJobsStayRemovable)
{
    // Without a store, the null last argument, no job can be added.
    auto editor = ContactEditor::make(list(), ContactDraft(), false, nullptr);
    // Set before the section is built, so that the section has a job to show from the start.
    editor->jobs() = {PastJob(QStringLiteral("Acme"), QString(), QString())};
    JobsSection section(editor);
    EXPECT_FALSE(section.addButton()->isEnabled());
    // The type alone finds the remove button, and the click below proves it is the right one by
    // emptying the list.
    QToolButton* remove = section.findChild<QToolButton*>();
    ASSERT_TRUE(remove);
    remove->click();
    EXPECT_TRUE(editor->jobs().isEmpty());

    auto withStore = ContactEditor::make(list(), ContactDraft(), false, photos);
    JobsSection enabled(withStore);
    ASSERT_TRUE(enabled.addButton()->isEnabled());
    // A new job starts out empty but is in the editor's list at once, before anything is typed.
    enabled.addButton()->click();
    ASSERT_EQ(withStore->jobs().size(), 1);
    EXPECT_TRUE(withStore->jobs()[0].isEmpty());
}

} // namespace sol::test
