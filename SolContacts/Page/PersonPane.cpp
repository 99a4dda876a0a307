#include "SolContacts/Page/PersonPane.h"

#include "SolContacts/Actions/DetailActions.h"
#include "SolContacts/Actions/ListAction.h"
#include "SolContacts/Editor/CirclePicker.h"
#include "SolContacts/Editor/ContactEditor.h"
#include "SolContacts/Editor/InlineContactEditor.h"
#include "SolContacts/Merge/AccountsSection.h"
#include "SolContacts/Page/FieldPanel.h"
#include "SolContacts/Page/FieldRow.h"
#include "SolContacts/Page/NotePanel.h"
#include "SolContacts/Page/PageEditRouter.h"
#include "SolContacts/Page/PageMetrics.h"
#include "SolContacts/Page/PageTyping.h"
#include "SolContacts/Page/PhotosSection.h"
#include "SolContacts/Widgets/CheckRow.h"
#include "SolContacts/Widgets/Panel.h"
#include "SolContacts/Widgets/ValueLineEdit.h"
#include "SolContactsKit/PeopleList/PeopleList.h"
#include "SolContactsKit/Tasks.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace sol {

namespace {

QString goneText()
{
    return errorText(AddressBookError(AddressBookError::Code::notFound));
}

QWidget* archiveLabel()
{
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(pagemetrics::archivedLineSpacing);
    layout->addWidget(new QLabel(QStringLiteral("Archived")));
    auto* note = new QLabel(QStringLiteral(
        "Done with them for now. Calls and mail are still recognized, but they're left out of your list."));
    note->setWordWrap(true);
    note->setForegroundRole(QPalette::PlaceholderText);
    // The row's blank after the label must not take the width the note
    // needs: the text runs across the panel instead of wrapping at the
    // width a wrapped label asks for.
    QSizePolicy wide = box->sizePolicy();
    wide.setHorizontalPolicy(QSizePolicy::Expanding);
    wide.setHorizontalStretch(255);
    box->setSizePolicy(wide);
    QFont f = note->font();
    f.setPointSizeF(f.pointSizeF() * pagemetrics::captionScale);
    note->setFont(f);
    layout->addWidget(note);
    return box;
}

} // namespace

const SolLog& PersonPane::pageLog()
{
    static const SolLog log(QString::fromLatin1(SolLog::subsystem), QStringLiteral("page"));
    return log;
}

