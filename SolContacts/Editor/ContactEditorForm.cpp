/*
 * Lays the contact editor's draft out as a column of titled panels and writes the user's changes
 * back into it. Typing goes straight into the draft and is reported with draftEdited(), which
 * leaves the form standing; draftReplaced makes rebuild() throw the whole column away and build it
 * from the draft again. Two parts change on their own: the account picker when the list's accounts
 * change, and the note box when the note has been read or has failed. m_headers runs parallel to
 * the sections in the layout, so sections must be added through addSection().
 */
#include "SolContacts/Editor/ContactEditorForm.h"

#include "SolContacts/Editor/AddressSection.h"
#include "SolContacts/Editor/BirthdaySection.h"
#include "SolContacts/Editor/ContactEditor.h"
#include "SolContacts/Editor/EditorMetrics.h"
#include "SolContacts/Editor/FieldSection.h"
#include "SolContacts/Editor/JobsSection.h"
#include "SolContacts/Editor/LinksEditorSection.h"
#include "SolContacts/Widgets/CardText.h"
#include "SolContacts/Widgets/PlainTextEdit.h"
#include "SolContactsKit/PeopleList/PeopleList.h"
#include "SolContactsKit/Tasks.h"

#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace sol {

namespace {

// One row of a text section. The pointer to member lets a single loop build the rows and lets the
// edit handler find its field in the draft; the title also becomes the object name that
// textField() searches for.
struct TextField
{
    const char* title;
    QString ContactDraft::*member;
};

// The order here is the order of the rows on screen.
const TextField nameFields[] = {
    {"Prefix", &ContactDraft::namePrefix}, {"First", &ContactDraft::givenName},   {"Middle", &ContactDraft::middleName},
    {"Last", &ContactDraft::familyName},   {"Suffix", &ContactDraft::nameSuffix}, {"Nickname", &ContactDraft::nickname},
};
const TextField workFields[] = {
    {"Company", &ContactDraft::organization},
    {"Job Title", &ContactDraft::jobTitle},
    {"Department", &ContactDraft::department},
};

// The title of a text field, in a column as wide as the widest title of
// the form, so the fields of Name and Work line up.
QLabel* formLabel(const QString& title)
{
    auto* label = new QLabel(title);
    // "Account" is measured separately because its row is not in either table. The result is set
    // as a minimum width, which rebuild() reads and may raise further.
    int widest = label->fontMetrics().horizontalAdvance(QStringLiteral("Account"));
    for (const TextField& f : nameFields)
        widest = std::max(widest, label->fontMetrics().horizontalAdvance(QString::fromLatin1(f.title)));
    for (const TextField& f : workFields)
        widest = std::max(widest, label->fontMetrics().horizontalAdvance(QString::fromLatin1(f.title)));
    label->setMinimumWidth(widest + editormetrics::fieldTitleSlack);
    return label;
}

const SolLog& formLog()
{
    static const SolLog log(QString::fromLatin1(SolLog::subsystem), QStringLiteral("editor"));
    return log;
}

} // namespace

ContactEditorForm::ContactEditorForm(std::shared_ptr<ContactEditor> editor, QWidget* parent)
    : QWidget(parent), m_editor(std::move(editor))
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(editormetrics::formPaddingX, editormetrics::formPaddingTop,
                                 editormetrics::formPaddingX, editormetrics::formPaddingBottom);
    m_layout->setSpacing(editormetrics::formSpacing);
    // The connections come before the note read starts. For a new contact loadNote() finishes
    // without waiting, and its signal would otherwise be missed, leaving the busy bar in place.
    connect(m_editor.get(), &ContactEditor::draftReplaced, this, &ContactEditorForm::rebuild);
    connect(m_editor.get(), &ContactEditor::noteStateChanged, this, &ContactEditorForm::refreshNote);
    connect(&m_editor->list(), &PeopleList::accountsChanged, this, &ContactEditorForm::refreshAccounts);
    rebuild();
    // The note is read once, when the form first shows it; a repeated start is harmless.
    tasks::detach(m_editor->loadNote(), formLog(), QStringLiteral("note read"));
}

