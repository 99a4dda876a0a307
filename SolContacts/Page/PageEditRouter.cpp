#include "SolContacts/Page/PageEditRouter.h"

#include "SolContacts/Actions/ListAction.h"
#include "SolContacts/Page/PersonPane.h"
#include "SolContacts/Page/QuickEditView.h"
#include "SolContacts/Widgets/CardText.h"
#include "SolContacts/Widgets/QuestionBox.h"
#include "SolContactsKit/Model/ExLabel.h"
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

QList<ContactDraft::Field> ContactDraft::*listOf(FieldKind kind)
{
    switch (kind) {
    case FieldKind::phone: return &ContactDraft::phones;
    case FieldKind::email: return &ContactDraft::emails;
    case FieldKind::url: return &ContactDraft::urls;
    default: return nullptr;
    }
}

// A change of a postal address as the page showed it: `label` gives it that
// label, `former` marks it (or marks it current again), neither removes it.
// The page holds its text, not its parts, so the address is found on the card
// as it is now (shownAddress), and a label goes onto the card's version of it.
QCoro::Task<void> changeAddress(QPointer<PeopleList> list, QString personID, QString id, FieldEdit::Shown shown,
                                std::optional<QString> label, std::optional<bool> former)
{
    auto reading = list->edits().draft(personID);
    const std::optional<ContactDraft> draft = co_await std::move(reading);
    if (!list)
        co_return;
    if (!draft)
        throw AddressBookError(AddressBookError::Code::notFound);
    std::optional<ContactDraft::Address> found = shownAddress(*draft, id, shown);
    if (!found)
        throw Error(QStringLiteral("Another program removed this address meanwhile. Nothing was changed."));
    if (former) {
        auto marking = list->edits().setFormer(*former, *found, personID);
        co_await std::move(marking);
        co_return;
    }
    std::optional<ContactDraft::Address> edited;
    if (label) {
        edited = *found;
        edited->label = *label;
    } else if (!showsText(*found, shown.value)) {
        // Another program changed it since it was shown: what the user
        // removes is what was shown, and the card's version goes to the
        // Trash first.
        found->street = shown.value;
        found->city = found->state = found->postalCode = found->country = QString();
    }
    auto writing = list->edits().update(personID, *found, edited);
    co_await std::move(writing);
}

QCoro::Task<void> nothing()
{
    co_return;
}

// The write of one page edit. An edit that carries the entry as the page
// showed it changes that entry as found on the card now by meaning; one
// that does not names it by identifier.
QCoro::Task<void> writeEdit(QPointer<PeopleList> list, const FieldEdit& edit, const QString& personID)
{
    if (!list)
        return nothing();
    PeopleListEdits& edits = list->edits();
    if (const auto* former = std::get_if<FieldEdit::Former>(&edit.edit)) {
        if (former->kind && former->shown.known()) {
            if (QList<ContactDraft::Field> ContactDraft::*fields = listOf(*former->kind))
                return edits.setFormer(former->on, fields, shownField(*former->kind, former->id, former->shown),
                                       personID);
            if (*former->kind == FieldKind::address)
                return changeAddress(list, personID, former->id, former->shown, std::nullopt, former->on);
        }
        return edits.setFormer(former->on, former->id, personID);
    }
    if (const auto* value = std::get_if<FieldEdit::Value>(&edit.edit); value && value->shown.known()) {
        if (QList<ContactDraft::Field> ContactDraft::*fields = listOf(value->kind)) {
            const ContactDraft::Field shown = shownField(value->kind, value->id, value->shown);
            ContactDraft::Field changed = shown;
            changed.value = value->text;
            return edits.update(personID, fields, shown, changed);
        }
    }
    if (const auto* label = std::get_if<FieldEdit::Label>(&edit.edit); label && label->shown.known()) {
        if (QList<ContactDraft::Field> ContactDraft::*fields = listOf(label->kind)) {
            const ContactDraft::Field shown = shownField(label->kind, label->id, label->shown);
            ContactDraft::Field changed = shown;
            changed.label = label->label;
            return edits.update(personID, fields, shown, changed);
        }
        if (label->kind == FieldKind::address)
            return changeAddress(list, personID, label->id, label->shown, label->label, std::nullopt);
    }
    if (const auto* del = std::get_if<FieldEdit::Delete>(&edit.edit); del && del->shown.known()) {
        if (QList<ContactDraft::Field> ContactDraft::*fields = listOf(del->kind))
            return edits.update(personID, fields, shownField(del->kind, del->id, del->shown), std::nullopt);
        if (del->kind == FieldKind::address)
            return changeAddress(list, personID, del->id, del->shown, std::nullopt, std::nullopt);
    }
    return edits.update(personID, [edit](ContactDraft& draft) { apply(draft, edit); });
}

// One page write, in the person's turn. A row shows its typed value at once,
// before the write lands; when the write fails the card is read again, so
// every page on the person shows what the disk holds, never a value that was
// not written. The failure then goes on to the window's alert.
QCoro::Task<void> writeInTurn(QPointer<PeopleList> list, PersonWrites writes, FieldEdit edit, QString personID)
{
    try {
        auto run = writes.run(personID, [list, edit, personID]() { return writeEdit(list, edit, personID); });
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
