// Quit and the close of the last window wait for the work under way: a
// merge, a move, a copy or a Trash of many people, a restore, a page field,
// the note and the inline editor each end whole before the app goes, with
// the status line saying what the app waits for meanwhile; a New Contact
// with typed content holds the going. Every case runs on the app's own
// loop, with the address book holding one of the work's writes until the
// app has been asked to go, and is checked on disk once the loop ended.
#include "tests/app/Shell/LeavingFixture.h"
#include "tests/common/LogCapture.h"
#include "tests/common/Pictures.h"

#include "SolContacts/Actions/ListAction.h"
#include "SolContacts/Editor/ContactEditor.h"
#include "SolContacts/Editor/ContactEditorForm.h"
#include "SolContacts/Editor/ContactEditorSheet.h"
#include "SolContacts/Merge/MergeModel.h"
#include "SolContacts/Merge/MergeSheet.h"
#include "SolContacts/Merge/PickedView.h"
#include "SolContacts/People/StatusLine.h"
#include "SolContacts/Shell/AppLeaving.h"
#include "SolContactsKit/Model/Duplicates.h"
#include "SolContactsKit/Model/SolID.h"
#include "SolContactsKit/Sidecar/ContactPhotos.h"
#include "SolContactsKit/WorkUnderWay.h"

#include <QDateTime>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>

namespace sol::test {
namespace {

enum class Kind { merge, move, copy, trash, restore, field, note, editor, newContact };

struct Case
{
    Kind kind;
    Way way;
};

const char* nameOf(Kind kind)
{
    switch (kind) {
    case Kind::merge: return "AMerge";
    case Kind::move: return "AMoveOfMany";
    case Kind::copy: return "ACopyOfMany";
    case Kind::trash: return "TheTrashOfMany";
    case Kind::restore: return "ARestore";
    case Kind::field: return "APageField";
    case Kind::note: return "TheNote";
    case Kind::editor: return "TheEditor";
    case Kind::newContact: return "ANewContact";
    }
    return "";
}

void PrintTo(const Case& c, std::ostream* os)
{
    *os << nameOf(c.kind) << "_" << nameOf(c.way);
}

const char* const typedNumber = "555-0142";
const char* const typedNote = "Met at the lake";
const char* const typedNickname = "Nan";

class LeavingWithWorkTest : public LeavingFixture
{
protected:
    LeavingWithWorkTest()
    {
        // Six more people in the work account, for the work on many.
        for (const char* given : {"Ed", "Flo", "Gus", "Hal", "Ida", "Jo"})
            writeCard("work", QString::fromLatin1(given).toLower() + ".vcf", QString::fromLatin1(given), "Ward");
        book = reopenBehindFaultyBook();
        app->setSidecar(Sidecar::Status::ready(dir.filePath("cloud/Documents")));
        hideOtherWindows();
    }

    // A write still held would keep its task waiting for ever.
    ~LeavingWithWorkTest() override { book->release(); }

    QStringList wards()
    {
        QStringList ids;
        for (const Person& p : list().people())
            if (p.displayName().endsWith(QStringLiteral(" Ward")))
                ids << p.id();
        return ids;
    }

    // The files of the account folder whose text holds `what`.
    int filesWith(const QString& folder, const QByteArray& what)
    {
        int n = 0;
        const QMap<QString, QByteArray> all = files();
        for (auto it = all.cbegin(); it != all.cend(); ++it)
            if (it.key().startsWith(folder + '/') && it.value().contains(what))
                ++n;
        return n;
    }

