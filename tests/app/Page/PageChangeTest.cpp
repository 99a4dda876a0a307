// The contact page's own edits of one entry (a phone typed anew in its row,
// a label or the former mark chosen from the row's menu, a phone deleted
// from it) while a sync tool rewrites the card: each changes the entry the
// page showed, found on the card as it is when the write lands by meaning,
// and meets the sync tool's change of it. The sync tool writes either while
// the page shows the card (the page reloads before the user finishes) or
// between the write's own read and its write (the address book's test hook).
// Each case ends with the card's entry lines on disk compared whole, and the
// Trash compared whole: empty, or one entry holding the card as the sync
// tool left it.
#include "SolContacts/Actions/DetailActions.h"
#include "SolContacts/Actions/Navigation.h"
#include "SolContacts/Page/ContactPageView.h"
#include "SolContacts/Page/FieldPanel.h"
#include "SolContacts/Page/FieldRow.h"
#include "SolContacts/Page/PageEditRouter.h"
#include "SolContacts/Page/PersonPane.h"
#include "SolContacts/Shell/DetailColumn.h"
#include "SolContacts/Shell/MainWindow.h"
#include "SolContactsKit/AddressBook/SystemAddressBook.h"
#include "SolContactsKit/Sidecar/ContactTrash.h"
#include "tests/app/AppFixture.h"
#include "tests/common/Wait.h"
#include "tests/common/WorkDone.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QTest>
#include <atomic>

namespace sol::test {
namespace {

// What the user does on the page, to the home phone.
enum class Path { typed, labelMenu, formerMenu, deleteMenu };
// What the sync tool does to the card.
enum class Other { otherField, otherEntry, sameReformatted, sameChanged, reserialized, deleted };
// When it does it.
enum class When { whileShown, betweenReadAndWrite };

const char* name(Path p)
{
    switch (p) {
    case Path::typed: return "typed";
    case Path::labelMenu: return "labelMenu";
    case Path::formerMenu: return "formerMenu";
    case Path::deleteMenu: return "deleteMenu";
    }
    return "";
}
const char* name(Other o)
{
    switch (o) {
    case Other::otherField: return "otherField";
    case Other::otherEntry: return "otherEntry";
    case Other::sameReformatted: return "sameReformatted";
    case Other::sameChanged: return "sameChanged";
    case Other::reserialized: return "reserialized";
    case Other::deleted: return "deleted";
    }
    return "";
}
const char* name(When w)
{
    return w == When::whileShown ? "whileShown" : "betweenReadAndWrite";
}

// The card as the sync tool first wrote it.
const QStringList firstLines = {"N:Gray;Gil;;;", "FN:Gil Gray", "TEL;TYPE=home:(312) 555-0100",
                                "TEL;TYPE=cell:(312) 555-0177"};

// The card's lines after the sync tool's write.
QStringList syncedLines(Other other)
{
    QStringList lines = firstLines;
    switch (other) {
    case Other::otherField: lines << "EMAIL;TYPE=INTERNET:gil@sync.example"; break;
    case Other::otherEntry: lines[3] = "TEL;TYPE=cell:(312) 555-0188"; break;
    case Other::sameReformatted: lines[2] = "TEL;TYPE=home:+1 312-555-0100"; break;
    case Other::sameChanged: lines[2] = "TEL;TYPE=home:(312) 555-0199"; break;
    case Other::reserialized:
        // Another device's save: numbers written its way, entries in its
        // order, parameters in capitals.
        lines = {"TEL;TYPE=CELL:+1 312-555-0177", "TEL;TYPE=HOME:+1 312-555-0100", "FN:Gil Gray", "N:Gray;Gil;;;"};
        break;
    case Other::deleted: lines.clear(); break;
    }
    return lines;
}

// A card's entry lines (phones, e-mail and postal addresses, custom labels,
// note), in its order, as written.
QStringList entryLines(const QByteArray& vcard)
{
    QStringList out;
    const QString text = QString::fromUtf8(vcard).replace(QStringLiteral("\r\n "), QString());
    for (const QString& line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        // The property's name, without a group ("item1.") and parameters.
        QString name = line.section(QLatin1Char(':'), 0, 0).section(QLatin1Char(';'), 0, 0);
        name = name.section(QLatin1Char('.'), -1).toUpper();
        for (const char* kind : {"TEL", "EMAIL", "ADR", "NOTE", "X-ABLABEL"})
            if (name == QLatin1String(kind))
                out << line;
    }
    return out;
}

// Two person panes on Gil, as two windows show him.
class PageChangeTwoPanes : public AppFixture
{
protected:
    PageChangeTwoPanes()
    {
        QByteArray bytes = "BEGIN:VCARD\r\nVERSION:3.0\r\n";
        for (const QString& l : firstLines)
            bytes += l.toUtf8() + "\r\n";
        writeFile("work/gil.vcf", bytes + "END:VCARD\r\n");
        tasks::waitFor(list().load());
        id = idOf("Gil Gray");
        for (auto* p : {&firstPane, &secondPane}) {
            *p = std::make_unique<PersonPane>(list(), *(p == &firstPane ? &firstActions : &secondActions));
            (*p)->resize(520, 900);
            (*p)->showPerson(*list().person(id));
        }
    }
    ~PageChangeTwoPanes() override { finishStartedWork(); }

