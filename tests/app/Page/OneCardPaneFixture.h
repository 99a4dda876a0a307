#pragma once
// A person pane, at a given size, showing the one card a test writes; at the end it closes the quick-edit
// popover the test left open, so none outlives its pane.
#include "SolContacts/Actions/DetailActions.h"
#include "SolContacts/Page/PersonPane.h"
#include "SolContacts/Page/QuickEditView.h"
#include "tests/app/AppFixture.h"
#include "tests/common/Wait.h"

#include <QSize>
#include <QTest>
#include <memory>

namespace sol::test {

class OneCardPaneFixture : public AppFixture
{
protected:
    // file: where the card goes, below the book's root; name: its formatted name.
    void showCard(const QString& file, const QByteArray& vcard, const QString& name, QSize paneSize)
    {
        writeFile(file, vcard);
        tasks::waitFor(list().load());
        id = idOf(name);
        pane = std::make_unique<PersonPane>(list(), actions);
        pane->resize(paneSize);
        pane->showPerson(*list().person(id));
        EXPECT_TRUE(QTest::qWaitFor([&] { return pane->shownCard().has_value(); }, sol::test::patienceMs));
    }

    ~OneCardPaneFixture() override
    {
        if (QuickEditView* v = QuickEditView::current())
            v->close();
        QTest::qWait(1);
    }

    DetailActions actions;
    std::unique_ptr<PersonPane> pane;
    QString id;
};

} // namespace sol::test
