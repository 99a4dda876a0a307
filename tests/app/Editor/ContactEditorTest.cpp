// The contact editor on a real address book: the save sequence with the
// previous-job question, notes and former jobs, retries after a failure,
// the sheet that creates a contact and the inline editor of the person pane.
#include "tests/app/Editor/EditorFixture.h"
#include "tests/common/Wait.h"

#include "Platform/ContactStore/Labels.h"
#include "SolContacts/Actions/DetailActions.h"
#include "SolContacts/Actions/Navigation.h"
#include "SolContacts/Editor/AddressSection.h"
#include "SolContacts/Editor/BirthdaySection.h"
#include "SolContacts/Editor/FieldSection.h"
#include "SolContacts/Editor/JobsSection.h"
#include "SolContacts/Editor/LinksEditorSection.h"
#include "SolContacts/Page/PersonPane.h"
#include "SolContacts/Shell/DetailColumn.h"
#include "SolContactsKit/Model/ExLabel.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QToolButton>

namespace sol::test {

namespace {

// Reads the former jobs back from the store, not from an editor, so a test sees what was really
// written. An unknown id and a person without a solID both give an empty list, which looks the
// same as a person with no former jobs.
QList<PastJob> storedJobs(ContactPhotos& photos, PeopleList& list, const QString& id)
{
    const std::optional<Person> p = list.person(id);
    if (!p || !p->solID())
        return {};
    return tasks::waitFor(photos.pastJobs(*p->solID()));
}

// A card that cannot be read counts as an empty company, so a comparison with a real name fails
// instead of the helper stopping on a missing draft.
QString companyOnCard(PeopleList& list, const QString& id)
{
    return tasks::waitFor(list.edits().draft(id)).value_or(ContactDraft()).organization;
}

// The pointer leads into the caller's list and holds only while that list lives unchanged, so
// callers keep the card in a local variable. The first entry with exactly this value wins, spaces
// included.
const ContactDraft::Field* fieldWithValue(const QList<ContactDraft::Field>& list, const QString& value)
{
    for (const ContactDraft::Field& f : list)
        if (f.value == value)
            return &f;
    return nullptr;
}

} // namespace

using ContactEditorTest = EditorFixture;

// All cases run on the same card. Those that ask are cancelled and leave Acme in place, so the
// next case still starts from it; the one that really saves another company has to stay last.
TEST_F(ContactEditorTest, CompanyChangeAsksOnlyWhenTheTrimmedCompanyDiffers)
{
    struct Case
    {
        const char* name;
        QString company;
        bool withStore;
        bool asks;
    };
    // The comparison drops outer blanks but respects letter case: " Acme\t" becomes "Acme" and
    // equals the card, while "ACME" differs from it and asks. An emptied company is a change too.
    const QList<Case> cases{
        {"another company", "Globex", true, true},   {"cleared", "", true, true},
        {"other letter case", "ACME", true, true},   {"only surrounding blanks", " Acme\t", true, false},
        {"no cloud folder", "Globex", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto editor = editorFor(QStringLiteral("Ada Ames"), c.withStore);
        editor->draft().organization = c.company;
        editor->askOrSave();
        // The question is raised before askOrSave returns, so the flag can be read without
        // waiting. Either it is set and no save runs, or the save has started.
        EXPECT_EQ(editor->askAboutJob(), c.asks);
        if (c.asks) {
            // The company stands between the invisible Unicode isolates U+2068 and U+2069, which
            // keep a name in a right-to-left script from reordering the sentence around it. They
            // are part of the text and must be in the expected string.
            EXPECT_EQ(editor->jobQuestion(), QStringLiteral("Keep \u2068Acme\u2069 as a previous job?"));
            EXPECT_FALSE(editor->saving()); // nothing is written before the answer
            editor->setAskAboutJob(false);  // "Cancel"
            EXPECT_EQ(companyOnCard(list(), idOf(QStringLiteral("Ada Ames"))), QStringLiteral("Acme"));
            // Cancelling gives up the save but not the typing: the card still says Acme while the
            // draft keeps the new company.
            EXPECT_EQ(editor->draft().organization, c.company);
        } else {
            // The save runs on after askOrSave returns, so its error is meaningful only once the
            // editor has settled.
            ASSERT_TRUE(settle(editor));
            EXPECT_FALSE(editor->errorMessage()) << editor->errorMessage().value_or(QString()).toStdString();
        }
    }
}

// Only work entries that were on the card before the edit belong to the old job. 555 0101 and the
// Acme address become ex-work, the work phone and link added along with Globex stay work, and the
// mobile number 555 0111 is not touched.
TEST_F(ContactEditorTest, KeepAndMarkMakesTheCardsWorkEntriesFormerAndFindsThePersonByTheOldJob)
{
    const QString id = idOf(QStringLiteral("Ada Ames"));
    auto editor = editorFor(QStringLiteral("Ada Ames"));
    InlineContactEditor frame(editor);
    editor->draft().organization = QStringLiteral("Globex");
    // addField appends an empty entry, which is why last() is filled in straight after each call.
    ContactEditor::addField(editor->draft().phones, ContactDraft::phoneLabels());
    editor->draft().phones.last().label = labels::work;
    editor->draft().phones.last().value = QStringLiteral("555 0303");
    ContactEditor::addField(editor->draft().urls, ContactDraft::urlLabels());
    editor->draft().urls.last().label = labels::work;
    editor->draft().urls.last().value = QStringLiteral("https://globex.example");

    frame.saveButton()->click();
    // The message box does not block: click() returns with the question open, and the test answers
    // it through its buttons.
    QMessageBox* question = frame.prompts()->jobQuestion();
    ASSERT_TRUE(question);
    EXPECT_EQ(question->text(), QStringLiteral("Keep \u2068Acme\u2069 as a previous job?"));
    QPushButton* mark = button(question, QStringLiteral("Keep, and Mark Its Work Email and Phone ex-"));
    ASSERT_TRUE(mark);
    mark->click();
    ASSERT_TRUE(settle(editor));
    // The error is dereferenced only when the assertion fails, and then it holds a value.
    ASSERT_FALSE(editor->errorMessage()) << editor->errorMessage()->toStdString();
    EXPECT_EQ(saved, QStringList{id});
    EXPECT_EQ(closes, 1);

    const ContactDraft card = *tasks::waitFor(list().edits().draft(id));
    const QString exWork = ExLabel::former(labels::work);
    // Pins the label as literal text; otherwise the checks below would only compare
    // ExLabel::former with itself.
    EXPECT_EQ(exWork, QStringLiteral("ex-work"));
    ASSERT_TRUE(fieldWithValue(card.phones, QStringLiteral("555 0101")));
    EXPECT_EQ(fieldWithValue(card.phones, QStringLiteral("555 0101"))->label, exWork);
    EXPECT_EQ(fieldWithValue(card.phones, QStringLiteral("555 0303"))->label, labels::work);
    EXPECT_EQ(fieldWithValue(card.phones, QStringLiteral("555 0111"))->label, labels::phoneMobile);
    EXPECT_EQ(fieldWithValue(card.emails, QStringLiteral("ada@acme.example"))->label, exWork);
    EXPECT_EQ(fieldWithValue(card.urls, QStringLiteral("https://globex.example"))->label, labels::work);
    EXPECT_EQ(card.organization, QStringLiteral("Globex"));

    const QList<PastJob> jobs = storedJobs(*photos, list(), id);
    ASSERT_FALSE(jobs.isEmpty());
    EXPECT_EQ(jobs.first().company, QStringLiteral("Acme"));
    EXPECT_EQ(jobs.first().title, QStringLiteral("Engineer"));
    // Company and title come from the card, which has no years to offer, so the kept job leaves
    // them empty.
    EXPECT_EQ(jobs.first().years, QString());

    list().setSearchText(QStringLiteral("Acme"));
    // The sections are polled instead of read once, so the check does not depend on the search
    // having finished when setSearchText returns.
    ASSERT_TRUE(waitFor([&] {
        for (const PeopleList::Section& s : list().sections())
            for (const Person& p : s.people)
                if (p.id() == id)
                    return true;
        return false;
    }));
}

TEST_F(ContactEditorTest, QuestionButtonsFollowTheCardsWorkEntriesAndKeepingPutsTheOldJobFirst)
{
    // Without work entries from the card only three answers are offered; a
    // work phone added in this editor does not count.
    writeFile("home/solo.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Solo;Sam;;;\r\nFN:Sam Solo\r\nORG:Initech\r\n"
                               "TEL;TYPE=CELL:555 0999\r\nEND:VCARD\r\n");
    // The card file was written behind the list's back, so the list has to load again before idOf
    // can find Sam.
    tasks::waitFor(list().load());
    const QString id = idOf(QStringLiteral("Sam Solo"));
    auto editor = editorFor(QStringLiteral("Sam Solo"));
    // A former job already there stays after the one kept now.
    editor->jobs() = {PastJob(QStringLiteral("Hooli"), QStringLiteral("Intern"), QStringLiteral("2010"))};
    InlineContactEditor frame(editor);
    editor->draft().organization = QStringLiteral("Globex");
    // With work as the sole label on offer the new phone takes it, so no label is set afterwards.
    ContactEditor::addField(editor->draft().phones, {labels::work});
    editor->draft().phones.last().value = QStringLiteral("555 0404");
    // The draft holds a work phone by now, yet the list is empty: it reflects the card as it was
    // read, not the draft.
    EXPECT_TRUE(editor->workEntries().isEmpty());

    editor->askOrSave();
    QMessageBox* question = frame.prompts()->jobQuestion();
    ASSERT_TRUE(question);
    QStringList texts;
    for (QAbstractButton* b : question->buttons())
        texts << b->text();
    // Sorted because the test is about which answers are offered, not about the order in which the
    // box returns them.
    texts.sort();
    EXPECT_EQ(texts, (QStringList{"Cancel", "Don't Keep", "Keep as Previous Job"}));
    button(question, QStringLiteral("Keep as Previous Job"))->click();
    ASSERT_TRUE(settle(editor));
    ASSERT_FALSE(editor->errorMessage());
    const QList<PastJob> jobs = storedJobs(*photos, list(), id);
    ASSERT_EQ(jobs.size(), 2);
    EXPECT_EQ(jobs[0].company, QStringLiteral("Initech"));
    EXPECT_EQ(jobs[1].company, QStringLiteral("Hooli"));
}

// Acme as Engineer is already among the jobs, so leaving Acme asks nothing and adds no second
// entry. The year 2019 on the kept job does not make it a different one, though the card knows no
// years.
TEST_F(ContactEditorTest, AnOldJobAlreadyKeptSavesAtOnceAndDontKeepLeavesTheJobsAlone)
{
    const QString id = idOf(QStringLiteral("Ada Ames"));
    {
        // This editor lives only inside the block, so the second one below starts from what was
        // stored and not from shared state.
        auto editor = editorFor(QStringLiteral("Ada Ames"));
        editor->jobs() = {PastJob(QStringLiteral("Acme"), QStringLiteral("Engineer"), QStringLiteral("2019"))};
        editor->draft().organization = QStringLiteral("Globex");
        editor->askOrSave();
        EXPECT_FALSE(editor->askAboutJob());
        ASSERT_TRUE(settle(editor));
        ASSERT_EQ(storedJobs(*photos, list(), id).size(), 1);
    }
    auto editor = editorFor(QStringLiteral("Ada Ames"));
    ASSERT_EQ(editor->jobs().size(), 1); // read back when the editor came into view
    // The card says Globex since the first save, and only Acme is kept, so this change has to ask
    // again.
    editor->draft().organization = QStringLiteral("Initech");
    editor->askOrSave();
    ASSERT_TRUE(editor->askAboutJob());
    // The answer itself starts the save: Initech reaches the card, while Globex is dropped and the
    // single Acme entry remains.
    editor->dontKeep();
    ASSERT_TRUE(settle(editor));
    EXPECT_EQ(storedJobs(*photos, list(), id).size(), 1);
    EXPECT_EQ(tasks::waitFor(list().edits().draft(id))->organization, QStringLiteral("Initech"));
}

// The cases build on one another, each editor reading the note that the case before it left on
// Ada's card.
TEST_F(ContactEditorTest, NoteIsWrittenTrimmedOnlyWhenItWasReadAndChanged)
{
    const QString id = idOf(QStringLiteral("Ada Ames"));
    tasks::waitFor(list().edits().setNote(QStringLiteral("Met at the fair."), id));
    struct Case
    {
        const char* name;
        QString typed;
        QString stored;
    };
    const QList<Case> cases{
        {"unchanged", "Met at the fair.", "Met at the fair."},
        {"trailing blanks and a line break", "Met at the fair, twice.  \n", "Met at the fair, twice."},
        {"emptied", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto editor = editorFor(QStringLiteral("Ada Ames"));
        // The first case expects the text the card already has, so it would pass even if the note
        // had never reached the editor; this check rules that out.
        ASSERT_TRUE(editor->loadedNote());
        editor->setNote(c.typed);
        editor->askOrSave();
        ASSERT_TRUE(settle(editor));
        ASSERT_FALSE(editor->errorMessage());
        // An emptied note may come back as no value or as an empty string, and both count as
        // empty.
        EXPECT_EQ(tasks::waitFor(list().edits().note(id)).value_or(QString()), c.stored);
    }
}

TEST_F(ContactEditorTest, ARetryAfterAFailedSaveUpdatesTheCardTheFirstTryCreated)
{
    // The cloud folder cannot take the former job: the card is written, the
    // jobs are not, and the editor stays open with the error.
    QDir().mkpath(QFileInfo(peopleFolder()).absolutePath());
    // An ordinary file now sits where the people folder belongs, so the folder cannot be created
    // and storing the jobs must fail. Its parent has to exist first for the file to be written.
    writeFile(QStringLiteral("../cloud/Documents/People"), "not a folder");
    ContactDraft draft;
    draft.givenName = QStringLiteral("Rita");
    draft.familyName = QStringLiteral("Retry");
    auto editor = ContactEditor::make(list(), draft, false, photos);
    editor->onSaved = [this](const QString& id) { saved << id; };
    // Loading is waited for before the jobs are filled in, so nothing it reads can land on top of
    // them.
    tasks::waitFor(editor->loadOriginal());
    editor->jobs() = {PastJob(QStringLiteral("Umbrella"), QString(), QString())};

    editor->askOrSave();
    ASSERT_TRUE(settle(editor));
    ASSERT_TRUE(editor->errorMessage());
    // A half-finished save is not reported as saved, although the card is already on disk.
    EXPECT_TRUE(saved.isEmpty());
    ASSERT_EQ(cardsContaining("Retry").size(), 1);

    QFile::remove(peopleFolder());
    // Cleared so that the check after the retry sees the outcome of the retry alone.
    editor->setErrorMessage(std::nullopt);
    editor->draft().nickname = QStringLiteral("Ri");
    editor->askOrSave();
    ASSERT_TRUE(settle(editor));
    ASSERT_FALSE(editor->errorMessage()) << editor->errorMessage()->toStdString();
    const QStringList cards = cardsContaining("Retry");
    // A second card would mean that the retry created the contact again. One card that also
    // carries the new nickname shows that the first was updated.
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(saved.size(), 1);
    EXPECT_TRUE(cardsContaining("NICKNAME:Ri").size() == 1);
    EXPECT_EQ(storedJobs(*photos, list(), saved.value(0)).value(0).company, QStringLiteral("Umbrella"));
}

TEST_F(ContactEditorTest, MoveToTrashClosesOnlyWhenThePersonReallyMoved)
{
    // A person whose card vanished from the folder cannot be put into the
    // Trash: the editor says so and stays open.
    const QString ada = idOf(QStringLiteral("Ada Ames"));
    {
        auto editor = editorFor(QStringLiteral("Ada Ames"));
        // The file goes while the editor is open, so the editor still holds a person whose card
        // can no longer be moved.
        QFile::remove(root + QStringLiteral("/work/acme.vcf"));
        tasks::waitFor(editor->moveToTrash());
        EXPECT_TRUE(editor->errorMessage());
        EXPECT_EQ(closes, 0);
    }
    // Without a Trash store nothing moves.
    list().edits().setTrash(nullptr);
    {
        auto editor = editorFor(QStringLiteral("Bea Brook"));
        tasks::waitFor(editor->moveToTrash());
        EXPECT_EQ(editor->errorMessage().value_or(QString()),
                  QStringLiteral("Deleted contacts can't be kept in the Trash: the cloud folder isn't available. "
                                 "Nothing was deleted."));
    }
    useTrash();
    {
        // Counted afresh, so the one close expected below belongs to this move.
        closes = 0;
        auto editor = editorFor(QStringLiteral("Bea Brook"));
        tasks::waitFor(editor->moveToTrash());
        EXPECT_FALSE(editor->errorMessage());
        EXPECT_EQ(closes, 1);
        EXPECT_TRUE(saved.isEmpty());
        EXPECT_FALSE(list().person(idOf(QStringLiteral("Bea Brook"))));
    }
    Q_UNUSED(ada)
}

TEST_F(ContactEditorTest, NewContactFromTheSheetLandsInTheChosenAccountWithEverySection)
{
    auto win = window();
    ContactEditorSheet* sheet = openNewContactSheet(*win);
    ASSERT_TRUE(sheet);
    ContactEditorForm* form = sheet->form();
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("New Contact"));
    // The picker's section has no title. value(0) would also be empty for a missing section, so it
    // is the Name header at position 1 that proves the picker is there.
    EXPECT_EQ(form->sectionHeaders().value(0), QString()); // the account picker comes first
    EXPECT_EQ(form->sectionHeaders().value(1), QStringLiteral("Name"));
    EXPECT_FALSE(form->trashButton());
    EXPECT_FALSE(sheet->saveButton()->isEnabled());

    QComboBox* account = form->accountPicker();
    ASSERT_TRUE(account->itemText(0).startsWith(QStringLiteral("Default (")));
    const int work = account->findText(QStringLiteral("Work"));
    // findText gives -1 for a missing entry and 0 is the default entry, so only a positive index
    // is the real Work account.
    ASSERT_GT(work, 0);
    account->setCurrentIndex(work);
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the test
    // sends it itself. The same holds for textEdited after setText below.
    emit account->activated(work);
    const auto type = [](QLineEdit* edit, const QString& text) {
        // A failed assertion leaves only this lambda; the test itself goes on with the next field.
        ASSERT_TRUE(edit);
        edit->setText(text);
        emit edit->textEdited(text);
    };
    type(form->textField(QStringLiteral("First")), QStringLiteral("Nora"));
    type(form->textField(QStringLiteral("Last")), QStringLiteral("Newman"));
    type(form->textField(QStringLiteral("Company")), QStringLiteral("Globex"));
    EXPECT_TRUE(sheet->saveButton()->isEnabled());
    form->phones()->addButton()->click();
    type(form->phones()->valueFields().value(0), QStringLiteral("555 0123"));
    form->emails()->addButton()->click();
    type(form->emails()->valueFields().value(0), QStringLiteral("nora@example.org"));
    form->urls()->addButton()->click();
    type(form->urls()->valueFields().value(0), QStringLiteral("https://nora.example"));
    // Every value down the form starts at one place, beside the field
    // titles and the label menus alike.
    const auto left = [form](QWidget* w) { return w ? w->mapTo(form, QPoint(0, 0)).x() : -1; };
    const QList<QWidget*> values{form->textField(QStringLiteral("Company")), form->phones()->valueFields().value(0),
                                 form->emails()->valueFields().value(0), form->urls()->valueFields().value(0)};
    // Kept only for the failure message. The wait below measures the field anew each time, because
    // the layout can still move it while the new rows settle.
    const int first = left(form->textField(QStringLiteral("First")));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return std::ranges::all_of(
                values, [&](QWidget* w) { return left(w) == left(form->textField(QStringLiteral("First"))); });
        },
        sol::test::patienceMs))
        << first << " " << left(values[1]);
    form->addresses()->addButton()->click();
    ASSERT_EQ(form->addresses()->blocks().size(), 1);
    type(form->addresses()->blocks()[0].city, QStringLiteral("Springfield"));
    form->addresses()->blocks()[0].street->setPlainText(QStringLiteral("12 Elm St"));
    form->links()->addButton()->menu()->actions().value(0)->trigger(); // Signal
    form->birthday()->toggle()->setChecked(true);
    ASSERT_TRUE(form->noteEditor());
    form->noteEditor()->setPlainText(QStringLiteral("Neighbour.\n"));

    sheet->saveButton()->click();
    // Both conditions are needed: the sheet must be gone, and the new contact selected, as the
    // selection is where the test gets its id.
    ASSERT_TRUE(waitFor([&] { return !win->addSheet() && win->navigation().selection(); }));
    const QString id = *win->navigation().selection();
    const std::optional<Person> person = list().person(id);
    ASSERT_TRUE(person);
    EXPECT_EQ(person->accountIDs(), QStringList{accountID(QStringLiteral("Work"))});
    const ContactDraft card = *tasks::waitFor(list().edits().draft(id));
    EXPECT_EQ(card.givenName, QStringLiteral("Nora"));
    EXPECT_EQ(card.organization, QStringLiteral("Globex"));
    EXPECT_EQ(card.phones.value(0).value, QStringLiteral("555 0123"));
    // No label was picked for the phone, so this is the one a new phone entry starts with.
    EXPECT_EQ(card.phones.value(0).label, labels::phoneMobile);
    EXPECT_EQ(card.emails.value(0).value, QStringLiteral("nora@example.org"));
    EXPECT_EQ(card.urls.value(0).value, QStringLiteral("https://nora.example"));
    EXPECT_EQ(card.addresses.value(0).street, QStringLiteral("12 Elm St"));
    EXPECT_EQ(card.addresses.value(0).city, QStringLiteral("Springfield"));
    ASSERT_EQ(card.links.size(), 1);
    EXPECT_EQ(card.links[0].service, LinkService::signal);
    // Switching the birthday on without choosing a date stores the section's starting date, 1
    // January 1980.
    EXPECT_EQ(card.birthday, (DateComponents{1980, 1, 1}));
    EXPECT_EQ(tasks::waitFor(list().edits().note(id)).value_or(QString()), QStringLiteral("Neighbour."));
}