PersonPane::PersonPane(PeopleList& list, DetailActions& actions, QWidget* parent)
    : QWidget(parent), m_list(list), m_actions(actions)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The app's one queue of person writes, shared with every other window.
    m_router = new PageEditRouter(list, PersonWrites(list.work()), this);
    m_typing = new PageTyping(this);
    connect(m_typing, &PageTyping::changed, this, &PersonPane::typingChanged);
    // A dropped edit may have kept an entry on screen that another program
    // removed meanwhile: the page shows the card as it is again, once the
    // editor's end has run its course.
    connect(m_typing, &PageTyping::editDropped, this, &PersonPane::applyPage, Qt::QueuedConnection);
    m_page = new ContactPageView;
    layout->addWidget(m_page);
    m_page->setOnEdit([this](const FieldEdit& e, const QString& id, QWidget* anchor) { handleEdit(e, id, anchor); });
    m_router->setOnRefused([this](const FieldEdit& e, const QString& id, QWidget* anchor, const QString& why) {
        keepRefused(e, id, anchor, why);
    });
    // A held value sent again lets the page go once it is written.
    m_router->setOnLanded([this](const FieldEdit& e, const QString& id, QWidget* anchor) {
        if (const auto* value = std::get_if<FieldEdit::Value>(&e.edit); value && m_person && m_person->id() == id)
            m_typing->sentLanded(value->id, value->text, m_list.cardsVersion());
        if (auto* row = qobject_cast<FieldRow*>(anchor))
            m_typing->written(row);
    });

    m_extras = new QWidget;
    auto* extras = new QVBoxLayout(m_extras);
    extras->setContentsMargins(0, 0, 0, 0);
    extras->setSpacing(pagemetrics::panelGap);
    m_notes = new NotePanel(list, m_router->writes());
    m_typing->setSources(
        [this] {
            if (m_notes->holdsUnsentTyping())
                return true;
            const QList<FieldRow*> rows = m_page->findChildren<FieldRow*>();
            return std::any_of(rows.cbegin(), rows.cend(), [](const FieldRow* row) { return row->holdsTyping(); });
        },
        [this] { return m_person && !m_list.person(m_person->id()); });
    connect(m_notes, &NotePanel::typingChanged, this, &PersonPane::typingChanged);
    extras->addWidget(m_notes);
    m_picker = new CirclePicker(list, QString(), std::nullopt);
    m_picker->setWriteQueue([writes = m_router->writes(), &list](QString id, CirclePicker::Write write) {
        return writes.run(std::move(id), list, std::move(write));
    });
    extras->addWidget(new Panel(QStringLiteral("Circle"), nullptr, m_picker));
    setUpPictures(extras);
    m_accountsSlot = new QVBoxLayout;
    m_accountsSlot->setContentsMargins(0, 0, 0, 0);
    extras->addLayout(m_accountsSlot);
    m_accounts = new AccountsSection(list);
    m_accountsSlot->addWidget(m_accounts);
    m_archive = new CheckRow(
        false, false,
        [this](bool on) {
            if (!m_person)
                return;
            // A failed write is told in the window's alert; the list has put
            // the old flag back, and the switch shows it.
            [](PersonWrites writes, QPointer<PeopleList> list, bool on, QString id) -> QCoro::Task<void> {
                try {
                    auto write = writes.run(id, *list, [on, id](PeopleList& l) { return l.edits().setHidden(on, id); });
                    co_await std::move(write);
                } catch (const std::exception& e) {
                    if (list)
                        list->setActionError(errorText(e));
                }
            }(m_router->writes(), QPointer<PeopleList>(&m_list), on, m_person->id());
        },
        archiveLabel());
    extras->addWidget(new Panel(std::nullopt, nullptr, m_archive));
    m_extras->hide();

    connect(&actions, &DetailActions::editRequestsChanged, this,
            [this] { tasks::detach(toggleEditing(), pageLog(), QStringLiteral("edit")); });
    connect(&list, &PeopleList::cardsVersionChanged, this, [this] {
        if (m_person)
            loadCard(m_generation);
    });
    connect(&list, &PeopleList::peopleChanged, this, [this] {
        if (m_person)
            applyPage();
    });
    // The card went while a row was typed in (the look-up by id follows the
    // people): the typing stays in its editor, whatever takes the keys,
    // until the user sends it, and is told why it can't be written, or drops
    // it. Nothing is said now: the user did nothing.
    connect(&list, &PeopleList::byIDChanged, this, [this] {
        if (personGone())
            holdOpenTyping(goneText());
    });
    // A choice in the list that hides the person being edited (the Archive,
    // a circle, a search) ends the edit as moving to another person does.
    connect(&list, &PeopleList::sectionsChanged, this, [this] {
        if (!m_inlineEditor || !m_person)
            return;
        const bool listed = listShows(m_person->id());
        const bool left = m_editedListed && !listed;
        m_editedListed = listed;
        if (left)
            leaveEditing();
    });
}

std::optional<ContactCard> PersonPane::shownCard() const
{
    if (m_card && m_person && m_card->id() == m_person->id())
        return m_card;
    return std::nullopt;
}

