#pragma once
// The contact editor inside the person pane: a bar "Editing <name>" with a
// progress indicator while it saves, Cancel and Save, above the form.
#include "SolContacts/Editor/EditorPrompts.h"

#include <QWidget>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;

namespace sol {

class ContactEditor;
class ContactEditorForm;

class InlineContactEditor : public QWidget
{
    Q_OBJECT

public:
    explicit InlineContactEditor(std::shared_ptr<ContactEditor> editor, QWidget* parent = nullptr);

    const std::shared_ptr<ContactEditor>& editor() const { return m_editor; }
    ContactEditorForm* form() const { return m_form; }
    QLabel* heading() const { return m_heading; }
    QProgressBar* progress() const { return m_progress; }
    QPushButton* saveButton() const { return m_save; }
    EditorPrompts* prompts() const { return m_prompts; }

private:
    void refresh();

    std::shared_ptr<ContactEditor> m_editor;
    ContactEditorForm* m_form = nullptr;
    QLabel* m_heading;
    QProgressBar* m_progress;
    QPushButton* m_save;
    QPushButton* m_cancel;
    EditorPrompts* m_prompts;
};

} // namespace sol
