#pragma once
// The sections of the contact editor, top to bottom: the account of a new
// contact, name, work, phones, e-mail, addresses, web, note, former jobs,
// linked accounts, birthday and, for a saved card, "Move to Trash". The form
// keeps nothing of its own: it shows the editor's state and writes every
// change into it.
#include <QWidget>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace sol {

class AddressSection;
class BirthdaySection;
class ContactEditor;
class FieldSection;
class JobsSection;
class LinksEditorSection;

class ContactEditorForm : public QWidget
{
    Q_OBJECT

public:
    explicit ContactEditorForm(std::shared_ptr<ContactEditor> editor, QWidget* parent = nullptr);

    // Builds every section again from the editor's state.
    void rebuild();

    // The section headers in order ("" for a section without one).
    QStringList sectionHeaders() const;
    QComboBox* accountPicker() const { return m_account; }
    // The Name and Work text field with that title.
    QLineEdit* textField(const QString& title) const;
    FieldSection* phones() const { return m_phones; }
    FieldSection* emails() const { return m_emails; }
    FieldSection* urls() const { return m_urls; }
    AddressSection* addresses() const { return m_addresses; }
    JobsSection* jobs() const { return m_jobs; }
    LinksEditorSection* links() const { return m_links; }
    BirthdaySection* birthday() const { return m_birthday; }
    QPlainTextEdit* noteEditor() const { return m_noteEditor; }
    QLabel* noteError() const { return m_noteError; }
    QPushButton* trashButton() const { return m_trash; }

private:
    void addSection(const QString& header, QWidget* content);
    void refreshAccounts();
    void refreshNote();

    std::shared_ptr<ContactEditor> m_editor;
    QVBoxLayout* m_layout;
    QStringList m_headers;
    QWidget* m_accountSection = nullptr;
    QComboBox* m_account = nullptr;
    QList<QLineEdit*> m_textFields;
    FieldSection* m_phones = nullptr;
    FieldSection* m_emails = nullptr;
    FieldSection* m_urls = nullptr;
    AddressSection* m_addresses = nullptr;
    JobsSection* m_jobs = nullptr;
    LinksEditorSection* m_links = nullptr;
    BirthdaySection* m_birthday = nullptr;
    QWidget* m_noteBox = nullptr;
    QPlainTextEdit* m_noteEditor = nullptr;
    QLabel* m_noteError = nullptr;
    QPushButton* m_trash = nullptr;
};

} // namespace sol
