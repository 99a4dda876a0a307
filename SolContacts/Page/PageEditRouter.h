#pragma once
// Where the person page's edits go: each is logged; a deletion is confirmed
// first; a popover request opens the quick-edit popover at the anchor; every
// other edit is written through the list, one person's writes in the order
// they were made. A failed write becomes the list's action error.
//
// The router knows its page's own writes: an edit begun on what the page
// showed before an earlier edit of the same kind of the same person landed
// there (queued, under way, or written with the page not yet read again)
// starts from what that earlier edit made of it, so the app's own write is
// never met as another program's change.
#include "SolContacts/Page/FieldEdit.h"
#include "SolContacts/Page/PersonWrites.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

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

    // Told of each page write that failed, on the GUI thread, just before
    // its failure goes to the window's alert: the edit as the page sent it,
    // its person, the widget it came from (if it still exists) and why.
    using Refused = std::function<void(const FieldEdit& edit, const QString& personID, QWidget* anchor,
                                       const QString& why)>;
    void setOnRefused(Refused refused) { m_onRefused = std::move(refused); }
    // Told of each page write that landed, with the edit as the page sent
    // it, its person and the widget it came from (if it still exists).
    using Landed = std::function<void(const FieldEdit& edit, const QString& personID, QWidget* anchor)>;
    void setOnLanded(Landed landed) { m_onLanded = std::move(landed); }

    // "Delete the birthday?" or "Delete this <kind>?".
    static QString deleteQuestion(FieldKind kind);

    // What one showing of a kind of a person's entries became through the
    // page's own edits begun on it: `began` as the page showed it, `made`
    // with those edits made.
    struct OwnEdits
    {
        FieldEdit::Shown began;
        FieldEdit::Shown made;
    };
    using OwnWrites = QHash<QString, OwnEdits>;

private:
    void write(const FieldEdit& edit, const QString& personID, QWidget* anchor);
    // The edit as it is written: begun on a showing the page's own earlier
    // edits changed, it carries what they made of it.
    FieldEdit sinceOwnWrites(const FieldEdit& edit, const QString& personID);

    PeopleList& m_list;
    PersonWrites m_writes;
    QPointer<QWidget> m_window;
    QPointer<QMessageBox> m_question;
    Refused m_onRefused;
    Landed m_onLanded;
    // By person and kind. Shared with the writes, which forget the person's
    // on a failure: the card is then read again and shown as it is.
    std::shared_ptr<OwnWrites> m_own = std::make_shared<OwnWrites>();
};

} // namespace sol
