// The quick-edit popover opened while a write of the person's is still
// queued: it reads the card only once that write has ended, so its form
// starts from what the write made, never from the card before it.
#include "SolContacts/Page/FieldPanel.h"
#include "SolContacts/Page/PageEditRouter.h"
#include "SolContacts/Page/PersonPane.h"
#include "SolContacts/Page/QuickEditView.h"
#include "tests/app/Page/OneCardPaneFixture.h"
#include "tests/common/Wait.h"
#include "tests/common/WorkDone.h"

#include <QAction>
#include <QCoroSignal>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>

namespace sol::test {
namespace {

// A write of the person's that waits until the gate is triggered, then
// writes the street of the card's first address.
QCoro::Task<void> streetAfterGate(QAction* gate, PeopleList* list, QString personID, QString street)
{
    co_await qCoro(gate, &QAction::triggered);
    auto reading = list->edits().draft(personID);
    const std::optional<ContactDraft> base = co_await std::move(reading);
    if (!base || base->addresses.isEmpty())
        co_return;
    ContactDraft edited = *base;
    edited.addresses[0].street = street;
    auto writing = list->edits().save(std::move(edited), base);
    co_await std::move(writing);
}

class QuickEditWaitTest : public OneCardPaneFixture
{
protected:
    QuickEditWaitTest()
    {
        showCard("home/qi.vcf",
                 "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Quill;Qi;;;\r\nFN:Qi Quill\r\n"
                 "ADR;TYPE=HOME:;;1 Elm St;Accord;NY;12404;USA\r\nEND:VCARD\r\n",
                 "Qi Quill", {520, 420});
    }

    FieldRow* addressRow()
    {
        for (FieldPanel* p : pane->page()->panels())
            if (p->title() == "Address" && !p->rows().isEmpty())
                return p->rows().first();
        return nullptr;
    }
};

TEST_F(QuickEditWaitTest, ThePopoverReadsTheCardOnlyOnceThePersonsQueuedWriteHasEnded)
{
    FieldRow* row = addressRow();
    ASSERT_TRUE(row);
    pane->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pane.get()));

    QAction gate;
    auto held = pane->editRouter()->writes().run(id, [gate = &gate, list = &list(), personID = id] {
        return streetAfterGate(gate, list, personID, QStringLiteral("2 Oak Ave"));
    });
    QTest::mouseDClick(row->valueView(), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    QPointer<QuickEditView> view;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (view = QuickEditView::current()) && view->isVisible(); }, sol::test::patienceMs));

    // A read of the card the popover had begun would be in by now: this one
    // is behind it, and what both started has ended and answered.
    tasks::waitFor(list().edits().draft(id));
    finishStartedWork();
    ASSERT_TRUE(view);
    EXPECT_FALSE(view->loaded()) << "the popover read the card past the person's queued write";

    gate.trigger();
    tasks::waitFor(std::move(held));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !view || (view->loaded() && view->streetField()); }, sol::test::patienceMs));
    ASSERT_TRUE(view);
    EXPECT_EQ(view->draft()->addresses.value(0).street, "2 Oak Ave");
    EXPECT_EQ(view->streetField()->toPlainText(), "2 Oak Ave");
}

} // namespace
} // namespace sol::test