void ContactEditorForm::addSection(const QString& header, QWidget* content)
{
    // The nesting is section, panel, content. refreshAccounts() climbs exactly these two parents
    // to hide a section, so a further level here has to be matched there.
    auto* section = new QWidget;
    auto* v = new QVBoxLayout(section);
    v->setContentsMargins(0, editormetrics::sectionTop, 0, editormetrics::sectionBottom);
    v->setSpacing(editormetrics::sectionSpacing);
    if (!header.isEmpty()) {
        auto* title = new QLabel(header);
        QFont f = title->font();
        f.setBold(true);
        title->setFont(f);
        title->setForegroundRole(QPalette::PlaceholderText);
        title->setContentsMargins(editormetrics::sectionTitleIndent, 0, 0, 0);
        v->addWidget(title);
    }
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("editorPanel"));
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setAutoFillBackground(true);
    panel->setBackgroundRole(QPalette::Base);
    auto* inner = new QVBoxLayout(panel);
    inner->setContentsMargins(editormetrics::sectionPaddingX, editormetrics::sectionPaddingY,
                              editormetrics::sectionPaddingX, editormetrics::sectionPaddingY);
    inner->addWidget(content);
    v->addWidget(panel);
    m_layout->addWidget(section);
    // An untitled section adds an empty header too, so that index i in this list still belongs to
    // item i in the layout.
    m_headers << header;
}