    // Starts the work of the kind in the window; returns the widget that
    // holds the keyboard afterwards, where the user presses Quit.
    QWidget* startWork(Kind kind, MainWindow& w)
    {
        switch (kind) {
        case Kind::merge: {
            std::optional<DuplicateGroup> group;
            for (const DuplicateGroup& g : list().duplicateGroups())
                if (g.people.first().displayName() == QStringLiteral("Dana Dunn"))
                    group = g;
            EXPECT_TRUE(group);
            if (!group)
                return nullptr;
            w.setMergingPicked(*group);
            auto* sheet = w.findChild<MergeSheet*>();
            EXPECT_TRUE(sheet && waitFor([&] {
                            return sheet->model() && !sheet->model()->loading() && sheet->settled()
                                   && sheet->mergeButton()->isEnabled();
                        }));
            book->holdAt(1);
            QTest::mouseClick(sheet->mergeButton(), Qt::LeftButton);
            // Cancelled: the merge goes on without its sheet.
            QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
            return w.peopleList();
        }
        case Kind::move:
        case Kind::copy:
        case Kind::trash: {
            const QStringList ids = wards();
            EXPECT_EQ(ids.size(), 6);
            // The third person's first write waits: two are done by then.
            book->holdAt(3, kind == Kind::copy ? QStringLiteral("save") : QStringLiteral("deleteCard"));
            PeopleList* people = &list();
            const QString home = accountID("Home");
            // As the sidebar's drop and the list's Delete start them.
            if (kind == Kind::trash)
                startListAction(list(), [people, ids] { return people->edits().moveToTrash(ids); });
            else
                startListAction(
                    list(), [people, ids, home, kind] { return people->edits().move(ids, home, kind == Kind::copy); });
            return w.peopleList();
        }
        case Kind::restore: {
            tasks::waitFor(list().edits().moveToTrash({idOf("Cy Cole")}));
            EXPECT_EQ(list().trashItems().size(), 1);
            book->holdAt(1, QStringLiteral("restore"));
            PeopleList* people = &list();
            const TrashItem item = list().trashItems().first();
            startListAction(list(), [people, item]() -> QCoro::Task<void> { co_await people->edits().restore(item); });
            return w.peopleList();
        }
        case Kind::field: {
            FieldRow* row = typeIntoPhone(w, "Ann Abbot", QString::fromLatin1(typedNumber));
            book->holdAt(1, QStringLiteral("save"));
            return row ? row->editor() : nullptr;
        }
        case Kind::note: {
            QWidget* typedIn = typeIntoNote(w, "Ann Abbot", QString::fromLatin1(typedNote));
            book->holdAt(1, QStringLiteral("setNote"));
            return typedIn;
        }
        case Kind::editor: {
            QWidget* typedIn = typeInto(w, "Ann Abbot", "Nickname", QString::fromLatin1(typedNickname));
            book->holdAt(1, QStringLiteral("save"));
            return typedIn;
        }
        case Kind::newContact: {
            w.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
            QTest::keySequence(w.peopleList(), w.newContactAction()->shortcut());
            EXPECT_TRUE(waitFor([&] { return w.addSheet() && w.addSheet()->isVisible(); }));
            if (!w.addSheet())
                return nullptr;
            QLineEdit* first = w.addSheet()->findChild<ContactEditorForm*>()->textField("First");
            QLineEdit* last = w.addSheet()->findChild<ContactEditorForm*>()->textField("Last");
            EXPECT_TRUE(first && last);
            if (!first || !last)
                return nullptr;
            QTest::mouseClick(first, Qt::LeftButton);
            QTest::keyClicks(first, "Kit");
            QTest::mouseClick(last, Qt::LeftButton);
            QTest::keyClicks(last, "Marsh");
            return last;
        }
        }
        return nullptr;
    }

    // The work ended whole: what the kind asked for is all on disk.
    void expectWhole(Kind kind)
    {
        tasks::waitFor(list().load());
        switch (kind) {
        case Kind::merge: {
            int danas = 0;
            for (const Person& p : list().people())
                danas += p.displayName() == QStringLiteral("Dana Dunn");
            EXPECT_EQ(danas, 1);
            break;
        }
        case Kind::move:
            EXPECT_EQ(filesWith("work", "Ward"), 0);
            EXPECT_EQ(filesWith("home", "Ward"), 6);
            break;
        case Kind::copy:
            EXPECT_EQ(filesWith("work", "Ward"), 6);
            EXPECT_EQ(filesWith("home", "Ward"), 6);
            break;
        case Kind::trash:
            EXPECT_EQ(filesWith("work", "Ward"), 0);
            EXPECT_EQ(list().trashItems().size(), 6);
            break;
        case Kind::restore:
            EXPECT_FALSE(idOf("Cy Cole").isEmpty());
            EXPECT_TRUE(list().trashItems().isEmpty());
            break;
        case Kind::field: EXPECT_TRUE(onlyOn("home/ann.vcf", QString::fromLatin1(typedNumber))); break;
        case Kind::note: EXPECT_TRUE(onDisk("home/ann.vcf").contains(QByteArray("NOTE:") + typedNote)); break;
        case Kind::editor: EXPECT_TRUE(onDisk("home/ann.vcf").contains(QByteArray("NICKNAME:") + typedNickname)); break;
        case Kind::newContact: break;
        }
    }

