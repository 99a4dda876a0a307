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
        connect(box, &QMessageBox::finished, this, [this, box, remove, edit, personID] {
            if (box->clickedButton() == remove)
                write(edit, personID);
        });
        box->open();
        return;
    }
    if (const auto* popover = std::get_if<FieldEdit::Popover>(&edit.edit)) {
        QuickEditView::present(popover->mode, personID, m_list, m_writes, anchor);
        return;
    }
    write(edit, personID);
}

namespace {

// One page write, in the person's turn. A row shows its typed value at once,
// before the write lands; when the write fails the card is read again, so
// every page on the person shows what the disk holds, never a value that was
// not written. The failure then goes on to the window's alert.
QCoro::Task<void> writeInTurn(QPointer<PeopleList> list, PersonWrites writes, FieldEdit edit, QString personID)
{
    try {
        auto run = writes.run(personID, [list, edit, personID]() -> QCoro::Task<void> {
            if (!list)
                return []() -> QCoro::Task<void> { co_return; }();
            if (const auto* former = std::get_if<FieldEdit::Former>(&edit.edit))
                return list->edits().setFormer(former->on, former->id, personID);
            return list->edits().update(
                personID, [edit](ContactDraft& draft) { apply(draft, edit); },
                [edit](ContactDraft& draft) { restoreShown(draft, edit); });
        });
        co_await std::move(run);
    } catch (...) {
        if (list)
            list->invalidateCards({personID});
        throw;
    }
}

} // namespace

void PageEditRouter::write(const FieldEdit& edit, const QString& personID)
{
    QPointer<PeopleList> list(&m_list);
    PersonWrites writes = m_writes;
    // Runs to its end, and reports a failure, even when another person is
    // shown meanwhile or the page is gone.
    startListAction(m_list, [list, writes, edit, personID] { return writeInTurn(list, writes, edit, personID); });
}

} // namespace sol