void ContactEditorForm::rebuild()
{
    // takeAt() hands the item over to the caller, so both it and its widget are deleted here; the
    // stretch at the end has no widget, and deleting null does nothing. The widgets go at once, so
    // pointers into the old form are dead from here on, and the members that held them are cleared
    // or assigned again below.
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_headers.clear();
    m_textFields.clear();
    QList<QLabel*> formLabels; // the titles of the Account, Name and Work fields
    m_noteEditor = nullptr;
    m_noteError = nullptr;
    m_trash = nullptr;
    m_account = nullptr;
    // The reference stays good throughout, since the draft lives in the editor and not in the
    // widgets being replaced.
    ContactDraft& draft = m_editor->draft();

    // 1. The account of a new contact; shown once the list knows an account.
    m_accountSection = new QWidget;
    {
        auto* form = new QFormLayout(m_accountSection);
        form->setContentsMargins(0, 0, 0, 0);
        form->setHorizontalSpacing(FieldSection::columnGap);
        m_account = new QComboBox;
        formLabels << formLabel(QStringLiteral("Account"));
        form->addRow(formLabels.last(), m_account);
        // activated is sent only when the user picks an entry, not when refreshAccounts() fills
        // the box or sets its index, so a refresh does not edit the draft. The "Default" entry
        // carries a null value, which becomes an empty accountID.
        connect(m_account, &QComboBox::activated, this, [this](int index) {
            const QVariant id = m_account->itemData(index);
            m_editor->draft().accountID = id.isNull() ? std::nullopt : std::optional<QString>(id.toString());
            m_editor->draftEdited();
        });
    }
    addSection(QString(), m_accountSection);
    // This must follow addSection(), which gives the account widget the two parents that
    // refreshAccounts() goes through.
    refreshAccounts();

    // The table is taken as auto because the two arrays differ in length, six rows and three, and
    // so in type; a reference to the array keeps its length for the loop.
    const auto textSection = [this, &draft, &formLabels](const QString& header, const auto& fields) {
        auto* box = new QWidget;
        auto* form = new QFormLayout(box);
        form->setContentsMargins(0, 0, 0, 0);
        form->setHorizontalSpacing(FieldSection::columnGap);
        for (const TextField& field : fields) {
            const QString title = QString::fromLatin1(field.title);
            auto* edit = new QLineEdit(draft.*field.member);
            edit->setObjectName(title);
            edit->setAccessibleName(title);
            const auto member = field.member;
            // textEdited reports typing only, so text set by code does not come back as a change.
            // Typing in "First" sets givenName through the member pointer and calls draftEdited(),
            // and the field keeps its cursor because nothing is rebuilt.
            connect(edit, &QLineEdit::textEdited, this, [this, member](const QString& text) {
                m_editor->draft().*member = text;
                m_editor->draftEdited();
            });
            formLabels << formLabel(title);
            form->addRow(formLabels.last(), edit);
            m_textFields << edit;
        }
        addSection(header, box);
    };
    textSection(QStringLiteral("Name"), nameFields);
    textSection(QStringLiteral("Work"), workFields);

    // Phones, e-mail addresses and web addresses share one section class; the member pointer tells
    // each which list of the draft it edits.
    m_phones = new FieldSection(m_editor, &ContactDraft::phones, ContactDraft::phoneLabels(), QStringLiteral("Phone"),
                                QStringLiteral("Add Phone"));
    addSection(QStringLiteral("Phone"), m_phones);
    m_emails = new FieldSection(m_editor, &ContactDraft::emails, ContactDraft::emailLabels(), QStringLiteral("Email"),
                                QStringLiteral("Add Email"));
    addSection(QStringLiteral("Email"), m_emails);
    m_addresses = new AddressSection(m_editor);
    addSection(QStringLiteral("Address"), m_addresses);
    m_urls = new FieldSection(m_editor, &ContactDraft::urls, ContactDraft::urlLabels(), QStringLiteral("URL"),
                              QStringLiteral("Add Web"));
    addSection(QStringLiteral("Web"), m_urls);

    // One label column for the text fields and the rows with label menus,
    // so every value down the form starts at the same place.
    int column = 0;
    // The widest column is found first and handed out afterwards, because the last section may be
    // the widest. With text titles at 90 and label menus at 80, 110 and 95, every one of them gets
    // 110.
    for (const QLabel* label : std::as_const(formLabels))
        column = std::max(column, label->minimumWidth());
    for (const FieldSection* section : {m_phones, m_emails, m_urls})
        column = std::max(column, section->labelColumnWidth());
    for (QLabel* label : std::as_const(formLabels))
        label->setMinimumWidth(column);
    for (FieldSection* section : {m_phones, m_emails, m_urls})
        section->setLabelColumnFloor(column);

    // The box itself stays until the next rebuild, and refreshNote() swaps only what is inside. It
    // needs its layout before the call below.
    m_noteBox = new QWidget;
    auto* noteLayout = new QVBoxLayout(m_noteBox);
    noteLayout->setContentsMargins(0, 0, 0, 0);
    addSection(QStringLiteral("Note"), m_noteBox);
    refreshNote();

    m_jobs = new JobsSection(m_editor);
    addSection(QStringLiteral("Previous Jobs"), m_jobs);
    m_links = new LinksEditorSection(m_editor);
    addSection(QStringLiteral("Linked Accounts"), m_links);
    m_birthday = new BirthdaySection(m_editor);
    addSection(QStringLiteral("Birthday"), m_birthday);

    // A contact that has not been saved has nothing to move to the Trash. The button only raises
    // the confirmation; the move itself is moveToTrash() in the editor.
    if (draft.id) {
        m_trash = new QPushButton(QStringLiteral("Move to Trash"));
        m_trash->setFlat(true);
        QPalette red = m_trash->palette();
        red.setColor(QPalette::ButtonText, QColor(0xD3, 0x2F, 0x2F));
        m_trash->setPalette(red);
        connect(m_trash, &QPushButton::clicked, this, [this] { m_editor->setConfirmDelete(true); });
        addSection(QString(), m_trash);
    }
    // The stretch takes up spare height so the sections stay together at the top. It comes last
    // and has no header, and sectionHeaders() passes over it because it has no widget.
    m_layout->addStretch(1);
}

