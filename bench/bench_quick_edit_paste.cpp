// A long paste into every line of the person page's quick-edit popovers,
// offscreen, driven as the user pastes: 20,000 characters on the clipboard,
// then Ctrl+V in the field, then Shift+Insert (a second paste after the
// first, up to the field's greatest length). For each field it prints how
// long the key took (its handlers, the field's layout and the popover's
// reaction) and the longest time the GUI thread stayed busy until the
// popover had been painted again.
//
// Goal: under 100 ms per paste.
//
// Usage: bench_quick_edit_paste [characters]   (default: 20000)
#include "SolContacts/Actions/DetailActions.h"
#include "SolContacts/Page/ContactPageView.h"
#include "SolContacts/Page/FieldPanel.h"
#include "SolContacts/Page/PageEditRouter.h"
#include "SolContacts/Page/PersonPane.h"
#include "SolContacts/Page/QuickEditView.h"
#include "SolContactsKit/AddressBook/SystemAddressBook.h"
#include "SolContactsKit/PeopleList/PeopleList.h"
#include "SolContactsKit/Tasks.h"
#include "bench/BenchSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

using namespace sol;

namespace {

struct Paste
{
    double keyMs = 0;
    double busyMs = 0;
    qsizetype length = 0;
};

// One stroke of the paste keys into the field, with the time the key took
// and the longest stretch the GUI thread stayed busy until the popover was
// painted again.
Paste pasteInto(QWidget* field, Qt::Key key, Qt::KeyboardModifier modifier, benchtools::BlockProbe& probe)
{
    Paste paste;
    probe.start();
    benchtools::pump(20);
    QElapsedTimer t;
    t.start();
    QTest::keyClick(field, key, modifier);
    paste.keyMs = benchtools::ms(t);
    field->window()->repaint();
    benchtools::pump(100);
    paste.busyMs = probe.stopWorstMs();
    if (auto* line = qobject_cast<QLineEdit*>(field))
        paste.length = line->text().size();
    else if (auto* text = qobject_cast<QPlainTextEdit*>(field))
        paste.length = text->toPlainText().size();
    return paste;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "com.tirnakel.*=false");
    QTemporaryDir work;
    benchtools::keepStateIn(work);
    QApplication app(argc, argv);
    const int characters = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 20000;

    const QString root = work.filePath(QStringLiteral("contacts"));
    QDir().mkpath(root + QStringLiteral("/home"));
    QFile card(root + QStringLiteral("/home/mara.vcf"));
    if (!card.open(QIODevice::WriteOnly))
        return 1;
    card.write("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lindqvist;Mara;;;\r\nFN:Mara Lindqvist\r\n"
               "ORG:Eastport Pilots\r\nTEL;TYPE=CELL:+1 (555) 010-2233\r\nEMAIL;TYPE=HOME:mara@example.org\r\n"
               "ADR;TYPE=HOME:;;27 Quarry Lane;Accord;NY;12404;USA\r\nEND:VCARD\r\n");
    card.close();

    PeopleList list(std::make_shared<SystemAddressBook>(root));
    tasks::waitFor(list.load());
    DetailActions actions;
    QWidget window;
    window.resize(700, 1000);
    PersonPane pane(list, actions, &window);
    pane.resize(700, 1000);
    window.show();
    QApplication::setActiveWindow(&window);
    pane.showPerson(list.people().first());
    benchtools::waitUntil([&] { return pane.shownCard().has_value(); }, 10000);
    benchtools::pump(200);
    const std::optional<ContactCard> shown = pane.shownCard();
    if (!shown || shown->addresses.isEmpty()) {
        std::printf("the person did not show\n");
        return 1;
    }