TEST_F(ContactEditorTest, InlineEditorOpensOnEditAndClosesOnCancelSaveAndAnotherPerson)
{
    DetailActions actions;
    PersonPane pane(list(), actions);
    pane.setPhotoStore([this] { return photos; });
    pane.show();
    pane.showPerson(*list().person(idOf(QStringLiteral("Ada Ames"))));
    actions.requestEdit();
    ASSERT_TRUE(waitFor([&] { return pane.inlineEditor() != nullptr; }));
    // A plain pointer, good only until this editor closes, so it is fetched again after each
    // reopening.
    InlineContactEditor* editor = pane.inlineEditor();
    EXPECT_EQ(editor->heading()->text(), QStringLiteral("Editing \u2068Ada Ames\u2069"));
    EXPECT_FALSE(pane.page()->isVisible());
    EXPECT_TRUE(editor->form()->trashButton());
    EXPECT_EQ(editor->form()->sectionHeaders().value(0), QStringLiteral("Name")); // no account picker

    // Escape cancels, from anywhere in the editor.
    pane.activateWindow();
    // A widget gets the keyboard focus only in an active window, so the test waits for that before
    // it sets the focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&pane));
    QLineEdit* first = editor->form()->textField(QStringLiteral("First"));
    first->setFocus();
    QTest::keyClick(first, Qt::Key_Escape);
    EXPECT_FALSE(pane.inlineEditor());
    EXPECT_TRUE(pane.page()->isVisible());

    actions.requestEdit();
    ASSERT_TRUE(waitFor([&] { return pane.inlineEditor() != nullptr; }));
    editor = pane.inlineEditor();
    QLineEdit* nickname = editor->form()->textField(QStringLiteral("Nickname"));
    nickname->setText(QStringLiteral("Addy"));
    emit nickname->textEdited(nickname->text());
    nickname->setFocus();
    // Seen when the save starts: on a busy machine it can end, and the editor close, before
    // the key press returns.
    std::optional<bool> saveEnabledWhileSaving;
    ContactEditor* running = editor->editor().get();
    QPushButton* saveButton = editor->saveButton();
    // The button is the context object, so the connection ends with it when the editor closes. The
    // signal comes at the end of the save as well; only the first report with a save running is
    // recorded.
    QObject::connect(running, &ContactEditor::savingChanged, saveButton, [&, running, saveButton] {
        if (running->saving() && !saveEnabledWhileSaving)
            saveEnabledWhileSaving = saveButton->isEnabled();
    });
    QTest::keySequence(pane.windowHandle(), QKeySequence::Save);
    ASSERT_TRUE(waitFor([&] { return pane.inlineEditor() == nullptr; }));
    // Comparing with a filled optional tells two failures apart: true means the button stayed
    // enabled during the save, no value means no running save was ever seen.
    EXPECT_EQ(saveEnabledWhileSaving, std::optional<bool>(false));
    EXPECT_EQ(tasks::waitFor(list().edits().draft(idOf(QStringLiteral("Ada Ames"))))->nickname, QStringLiteral("Addy"));

    actions.requestEdit();
    ASSERT_TRUE(waitFor([&] { return pane.inlineEditor() != nullptr; }));
    // Showing another person drops the open editor before the call returns, so there is nothing to
    // wait for.
    pane.showPerson(*list().person(idOf(QStringLiteral("Cy Cole"))));
    EXPECT_FALSE(pane.inlineEditor());
}

} // namespace sol::test