    static QString statusOf(MainWindow& w)
    {
        auto* status = w.findChild<StatusLine*>();
        return status ? status->QLabel::text() : QString();
    }

};

class GoingWithWork : public LeavingWithWorkTest, public ::testing::WithParamInterface<Case>
{
};

TEST_P(GoingWithWork, EveryStartedWriteEndsWholeAndNothingTypedIsLost)
{
    const Case c = GetParam();
    MainWindow* w = openWindow();
    MainWindow* other = c.way == Way::quitElsewhere ? openWindow() : nullptr;
    QPointer<MainWindow> here = w;
    QWidget* typedIn = startWork(c.kind, *w);
    ASSERT_TRUE(typedIn);
    // Bulk work is held before the app is asked to go; typing is sent, and
    // held, by the going itself.
    const bool typing = c.kind == Kind::field || c.kind == Kind::note || c.kind == Kind::editor;
    if (!typing && c.kind != Kind::newContact) {
        ASSERT_TRUE(waitFor([&] { return book->holding(); }));
    }

    const auto go = [&] {
        switch (c.way) {
        case Way::quitHere:
            // A sheet closed leaves no window active offscreen; a window
            // system gives the keys back to the window it covered.
            if (!typedIn->window()->isActiveWindow()) {
                typedIn->window()->activateWindow();
                EXPECT_TRUE(QTest::qWaitForWindowActive(typedIn->window()));
            }
            QTest::keySequence(typedIn, QKeySequence(Qt::CTRL | Qt::Key_Q));
            break;
        case Way::quitElsewhere:
            other->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(other));
            QTest::keySequence(other->peopleList(), QKeySequence(Qt::CTRL | Qt::Key_Q));
            break;
        case Way::closeLast:
            // The window system's close: a sheet blocks the window's keys.
            w->close();
            break;
        }
    };

    QString waitingText;
    bool released = false;
    const int code = quitInLoop(
        *w,
        [&] {
            if (c.kind == Kind::newContact) {
                // Held: the sheet, with what was typed, is in front.
                if (here && here->addSheet() && here->addSheet()->isVisible()
                    && QApplication::activeWindow() == here->addSheet())
                    QCoreApplication::exit(stayed);
                return;
            }
            // While it waits, the status line says for what; then the held
            // write goes on.
            if (!released && book->holding() && app->leaving().waiting() && here
                && statusOf(*here).contains(" when ")) {
                waitingText = statusOf(*here);
                released = true;
                book->release();
            }
        },
        go);