    static FieldPanel* phonePanel(const std::unique_ptr<PersonPane>& pane)
    {
        for (FieldPanel* p : pane->page()->panels())
            if (p->title() == "Phone")
                return p;
        return nullptr;
    }
    FieldRow* homeRowOf(const std::unique_ptr<PersonPane>& pane)
    {
        FieldRow* found = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                if (FieldPanel* phones = pane->shownCard() ? phonePanel(pane) : nullptr)
                    for (FieldRow* r : phones->rows())
                        if (r->row() && r->row()->item.value == "(312) 555-0100")
                            found = r;
                return found != nullptr;
            },
            patienceMs);
        return found;
    }
    void useTrash()
    {
        const QString folder = dir.filePath("cloud/Documents/Trash");
        QDir().mkpath(folder);
        trash = std::make_shared<ContactTrash>(folder);
        list().edits().setTrash(trash);
    }
    std::optional<QStringList> onDisk() const
    {
        QFile f(root + QStringLiteral("/work/gil.vcf"));
        if (!f.open(QIODevice::ReadOnly))
            return std::nullopt;
        return entryLines(f.readAll());
    }
    QList<QStringList> inTrash() const
    {
        QList<QStringList> out;
        for (const TrashItem& item : tasks::waitFor(trash->items()))
            for (const TrashFile::Card& c : tasks::waitFor(trash->file(item.id)).cards)
                out << entryLines(c.vcard);
        return out;
    }
    bool settle()
    {
        const bool done = QTest::qWaitFor([&] { return !firstPane->editRouter()->writes().busy(id); }, patienceMs);
        finishStartedWork();
        return done;
    }

    DetailActions firstActions;
    DetailActions secondActions;
    std::unique_ptr<PersonPane> firstPane;
    std::unique_ptr<PersonPane> secondPane;
    std::shared_ptr<ContactTrash> trash;
    QString id;
};

class PageChangeTest : public AppFixture, public ::testing::WithParamInterface<std::tuple<Path, Other, When>>
{
protected:
    PageChangeTest()
    {
        syncWrite(firstLines);
        tasks::waitFor(list().load());
        win = window();
        win->resize(1000, 800);
        win->show();
        win->activateWindow();
        pane = win->detailColumn()->personPane();
        // As the app does once it has started: a change of the store's
        // folders is read again.
        list().loader().startWatching();
    }
    ~PageChangeTest() override
    {
        SystemAddressBook::setBeforeWriteHookForTesting({});
        finishStartedWork();
        win.reset();
    }

    QString cardPath() const { return root + QStringLiteral("/work/gil.vcf"); }

