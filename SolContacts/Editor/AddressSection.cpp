/*
 * Shows the draft's addresses as blocks of fields and carries edits back into the draft. The draft
 * is the one source: adding or removing changes it, reports draftEdited() and then redraws all
 * blocks, while typing changes a single member without a redraw. Callbacks hold an address id and
 * look it up when they run. Street edits also go through AddressPaste, whose result comes back
 * through a binding and refreshBlock().
 */
#include "SolContacts/Editor/AddressSection.h"

#include "SolContacts/Editor/AddLinkButton.h"
#include "SolContacts/Editor/AddressPaste.h"
#include "SolContacts/Editor/ContactEditor.h"
#include "SolContacts/Editor/ContactEditorRows.h"
#include "SolContacts/Editor/EditorMetrics.h"
#include "SolContacts/Widgets/LabelMenu.h"
#include "SolContacts/Widgets/PlainTextEdit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace sol {

using namespace editorRows;

namespace {

// The pointer leads into the draft's own list, so it holds only until that list is changed;
// callers look it up anew and must expect null for an address that was removed.
ContactDraft::Address* addressOf(ContactEditor& editor, const QString& id)
{
    for (ContactDraft::Address& a : editor.draft().addresses)
        if (a.id == id)
            return &a;
    return nullptr;
}

} // namespace

AddressSection::AddressSection(std::shared_ptr<ContactEditor> editor, QWidget* parent)
    : QWidget(parent), m_editor(std::move(editor))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_rows = new QVBoxLayout;
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(editormetrics::addressSpacing);
    layout->addLayout(m_rows);
    m_add = new AddLinkButton(QStringLiteral("Add Address"));
    layout->addWidget(m_add, 0, Qt::AlignLeft);
    connect(m_add, &QPushButton::clicked, this, [this] {
        m_editor->draft().addresses.append(ContactEditor::newAddress());
        m_editor->draftEdited();
        rebuild();
    });
    rebuild();
}

// Throws all blocks away and builds them from the draft. m_blocks holds bare pointers to the
// fields, so it is emptied together with the layout and filled again in the draft's order.
void AddressSection::rebuild()
{
    clearLayout(m_rows);
    m_blocks.clear();
    for (const ContactDraft::Address& address : std::as_const(m_editor->draft().addresses)) {
        // The callbacks below capture this copy of the id, not the address: a reference into the
        // list could dangle once an address is added or removed.
        const QString id = address.id;
        Block block;
        block.id = id;
        auto* box = new QWidget;
        auto* v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);

        auto* top = new QHBoxLayout;
        top->addWidget(labelMenu(address.label, ContactDraft::addressLabels(), [this, id](const QString& label) {
            if (ContactDraft::Address* a = addressOf(*m_editor, id))
                a->label = label;
            m_editor->draftEdited();
        }));
        top->addStretch(1);
        top->addWidget(editorRows::removeButton([this, id] {
            m_editor->draft().addresses.removeIf([&](const ContactDraft::Address& a) { return a.id == id; });
            m_editor->draftEdited();
            // The clicked button sits in a row that rebuild() clears. Queuing the call lets the
            // click finish before its own row is taken down; "Add Address" lies outside the rows
            // and can rebuild directly.
            QMetaObject::invokeMethod(this, &AddressSection::rebuild, Qt::QueuedConnection);
        }));
        v->addLayout(top);

        block.street = new PlainTextEdit(address.street);
        block.street->setPlaceholderText(QStringLiteral("Street (or paste a whole address)"));
        block.street->setAccessibleName(QStringLiteral("Street"));
        // Tab moves on to the next field, as in the single-line fields, instead of entering a tab
        // character.
        block.street->setTabChangesFocus(true);
        block.street->setFixedHeight(block.street->fontMetrics().lineSpacing() * editormetrics::streetLines
                                     + editormetrics::streetFrame);
        // textChanged is not raised for the text the block starts with, so a
        // stored street is never handed to the paste helper on first show.
        connect(block.street, &QPlainTextEdit::textChanged, this,
                [this, id, street = block.street] { streetEdited(id, street->toPlainText()); });
        v->addWidget(block.street);

        auto* line = new QHBoxLayout;
        // Makes the edit callback for one text member. With &ContactDraft::Address::city, for
        // example, the returned function finds the address by id and puts the typed text into its
        // city, so the four fields below share one piece of code.
        const auto part = [this, id](QString ContactDraft::Address::*member) {
            return [this, id, member](const QString& text) {
                if (ContactDraft::Address* a = addressOf(*m_editor, id))
                    a->*member = text;
                m_editor->draftEdited();
            };
        };
        block.city = lineEdit(QStringLiteral("City"), address.city, part(&ContactDraft::Address::city));
        block.state = lineEdit(QStringLiteral("State"), address.state, part(&ContactDraft::Address::state));
        block.postalCode = lineEdit(QStringLiteral("Zip"), address.postalCode,
                                    part(&ContactDraft::Address::postalCode));
        // The stretches 2, 1 and 1 give the city about half of the line and the state and ZIP a
        // quarter each.
        line->addWidget(block.city, 2);
        line->addWidget(block.state, 1);
        line->addWidget(block.postalCode, 1);
        v->addLayout(line);
        block.country = lineEdit(QStringLiteral("Country"), address.country, part(&ContactDraft::Address::country));
        v->addWidget(block.country);

        m_rows->addWidget(box);
        m_blocks << block;
    }
}

