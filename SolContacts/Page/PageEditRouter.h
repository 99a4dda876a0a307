#pragma once
// Where the person page's edits go: each is logged; a deletion is confirmed
// first; a popover request opens the quick-edit popover at the anchor; every
// other edit is written through the list, one person's writes in the order
// they were made. A failed write becomes the list's action error.
#include "SolContacts/Page/FieldEdit.h"
#include "SolContacts/Page/PersonWrites.h"

#include <QObject>
#include <QPointer>

class QMessageBox;
class QWidget;

namespace sol {

class PeopleList;

class PageEditRouter : public QObject
{
    Q_OBJECT

public:
    // `window` parents the deletion question.
    PageEditRouter(PeopleList& list, PersonWrites writes, QWidget* window);

    void handleEdit(const FieldEdit& edit, const QString& personID, QWidget* anchor);

    // The deletion question while it is open.
    QMessageBox* pendingQuestion() const;
    const PersonWrites& writes() const { return m_writes; }

    // "Delete the birthday?" or "Delete this <kind>?".
    static QString deleteQuestion(FieldKind kind);

private:
    void write(const FieldEdit& edit, const QString& personID);

    PeopleList& m_list;
    PersonWrites m_writes;
    QPointer<QWidget> m_window;
    QPointer<QMessageBox> m_question;
};

} // namespace sol
