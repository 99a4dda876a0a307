#pragma once
// The two frames of the contact editor around the same form: the sheet that
// creates a contact (a window-modal dialog titled "New Contact", Cancel and
// Save), and the inline editor of the person pane (a bar "Editing <name>"
// with a progress indicator, Cancel and Save, above the form). Both show the
// editor's questions and its "Couldn't Save" alert as message boxes opened
// without a nested loop.
#include <QDialog>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;

namespace sol {

class ContactEditor;
class ContactEditorForm;

// The previous-job question, the Trash confirmation and the error alert of
// one editor, shown over the given widget while the editor asks for them.
class EditorPrompts : public QObject
{
    Q_OBJECT

public:
    EditorPrompts(std::shared_ptr<ContactEditor> editor, QWidget* over);

    QMessageBox* jobQuestion() const { return m_job; }
    QMessageBox* errorAlert() const { return m_error; }

private:
    void showJobQuestion();
    void showTrashConfirmation();
    void showError();

    std::shared_ptr<ContactEditor> m_editor;
    QPointer<QWidget> m_over;
    QPointer<QMessageBox> m_job;
    QPointer<QMessageBox> m_trash;
    QPointer<QMessageBox> m_error;
};

// The form in a scroll area, and the start of the editor's load.
QScrollArea* editorScrollArea(const std::shared_ptr<ContactEditor>& editor, ContactEditorForm** form);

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