    if (c.kind == Kind::newContact) {
        EXPECT_EQ(code, stayed);
        ASSERT_TRUE(here && here->addSheet());
        EXPECT_EQ(here->addSheet()->editor()->draft().givenName, "Kit");
        EXPECT_EQ(here->addSheet()->editor()->draft().familyName, "Marsh");
        EXPECT_FALSE(app->leaving().waiting());
        return;
    }
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(released);
    EXPECT_TRUE(waitingText.contains(c.way == Way::closeLast ? "Closing when " : "Quitting when "))
        << waitingText.toStdString();
    expectWhole(c.kind);
    EXPECT_FALSE(list().actionError());
}

std::vector<Case> allCases()
{
    std::vector<Case> cases;
    for (const Kind kind : {Kind::merge, Kind::move, Kind::copy, Kind::trash, Kind::restore, Kind::field, Kind::note,
                            Kind::editor, Kind::newContact})
        for (const Way way : {Way::quitHere, Way::quitElsewhere, Way::closeLast})
            cases.push_back({kind, way});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Leaving, GoingWithWork, ::testing::ValuesIn(allCases()), [](const auto& info) {
    return std::string(nameOf(info.param.kind)) + "_" + nameOf(info.param.way);
});

// A write that fails while the app waits keeps the app, with its alert:
// the window must not close over it.
TEST_F(LeavingWithWorkTest, AWriteFailingWhileTheAppWaitsKeepsTheAppWithItsAlert)
{
    for (const Way way : {Way::quitElsewhere, Way::closeLast}) {
        SCOPED_TRACE(nameOf(way));
        MainWindow* w = openWindow();
        MainWindow* other = way == Way::quitElsewhere ? openWindow() : nullptr;
        QWidget* typedIn = startWork(Kind::field, *w);
        ASSERT_TRUE(typedIn);
        book->failAt(1, QStringLiteral("save"));
        bool released = false;
        const int code = quitInLoop(
            *w,
            [&] {
                if (!released && book->holding() && app->leaving().waiting()) {
                    released = true;
                    book->release();
                }
                if (released && w->actionErrorAlert() && w->actionErrorAlert()->isVisible()
                    && !app->leaving().waiting())
                    QCoreApplication::exit(stayed);
            },
            [&] {
                if (other) {
                    other->activateWindow();
                    EXPECT_TRUE(QTest::qWaitForWindowActive(other));
                    QTest::keySequence(other->peopleList(), QKeySequence(Qt::CTRL | Qt::Key_Q));
                } else
                    pressClose(typedIn);
            });
        EXPECT_EQ(code, stayed);
        EXPECT_TRUE(w->isVisible());
        ASSERT_TRUE(w->actionErrorAlert());
        EXPECT_EQ(w->actionErrorAlert()->informativeText(), "The disk is full.");
        EXPECT_FALSE(onDisk("home/ann.vcf").contains(typedNumber));
        w->actionErrorAlert()->button(QMessageBox::Ok)->click();
        book->clearFault();
        delete other;
        delete w;
        finishStartedWork();
    }
}

// The note typed on the page whose write fails as the window closes: the
// window stays, and its alert says what was not saved.
TEST_F(LeavingWithWorkTest, ANoteThatFailsAsTheWindowClosesIsToldInTheAlert)
{
    MainWindow* w = openWindow();
    QWidget* typedIn = startWork(Kind::note, *w);
    ASSERT_TRUE(typedIn);
    book->release();
    book->failAt(1, QStringLiteral("setNote"));
    pressClose(typedIn);
    ASSERT_TRUE(waitFor([&] { return w->actionErrorAlert() && w->actionErrorAlert()->isVisible(); }));
    EXPECT_EQ(w->actionErrorAlert()->informativeText(), "Couldn't save the note: The disk is full.");
    ASSERT_TRUE(waitFor([&] { return list().work().idle(); }));
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(app->leaving().waiting());
}

// The app waits for all the work under way, not only for the work it first
// waited for: a move that starts while Quit waits for a restore keeps the
// app once the restore has ended, until the move has ended too.
TEST_F(LeavingWithWorkTest, QuitWaitsForWorkThatStartsWhileItWaits)
{
    MainWindow* w = openWindow();
    ASSERT_TRUE(startWork(Kind::restore, *w));
    ASSERT_TRUE(waitFor([&] { return book->holding(); }));
    const QString restored = list().trashItems().first().id;
    const QStringList ids = wards();
    ASSERT_EQ(ids.size(), 6);
    PeopleList* people = &list();
    const QString home = accountID("Home");
    // As the held restore goes on, the Wards are moved to Home (as the
    // sidebar's drop starts it), and the move's first person waits in turn.
    bool moving = false;
    book->beforeCall = [&](const QString& op, const QString&) {
        if (op != "restore" || moving)
            return;
        moving = true;
        book->holdAt(1, QStringLiteral("deleteCard"));
        startListAction(*people, [people, ids, home] { return people->edits().move(ids, home, false); });
    };
    const auto restoring = [&] {
        return std::any_of(list().work().entries().cbegin(), list().work().entries().cend(),
                           [](const WorkUnderWay::Entry& e) { return e.what == "the restore"; });
    };
    bool releasedRestore = false;
    bool releasedMove = false;
    QString waitingText;
    const int code = quitInLoop(*w, [&] {
        if (!releasedRestore && book->holding() && app->leaving().waiting()) {
            releasedRestore = true;
            book->release();
        } else if (releasedRestore && !releasedMove && moving && book->holding() && !restoring()) {
            // The restore has ended; the move still runs, and the app waits.
            releasedMove = true;
            EXPECT_TRUE(app->leaving().waiting());
            waitingText = statusOf(*w);
            book->release();
        }
    });
    book->beforeCall = nullptr;
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(releasedMove) << "the app went while the move was under way";
    EXPECT_TRUE(waitingText.contains("Quitting when the move ends")) << waitingText.toStdString();
    expectWhole(Kind::move);
    // Cy is back, out of the Trash, where the move kept the Wards' cards.
    EXPECT_FALSE(idOf("Cy Cole").isEmpty());
    EXPECT_TRUE(std::none_of(list().trashItems().cbegin(), list().trashItems().cend(),
                             [&](const TrashItem& item) { return item.id == restored; }));
    EXPECT_FALSE(list().actionError());
}

// Two edits of one person: the second waits its turn behind the first. The
// app waits for both, not only for the one that ran when Quit came.
TEST_F(LeavingWithWorkTest, QuitWaitsForAWriteStillQueuedBehindAnother)
{
    MainWindow* w = openWindow();
    FieldRow* row = typeIntoPhone(*w, "Ann Abbot", "555-0150");
    ASSERT_TRUE(row && row->editor());
    book->holdAt(1, QStringLiteral("save"));
    QTest::keyClick(row->editor(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return book->holding(); }));
    // The same number again, typed over: queued behind the held save.
    row = typeIntoPhone(*w, "Ann Abbot", "555-0151");
    ASSERT_TRUE(row && row->editor());
    QTest::keyClick(row->editor(), Qt::Key_Return);
    bool released = false;
    const int code = quitInLoop(*w, [&] {
        if (!released && app->leaving().waiting()) {
            released = true;
            book->release();
        }
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(onDisk("home/ann.vcf").contains("555-0151")) << onDisk("home/ann.vcf").toStdString();
}

// An alert of a failed write that is still open holds Quit, whichever
// window Quit comes from. Every window shows the alert over itself: Quit's
// keys in the other window go to its alert, where the user is, and reach
// Quit from there.
TEST_F(LeavingWithWorkTest, AnOpenAlertOfAFailedWriteHoldsQuitFromAnotherWindow)
{
    MainWindow* w = openWindow();
    MainWindow* other = openWindow();
    FieldRow* row = typeIntoPhone(*w, "Ann Abbot", "555-0160");
    ASSERT_TRUE(row && row->editor());
    book->failAt(1, QStringLiteral("save"));
    QTest::keyClick(row->editor(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] {
        return w->actionErrorAlert() && w->actionErrorAlert()->isVisible() && other->actionErrorAlert()
               && other->actionErrorAlert()->isVisible();
    }));
    ASSERT_TRUE(waitFor([&] { return list().work().idle(); }));
    LogCapture log("app");
    const int code = quitInLoop(
        *other, [&] { QCoreApplication::exit(stayed); },
        [&] {
            QMessageBox* alert = other->actionErrorAlert();
            alert->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(alert));
            QTest::keySequence(alert->focusWidget() ? alert->focusWidget() : alert, QKeySequence(Qt::CTRL | Qt::Key_Q));
        });
    EXPECT_EQ(code, stayed);
    // Quit came, and the alert held it.
    EXPECT_TRUE(log.contains("leaving given up")) << log.messages().join('\n').toStdString();
    EXPECT_FALSE(app->leaving().waiting());
    EXPECT_TRUE(w->isVisible() && other->isVisible());
    EXPECT_TRUE(w->actionErrorAlert()->isVisible());
}

