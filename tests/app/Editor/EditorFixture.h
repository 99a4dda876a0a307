#pragma once
// The shell fixture with a cloud folder for former jobs and a Trash, a card
// with a company and a work phone and e-mail, and helpers to open the editor
// on a person and to read the card files back.
#include "tests/app/Shell/ShellFixture.h"

#include "SolContacts/Editor/ContactEditor.h"
#include "SolContacts/Editor/ContactEditorForm.h"
#include "SolContacts/Editor/ContactEditorSheet.h"
#include "SolContacts/Editor/InlineContactEditor.h"
#include "SolContactsKit/Sidecar/ContactPhotos.h"

#include <QDirIterator>
#include <QMessageBox>
#include <QPushButton>

namespace sol::test {

class EditorFixture : public ShellFixture
{
protected:
    EditorFixture()
    {
        writeFile("work/acme.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Ames;Ada;;;\r\nFN:Ada Ames\r\nORG:Acme\r\n"
                                   "TITLE:Engineer\r\nTEL;TYPE=WORK:555 0101\r\nTEL;TYPE=CELL:555 0111\r\n"
                                   "EMAIL;TYPE=WORK:ada@acme.example\r\nEND:VCARD\r\n");
        tasks::waitFor(list().load());
        useTrash();
        photos = std::make_shared<ContactPhotos>(peopleFolder());
    }

    QString peopleFolder() const { return dir.filePath(QStringLiteral("cloud/Documents/People")); }

    // The window shown and its New Contact sheet opened from the action, as
    // the menu opens it; null when no sheet opened.
    static ContactEditorSheet* openNewContactSheet(MainWindow& win)
    {
        win.show();
        win.newContactAction()->trigger();
        return win.addSheet();
    }

    // An editor on the person's card, loaded as the frames load it.
    std::shared_ptr<ContactEditor> editorFor(const QString& displayName, bool withStore = true)
    {
        std::optional<ContactDraft> d = tasks::waitFor(list().edits().draft(idOf(displayName)));
        EXPECT_TRUE(d);
        auto editor = ContactEditor::make(list(), d.value_or(ContactDraft()), true, withStore ? photos : nullptr);
        editor->onSaved = [this](const QString& id) { saved << id; };
        editor->onClose = [this] { ++closes; };
        tasks::waitFor(editor->loadOriginal());
        tasks::waitFor(editor->loadNote());
        return editor;
    }

    // Waits for the save the editor started to end.
    bool settle(const std::shared_ptr<ContactEditor>& editor)
    {
        QCoreApplication::processEvents();
        return waitFor([&] { return !editor->saving(); });
    }

    // The one vCard file of the address book that holds the text.
    QStringList cardsContaining(const QByteArray& text) const
    {
        QStringList found;
        const auto all = files();
        for (auto it = all.cbegin(); it != all.cend(); ++it)
            if (it.key().endsWith(QStringLiteral(".vcf")) && it.value().contains(text))
                found << it.key();
        return found;
    }

    static QPushButton* button(QMessageBox* box, const QString& text)
    {
        for (QAbstractButton* b : box->buttons())
            if (b->text() == text)
                return qobject_cast<QPushButton*>(b);
        return nullptr;
    }

    std::shared_ptr<ContactPhotos> photos;
    QStringList saved;
    int closes = 0;
};

} // namespace sol::test