    const QString text(characters, QLatin1Char('x'));
    std::printf("a paste of %d characters into each quick-edit line (goal < 100 ms per paste)\n", characters);
    std::printf("  %-34s %-12s %10s %12s %10s\n", "popover", "field", "key ms", "GUI busy ms", "length");
    benchtools::BlockProbe probe;
    double worst = 0;
    const struct
    {
        const char* name;
        QuickEditMode mode;
    } popovers[] = {
        {"Add Phone", QuickEditMode{QuickEditMode::Add{FieldKind::phone}}},
        {"Add Email", QuickEditMode{QuickEditMode::Add{FieldKind::email}}},
        {"Add Web Address", QuickEditMode{QuickEditMode::Add{FieldKind::url}}},
        {"Add Address", QuickEditMode{QuickEditMode::Add{FieldKind::address}}},
        {"Address", QuickEditMode{QuickEditMode::Address{shown->addresses.first().id}}},
        {"Name and Work", QuickEditMode{QuickEditMode::Names{}}},
    };
    for (const auto& popover : popovers) {
        // Each field in a popover of its own, as a user opens one to paste.
        const auto open = [&]() -> QuickEditView* {
            pane.editRouter()->handleEdit(FieldEdit{FieldEdit::Popover{popover.mode}}, pane.person()->id(),
                                          pane.page()->nameLabel());
            QuickEditView* view = QuickEditView::current();
            if (!view || !benchtools::waitUntil([view] { return view->loaded() || view->errorMessage(); }, 10000))
                return nullptr;
            benchtools::pump(50);
            return view;
        };
        QuickEditView* first = open();
        if (!first || !first->loaded()) {
            std::printf("  %-34s did not open\n", popover.name);
            return 1;
        }
        QList<QWidget*> fields;
        for (QLineEdit* field : first->findChildren<QLineEdit*>())
            if (field->isVisible() && !field->isReadOnly())
                fields << field;
        if (first->streetField())
            fields.prepend(first->streetField());
        const qsizetype count = fields.size();
        first->close();
        benchtools::pump(20);
        for (qsizetype i = 0; i < count; ++i) {
            QuickEditView* view = open();
            if (!view)
                return 1;
            QList<QWidget*> now;
            for (QLineEdit* field : view->findChildren<QLineEdit*>())
                if (field->isVisible() && !field->isReadOnly())
                    now << field;
            if (view->streetField())
                now.prepend(view->streetField());
            QWidget* field = now.value(i);
            if (!field)
                return 1;
            field->setFocus();
            benchtools::waitUntil([field] { return field->hasFocus(); }, 2000);
            if (auto* line = qobject_cast<QLineEdit*>(field))
                line->selectAll();
            else if (auto* plain = qobject_cast<QPlainTextEdit*>(field))
                plain->selectAll();
            QGuiApplication::clipboard()->setText(text);
            const QString name = qobject_cast<QLineEdit*>(field) ? qobject_cast<QLineEdit*>(field)->placeholderText()
                                                                  : QStringLiteral("Street");
            const Paste ctrlV = pasteInto(field, Qt::Key_V, Qt::ControlModifier, probe);
            const Paste shiftInsert = pasteInto(field, Qt::Key_Insert, Qt::ShiftModifier, probe);
            std::printf("  %-34s %-12s %10.1f %12.1f %10lld   Ctrl+V\n", popover.name, qPrintable(name.left(12)),
                        ctrlV.keyMs, ctrlV.busyMs, qlonglong(ctrlV.length));
            std::printf("  %-34s %-12s %10.1f %12.1f %10lld   then Shift+Insert\n", "", "", shiftInsert.keyMs,
                        shiftInsert.busyMs, qlonglong(shiftInsert.length));
            worst = std::max({worst, ctrlV.keyMs, ctrlV.busyMs, shiftInsert.keyMs, shiftInsert.busyMs});
            // Escape drops the typing, as the user leaves a paste by mistake.
            QTest::keyClick(view, Qt::Key_Escape);
            benchtools::waitUntil([] { return QuickEditView::current() == nullptr || !QuickEditView::current()->isVisible(); },
                                  2000);
            benchtools::pump(20);
        }
    }
    // A bare line edit, for the scale of the figures: Qt's own cost of the
    // same two pastes.
    QLineEdit bare;
    bare.show();
    QApplication::setActiveWindow(&bare);
    bare.setFocus();
    QGuiApplication::clipboard()->setText(text);
    const Paste bareCtrlV = pasteInto(&bare, Qt::Key_V, Qt::ControlModifier, probe);
    const Paste bareShiftInsert = pasteInto(&bare, Qt::Key_Insert, Qt::ShiftModifier, probe);
    std::printf("  %-34s %-12s %10.1f %12.1f %10lld   Ctrl+V\n", "a bare QLineEdit", "", bareCtrlV.keyMs,
                bareCtrlV.busyMs, qlonglong(bareCtrlV.length));
    std::printf("  %-34s %-12s %10.1f %12.1f %10lld   then Shift+Insert\n", "", "", bareShiftInsert.keyMs,
                bareShiftInsert.busyMs, qlonglong(bareShiftInsert.length));
    std::printf("  slowest paste into a quick-edit line: %.1f ms (goal < 100)\n", worst);
    return 0;
}
