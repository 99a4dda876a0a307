// The contact editor offscreen at 10,000 people (or the counts given): from
// the Edit request to the inline editor painted, on the person with the most
// filled fields and on others; from Save to the editor closed, with a changed
// nickname; and the longest time the GUI thread stayed busy meanwhile (the
// longest gap between two ticks of a 1 ms probe timer). Goals: open and save
// each under 100 ms, no stall over 50 ms.
// Then the biggest cards the store reads (10,000 e-mail addresses, 2,000
// phones, a 1 MB note): the longest GUI stall while the page shows the card,
// while the inline editor opens and while Cancel closes it, and the memory
// the process holds before, with the editor open and after it closed.
// Goal: every stall under 100 ms, the memory back after Cancel.
//   bench_editor [N ...]
//   bench_editor --big               only the biggest cards
//   bench_editor --grab FOLDER [N]   pictures of the new-contact sheet and of
//                                    the inline editor, for scripts/screenshots
#include "SolContacts/Actions/DetailActions.h"
#include "SolContacts/Actions/Navigation.h"
#include "SolContacts/Editor/AddressSection.h"
#include "SolContacts/Editor/BirthdaySection.h"
#include "SolContacts/Editor/ContactEditor.h"
#include "SolContacts/Editor/ContactEditorForm.h"
#include "SolContacts/Editor/ContactEditorSheet.h"
#include "SolContacts/Editor/FieldSection.h"
#include "SolContacts/Editor/InlineContactEditor.h"
#include "SolContacts/Editor/JobsSection.h"
#include "SolContacts/Editor/LinksEditorSection.h"
#include "SolContacts/Page/PersonPane.h"
#include "SolContacts/Shell/DetailColumn.h"
#include "SolContacts/Shell/MainWindow.h"
#include "SolContacts/Shell/Resources.h"
#include "SolContacts/Shell/SolContactsApp.h"
#include "SolContactsKit/AddressBook/SystemAddressBook.h"
#include "SolContactsKit/FreedMemory.h"
#include "SolContactsKit/PeopleList/PeopleList.h"
#include "SolContactsKit/Tasks.h"
#include "bench/BenchSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <unistd.h>

using namespace sol;

namespace {

using benchtools::median;
using benchtools::pump;

// Writes the card into the first account of the book.
void writeCard(const QString& root, const QString& file, const QByteArray& card)
{
    const QString account = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot).value(0);
    QFile f(root + QLatin1Char('/') + account + QLatin1Char('/') + file);
    if (f.open(QIODevice::WriteOnly))
        f.write(card);
}

// A person with every section filled and long values.
void writeManyFields(const QString& root)
{
    writeCard(root, QStringLiteral("zz-many.vcf"),
              "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Quenby-Marchetti;Aurelia;Fenwick;Dr.;PhD\r\n"
              "FN:Aurelia Fenwick Quenby-Marchetti\r\nNICKNAME:Rel\r\n"
              "TITLE:Principal Investigator of Coastal Sediment Dynamics\r\n"
              "ORG:Northshore Institute for Marine and Estuarine Studies;Field Station\r\n"
              "TEL;TYPE=CELL:+1 (555) 010-1234\r\nTEL;TYPE=WORK:+1 (555) 010-9876 ext. 4412\r\n"
              "item1.TEL:+44 20 7946 0958\r\nitem1.X-ABLabel:ex-mobile\r\n"
              "EMAIL;TYPE=HOME:aurelia.quenby-marchetti@example.org\r\n"
              "EMAIL;TYPE=WORK:a.fenwick.quenby-marchetti@northshore-institute.example.edu\r\n"
              "ADR;TYPE=HOME:;;1234 Harbour View Boulevard, Apartment 56B;Port Wellington;ME;04101;United States\r\n"
              "ADR;TYPE=WORK:;;7 Quay Road;Bar Harbor;ME;04609;United States\r\n"
              "URL:https://northshore-institute.example.edu/people/aqm\r\nURL:https://example.org/rel\r\n"
              "BDAY:--03-14\r\n"
              "X-SOCIALPROFILE;TYPE=instagram:https://instagram.com/aurelia.sea\r\n"
              "X-SOCIALPROFILE;TYPE=github:https://github.com/aqm\r\n"
              "IMPP;X-SERVICE-TYPE=Signal:signal:+15550101234\r\n"
              "NOTE:Met at the estuary conference. Prefers e-mail before noon.\r\nEND:VCARD\r\n");
}