void PersonPane::showPerson(const Person& person)
{
    const bool other = !m_person || m_person->id() != person.id();
    if (other && m_inlineEditor) {
        m_wanted.reset();
        if (leaveEditing() != EditFinish::closed) {
            m_wanted = person;
            return;
        }
    }
    m_wanted.reset();
    m_person = person;
    if (other) {
        ++m_generation;
        m_typing->forgetSent();
        std::optional<CircleSuggestion> none;
        m_picker->setPerson(person.id(), none);
        m_accounts->setPersonID(person.id());
        // Nothing of the previous person may show over this one.
        if (m_posterFor != person.id())
            m_pastJobs.clear();
        if (m_poster) {
            m_poster.reset();
            m_posterImage.reset();
            m_suggestion.reset();
        }
        m_actions.setHasPoster(false);
        loadCard(m_generation);
        refreshSidecarSoon(m_generation);
    }
    applyPage();
}

QString PersonPane::extrasKey() const
{
    const std::optional<ContactCard> card = shownCard();
    return QStringLiteral("%1|%2|%3")
        .arg(m_person ? m_person->id() : QString())
        .arg(m_list.cardsVersion())
        .arg(card && card->solID ? *card->solID : QString());
}

PersonPane::~PersonPane()
{
    // The rows' editors, open or on their way out, go with the page once
    // this pane is a plain widget: their end must not reach it then.
    for (const ValueLineEdit* editor : m_page->findChildren<ValueLineEdit*>())
        disconnect(editor, nullptr, this, nullptr);
    // Nor does the typing of a page going away reach the pane's holder,
    // which would read the typing state the pane is taking down.
    disconnect(this, &PersonPane::typingChanged, nullptr, nullptr);
}

void PersonPane::applyPage()
{
    if (!m_person)
        return;
    const std::optional<Person> current = m_list.person(m_person->id());
    ContactPage value{*m_person,
                      shownCard(),
                      current ? current->circle() : std::nullopt,
                      m_posterFor == m_person->id() ? m_pastJobs : QList<PastJob>(),
                      m_posterImage,
                      m_poster ? m_poster->focus : Poster::defaultFocus()};
    m_page->configure(value);
    // Panels the page made just now read the typing state too.
    for (FieldPanel* panel : m_page->findChildren<FieldPanel*>())
        panel->setTyping(m_typing);
    m_notes->setPerson(m_person->id(), m_list.cardsVersion());
    m_archive->setOn(current ? current->hidden() : m_person->hidden());
    m_page->setExtras(m_extras, extrasKey());
    if (m_photos)
        m_photos->configure(*m_person, shownCard() ? shownCard()->solID : std::nullopt, m_photosVersion);
    emit pageUpdated();
}

QCoro::Task<void> PersonPane::loadCard(quint64 generation)
{
    QPointer<PersonPane> self(this);
    const QString id = m_person->id();
    // A card read from here on holds the writes that landed so far.
    const int version = m_list.cardsVersion();
    if (std::optional<ContactCard> cached = m_list.cachedCard(id)) {
        m_card = std::move(cached);
        m_typing->cardShown(version);
        applyPage();
    } else {
        pageLog().log(QStringLiteral("page: card not cached yet"));
    }
    m_list.prefetchCards(m_list.neighborIDs(id, 2, 6));
    auto load = m_list.card(id);
    std::optional<ContactCard> card = co_await std::move(load);
    if (!self || self->m_generation != generation || !card)
        co_return;
    const std::optional<QString> solBefore = self->shownCard() ? self->shownCard()->solID : std::nullopt;
    self->m_card = std::move(card);
    self->m_typing->cardShown(version);
    self->applyPage();
    // The sidecar is found through the card's anchor: load it once that is known.
    if (self->shownCard() && self->shownCard()->solID != solBefore)
        self->refreshSidecarSoon(generation);
}

void PersonPane::refreshSidecarSoon(quint64 generation)
{
    // The pause lets a quick run through the list pass people by without
    // reading their sidecar. It is a timer of the pane's, not a wait inside
    // the load: a pane that goes during it leaves no load behind, waiting
    // for a timer that went with it.
    QTimer::singleShot(pagemetrics::picturesDelayMs, this, [this, generation] {
        if (m_generation == generation)
            refreshSidecar(generation);
    });
}