// Close Window pressed while the editor's save runs closes the window once
// the save has landed; a New Contact typed into meanwhile holds that close.
TEST_F(LeavingWithWorkTest, ANewContactTypedWhileTheWindowWaitsToCloseHoldsTheClose)
{
    for (const bool last : {false, true}) {
        SCOPED_TRACE(last ? "the last window" : "another window stays");
        MainWindow* w = openWindow();
        QPointer<MainWindow> other = last ? nullptr : openWindow();
        QPointer<MainWindow> here = w;
        QWidget* typedIn = startWork(Kind::editor, *w);
        ASSERT_TRUE(typedIn);
        pressClose(typedIn);
        ASSERT_TRUE(waitFor([&] { return book->holding(); }));
        EXPECT_TRUE(w->isVisible());
        ASSERT_TRUE(startWork(Kind::newContact, *w));
        book->release();
        ASSERT_TRUE(waitFor([&] { return !editor(*w) && list().work().idle(); }));
        // The close came and was held: the window and its sheet stay, with
        // what was typed, in front.
        ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == w->addSheet(); }));
        EXPECT_TRUE(here && here->isVisible());
        EXPECT_EQ(w->addSheet()->editor()->draft().familyName, "Marsh");
        EXPECT_TRUE(onDisk("home/ann.vcf").contains(QByteArray("NICKNAME:") + typedNickname));
        w->addSheet()->reject();
        delete other;
        delete w;
        finishStartedWork();
        // Ann as she was, for the next round's edit.
        writeCard("home", "ann.vcf", "Ann", "Abbot", "Tandrill Corp");
        tasks::waitFor(list().load());
    }
}

