#include "SolContacts/Page/PageEditRouter.h"

#include "SolContacts/Actions/ListAction.h"
#include "SolContacts/Page/PersonPane.h"
#include "SolContacts/Page/QuickEditView.h"
#include "SolContacts/Widgets/CardText.h"
#include "SolContacts/Widgets/QuestionBox.h"
#include "SolContactsKit/PeopleList/PeopleList.h"

#include <QMessageBox>
#include <QPushButton>

namespace sol {

PageEditRouter::PageEditRouter(PeopleList& list, PersonWrites writes, QWidget* window)
    : QObject(window), m_list(list), m_writes(std::move(writes)), m_window(window)
{
}

QMessageBox* PageEditRouter::pendingQuestion() const
{
    return m_question;
}

QString PageEditRouter::deleteQuestion(FieldKind kind)
{
    if (kind == FieldKind::birthday)
        return QStringLiteral("Delete the birthday?");
    return QStringLiteral("Delete this %1?").arg(title(kind).toLower());
}

void PageEditRouter::handleEdit(const FieldEdit& edit, const QString& personID, QWidget* anchor)
{
    PersonPane::pageLog().log(QStringLiteral("page edit on %1: %2").arg(personID, describe(edit)));
    if (const auto* del = std::get_if<FieldEdit::Delete>(&edit.edit)) {
        if (m_question)
            m_question->close();
        auto* box = new QMessageBox(QMessageBox::Warning, QString(), deleteQuestion(del->kind), QMessageBox::NoButton,
                                    m_window ? m_window->window() : nullptr);
        // The question can come after another person was chosen (an
        // emptied field left by a click in the list): it says whose entry it is.
        const std::optional<Person> person = m_list.person(personID);
        const QString whose = person && !person->displayName().isEmpty()
                                  ? QStringLiteral("It belongs to %1.\n").arg(cardtext::shown(person->displayName()))
                                  : QString();
        box->setInformativeText(whose + QStringLiteral("To keep it but stop using it, choose Mark as Former instead."));
        cardtext::makePlain(box);
        QPushButton* remove = box->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
        questions::prepare(*box, box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::ApplicationModal);
        m_question = box;
        connect(box, &QMessageBox::finished, this, [this, box, remove, edit, personID, at = QPointer<QWidget>(anchor)] {
            if (box->clickedButton() == remove)
                write(edit, personID, at);
        });
        box->open();
        return;
    }
    if (const auto* popover = std::get_if<FieldEdit::Popover>(&edit.edit)) {
        QuickEditView::present(popover->mode, personID, m_list, m_writes, anchor);
        return;
    }
    write(edit, personID, anchor);
}

namespace {

QCoro::Task<void> nothing()
{
    co_return;
}

// The write of one page edit. One that carries what the page showed of its
// kind changes the card as the user saw it: what the page showed is put
// into the card as read for the write (the base), the user's change into a
// copy of that, and the three-way change pairs both with the card as it is.
// One that does not names its entry by identifier on the card as it is.
QCoro::Task<void> writeEdit(QPointer<PeopleList> list, const FieldEdit& edit, const QString& personID)
{
    if (!list)
        return nothing();
    PeopleListEdits& edits = list->edits();
    const FieldEdit::Shown* shown = shownOf(edit);
    if (!shown || !shown->known()) {
        if (const auto* former = std::get_if<FieldEdit::Former>(&edit.edit); former && !former->kind)
            return edits.setFormer(former->on, former->id, personID);
    }
    return edits.update(
        personID,
        [edit](ContactDraft& draft) { asShown(draft, edit); },
        [edit](ContactDraft& draft) { apply(draft, edit); });
}

// One page write, in the person's turn. A row shows its typed value at once,
// before the write lands; when the write fails the card is read again, so
// every page on the person shows what the disk holds, never a value that was
// not written. The failure then goes on to the window's alert.
QCoro::Task<void> writeInTurn(QPointer<PeopleList> list, PersonWrites writes, FieldEdit edit, QString personID,
                              std::weak_ptr<PageEditRouter::OwnWrites> own, std::function<void(QString)> refused,
                              std::function<void()> landed)
{
    try {
        auto run = writes.run(personID, [list, edit, personID]() { return writeEdit(list, edit, personID); });
        co_await std::move(run);
    } catch (...) {
        // What the page's later edits took this one to have made is not on
        // the card: they start from what the page shows again.
        if (const std::shared_ptr<PageEditRouter::OwnWrites> ownWrites = own.lock())
            ownWrites->removeIf([&personID](const auto& it) { return it.key().startsWith(personID + u'\n'); });
        if (list)
            list->invalidateCards({personID});
        if (refused) {
            try {
                throw;
            } catch (const std::exception& e) {
                refused(errorText(e));
            } catch (...) {
                refused(QString());
            }
        }
        throw;
    }
    if (landed)
        landed();
}

// The key of a person's entries of the edit's kind.
QString ownKey(const FieldEdit& edit, const QString& personID)
{
    const std::optional<FieldKind> kind = kindOf(edit);
    return personID + u'\n' + (kind ? title(*kind) : QStringLiteral("other"));
}

} // namespace

FieldEdit PageEditRouter::sinceOwnWrites(const FieldEdit& edit, const QString& personID)
{
    const FieldEdit::Shown* shown = shownOf(edit);
    if (!shown || !shown->known())
        return edit;
    // Begun on the showing an earlier edit of this page began on: the page
    // had not shown that edit's write yet, so this one starts from what it
    // made. Begun on any other showing, it starts from that.
    const QString key = ownKey(edit, personID);
    auto it = m_own->find(key);
    FieldEdit out = edit;
    if (it != m_own->end() && it->began == *shown)
        out = withShown(edit, it->made);
    else
        it = m_own->insert(key, OwnEdits{*shown, *shown});
    it->made = shownAfter(out);
    return out;
}

void PageEditRouter::write(const FieldEdit& edit, const QString& personID, QWidget* anchor)
{
    QPointer<PeopleList> list(&m_list);
    PersonWrites writes = m_writes;
    const FieldEdit written = sinceOwnWrites(edit, personID);
    std::weak_ptr<OwnWrites> own = m_own;
    // The page is told with the edit as it sent it, not as it is written.
    std::function<void(QString)> refused = [self = QPointer<PageEditRouter>(this), edit, personID,
                                            at = QPointer<QWidget>(anchor)](const QString& why) {
        if (self && self->m_onRefused)
            self->m_onRefused(edit, personID, at, why);
    };
    // Runs to its end, and reports a failure, even when another person is
    // shown meanwhile or the page is gone.
    std::function<void()> landed = [self = QPointer<PageEditRouter>(this), edit, personID,
                                    at = QPointer<QWidget>(anchor)] {
        if (self && self->m_onLanded)
            self->m_onLanded(edit, personID, at);
    };
    startListAction(m_list, [list, writes, written, personID, own, refused, landed] {
        return writeInTurn(list, writes, written, personID, own, refused, landed);
    });
}

} // namespace sol
