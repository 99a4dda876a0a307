// The merge sheet's note holding a line of 60,000 characters, typed in the
// user's way offscreen: a burst of keys at the end of the line and at its
// start, a file dropped in the middle of it, and Ctrl+Z over what was done.
// For each it prints the longest the GUI thread stayed busy on one input
// (goal < 100 ms), measured by a probe timer on the GUI thread, and the
// longest single input as timed around it. The page's note takes the same
// text for comparison.
//
// Then, on a sheet and a page whose note is a short line, the run a user
// pastes: "tea call" typed, a run of 3,000, 30,000 and 60,000 characters
// without a space put in with Ctrl+V, 40 keys typed after it, Ctrl+Z three
// times and Ctrl+Shift+Z three times; the same figures for each step.
//
// Usage: bench_merge_note [characters] [--words]   (default: 60000, unbroken)
//        bench_merge_note --paste                   the pasted runs alone
#include "SolContacts/Actions/DetailActions.h"
#include "SolContacts/Merge/MergeModel.h"
#include "SolContacts/Merge/MergeResultView.h"
#include "SolContacts/Merge/MergeSheet.h"
#include "SolContacts/Page/NotePanel.h"
#include "SolContacts/Page/PersonPane.h"

#include "Platform/ContactsApp/ContactsApp.h"
#include "SolContactsKit/AddressBook/SystemAddressBook.h"
#include "SolContactsKit/PeopleList/PeopleList.h"
#include "SolContactsKit/Tasks.h"
#include "bench/BenchSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <cstdio>
#include <functional>

using namespace sol;

namespace {

void writeCard(const QString& path, const QStringList& lines)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return;
    f.write("BEGIN:VCARD\r\nVERSION:3.0\r\n");
    for (const QString& l : lines)
        f.write(l.toUtf8() + "\r\n");
    f.write("END:VCARD\r\n");
}

// One unbroken run of characters (a pasted key or link), or words and
// spaces as a pasted page of text is.
QString longLine(int characters, bool words)
{
    if (!words)
        return QString(characters, QLatin1Char('x'));
    QString text;
    while (text.size() < characters)
        text += QStringLiteral("lorem ipsum dolor sit amet, consectetur adipiscing elit ");
    text.truncate(characters);
    return text;
}

struct Figures
{
    double worstBusy = 0;
    double worstInput = 0;
};

void print(const char* what, const Figures& f)
{
    std::printf("  %-44s GUI busy at most %7.1f ms, longest input %7.1f ms (goal < 100)\n", what, f.worstBusy,
                f.worstInput);
}

// Each input is sent, then the event loop runs a moment as between a user's
// keys; the probe counts the longest stretch without a turn of the loop.
template<typename Input>
Figures measure(benchtools::BlockProbe& probe, int times, Input input)
{
    Figures f;
    benchtools::pump(50);
    probe.start();
    for (int i = 0; i < times; ++i) {
        QElapsedTimer t;
        t.start();
        input(i);
        f.worstInput = std::max(f.worstInput, benchtools::ms(t));
        benchtools::pump(15);
    }
    benchtools::pump(50);
    f.worstBusy = probe.stopWorstMs();
    return f;
}

void drop(QPlainTextEdit& field, const QMimeData& data, const QPoint& at)
{
    QWidget* target = field.viewport();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &move);
    QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &dropped);
}