QCoro::Task<void> PersonPane::refreshSidecar(quint64 generation)
{
    QPointer<PersonPane> self(this);
    auto load = loadSidecar(generation);
    co_await std::move(load);
    if (!self || self->m_generation != generation)
        co_return;
    auto history = self->importPhotoHistory(false);
    co_await std::move(history);
}

QCoro::Task<void> PersonPane::loadSidecar(quint64 generation)
{
    QPointer<PersonPane> self(this);
    const std::shared_ptr<ContactPhotos> store = m_store ? m_store() : nullptr;
    const std::optional<ContactCard> card = shownCard();
    const QString personID = m_person->id();
    std::optional<CircleSuggestion> suggestion;
    QList<PastJob> jobs;
    if (store && card && card->solID) {
        auto readSuggestion = store->suggestion(*card->solID);
        suggestion = co_await std::move(readSuggestion);
        if (!self || self->m_generation != generation)
            co_return;
        auto readJobs = store->pastJobs(*card->solID);
        jobs = co_await std::move(readJobs);
        if (!self || self->m_generation != generation)
            co_return;
    }
    if (!suggestion && QCoreApplication::arguments().contains(QStringLiteral("-SolPipDemo")))
        suggestion = CircleSuggestion{ContactCircle::goodFriends,
                                      0.7,
                                      {QStringLiteral("weekly messages"), QStringLiteral("warm tone")},
                                      QStringLiteral("demo"),
                                      QDateTime::currentDateTimeUtc()};
    self->m_suggestion = suggestion;
    self->m_pastJobs = jobs;
    self->m_picker->setPerson(personID, suggestion);

    std::optional<Poster> poster;
    std::optional<QImage> image;
    if (store && card && card->solID) {
        auto readPoster = store->poster(*card->solID);
        poster = co_await std::move(readPoster);
        if (!self || self->m_generation != generation)
            co_return;
        if (poster) {
            const QUrl url = poster->url;
            auto decode = tasks::run(tasks::userInitiated(), [url] { return ContactPhotos::thumbnail(url, 2600); });
            image = co_await std::move(decode);
            if (!self || self->m_generation != generation)
                co_return;
        }
    }
    self->m_poster = poster;
    self->m_posterImage = image;
    self->m_posterFor = personID;
    self->m_actions.setHasPoster(poster.has_value());
    self->applyPage();
}

namespace {

// Tells the pane when the row's open editor ends: the typing it holds is gone.
void watchTyping(const FieldRow& row, PersonPane* pane)
{
    if (row.editor())
        QObject::connect(row.editor(), &QObject::destroyed, pane, &PersonPane::typingChanged, Qt::UniqueConnection);
}

} // namespace

bool PersonPane::holdTyped(const FieldEdit::Value& value, const QString& why)
{
    FieldRow* row = nullptr;
    for (FieldPanel* panel : m_page->panels())
        if (panel->kind() == value.kind) {
            row = panel->reopenTyped(value);
            break;
        }
    if (!row)
        return false;
    m_typing->hold(row, why);
    watchTyping(*row, this);
    // An entry put back as it was shown makes its panel longer.
    applyPage();
    return true;
}

void PersonPane::holdOpenTyping(const QString& why)
{
    for (FieldRow* row : m_page->findChildren<FieldRow*>())
        if (row->holdsTyping() && !m_typing->holds(row)) {
            m_typing->hold(row, why);
            watchTyping(*row, this);
        }
}

