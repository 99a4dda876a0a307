/*
 * Shows the contact editor's form in a window-modal dialog with Cancel and Save below it. The
 * editor holds the state: refresh() copies its title and canSave() into the dialog, and the editor
 * closes the dialog through the dismiss callback set here.
 */
#include "SolContacts/Editor/ContactEditorSheet.h"

#include "SolContacts/Editor/ContactEditor.h"
#include "SolContacts/Editor/EditorFrame.h"
#include "SolContacts/Editor/EditorMetrics.h"
#include "SolContacts/Editor/EditorPrompts.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace sol {

ContactEditorSheet::ContactEditorSheet(std::shared_ptr<ContactEditor> editor, QWidget* parent)
    : QDialog(parent), m_editor(std::move(editor))
{
    setWindowModality(Qt::WindowModal);
    setMinimumSize(editormetrics::sheetMinWidth, editormetrics::sheetMinHeight);
    resize(editormetrics::sheetWidth, editormetrics::sheetHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(editorScrollArea(m_editor, &m_form), 1);

    auto* bar = new QWidget;
    auto* buttons = new QHBoxLayout(bar);
    buttons->setContentsMargins(editormetrics::barPaddingX, editormetrics::barPaddingTop, editormetrics::barPaddingX,
                                editormetrics::sheetBarPaddingBottom);
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"));
    // Keeps Save the default button even while Cancel has focus, so Enter does not cancel.
    m_cancel->setAutoDefault(false);
    m_save = new QPushButton(QStringLiteral("Save"));
    m_save->setDefault(true);
    m_save->setToolTip(QKeySequence(QKeySequence::Save).toString(QKeySequence::NativeText));
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    layout->addWidget(bar);

    // Needs both buttons to exist already; refresh() is handed over as the callback that updates
    // the sheet.
    m_prompts = connectEditorFrame(this, m_editor, m_cancel, m_save, false, [this] { refresh(); });

    // The editor is shared and may outlive the sheet, so dismiss checks the QPointer before
    // closing it.
    QPointer<ContactEditorSheet> self(this);
    m_editor->dismiss = [self] {
        if (self)
            self->done(QDialog::Accepted);
    };
    refresh();
}

void ContactEditorSheet::refresh()
{
    setWindowTitle(m_editor->title());
    m_save->setEnabled(m_editor->canSave());
}

void ContactEditorSheet::reject()
{
    // If cancel() dismisses, the sheet is already hidden and the base call is skipped. That call
    // must name QDialog, or it would re-enter this override.
    m_editor->cancel();
    // An editor whose dismiss was replaced still closes its sheet.
    if (isVisible())
        QDialog::reject();
}

} // namespace sol