// Quit pressed again while the app waits asks before cutting anything: a
// move can stop after the person it is on, and does, whole; a merge has no
// such step, so the question offers to quit at once instead, and a write
// that never ends can't hold the app for ever.
TEST_F(LeavingWithWorkTest, QuitPressedAgainAsksBeforeCuttingTheWork)
{
    for (const Kind kind : {Kind::move, Kind::merge}) {
        SCOPED_TRACE(nameOf(kind));
        MainWindow* w = openWindow();
        const QPointer<MainWindow> here = w;
        ASSERT_TRUE(startWork(kind, *w));
        ASSERT_TRUE(waitFor([&] { return book->holding(); }));
        const QMap<QString, QByteArray> before = files();
        const auto pressQuit = [w] {
            if (!w->isActiveWindow()) {
                w->activateWindow();
                EXPECT_TRUE(QTest::qWaitForWindowActive(w));
            }
            QTest::keySequence(w->peopleList(), QKeySequence(Qt::CTRL | Qt::Key_Q));
        };
        const QString answer = kind == Kind::move ? "Stop and Quit" : "Quit Now";
        bool pressedAgain = false;
        bool answered = false;
        QString question;
        const int code = quitInLoop(
            *w,
            [&] {
                QMessageBox* box = app->leaving().question();
                if (!pressedAgain && app->leaving().waiting()) {
                    pressedAgain = true;
                    pressQuit();
                } else if (!answered && box && box->isVisible()) {
                    question = box->text();
                    for (QAbstractButton* b : box->buttons())
                        if (b->text() == answer) {
                            answered = true;
                            b->click();
                        }
                    // The held person goes on, and the move stops after it.
                    if (kind == Kind::move)
                        book->release();
                }
            },
            pressQuit);
        EXPECT_EQ(code, 0);
        EXPECT_TRUE(answered);
        if (kind == Kind::move) {
            EXPECT_EQ(question, "Stop and quit?");
            // Two people had moved when the third was held; it ended whole,
            // and the other three stayed where they were.
            EXPECT_EQ(filesWith("home", "Ward"), 3);
            EXPECT_EQ(filesWith("work", "Ward"), 3);
        } else {
            EXPECT_EQ(question, "Quit without waiting?");
            // Held at its first write: nothing of the merge was written.
            EXPECT_EQ(files(), before);
        }
        book->release();
        finishStartedWork();
        delete here.data();
        if (kind == Kind::move) {
            // The move's question asked nothing to be cut, only stopped.
            EXPECT_FALSE(list().actionError());
        }
    }
}

