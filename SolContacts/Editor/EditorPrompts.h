#pragma once
// What the contact editor asks and tells while either of its frames shows
// it: the previous-job question, the Trash confirmation and the "Couldn't
// Save" alert, each a message box opened without a nested loop over the
// frame, and closed again when the editor stops asking.
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <memory>

namespace sol {

class ContactEditor;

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

} // namespace sol
