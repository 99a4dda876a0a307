// Inline edits on the person page offscreen at 10,000 people: from Return in
// a phone row's editor to the card written on disk, the card read again and
// the row repainted with the new number; with the longest time the GUI
// thread stayed busy meanwhile (the longest gap between two ticks of a 1 ms
// probe timer).
// Goals: under 50 ms per edit, no stall over 50 ms.
//
//   bench_page_edit [N]              the figures, at N people (10,000)
//   bench_page_edit --grab FOLDER    pictures of the quick-edit popovers and
//                                    the row menus, for scripts/screenshots
#include "SolContacts/Actions/DetailActions.h"
#include "SolContacts/Page/ContactPageView.h"
#include "SolContacts/Page/FieldPanel.h"
#include "SolContacts/Page/NotePanel.h"
#include "SolContacts/Page/PageEditRouter.h"
#include "SolContacts/Page/PersonPane.h"
#include "SolContacts/Page/QuickEditView.h"
#include "SolContacts/Widgets/CardText.h"
#include "SolContacts/Widgets/LabelMenu.h"
#include "SolContactsKit/AddressBook/SystemAddressBook.h"
#include "SolContactsKit/PeopleList/PeopleList.h"
#include "SolContactsKit/Tasks.h"
#include "bench/BenchSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>

using namespace sol;

namespace {

using benchtools::median;
using benchtools::pump;

// Spins the event loop in slices of at most 1 ms until the condition holds or the time is up. The
// condition is tested before the clock, so one that is already true returns at once without
// handling any event. False means the time ran out.
bool pumpUntil(const std::function<bool()>& done, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// Finds a panel by its exact title among those the page has now; null when the page has none of
// that name.
FieldPanel* panelTitled(PersonPane& pane, const QString& title)
{
    for (FieldPanel* p : pane.page()->panels())
        if (p->title() == title)
            return p;
    return nullptr;
}

// sendEvent delivers the key before it returns, so the widget's handler has already run when the
// caller goes on. Only the press is sent, no release.
void press(QWidget* w, int key)
{
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &down);
}

// ------------------------------------------------------------------ figures

int figures(int n)
{
    // Declared first, so the folder is removed last, after the pane and the list that work on the
    // store inside it are gone.
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("contacts"));
    if (!benchtools::generateBook(root, n)) {
        std::fprintf(stderr, "bench_page_edit: could not generate %d people\n", n);
        return 1;
    }
    PeopleList list(std::make_shared<SystemAddressBook>(root));
    tasks::waitFor(list.load());
    // A copy of its own: the loop holds references into it while the edits change the list behind
    // it.
    const QList<Person> people = list.people();
    DetailActions actions;
    PersonPane pane(list, actions);
    pane.resize(700, 1000);
    pane.show();

    benchtools::BlockProbe probe;
    double worstStall = 0;