// A merge under Quit, with pictures: the two Danas' cards each have a
// picture and each Dana a folder with a photo in the cloud folder. The merge
// copies the cards' pictures into the cloud folder before it writes any card,
// and folds the people's folders into one after; Quit, pressed as soon as
// Merge is, waits for all of it, the status line saying so.
enum class QuitFrom { theSheet, anotherWindow };

const char* nameOf(QuitFrom from)
{
    return from == QuitFrom::theSheet ? "FromTheSheetShowingMerging" : "FromAnotherWindow";
}

void PrintTo(QuitFrom from, std::ostream* os)
{
    *os << nameOf(from);
}

class QuitDuringAMerge : public LeavingWithWorkTest, public ::testing::WithParamInterface<QuitFrom>
{
protected:
    QuitDuringAMerge() : solA(SolID::generate()), solB(SolID::generate())
    {
        writeDana("work/dup1.vcf", Qt::red, solA);
        writeDana("home/dup2.vcf", Qt::blue, solB);
        book = reopenBehindFaultyBook();
        app->setSidecar(Sidecar::Status::ready(dir.filePath("cloud/Documents")));
        photos = app->photos();
        for (const auto& [sol, color] : {std::pair{solA, QColor(Qt::cyan)}, std::pair{solB, QColor(Qt::green)}})
            tasks::waitFor(
                photos->addPhoto(solidPicture(QSize(32, 32), color), sol, "Dana Dunn", QDateTime::currentDateTime()));
    }

    void writeDana(const QString& file, QColor picture, const QString& solID) const
    {
        writeFile(file, "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Dunn;Dana;;;\r\nFN:Dana Dunn\r\n"
                        "TEL;TYPE=CELL:+1 (213) 555-0100\r\nPHOTO;ENCODING=b;TYPE=JPEG:"
                            + solidPicture(QSize(32, 32), picture).toBase64() + "\r\nitem90.URL:"
                            + SolID::Anchor(solID, false, std::nullopt).urlString().toUtf8() + "\r\nEND:VCARD\r\n");
    }

    // The Danas found by the search, both picked, and the merge sheet opened
    // over them from the picked view, loaded and ready to merge.
    MergeSheet* openSheet(MainWindow& w)
    {
        w.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        QTest::mouseClick(w.searchField(), Qt::LeftButton);
        QTest::keyClicks(w.searchField(), "Dunn");
        PeopleTable* table = w.peopleList();
        EXPECT_TRUE(waitFor([&] { return table->rowIDs().size() == 2; }));
        const QModelIndex first = table->rowsModel().index(table->rowsModel().rowOf(table->rowIDs().first()), 0);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(first).center());
        QTest::keyClick(table, Qt::Key_A, Qt::ControlModifier);
        auto* picked = w.detailColumn()->findChild<PickedView*>();
        EXPECT_TRUE(picked && waitFor([&] { return picked->isVisible(); }));
        if (!picked)
            return nullptr;
        QTest::mouseClick(picked->mergeButton(), Qt::LeftButton);
        MergeSheet* sheet = picked->mergeSheet();
        EXPECT_TRUE(sheet && waitFor([&] {
                        return sheet->model() && !sheet->model()->loading() && sheet->settled()
                               && sheet->mergeButton()->isEnabled();
                    }));
        EXPECT_TRUE(sheet && QTest::qWaitForWindowActive(sheet));
        return sheet;
    }

    // What the cloud folder and the Danas' cards hold.
    struct OnDisk
    {
        QStringList folders;
        int pictures = 0;
        QList<QByteArray> danas;
    };
    OnDisk onDiskNow() const
    {
        OnDisk now;
        const QDir people(dir.filePath("cloud/Documents/People"));
        now.folders = people.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString& folder : std::as_const(now.folders))
            now.pictures += int(QDir(people.filePath(folder + "/photos")).entryList(QDir::Files).size());
        const QMap<QString, QByteArray> cards = files();
        for (const QByteArray& bytes : cards)
            if (bytes.contains("FN:Dana Dunn"))
                now.danas << bytes;
        return now;
    }

    QString solA, solB;
    std::shared_ptr<ContactPhotos> photos;
};

