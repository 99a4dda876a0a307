#pragma once
// The sheet that creates a contact: a window-modal dialog titled "New
// Contact" with the editor's form, Cancel and Save. Escape and the window's
// close button cancel; the editor's dismiss closes the sheet.
#include "SolContacts/Editor/EditorPrompts.h"

#include <QDialog>
#include <memory>

class QPushButton;

namespace sol {

class ContactEditor;
class ContactEditorForm;

class ContactEditorSheet : public QDialog
{
    Q_OBJECT

public:
    ContactEditorSheet(std::shared_ptr<ContactEditor> editor, QWidget* parent = nullptr);

    const std::shared_ptr<ContactEditor>& editor() const { return m_editor; }
    ContactEditorForm* form() const { return m_form; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }
    EditorPrompts* prompts() const { return m_prompts; }

    // Escape and the window's close button cancel.
    void reject() override;

private:
    void refresh();

    std::shared_ptr<ContactEditor> m_editor;
    ContactEditorForm* m_form = nullptr;
    QPushButton* m_save;
    QPushButton* m_cancel;
    EditorPrompts* m_prompts;
};

} // namespace sol