    QList<double> edits;
    int failed = 0;
    // At most 20 edits are tried, failed ones included, out of at most 400 people looked at.
    // Someone skipped for having no phone or no card in time uses up a candidate but not an edit.
    for (int i = 0; edits.size() + failed < 20 && i < 400; ++i) {
        // Strides through the list instead of taking neighbours: at 10,000 people the indexes go
        // 11, 408, 805 and so on, wrapping from 9936 to 333. 397 shares no factor with 10,000, so
        // the 400 candidates there are all different people.
        const Person& p = people[(i * 397 + 11) % people.size()];
        if (p.phoneNumbers().isEmpty())
            continue;
        pane.showPerson(p);
        // Compares the id, not just that a card is there, so that the card of the person before
        // can't pass for this one.
        if (!pumpUntil([&] { return pane.shownCard() && pane.shownCard()->id() == p.id(); }))
            continue;
        pump(200); // the extras and the note settle
        FieldPanel* phones = panelTitled(pane, QStringLiteral("Phone"));
        if (!phones || phones->rows().isEmpty())
            continue;
        FieldRow* row = phones->rows()[0];
        // The count of tries so far, padded to two digits: +1 555 0100 for the first, +1 555 0119
        // for the twentieth. Each try has its own number, so one left by an earlier edit can't be
        // taken for this edit's result.
        const QString number = QStringLiteral("+1 555 01%1").arg(edits.size() + failed, 2, 10, QLatin1Char('0'));

        // The probe starts before the editor opens, so a stall in opening it counts too; the
        // edit's own clock starts only just before Return.
        probe.start();
        row->beginEditing();
        // Without an editor there is nothing to time, but the probe is still stopped and its stall
        // kept before the try is counted as failed.
        if (!row->editor()) {
            worstStall = std::max(worstStall, probe.stopWorstMs());
            ++failed;
            continue;
        }
        row->editor()->setText(number);
        QElapsedTimer t;
        t.start();
        press(row->editor(), Qt::Key_Return);
        // An idle writer alone would not do, as it may also be idle before the write begins. The
        // card shown must carry the new number as its first phone as well.
        const bool done = pumpUntil([&] {
            const std::optional<ContactCard> card = pane.shownCard();
            return !pane.editRouter()->writes().busy(p.id()) && card && !card->phones.isEmpty()
                   && card->phones[0].value == number;
        });
        // Looked up again rather than through the row that was edited, since the card has been
        // read anew and the page may have made new rows for it.
        FieldRow* shown = panelTitled(pane, QStringLiteral("Phone"))->rows()[0];
        // repaint() paints at once where update() would only schedule it, so the painting falls
        // inside the measured time.
        shown->repaint();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        worstStall = std::max(worstStall, probe.stopWorstMs());
        // The row must show the number too. A try that ran out of time counts as failed, and its
        // time stays out of the median and the worst.
        if (done && cardtext::valueOf(shown->valueView()) == number)
            edits.append(ms);
        else
            ++failed;
    }

    std::printf("inline edit on the person page at %d people\n", int(people.size()));
    // The worst is guarded for an empty list, where max_element gives end(), which must not be
    // read.
    std::printf("  Return to card on disk, re-read and row repainted: median %.1f ms, worst %.1f ms over %d edits "
                "(goal < 50)\n",
                median(edits), edits.isEmpty() ? 0.0 : *std::max_element(edits.begin(), edits.end()),
                int(edits.size()));
    std::printf("  longest GUI stall during the edits: %.0f ms (goal < 50)\n", worstStall);
    if (failed)
        std::printf("  %d edits did not reach the card\n", failed);
    // Only a failed edit makes the exit code 1; a time over the goal is printed and changes
    // nothing here.
    return failed ? 1 : 0;
}

// ------------------------------------------------------------------ pictures

// The pane with the popups that float over it painted where they stand.
QImage composite(QWidget& pane, const QList<QWidget*>& popups)
{
    // grab() renders the pane and its children, not other windows, so the popups are painted on
    // afterwards in list order: a submenu must come after its menu to lie on top.
    QImage image = pane.grab().toImage();
    QPainter p(&image);
    for (QWidget* w : popups) {
        if (!w || !w->isVisible())
            continue;
        // Both corners in screen coordinates, so their difference is the popup's place in the
        // pane: a pane at (100, 50) and a popup at (140, 200) give (40, 150).
        const QPoint at = w->mapToGlobal(QPoint()) - pane.mapToGlobal(QPoint());
        // A shaped popup (the quick-edit balloon) shows only its shape, as
        // on screen; a plain one gets a hairline where the desktop draws
        // its border.
        if (!w->mask().isEmpty()) {
            // The mask is in the popup's own coordinates and the painter works in the pane's,
            // hence the shift. The clip is lifted again afterwards, or it would cut off the next
            // popup.
            p.setClipRegion(w->mask().translated(at));
            p.drawPixmap(at, w->grab());
            p.setClipping(false);
            continue;
        }
        p.drawPixmap(at, w->grab());
        p.setPen(QColor(0, 0, 0, 60));
        // A one-pixel outline from drawRect reaches one pixel past the rectangle's width and
        // height, so it is drawn one smaller to stay on the popup's edge.
        p.drawRect(QRect(at, w->size()).adjusted(0, 0, -1, -1));
    }
    return image;
}

bool save(const QImage& image, const QString& folder, const QString& name)
{
    const QString file = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    const bool ok = image.save(file);
    std::printf("%s %s\n", ok ? "saved" : "could not save", qPrintable(file));
    return ok;
}