void AddressSection::streetEdited(const QString& id, const QString& text)
{
    ContactDraft::Address* a = addressOf(*m_editor, id);
    if (!a)
        return;
    // The draft takes the new street before the paste helper runs, because the helper reads the
    // address through the binding and would otherwise work on the old street.
    a->street = text;
    m_editor->draftEdited();
    // The helper reads and writes the address through the editor by id: a
    // ZIP found later lands in the address even when this block was redrawn,
    // and in nothing when the address or the editor is gone.
    std::weak_ptr<ContactEditor> weak = m_editor;
    QPointer<AddressSection> self(this);
    AddressBinding binding;
    binding.owner = m_editor.get();
    binding.read = [weak, id]() -> std::optional<ContactDraft::Address> {
        const std::shared_ptr<ContactEditor> editor = weak.lock();
        ContactDraft::Address* found = editor ? addressOf(*editor, id) : nullptr;
        return found ? std::optional<ContactDraft::Address>(*found) : std::nullopt;
    };
    // Changes the draft first and the widgets last: refreshBlock() reads from the draft. The
    // section is checked apart from the editor, as the editor can live on after the section has
    // closed.
    binding.write = [weak, id, self](const ContactDraft::Address& changed) {
        const std::shared_ptr<ContactEditor> editor = weak.lock();
        ContactDraft::Address* found = editor ? addressOf(*editor, id) : nullptr;
        if (!found)
            return;
        *found = changed;
        editor->draftEdited();
        if (self)
            self->refreshBlock(id);
    };
    AddressPaste::streetChanged(text, binding);
}

void AddressSection::refreshBlock(const QString& id)
{
    const ContactDraft::Address* a = addressOf(*m_editor, id);
    if (!a)
        return;
    for (const Block& b : std::as_const(m_blocks)) {
        if (b.id != id)
            continue;
        // Setting the text of a plain text edit resets its cursor and undo history, so a street
        // that already matches is left alone, as when only a ZIP arrived.
        if (b.street->toPlainText() != a->street) {
            // Without the blocker, setPlainText() would raise textChanged and lead back through
            // streetEdited() into the paste helper.
            const QSignalBlocker blocker(b.street);
            b.street->setPlainText(a->street);
        }
        b.city->setText(a->city);
        b.state->setText(a->state);
        b.postalCode->setText(a->postalCode);
        b.country->setText(a->country);
    }
}

} // namespace sol