    // Gil's card as the sync tool writes it: a new file renamed over the old.
    void syncWrite(const QStringList& lines) const
    {
        if (lines.isEmpty()) {
            QFile::remove(cardPath());
            return;
        }
        QByteArray bytes = "BEGIN:VCARD\r\nVERSION:3.0\r\n";
        for (const QString& l : lines)
            bytes += l.toUtf8() + "\r\n";
        bytes += "END:VCARD\r\n";
        QSaveFile f(cardPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        ASSERT_TRUE(f.commit());
    }

    // Gil's card on disk; absent when it is gone.
    std::optional<QStringList> onDisk() const
    {
        QFile f(cardPath());
        if (!f.open(QIODevice::ReadOnly))
            return std::nullopt;
        return entryLines(f.readAll());
    }
    // Each card kept in the Trash, as entry lines.
    QList<QStringList> inTrash() const
    {
        QList<QStringList> out;
        for (const TrashItem& item : tasks::waitFor(trash->items()))
            for (const TrashFile::Card& c : tasks::waitFor(trash->file(item.id)).cards)
                out << entryLines(c.vcard);
        return out;
    }

    // A Trash of the app's own in the cloud folder.
    void useTrash()
    {
        const QString folder = dir.filePath("cloud/Documents/Trash");
        QDir().mkpath(folder);
        trash = std::make_shared<ContactTrash>(folder);
        list().edits().setTrash(trash);
    }

    bool showGil()
    {
        id = idOf("Gil Gray");
        win->navigation().setSelection(id);
        return QTest::qWaitFor([&] { return pane->shownCard() && pane->shownCard()->id() == id && homeRow(); },
                               patienceMs);
    }
    FieldPanel* panel(const QString& title) const
    {
        for (FieldPanel* p : pane->page()->panels())
            if (p->title() == title)
                return p;
        return nullptr;
    }
    // The row showing the home phone, as first shown.
    FieldRow* homeRow() const
    {
        FieldPanel* phones = panel("Phone");
        if (!phones)
            return nullptr;
        for (FieldRow* r : phones->rows())
            if (r->row() && r->row()->item.value == "(312) 555-0100")
                return r;
        return nullptr;
    }

    // Lands the sync tool's write as the case says: now, waiting until the
    // page has read the card again; or, from here on, between the next
    // write's read and its write.
    void landSync(Other other, When when)
    {
        const QStringList lines = syncedLines(other);
        if (when == When::betweenReadAndWrite) {
            SystemAddressBook::setBeforeWriteHookForTesting([this, lines](const QString&) {
                if (!fired.exchange(true))
                    syncWrite(lines);
            });
            return;
        }
        const std::optional<ContactCard> before = pane->shownCard();
        syncWrite(lines);
        fired = true;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                if (other == Other::deleted)
                    return !list().person(id).has_value();
                return pane->shownCard() && pane->shownCard() != before;
            },
            patienceMs));
    }

    // Opens the row's menu as a click on its label does.
    QMenu* openMenu(FieldRow* row)
    {
        QTest::mouseClick(row->labelView(), Qt::LeftButton, {}, QPoint(2, row->labelView()->height() / 2));
        QMenu* menu = nullptr;
        (void)QTest::qWaitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); },
                              patienceMs);
        return menu;
    }
    static QAction* actionIn(QMenu* menu, const QString& startsWith)
    {
        for (QAction* a : menu->actions())
            if (a->text().remove(QChar(0x2068)).remove(QChar(0x2069)).startsWith(startsWith))
                return a;
        return nullptr;
    }
    static void clickAction(QMenu* menu, QAction* action)
    {
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    }

    // Waits until Gil's writes have ended and what they started is done.
    bool settle()
    {
        const bool done = QTest::qWaitFor([&] { return !pane->editRouter()->writes().busy(id); }, patienceMs);
        finishStartedWork();
        return done;
    }

    std::unique_ptr<MainWindow> win;
    PersonPane* pane = nullptr;
    std::shared_ptr<ContactTrash> trash;
    QString id;
    std::atomic<bool> fired = false;
};