// A card whose values hide direction controls, with a name too long for
// the editor's heading.
void writeHostile(const QString& root)
{
    writeCard(root, QStringLiteral("zz-hostile.vcf"),
              "BEGIN:VCARD\r\nVERSION:3.0\r\n"
              "N:Montgomery-Whitfield-Delacroix-Ashcombe;Evangeline \u202Eanna\u202C;;;\r\n"
              "FN:Evangeline \u202Eanna\u202C Montgomery-Whitfield-Delacroix-Ashcombe\r\n"
              "TEL;TYPE=CELL:\u202E+1 (555) 010-0123\u202C\r\n"
              "TEL;TYPE=WORK:555 \u05D0 0123 \u05D1 999\r\n"
              "EMAIL;TYPE=HOME:\u202Emoc.elpmaxe@eve\r\n"
              "URL:https://example.org/\u202Egpj.exe\r\nEND:VCARD\r\n");
}

double worst(const QList<double>& v)
{
    return v.isEmpty() ? 0 : *std::max_element(v.begin(), v.end());
}

int bench(int n)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("contacts"));
    if (!sol::benchtools::generateBook(root, n)) {
        std::fprintf(stderr, "bench_editor: could not generate %d people\n", n);
        return 1;
    }
    writeManyFields(root);
    PeopleList list(std::make_shared<SystemAddressBook>(root));
    tasks::waitFor(list.load());
    QList<Person> people = list.people();
    std::sort(people.begin(), people.end(),
              [](const Person& a, const Person& b) { return a.filledCount() > b.filledCount(); });
    const auto photos = std::make_shared<ContactPhotos>(dir.filePath(QStringLiteral("cloud/Documents/People")));

    DetailActions actions;
    PersonPane pane(list, actions);
    pane.setPhotoStore([photos] { return photos; });
    pane.resize(700, 1000);
    pane.show();

    benchtools::BlockProbe probe;
    // The list's own work after its load (sort index, first paint) is not the editor's.
    pump(1500);
    probe.start();

    QList<double> opens;
    QList<double> saves;
    double editorStall = 0;
    for (int i = 0; i < 20; ++i) {
        // Every other round the fullest person, the others spread over the book.
        const Person& p = i % 2 == 0 ? people.first() : people[(i * 397) % people.size()];
        pane.showPerson(p);
        pump(200);

        // Only the stalls while the editor opens and saves count: showing
        // the person's page before is the page's own work.
        probe.takeWorstMs();
        QElapsedTimer t;
        t.start();
        actions.requestEdit();
        while (!pane.inlineEditor() && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (!pane.inlineEditor())
            continue;
        pane.repaint();
        opens.append(double(t.nsecsElapsed()) / 1e6);
        pump(100);

        InlineContactEditor* editor = pane.inlineEditor();
        QLineEdit* nickname = editor->form()->textField(QStringLiteral("Nickname"));
        nickname->setText(QStringLiteral("Bench %1").arg(i));
        emit nickname->textEdited(nickname->text());
        t.restart();
        editor->saveButton()->click();
        while (pane.inlineEditor() && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        pane.repaint();
        saves.append(double(t.nsecsElapsed()) / 1e6);
        pump(20); // a stall that ends after the close is still noticed
        editorStall = std::max(editorStall, probe.takeWorstMs());
        if (qEnvironmentVariableIsSet("BENCH_EDITOR_VERBOSE"))
            std::printf("  round %d: open %.1f ms, save %.1f ms, longest stall so far %.0f ms\n", i, opens.last(),
                        saves.last(), editorStall);
        pump(100);
    }
    probe.stopWorstMs();

    std::printf("contact editor at %d people (fullest person: %lld filled fields)\n", int(list.people().size()),
                static_cast<long long>(people.first().filledCount()));
    std::printf("  Edit to inline editor painted: median %.1f ms, worst %.1f ms (goal < 100)\n", median(opens),
                worst(opens));
    std::printf("  Save to editor closed:         median %.1f ms, worst %.1f ms (goal < 100)\n", median(saves),
                worst(saves));
    std::printf("  longest GUI stall while opening and saving %.0f ms (goal < 50)\n", editorStall);
    return 0;
}

// The heap the program's live objects take now, in megabytes: what the
// resident figure holds beyond it is the allocator's own.
double heapInUseMB()
{
    return double(sol::heapInUseBytes()) / (1024.0 * 1024.0);
}

// The memory the process holds now, in megabytes.
double residentMB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

struct BigCard
{
    const char* title;
    QByteArray properties;
};

QList<BigCard> bigCards()
{
    QByteArray mails;
    for (int i = 0; i < 10000; ++i)
        mails += "EMAIL;TYPE=HOME:m" + QByteArray::number(i) + "@example.org\r\n";
    QByteArray phones;
    for (int i = 0; i < 2000; ++i)
        phones += "TEL;TYPE=CELL:+1 555 01" + QByteArray::number(10000 + i) + "\r\n";
    // A megabyte of note in lines of about 80 characters, folded as vCard folds them.
    QByteArray note = "NOTE:";
    QByteArray line;
    for (int i = 0; note.size() < 1024 * 1024; ++i) {
        line = "Line " + QByteArray::number(i) + " of a long note that someone pasted into this card.\\n";
        note += line;
    }
    QByteArray folded;
    for (qsizetype at = 0; at < note.size(); at += 74)
        folded += (at ? " " : "") + note.mid(at, 74) + "\r\n";
    return {{"10,000 e-mail addresses", mails}, {"2,000 phones", phones}, {"1 MB note", folded}};
}

int benchBigCards()
{
    std::printf("the biggest cards the store reads (goal: every stall < 100 ms, memory back after Cancel)\n");
    for (const BigCard& card : bigCards()) {
        QTemporaryDir dir;
        const QString root = dir.filePath(QStringLiteral("contacts"));
        QDir().mkpath(root + QStringLiteral("/home"));
        writeCard(root, QStringLiteral("big.vcf"),
                  "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Card;Big;;;\r\nFN:Big Card\r\n" + card.properties + "END:VCARD\r\n");
        PeopleList list(std::make_shared<SystemAddressBook>(root));
        tasks::waitFor(list.load());
        DetailActions actions;
        PersonPane pane(list, actions);
        pane.resize(700, 1000);
        pane.show();
        benchtools::waitUntil([] { return false; }, 300);

        benchtools::BlockProbe probe;
        probe.start();
        pane.showPerson(list.people().first());
        benchtools::waitUntil([&] { return pane.shownCard().has_value(); }, 20000);
        benchtools::waitUntil([] { return false; }, 500);
        const double page = probe.stopWorstMs();

        sol::handBackAllNow();
        const double before = residentMB();
        const double heapBefore = heapInUseMB();
        probe.start();
        QElapsedTimer t;
        t.start();
        actions.requestEdit();
        benchtools::waitUntil([&] { return pane.inlineEditor() != nullptr; }, 60000);
        if (!pane.inlineEditor())
            return 1;
        pane.repaint();
        const double openMs = benchtools::ms(t);
        benchtools::waitUntil([] { return false; }, 500);
        const double open = probe.stopWorstMs();
        const double opened = residentMB();
        const double heapOpened = heapInUseMB();

        probe.start();
        t.restart();
        for (QPushButton* b : pane.inlineEditor()->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("Cancel")) {
                b->click();
                break;
            }
        benchtools::waitUntil([&] { return pane.inlineEditor() == nullptr; }, 60000);
        benchtools::waitUntil([] { return false; }, 500);
        const double close = probe.stopWorstMs();
        // The trim runs on a worker once the editor is gone.
        benchtools::waitUntil([] { return false; }, 1000);
        const double after = residentMB();
        const double heapAfter = heapInUseMB();
        std::printf("  %-24s page shown: stall %.0f ms\n"
                    "  %-24s editor open: %.0f ms to painted, stall %.0f ms\n"
                    "  %-24s Cancel: stall %.0f ms\n"
                    "  %-24s memory: %.0f MB before, %.0f MB open, %.0f MB after Cancel\n"
                    "  %-24s heap in use: %.1f MB before, %.1f MB open, %.1f MB after Cancel\n",
                    card.title, page, "", openMs, open, "", close, "", before, opened, after, "", heapBefore,
                    heapOpened, heapAfter);
    }
    return 0;
}

void save(QWidget& widget, const QString& file)
{
    for (int i = 0; i < 30; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    if (!widget.grab().save(file))
        std::fprintf(stderr, "could not save %s\n", qPrintable(file));
    else
        std::printf("saved %s\n", qPrintable(file));
}

int grab(const QString& folder, int count)
{
    QDir().mkpath(folder);
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("contacts"));
    if (!sol::benchtools::generateBook(root, count)) {
        std::fprintf(stderr, "bench_editor: the generator failed\n");
        return 1;
    }
    writeManyFields(root);
    writeHostile(root);
    SolContactsApp app(std::make_shared<SystemAddressBook>(root));
    PeopleList& list = app.list();
    tasks::waitFor(list.load());
    tasks::waitFor(app.sidecarTask());

    MainWindow window(app);
    window.resize(1400, 900);
    window.show();

    // The new-contact sheet, partly filled in.
    window.newContactAction()->trigger();
    if (ContactEditorSheet* sheet = window.addSheet()) {
        sheet->resize(520, 900);
        ContactEditorForm* form = sheet->form();
        const auto type = [](QLineEdit* edit, const QString& text) {
            edit->setText(text);
            emit edit->textEdited(text);
        };
        type(form->textField(QStringLiteral("First")), QStringLiteral("Nora"));
        type(form->textField(QStringLiteral("Last")), QStringLiteral("Newman"));
        type(form->textField(QStringLiteral("Company")), QStringLiteral("Globex"));
        form->phones()->addButton()->click();
        type(form->phones()->valueFields().value(0), QStringLiteral("+1 555 0123"));
        form->emails()->addButton()->click();
        form->addresses()->addButton()->click();
        save(*sheet, folder + QStringLiteral("/editor-sheet.png"));
        sheet->cancelButton()->click();
    }

    // The inline editor on the person with every section filled.
    for (const Person& p : list.people()) {
        if (p.displayName().startsWith(QStringLiteral("Aurelia"))) {
            window.navigation().setSelection(p.id());
            break;
        }
    }
    pump(500);
    window.detailActions().requestEdit();
    PersonPane* pane = window.detailColumn()->personPane();
    QElapsedTimer t;
    t.start();
    while (!pane->inlineEditor() && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    save(window, folder + QStringLiteral("/editor-inline.png"));
    if (InlineContactEditor* editor = pane->inlineEditor()) {
        save(*editor->form(), folder + QStringLiteral("/editor-inline-form.png"));
        // The question a changed company asks (the cloud folder is ready by now).
        QLineEdit* company = editor->form()->textField(QStringLiteral("Company"));
        company->setText(QStringLiteral("Globex"));
        emit company->textEdited(company->text());
        editor->saveButton()->click();
        if (QMessageBox* question = editor->prompts()->jobQuestion())
            save(*question, folder + QStringLiteral("/editor-job-question.png"));
    }

    // The hostile card: its values in the order they are used, its long
    // name shortened in the heading.
    for (const Person& p : list.people()) {
        if (p.displayName().startsWith(QStringLiteral("Evangeline"))) {
            window.navigation().setSelection(p.id());
            break;
        }
    }
    pump(500);
    if (pane->inlineEditor())
        pane->inlineEditor()->editor()->cancel();
    pump(300);
    window.detailActions().requestEdit();
    t.restart();
    while (!pane->inlineEditor() && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    save(window, folder + QStringLiteral("/editor-inline-hostile.png"));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir home;
    sol::benchtools::keepStateIn(home);
    qputenv("SOLCONTACTS_CLOUD", home.filePath(QStringLiteral("cloud")).toLocal8Bit());
    qputenv("QT_LOGGING_RULES", "com.tirnakel.*=false");
    const QStringList raw = [&] {
        QStringList out;
        for (int i = 1; i < argc; ++i)
            out << QString::fromLocal8Bit(argv[i]);
        return out;
    }();
    if (raw.value(0) != QStringLiteral("--grab"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    loadResources();
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.value(0) == QStringLiteral("--grab"))
        return grab(args.value(1, QStringLiteral("shots")), args.size() > 2 ? args[2].toInt() : 500);
    if (args.value(0) == QStringLiteral("--big"))
        return benchBigCards();
    QList<int> counts;
    for (const QString& arg : args)
        counts.append(arg.toInt());
    if (counts.isEmpty())
        counts = {10000};
    for (const int count : counts)
        if (const int failed = bench(count))
            return failed;
    return benchBigCards();
}