void PersonPane::handleEdit(const FieldEdit& edit, const QString& personID, QWidget* anchor)
{
    // A value typed for a person whose card went has nowhere to go: it goes
    // back into an editor over its entry, and the alert says why.
    const auto* value = std::get_if<FieldEdit::Value>(&edit.edit);
    if (value && !m_list.person(personID)) {
        if (m_person && m_person->id() == personID)
            holdTyped(*value, goneText());
        if (auto* row = qobject_cast<FieldRow*>(anchor))
            m_typing->written(row);
        tellGone();
        return;
    }
    // Its row shows the value until the card read after its write does.
    if (value)
        m_typing->sent(value->id, value->text);
    m_router->handleEdit(edit, personID, anchor);
}

void PersonPane::keepRefused(const FieldEdit& edit, const QString& personID, QWidget* anchor, const QString& why)
{
    // A value whose write failed goes back into an editor over the entry it
    // changes and stays there until the user sends it again or drops it.
    // One for a person the page no longer shows is told by the alert alone.
    const auto* value = std::get_if<FieldEdit::Value>(&edit.edit);
    if (value && m_person && m_person->id() == personID) {
        // No longer on its way: the page shows what the disk holds again.
        m_typing->sentRefused(value->id, value->text);
        holdTyped(*value, why.isEmpty() ? QStringLiteral("The value typed could not be saved.") : why);
    }
    // Held again above, or told by the alert: no longer on its way.
    if (auto* row = qobject_cast<FieldRow*>(anchor))
        m_typing->written(row);
}

bool PersonPane::keepsTyping() const
{
    return m_typing->keeps();
}

void PersonPane::tellWhyKept()
{
    if (personGone()) {
        tellGone();
        return;
    }
    // A value sent again and on its way is told by its write's end.
    const QString why = m_typing->why();
    if (m_typing->holdsInEditor() && !why.isEmpty() && m_list.actionError() != why)
        m_list.setActionError(why);
}

bool PersonPane::holdsTyping() const
{
    return m_typing->typing();
}

bool PersonPane::personGone() const
{
    return m_typing->personGone();
}

void PersonPane::tellGone()
{
    const QString gone = goneText();
    // The typing stays in its editors: the alert taking the keys does not
    // send it (and have it told again), nor does a click elsewhere.
    holdOpenTyping(gone);
    // Told once while its alert is up, however many ways the typing meets it.
    if (m_list.actionError() != gone)
        m_list.setActionError(gone);
}

QCoro::Task<void> PersonPane::toggleEditing()
{
    if (m_inlineEditor) {
        // Edit pressed again is Done.
        if (finishEditing() == EditFinish::kept)
            QApplication::beep(); // an emptied card can't be saved, as the Save button says
        co_return;
    }
    if (!m_person)
        co_return;
    QPointer<PersonPane> self(this);
    const quint64 generation = m_generation;
    std::optional<ContactDraft> draft;
    try {
        auto read = m_list.edits().draft(m_person->id());
        draft = co_await std::move(read);
    } catch (...) {
        co_return; // no editor, no message
    }
    // A draft that comes after the selection moved on belongs to nobody shown.
    if (!self || self->m_generation != generation || !draft || self->m_inlineEditor)
        co_return;
    self->openEditor(*draft);
}

void PersonPane::openEditor(const ContactDraft& draft)
{
    auto editor = ContactEditor::make(m_list, draft, true, m_store ? m_store() : nullptr);
    QPointer<PersonPane> self(this);
    const quint64 generation = m_generation;
    // The former jobs may have changed.
    editor->onSaved = [self, generation](const QString&) {
        if (self && self->m_generation == generation && self->m_person)
            self->loadSidecar(generation);
    };
    // Only this editor: one whose save ends after it was cancelled must not
    // close the next one, typed in meanwhile.
    const ContactEditor* mine = editor.get();
    editor->onClose = [self, mine] {
        if (self && self->m_inlineEditor && self->m_inlineEditor->editor().get() == mine)
            self->closeEditor();
    };
    // A failure ends a finish at once, before anything else can close the
    // editor; the rest is looked at once the editor's own handlers have run,
    // since a question's answer clears the question before it starts the save.
    connect(editor.get(), &ContactEditor::errorMessageChanged, this, [this, mine] {
        if (mine->errorMessage())
            settleFinish(mine, true);
    });
    for (void (ContactEditor::*changed)() : {&ContactEditor::savingChanged, &ContactEditor::askAboutJobChanged})
        connect(
            editor.get(), changed, this, [this, mine] { settleFinish(mine, false); }, Qt::QueuedConnection);
    m_inlineEditor = new InlineContactEditor(editor);
    m_finishing = false;
    m_editedListed = m_person && listShows(m_person->id());
    layout()->addWidget(m_inlineEditor);
    m_page->hide();
    m_inlineEditor->setFocus();
    m_actions.setEditing(true);
}