// The home phone's line after the user's change, with the label the store
// writes for it.
QStringList expectedLines(Path path, Other other)
{
    // The store keeps each entry's parameters as the card has them.
    const bool capitals = other == Other::reserialized;
    const QString homeType = capitals ? "TEL;TYPE=HOME:" : "TEL;TYPE=home:";
    // The home entry as the user leaves it.
    // A custom label goes into a group of the entry's own.
    // A relabel keeps the number as the card holds it, in the sync tool's
    // form however late the sync tool wrote it.
    const QString number = other == Other::sameReformatted || other == Other::reserialized ? "+1 312-555-0100"
                                                                                          : "(312) 555-0100";
    QStringList home;
    switch (path) {
    case Path::typed: home = {homeType + "312-555-0111"}; break;
    case Path::labelMenu: home = {"TEL;TYPE=WORK:" + number}; break;
    case Path::formerMenu: home = {"item1.TEL:" + number, "item1.X-ABLABEL:ex-home"}; break;
    case Path::deleteMenu: break;
    }
    if (capitals)
        return QStringList{"TEL;TYPE=CELL:+1 312-555-0177"} + home;
    QStringList out = home;
    out << (other == Other::otherEntry ? "TEL;TYPE=cell:(312) 555-0188" : "TEL;TYPE=cell:(312) 555-0177");
    if (other == Other::otherField)
        out << "EMAIL;TYPE=INTERNET:gil@sync.example";
    return out;
}

TEST_P(PageChangeTest, TheEntryShownIsChangedOnTheCardAsItIsNow)
{
    const auto [path, other, when] = GetParam();
    useTrash();
    ASSERT_TRUE(showGil());
    FieldRow* row = homeRow();
    ASSERT_NE(row, nullptr);

    switch (path) {
    case Path::typed: {
        QTest::mouseDClick(row->valueView(), Qt::LeftButton, {}, QPoint(4, row->valueView()->height() / 2));
        ASSERT_NE(row->editor(), nullptr);
        QTest::keyClick(row->editor(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(row->editor(), "312-555-0111");
        landSync(other, when);
        if (other == Other::deleted && when == When::whileShown)
            break;
        // The typing survived the reload, on the row of the entry it edits.
        row = nullptr;
        for (FieldRow* r : panel("Phone")->rows())
            if (r->editor())
                row = r;
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->editor()->text(), "312-555-0111");
        QTest::keyClick(row->editor(), Qt::Key_Return);
        break;
    }
    case Path::labelMenu:
    case Path::formerMenu:
    case Path::deleteMenu: {
        // The menu is open when the sync tool writes.
        QMenu* menu = openMenu(row);
        ASSERT_NE(menu, nullptr);
        QPointer<QMenu> open(menu);
        landSync(other, when);
        ASSERT_TRUE(open);
        if (path == Path::labelMenu) {
            QAction* label = actionIn(menu, "Label");
            ASSERT_NE(label, nullptr);
            clickAction(menu, label);
            QMenu* sub = label->menu();
            ASSERT_TRUE(QTest::qWaitFor([&] { return sub->isVisible(); }, patienceMs));
            QAction* work = actionIn(sub, "work");
            ASSERT_NE(work, nullptr);
            clickAction(sub, work);
        } else if (path == Path::formerMenu) {
            QAction* former = actionIn(menu, "Mark as Former");
            ASSERT_NE(former, nullptr);
            clickAction(menu, former);
        } else {
            QAction* del = actionIn(menu, "Delete Phone");
            ASSERT_NE(del, nullptr);
            clickAction(menu, del);
            QMessageBox* question = nullptr;
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return (question = pane->editRouter()->pendingQuestion()); }, patienceMs));
            QAbstractButton* yes = nullptr;
            for (QAbstractButton* b : question->buttons())
                if (b->text() == "Delete")
                    yes = b;
            ASSERT_NE(yes, nullptr);
            QTest::mouseClick(yes, Qt::LeftButton);
        }
        break;
    }
    }
    ASSERT_TRUE(settle());
    EXPECT_TRUE(fired);

    if (other == Other::deleted) {
        EXPECT_EQ(onDisk(), std::nullopt);
        EXPECT_EQ(inTrash(), QList<QStringList>());
        // A write made on the person gone says so; the typing of a row
        // whose person went goes with the page.
        if (path != Path::typed || when == When::betweenReadAndWrite) {
            EXPECT_EQ(list().actionError(), "That contact no longer exists.");
        }
        return;
    }
    EXPECT_EQ(onDisk(), expectedLines(path, other));
    // Only where the user and the sync tool changed the same entry, each to
    // its own meaning, is the card as the sync tool left it kept.
    const bool conflict = other == Other::sameChanged;
    QList<QStringList> kept;
    if (conflict)
        kept << entryLines(QStringList(syncedLines(other)).join("\r\n").toUtf8() + "\r\n");
    EXPECT_EQ(inTrash(), kept);
    EXPECT_FALSE(list().actionError().has_value()) << list().actionError().value_or("").toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    , PageChangeTest,
    ::testing::Combine(::testing::Values(Path::typed, Path::labelMenu, Path::formerMenu, Path::deleteMenu),
                       ::testing::Values(Other::otherField, Other::otherEntry, Other::sameReformatted,
                                         Other::sameChanged, Other::reserialized, Other::deleted),
                       ::testing::Values(When::whileShown, When::betweenReadAndWrite)),
    [](const auto& info) {
        return std::string(name(std::get<0>(info.param))) + "_" + name(std::get<1>(info.param)) + "_"
               + name(std::get<2>(info.param));
    });

