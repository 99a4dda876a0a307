#pragma once
// The linked social and messaging accounts of the draft: one row per link
// (logo, service menu, handle, the contact's own numbers for services
// reached by phone, remove) and "Add Linked Account". Links added for such
// a service start with one of the contact's numbers, a mobile one first.
#include "SolContactsKit/Model/ContactDraft.h"

#include <QWidget>
#include <memory>

class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace sol {

class ContactEditor;

class LinksEditorSection : public QWidget
{
    Q_OBJECT

public:
    explicit LinksEditorSection(std::shared_ptr<ContactEditor> editor, QWidget* parent = nullptr);

    // The numbers a phone-based link may use: the non-blank phones labelled
    // mobile or iPhone first, then the other non-blank ones, each group in
    // list order; values as typed.
    static QStringList phoneNumbers(const ContactDraft& draft);
    // Appends a new link for the service, with the first of phoneNumbers()
    // as its handle when the service is reached by phone.
    static void addLink(ContactDraft& draft, LinkService service);
    // Every link with that id goes.
    static void removeLink(ContactDraft& draft, const QString& id);

    void rebuild();

    // The widgets of one row, for tests.
    struct Row
    {
        QString id;
        QToolButton* service = nullptr;
        QLineEdit* handle = nullptr;
        QToolButton* numbers = nullptr; // absent when the service takes no number or there is none
    };
    const QList<Row>& rows() const { return m_rowWidgets; }
    QPushButton* addButton() const { return m_add; }

private:
    LinkedAccount* link(const QString& id) const;

    std::shared_ptr<ContactEditor> m_editor;
    QVBoxLayout* m_rows;
    QPushButton* m_add;
    QList<Row> m_rowWidgets;
    bool m_hadNumbers = false;
};

} // namespace sol