// Drives one pane through a series of states and saves a picture of each, closing each popup
// before the next step. A picture that can't be saved is reported by save() and the rest still
// follow.
int grab(const QString& folder)
{
    QDir().mkpath(folder);
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("contacts"));
    QDir().mkpath(root + QStringLiteral("/home"));
    QFile f(root + QStringLiteral("/home/mara.vcf"));
    if (!f.open(QIODevice::WriteOnly))
        return 1;
    // The order of the phone lines matters: the steps below take the work number as rows[1] and
    // the ex-mobile one as rows[2].
    f.write("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lindqvist;Mara;;;\r\nFN:Mara Lindqvist\r\n"
            "TITLE:Harbour Pilot\r\nORG:Eastport Pilots\r\n"
            "TEL;TYPE=CELL:+1 (555) 010-2233\r\nTEL;TYPE=WORK:+1 (555) 010-7788\r\n"
            "item1.TEL:+1 (555) 010-4400\r\nitem1.X-ABLabel:ex-mobile\r\n"
            "EMAIL;TYPE=HOME:mara@example.org\r\n"
            "ADR;TYPE=HOME:;;27 Quarry Lane;Accord;NY;12404;USA\r\n"
            "BDAY:1984-09-12\r\nNOTE:Prefers calls after six.\r\nEND:VCARD\r\n");
    // Closing flushes what QFile still buffers; the list would otherwise read a card that may not
    // be on disk yet.
    f.close();
    PeopleList list(std::make_shared<SystemAddressBook>(root));
    tasks::waitFor(list.load());
    DetailActions actions;
    QWidget window;
    window.resize(640, 1000);
    // The pane is a child of the window yet lives on the stack, so it must be declared after it:
    // it is then destroyed first and leaves the window's children before the window deletes those.
    PersonPane pane(list, actions, &window);
    pane.resize(640, 1000);
    window.show();
    pane.showPerson(list.people().first());
    pumpUntil([&] { return pane.shownCard().has_value(); });
    pump(400);

    // Opens a popover through the page's edit router, then picks it up from current(). An error
    // ends the wait as loading does, so a failed popover is pictured without waiting out the five
    // seconds.
    auto popover = [&](const QuickEditMode& mode, QWidget* anchor) {
        pane.editRouter()->handleEdit(FieldEdit{FieldEdit::Popover{mode}}, pane.person()->id(), anchor);
        QuickEditView* view = QuickEditView::current();
        pumpUntil([&] { return view->loaded() || view->errorMessage(); });
        pump(100);
        return view;
    };

    FieldPanel* phones = panelTitled(pane, QStringLiteral("Phone"));
    QuickEditView* add = popover(QuickEditMode{QuickEditMode::Add{FieldKind::phone}}, phones->plusButton());
    add->valueField()->setText(QStringLiteral("+1 (555) 010-9090"));
    save(composite(pane, {add}), folder, QStringLiteral("page-popover-add-phone"));

    // The label menu of the popover, open.
    add->labelMenu()->labelMenu()->popup(add->labelMenu()->mapToGlobal(QPoint(0, add->labelMenu()->height())));
    pump(100);
    save(composite(pane, {add, add->labelMenu()->labelMenu()}), folder, QStringLiteral("page-popover-label-menu"));
    add->labelMenu()->labelMenu()->close();
    add->close();

    FieldPanel* addresses = panelTitled(pane, QStringLiteral("Address"));
    QuickEditView* address = popover(QuickEditMode{QuickEditMode::Add{FieldKind::address}}, addresses->plusButton());
    address->streetField()->setPlainText(QStringLiteral("418 larkspur avenue south Apt 6K , accord, NY"));
    // The text typed has no postal code, so one in the address means it has been completed from
    // elsewhere. After three seconds the picture is taken either way.
    pumpUntil([&] { return !address->newAddress().postalCode.isEmpty(); }, 3000);
    pump(100);
    save(composite(pane, {address}), folder, QStringLiteral("page-popover-pasted-address"));
    address->close();
    pump(50);

    // The address row near the bottom of the screen, opened as a double
    // click opens it: its popover turns above the row instead of covering it.
    if (FieldRow* row = addresses->rows().value(0)) {
        const QRect screen = window.screen()->availableGeometry();
        const int rowTop = row->mapTo(&window, QPoint()).y();
        // Puts the row's top 70 pixels above the screen's bottom, a window frame aside: with the
        // bottom at 1079 and the row 600 down the window, the window goes to 409 and the row to
        // 1009.
        window.move(screen.left() + 20, screen.bottom() - 70 - rowTop);
        pump(100);
        row->beginEditing();
        pumpUntil([&] { return QuickEditView::current() && QuickEditView::current()->loaded(); });
        pump(100);
        if (QuickEditView* edit = QuickEditView::current()) {
            // Just the part of the page around the row and its popover.
            const QRect around = QRect(edit->mapTo(&window, QPoint()), edit->size())
                                     .united(QRect(row->mapTo(&window, QPoint()), row->size()))
                                     .adjusted(-20, -20, 20, 20)
                                     .intersected(window.rect());
            save(composite(pane, {edit}).copy(around), folder, QStringLiteral("page-popover-address-near-bottom"));
            edit->close();
        }
        // Back to the top left, so the popups that follow aren't placed against the bottom edge.
        window.move(screen.topLeft());
        pump(100);
    }

    QuickEditView* names = popover(QuickEditMode{QuickEditMode::Names{}}, pane.page()->nameLabel());
    save(composite(pane, {names}), folder, QStringLiteral("page-popover-names"));
    names->close();

    QuickEditView* birthday = popover(QuickEditMode{QuickEditMode::Birthday{}}, pane.page()->nameLabel());
    save(composite(pane, {birthday}), folder, QStringLiteral("page-popover-birthday"));
    birthday->close();
    pump(50);

    // A phone row's menu with its label submenu, and a former entry's.
    QList<FieldRow*> rows = phones->rows();
    QMenu* menu = rows[1]->makeMenu(&pane);
    // popup() returns at once, where exec() would wait in a loop of its own until the menu closed
    // and the picture could not be taken.
    menu->popup(rows[1]->mapToGlobal(QPoint(rows[1]->labelView()->x(), rows[1]->labelView()->height() + 2)));
    pump(50);
    // Relies on the label submenu being the menu's second action; a change to the menu's order has
    // to be followed here.
    QMenu* sub = menu->actions()[1]->menu();
    menu->setActiveAction(menu->actions()[1]);
    // The submenu is placed by hand, level with its action and overlapping the menu by four
    // pixels.
    sub->popup(menu->mapToGlobal(QPoint(menu->width() - 4, menu->actionGeometry(menu->actions()[1]).top())));
    pump(100);
    save(composite(pane, {menu, sub}), folder, QStringLiteral("page-row-menu"));
    sub->close();
    menu->close();
    delete menu;

    QMenu* former = rows[2]->makeMenu(&pane);
    former->popup(rows[2]->mapToGlobal(QPoint(rows[2]->labelView()->x(), rows[2]->labelView()->height() + 2)));
    pump(100);
    save(composite(pane, {former}), folder, QStringLiteral("page-row-menu-former"));
    former->close();
    delete former;

    // The inline editor open on the work number, and the note being edited.
    rows[1]->beginEditing();
    rows[1]->editor()->setText(QStringLiteral("+1 (555) 010-7799"));
    pump(100);
    save(composite(pane, {}), folder, QStringLiteral("page-inline-edit"));
    rows[1]->finishEditing(false);

    // The note with unsaved typing: Revert and Save on its title line.
    NotePanel* note = pane.notePanel();
    note->editor()->moveCursor(QTextCursor::End);
    note->editor()->insertPlainText(QStringLiteral("\nAsk about the winter schedule."));
    pump(100);
    QScrollBar* bar = pane.page()->scrollArea()->verticalScrollBar();
    // The maximum is read only after the pump above, when the page has had time to grow with the
    // added line.
    bar->setValue(bar->maximum());
    pump(100);
    save(composite(pane, {}), folder, QStringLiteral("page-note-editing"));
    note->revert();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before QApplication is made, which picks its platform then. A platform already set
    // in the environment is kept, while the logging rules below are replaced in any case.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "com.tirnakel.*=false");
    QApplication app(argc, argv);
    // Read from Qt rather than argv, after QApplication has taken out the options it handles
    // itself, such as -platform.
    const QStringList args = QCoreApplication::arguments().mid(1);
    // value() gives an empty string past the end, so a run without arguments falls through to the
    // figures at 10,000 people.
    if (args.value(0) == QStringLiteral("--grab"))
        return grab(args.value(1, QStringLiteral("shots")));
    return figures(args.isEmpty() ? 10000 : args[0].toInt());
}