// Two windows on Gil. A row of the first is still being edited, showing the
// home phone as it was, when the second's row saves another number for that
// same entry (the store keeps its identifier). Return in the first does not
// write over the second's number unseen: the card's version goes to the
// Trash first, and the status line says so.
TEST_F(PageChangeTwoPanes, AnEntryTheOtherWindowSavedIsNotWrittenOverUnseen)
{
    useTrash();
    FieldRow* first = homeRowOf(firstPane);
    FieldRow* second = homeRowOf(secondPane);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    first->beginEditing();
    ASSERT_NE(first->editor(), nullptr);
    QTest::keyClick(first->editor(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(first->editor(), "312-555-0111");

    second->beginEditing();
    ASSERT_NE(second->editor(), nullptr);
    QTest::keyClick(second->editor(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(second->editor(), "(312) 555-0199");
    const QString homeID = second->row()->item.id;
    QTest::keyClick(second->editor(), Qt::Key_Return);
    ASSERT_TRUE(settle());
    // The first window reads the card again: the same entry, with the other
    // window's number; the typing stays.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return firstPane->shownCard() && firstPane->shownCard()->phones.value(0).value == "(312) 555-0199"; },
        patienceMs));
    EXPECT_EQ(firstPane->shownCard()->phones.value(0).id, homeID);
    first = nullptr;
    for (FieldRow* r : phonePanel(firstPane)->rows())
        if (r->editor())
            first = r;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->editor()->text(), "312-555-0111");

    QTest::keyClick(first->editor(), Qt::Key_Return);
    ASSERT_TRUE(settle());
    EXPECT_EQ(onDisk(), (QStringList{"TEL;TYPE=home:312-555-0111", "TEL;TYPE=cell:(312) 555-0177"}));
    EXPECT_EQ(inTrash(),
              QList<QStringList>{(QStringList{"TEL;TYPE=home:(312) 555-0199", "TEL;TYPE=cell:(312) 555-0177"})});
    ASSERT_TRUE(list().statusNotice());
    EXPECT_TRUE(list().statusNotice()->contains("Trash")) << list().statusNotice()->toStdString();
}

} // namespace
} // namespace sol::test