// The bursts, the drop and the undos on one note field.
void run(const char* where, QPlainTextEdit& note, benchtools::BlockProbe& probe)
{
    std::printf("%s (%lld characters)\n", where, qlonglong(note.toPlainText().size()));
    note.setFocus();
    QTest::keyClick(&note, Qt::Key_End, Qt::ControlModifier);
    const QString burst = QStringLiteral("Typed here, at once!");
    print("20 keys at the end of the line",
          measure(probe, int(burst.size()), [&](int i) { QTest::keyClicks(&note, burst.mid(i, 1)); }));
    QTest::keyClick(&note, Qt::Key_Home, Qt::ControlModifier);
    print("20 keys at the start of the line",
          measure(probe, int(burst.size()), [&](int i) { QTest::keyClicks(&note, burst.mid(i, 1)); }));
    print("Shift+End, Delete, Ctrl+V", measure(probe, 1, [&](int) {
              QTest::keyClick(&note, Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
              QTest::keyClick(&note, Qt::Key_X, Qt::ControlModifier);
              QTest::keyClick(&note, Qt::Key_V, Qt::ControlModifier);
          }));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/dragged/\u00C9mile Novak.vcf"))});
    print("a file dropped in the middle",
          measure(probe, 3, [&](int) { drop(note, data, note.viewport()->rect().center()); }));
    print("Ctrl+Z, six times",
          measure(probe, 6, [&](int) { QTest::keyClick(&note, Qt::Key_Z, Qt::ControlModifier); }));
}

// A merge sheet over the group in a window of its own, once its note shows:
// `use` is given the note, then the sheet is cancelled. False when the note
// did not show.
bool onSheetNote(PeopleList& list, const DuplicateGroup& group, const std::function<void(QPlainTextEdit&)>& use)
{
    QWidget window;
    window.resize(900, 700);
    window.show();
    auto* model = new MergeModel(
        list, [] { return std::shared_ptr<ContactPhotos>(); }, group, {}, &window);
    QPointer<MergeSheet> sheet = MergeSheet::present(model, &window);
    sheet->resize(640, 700);
    const auto note = [&]() -> QPlainTextEdit* {
        return sheet && sheet->resultView() ? sheet->resultView()->noteEditor() : nullptr;
    };
    if (!benchtools::waitUntil([&] { return note() && note()->isVisible(); }, 60000)) {
        std::printf("  the merge sheet's note did not show\n");
        return false;
    }
    use(*note());
    sheet->reject();
    benchtools::pump(100);
    return true;
}

// Typed, pasted, typed again and undone and redone on one note field, as
// a user pastes a key or a link into a short note.
void pasteRun(QPlainTextEdit& note, int characters, benchtools::BlockProbe& probe)
{
    std::printf("  a run of %d characters\n", characters);
    QTest::mouseClick(note.viewport(), Qt::LeftButton);
    QTest::keyClick(&note, Qt::Key_End, Qt::ControlModifier);
    const QString tea = QStringLiteral(" tea call");
    print("  \"tea call\" typed",
          measure(probe, int(tea.size()), [&](int i) { QTest::keyClicks(&note, tea.mid(i, 1)); }));
    QGuiApplication::clipboard()->setText(QString(characters, QLatin1Char('k')));
    print("  Ctrl+V", measure(probe, 1, [&](int) { QTest::keyClick(&note, Qt::Key_V, Qt::ControlModifier); }));
    const QString after = QStringLiteral("and then forty more characters typed in!");
    print("  40 keys after it",
          measure(probe, int(after.size()), [&](int i) { QTest::keyClicks(&note, after.mid(i, 1)); }));
    print("  Ctrl+Z, three times",
          measure(probe, 3, [&](int) { QTest::keyClick(&note, Qt::Key_Z, Qt::ControlModifier); }));
    print("  Ctrl+Shift+Z, three times",
          measure(probe, 3, [&](int) { QTest::keyClick(&note, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); }));
    QGuiApplication::clipboard()->clear();
}

const int pastedRuns[] = {3000, 30000, 60000};

// The paste on a fresh merge sheet over the two cards of `group` for each
// run, and on the page's note of `person`.
int pasteRuns(PeopleList& list, const DuplicateGroup& group, const Person& person, benchtools::BlockProbe& probe)
{
    std::printf("the merge sheet's note, a short line\n");
    for (const int characters : pastedRuns)
        if (!onSheetNote(list, group, [&](QPlainTextEdit& note) { pasteRun(note, characters, probe); }))
            return 1;
    std::printf("the page's note, a short line\n");
    for (const int characters : pastedRuns) {
        DetailActions actions;
        PersonPane pane(list, actions);
        pane.resize(640, 900);
        pane.show();
        pane.showPerson(person);
        QPlainTextEdit* note = pane.notePanel()->editor();
        if (!benchtools::waitUntil(
                [&] { return note->isVisible() && !note->isReadOnly() && !note->toPlainText().isEmpty(); }, 60000)) {
            std::printf("  the page's note did not show\n");
            return 1;
        }
        pasteRun(*note, characters, probe);
        // What the page saves as it goes ends before the next page.
        benchtools::waitUntil([&] { return list.work().idle(); }, 60000);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir work;
    benchtools::keepStateIn(work);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        qputenv("QT_LOGGING_RULES", "com.tirnakel.solcontacts.*=false");
    QApplication app(argc, argv);
    const bool pasteOnly = argc > 1 && qstrcmp(argv[1], "--paste") == 0;
    const int characters = argc > 1 && !pasteOnly ? QString::fromLocal8Bit(argv[1]).toInt() : 60000;
    const bool words = argc > 2 && qstrcmp(argv[2], "--words") == 0;
    benchtools::BlockProbe probe;

    const QString root = work.filePath(QStringLiteral("contacts"));
    for (const char* account : {"home", "work"})
        QDir().mkpath(root + QLatin1Char('/') + QLatin1String(account));
    writeCard(root + QStringLiteral("/home/ann.vcf"),
              {"N:Quenby;Ann;;;", "FN:Ann Quenby", "TEL:+1 555 010 1111", "NOTE:" + longLine(characters, words)});
    writeCard(root + QStringLiteral("/work/ann.vcf"), {"N:Quenby;Ann;;;", "FN:Ann Quenby", "TEL:+1 555 010 2222"});
    writeCard(root + QStringLiteral("/home/bo.vcf"),
              {"N:Rask;Bo;;;", "FN:Bo Rask", "TEL:+1 555 010 3333", "NOTE:Met at the lake."});
    writeCard(root + QStringLiteral("/work/bo.vcf"), {"N:Rask;Bo;;;", "FN:Bo Rask", "TEL:+1 555 010 4444"});
    ContactsApp::setRootPath(root);
    auto book = std::make_shared<SystemAddressBook>(root);
    PeopleList list(book);
    tasks::waitFor(list.load());
    DuplicateGroup group;
    DuplicateGroup shortGroup;
    std::optional<Person> bo;
    for (const Person& p : list.people()) {
        (p.displayName() == QStringLiteral("Bo Rask") ? shortGroup : group).people << p;
        if (p.phoneNumbers().contains(QStringLiteral("+1 555 010 3333")))
            bo = p;
    }
    group.reasons << Duplicates::sameName;
    shortGroup.reasons << Duplicates::sameName;
    if (group.people.size() != 2 || shortGroup.people.size() != 2 || !bo) {
        std::printf("  the four cards were not read\n");
        return 1;
    }
    if (pasteOnly)
        return pasteRuns(list, shortGroup, *bo, probe);

    if (!onSheetNote(list, group, [&](QPlainTextEdit& note) { run("the merge sheet's note", note, probe); }))
        return 1;

    {
        DetailActions actions;
        PersonPane pane(list, actions);
        pane.resize(640, 900);
        pane.show();
        std::optional<Person> ann;
        // The card with the note.
        for (const Person& p : list.people())
            if (p.phoneNumbers().contains(QStringLiteral("+1 555 010 1111")))
                ann = p;
        pane.showPerson(*ann);
        QPlainTextEdit* note = pane.notePanel()->editor();
        if (!benchtools::waitUntil([&] { return note->isVisible() && !note->isReadOnly()
                                                 && note->toPlainText().size() >= characters; },
                                   60000)) {
            std::printf("  the page's note did not show (visible %d, read-only %d, %lld characters)\n",
                        int(note->isVisible()), int(note->isReadOnly()), qlonglong(note->toPlainText().size()));
            return 1;
        }
        run("the page's note", *note, probe);
    }
    return pasteRuns(list, shortGroup, *bo, probe);
}