void PersonPane::closeEditor()
{
    if (!m_inlineEditor)
        return;
    InlineContactEditor* editor = m_inlineEditor;
    m_inlineEditor = nullptr;
    m_finishing = false;
    // A save that goes on after a Cancel changes nothing here any more.
    disconnect(editor->editor().get(), nullptr, this, nullptr);
    // Out of the pane at once (its keys with it); deleted later, since
    // closing may be asked from inside the editor's own button.
    editor->hide();
    editor->setParent(nullptr);
    editor->deleteLater();
    m_page->show();
    m_actions.setEditing(false);
    if (m_wanted)
        showPerson(*std::exchange(m_wanted, std::nullopt));
    emit editorClosed();
}

EditFinish PersonPane::finishEditing()
{
    if (!m_inlineEditor)
        return EditFinish::closed;
    const std::shared_ptr<ContactEditor> editor = m_inlineEditor->editor();
    // What runs already (a save, its question, a move to the Trash) closes
    // the editor when it succeeds; a second save would write twice.
    if (editor->busy()) {
        m_finishing = true;
        return EditFinish::underWay;
    }
    if (!editor->hasChanges()) {
        closeEditor();
        return EditFinish::closed;
    }
    if (!editor->canSave())
        return EditFinish::kept;
    m_finishing = true;
    // The draft holds its own card's id: the save goes to the person being
    // edited, whoever is chosen meanwhile. A failure keeps the editor open
    // with its alert.
    editor->askOrSave();
    return EditFinish::underWay;
}

EditFinish PersonPane::leaveEditing()
{
    const EditFinish finish = finishEditing();
    if (finish == EditFinish::kept)
        m_inlineEditor->editor()->setErrorMessage(QStringLiteral(
            "Nothing is left on the card to save. Type a name, or choose Cancel to keep the card as it was."));
    return finish;
}

EditFinish PersonPane::finishBeforeClosing()
{
    // Typing for a card that went, or whose write failed, isn't sent again
    // unasked: the window stays with it, and the alert says why.
    if (keepsTyping()) {
        tellWhyKept();
        return EditFinish::kept;
    }
    m_page->finishFieldEdits();
    if (m_router->pendingQuestion())
        return EditFinish::kept;
    // The alert of a picture write that failed is still open: going away
    // over it would hide what was not written.
    if (m_posterError || (m_photos && m_photos->errorMessage()))
        return EditFinish::kept;
    // A note whose save already runs is not sent twice; typing after it is
    // found dirty again once that save has landed.
    if (m_notes->isDirty() && !m_notes->saving())
        m_notes->saveBeforeClosing();
    // The writes just sent, and those already running, are in the app's
    // account of the work under way, which whoever goes waits on.
    return leaveEditing();
}

void PersonPane::settleFinish(const ContactEditor* editor, bool failed)
{
    if (!m_finishing || !m_inlineEditor || m_inlineEditor->editor().get() != editor || (!failed && editor->busy()))
        return;
    m_finishing = false;
    emit editingKept();
}

bool PersonPane::listShows(const QString& personID) const
{
    for (const PeopleList::Section& section : m_list.sections())
        for (const Person& person : section.people)
            if (person.id() == personID)
                return true;
    return false;
}

} // namespace sol
