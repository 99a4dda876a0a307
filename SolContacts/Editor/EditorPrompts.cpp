/*
 * Turns three pieces of the editor's state into message boxes over its frame. Each change signal
 * leads to a handler that closes its box when the state is cleared, leaves or updates a box
 * already open, and otherwise builds a new one. The answer travels back when the box finishes: the
 * handler there calls the editor, which also clears the request if the user backed out. The boxes
 * open without blocking, so the editor may change or go away while one is up.
 */
#include "SolContacts/Editor/EditorPrompts.h"

#include "SolContacts/Editor/ContactEditor.h"
#include "SolContacts/Editor/EditorFrame.h"
#include "SolContacts/Widgets/CardText.h"
#include "SolContacts/Widgets/QuestionBox.h"
#include "SolContactsKit/Tasks.h"

#include <QPushButton>

namespace sol {

EditorPrompts::EditorPrompts(std::shared_ptr<ContactEditor> editor, QWidget* over)
    : QObject(over), m_editor(std::move(editor)), m_over(over)
{
    connect(m_editor.get(), &ContactEditor::askAboutJobChanged, this, &EditorPrompts::showJobQuestion);
    connect(m_editor.get(), &ContactEditor::confirmDeleteChanged, this, &EditorPrompts::showTrashConfirmation);
    connect(m_editor.get(), &ContactEditor::errorMessageChanged, this, &EditorPrompts::showError);
}

void EditorPrompts::showJobQuestion()
{
    if (!m_editor->askAboutJob()) {
        if (m_job)
            m_job->close();
        return;
    }
    // One box at a time: a repeated signal finds m_job set and leaves the open question alone. The
    // pointer turns null by itself once the closed box is deleted.
    if (m_job || !m_over)
        return;
    auto* box = new QMessageBox(m_over);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Question);
    box->setWindowTitle(cardtext::windowTitle(m_editor->jobQuestion()));
    box->setText(m_editor->jobQuestion());
    box->setInformativeText(
        QStringLiteral("It goes under Previously on the contact, and searching for it still finds them."));
    cardtext::makePlain(box);
    QPushButton* keep = box->addButton(QStringLiteral("Keep as Previous Job"), QMessageBox::AcceptRole);
    QPushButton* mark = nullptr;
    // Without work entries there is nothing to mark, so the button is left out and mark stays null
    // for the handler below.
    if (!m_editor->workEntries().isEmpty())
        mark = box->addButton(QStringLiteral("Keep, and Mark Its Work Email and Phone ex-"), QMessageBox::AcceptRole);
    QPushButton* dont = box->addButton(QStringLiteral("Don't Keep"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    questions::prepare(*box, keep);
    // Escape and the box's close button count as Cancel, so leaving the question that way never
    // keeps or drops the job.
    box->setEscapeButton(cancel);
    std::weak_ptr<ContactEditor> weak = m_editor;
    // Two of the buttons share AcceptRole, so the answer is told by the button clicked and not by
    // the role.
    connect(box, &QMessageBox::finished, this, [weak, box, keep, mark, dont] {
        const std::shared_ptr<ContactEditor> editor = weak.lock();
        if (!editor)
            return;
        QAbstractButton* chosen = box->clickedButton();
        // A box closed from code may have no clicked button. The test of mark before the
        // comparison matters then: two null pointers would be equal and the job would be kept.
        // Anything but the three answers only withdraws the question.
        if (chosen == keep)
            editor->keepPreviousJob(false);
        else if (mark && chosen == mark)
            editor->keepPreviousJob(true);
        else if (chosen == dont)
            editor->dontKeep();
        else
            editor->setAskAboutJob(false);
    });
    // Stored before open(), so that a signal arriving from then on finds the box.
    m_job = box;
    box->open();
}

void EditorPrompts::showTrashConfirmation()
{
    if (!m_editor->confirmDelete()) {
        if (m_trash)
            m_trash->close();
        return;
    }
    if (m_trash || !m_over)
        return;
    auto* box = new QMessageBox(m_over);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(QStringLiteral("Move to Trash"));
    box->setText(QStringLiteral("Move this contact to the Trash?"));
    box->setInformativeText(QStringLiteral(
        "It's removed from every account it syncs to. You can restore it from Trash until you empty it."));
    QPushButton* move = box->addButton(QStringLiteral("Move to Trash"), QMessageBox::DestructiveRole);
    questions::prepare(*box, box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole));
    std::weak_ptr<ContactEditor> weak = m_editor;
    connect(box, &QMessageBox::finished, this, [weak, box, move] {
        const std::shared_ptr<ContactEditor> editor = weak.lock();
        if (!editor)
            return;
        // Read before the flag is cleared, because clearing it can signal showTrashConfirmation(),
        // which closes the box while this handler still needs its answer.
        const bool confirmed = box->clickedButton() == move;
        editor->setConfirmDelete(false);
        if (confirmed)
            tasks::detach(editor->moveToTrash(), editorFramesLog(), QStringLiteral("editor move to Trash"));
    });
    m_trash = box;
    box->open();
}

void EditorPrompts::showError()
{
    const std::optional<QString>& message = m_editor->errorMessage();
    if (!message) {
        if (m_error)
            m_error->close();
        return;
    }
    if (!m_over)
        return;
    // Unlike the two questions, an open alert takes over the new text, so a second failure
    // replaces the first message without stacking another box.
    if (m_error) {
        m_error->setInformativeText(*message);
        return;
    }
    auto* box = new QMessageBox(m_over);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(QStringLiteral("Couldn't Save"));
    box->setText(QStringLiteral("Couldn't Save"));
    box->setInformativeText(*message);
    cardtext::makePlain(box);
    questions::prepare(*box, box->addButton(QMessageBox::Ok));
    std::weak_ptr<ContactEditor> weak = m_editor;
    // However the alert is closed, the message is cleared in the editor too, so its state matches
    // what is on screen.
    connect(box, &QMessageBox::finished, this, [weak] {
        if (const std::shared_ptr<ContactEditor> editor = weak.lock())
            editor->setErrorMessage(std::nullopt);
    });
    m_error = box;
    box->open();
}

} // namespace sol