TEST_P(QuitDuringAMerge, TheAppQuitsOnceTheCardsAndTheFoldersAreMergedOnDisk)
{
    const QuitFrom from = GetParam();
    MainWindow* w = openWindow();
    MainWindow* other = from == QuitFrom::anotherWindow ? openWindow() : nullptr;
    const QPointer<MergeSheet> sheet = openSheet(*w);
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->model()->photos().size(), 2);
    ASSERT_EQ(onDiskNow().folders.size(), 2);
    // What the page started for the Dana it showed first (her photos) has
    // ended: the merge is the one work Quit finds.
    ASSERT_TRUE(waitFor([&] { return list().work().idle(); }));

    // What is on disk each time the account of the work under way comes to
    // rest: the app quits only once it has, and only once all is written.
    std::optional<OnDisk> atRest;
    const QMetaObject::Connection watch = QObject::connect(&list().work(), &WorkUnderWay::settled,
                                                           [&] { atRest = onDiskNow(); });
    // The merge's first write to the cards waits, after its picture copies.
    book->holdAt(1);
    QString waitingText;
    QString sheetSaid;
    bool released = false;
    const int code = quitInLoop(
        *w,
        [&] {
            if (!released && book->holding() && app->leaving().waiting() && statusOf(*w).contains(" when ")) {
                waitingText = statusOf(*w);
                sheetSaid = sheet ? sheet->goingNote()->text() : QString();
                released = true;
                book->release();
            }
        },
        [&] {
            // Quit, pressed as soon as Merge, comes while the pictures are
            // copied: the sheet shows "Merging…" meanwhile.
            QTest::mouseClick(sheet->mergeButton(), Qt::LeftButton);
            EXPECT_EQ(sheet->mergeButton()->text(), "Merging\u2026");
            if (from == QuitFrom::theSheet) {
                QTest::keySequence(sheet->focusWidget() ? sheet->focusWidget() : sheet.data(),
                                   QKeySequence(Qt::CTRL | Qt::Key_Q));
            } else {
                other->activateWindow();
                EXPECT_TRUE(QTest::qWaitForWindowActive(other));
                QTest::keySequence(other->peopleList(), QKeySequence(Qt::CTRL | Qt::Key_Q));
            }
        });
    QObject::disconnect(watch);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(released) << "the app went before the merge had written its cards";
    EXPECT_EQ(waitingText.section(" \u00B7 ", 1, 1), "Quitting when the merge ends") << waitingText.toStdString();
    if (from == QuitFrom::theSheet) {
        EXPECT_EQ(sheetSaid, "Quitting when the merge ends");
    }
    EXPECT_FALSE(list().actionError());

    ASSERT_TRUE(atRest);
    // One folder, the kept person's, with both cards' pictures and both
    // folders' photos; both cards (one in each account) name that person.
    ASSERT_EQ(atRest->folders.size(), 1) << atRest->folders.join(", ").toStdString();
    const QString kept = atRest->folders.first().section(' ', -1);
    EXPECT_TRUE(kept == solA || kept == solB) << kept.toStdString();
    EXPECT_EQ(atRest->pictures, 4);
    ASSERT_EQ(atRest->danas.size(), 2);
    for (const QByteArray& card : std::as_const(atRest->danas))
        EXPECT_TRUE(card.contains(kept.toUtf8()));
}

INSTANTIATE_TEST_SUITE_P(Leaving, QuitDuringAMerge, ::testing::Values(QuitFrom::theSheet, QuitFrom::anotherWindow),
                         [](const auto& info) { return std::string(nameOf(info.param)); });

} // namespace
} // namespace sol::test