void ContactEditorForm::refreshAccounts()
{
    if (!m_account)
        return;
    const QList<Account>& accounts = m_editor->list().accounts();
    // The account can be chosen only while the contact is new, and only if there is one to choose.
    const bool shown = !m_editor->draft().id && !accounts.isEmpty();
    // The whole section goes: its panel is the parent of the picker's row.
    m_accountSection->parentWidget()->parentWidget()->setVisible(shown);
    // The entries are replaced as a whole, which loses the selection; it is set again from the
    // draft at the end.
    m_account->clear();
    // "Default" names the account it stands for, so nobody has to guess.
    const auto fallback = std::find_if(accounts.cbegin(), accounts.cend(),
                                       [](const Account& a) { return a.isDefault; });
    m_account->addItem(fallback == accounts.cend() ? QStringLiteral("Default")
                                                   : QStringLiteral("Default (%1)").arg(fallback->name),
                       QVariant());
    for (const Account& a : accounts)
        m_account->addItem(a.name, a.id);
    const std::optional<QString>& chosen = m_editor->draft().accountID;
    // "Default" sits at 0 and the accounts follow. With accounts A and B and B chosen, findData()
    // gives 2; for an account no longer in the list it gives -1, which the next line turns into 0.
    const int at = chosen ? m_account->findData(*chosen) : 0;
    m_account->setCurrentIndex(std::max(at, 0));
}

void ContactEditorForm::refreshNote()
{
    // The box shows one of three things: the editable note once it was read, the error if the read
    // failed, or a busy bar until either is known. The old content is removed first, so repeated
    // calls do not pile up.
    if (!m_noteBox)
        return;
    QLayout* layout = m_noteBox->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_noteEditor = nullptr;
    m_noteError = nullptr;
    if (m_editor->loadedNote()) {
        // A long note goes in piece by piece; until it is all in, the field
        // is read-only and the note the editor saves is the one it read.
        auto* note = new PlainTextEdit;
        // The text comes from note(), the edited version, and not from loadedNote(), so what the
        // user typed survives a rebuild of the form.
        note->setLongText(m_editor->note());
        m_noteEditor = note;
        m_noteEditor->setMinimumHeight(editormetrics::minNoteHeight);
        // The height follows the font, a set number of lines plus the frame, but does not fall
        // below the minimum. Being fixed, it makes a long note scroll inside the field instead of
        // stretching the form.
        m_noteEditor->setFixedHeight(
            std::max(editormetrics::minNoteHeight,
                     m_noteEditor->fontMetrics().lineSpacing() * editormetrics::noteLines + editormetrics::noteFrame));
        m_noteEditor->setAccessibleName(QStringLiteral("Note"));
        // Tab moves on to the next field, as in the single-line fields, instead of putting a tab
        // into the note.
        m_noteEditor->setTabChangesFocus(true);
        // The handler keeps its own copy of the pointer, because m_noteEditor is cleared and set
        // anew by each refresh.
        connect(m_noteEditor, &QPlainTextEdit::textChanged, this,
                [this, edit = m_noteEditor] { m_editor->setNote(edit->toPlainText()); });
        layout->addWidget(m_noteEditor);
    } else if (m_editor->noteError()) {
        m_noteError = new QLabel;
        cardtext::setPlain(m_noteError, *m_editor->noteError());
        m_noteError->setWordWrap(true);
        m_noteError->setForegroundRole(QPalette::PlaceholderText);
        layout->addWidget(m_noteError);
    } else {
        auto* busy = new QProgressBar;
        // A range from 0 to 0 makes Qt show a moving bar without a percentage, as the length of
        // the read is not known.
        busy->setRange(0, 0);
        busy->setMaximumWidth(editormetrics::noteBusyWidth);
        busy->setMaximumHeight(editormetrics::noteBusyHeight);
        busy->setTextVisible(false);
        layout->addWidget(busy);
    }
}

QStringList ContactEditorForm::sectionHeaders() const
{
    QStringList shown;
    for (int i = 0; i < m_layout->count(); ++i) {
        QWidget* w = m_layout->itemAt(i)->widget();
        // isHidden() is true only for a section that was hidden explicitly. isVisible() would also
        // be false for every section as long as the form itself is not on screen. For an existing
        // contact the account section drops out, so the list starts with "Name" and ends with the
        // empty header of the Trash button.
        if (w && !w->isHidden())
            shown << m_headers.value(i);
    }
    return shown;
}

QLineEdit* ContactEditorForm::textField(const QString& title) const
{
    // Only the text fields of Name and Work are searched, and their titles are all different. An
    // unknown title gives null, and a pointer returned from here is good only until the next
    // rebuild().
    for (QLineEdit* edit : m_textFields)
        if (edit->objectName() == title)
            return edit;
    return nullptr;
}

} // namespace sol
