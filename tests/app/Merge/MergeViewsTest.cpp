// The merge sheet, the duplicates finder, the picked-people panel and the
// accounts section, offscreen through their widgets on a real store.
#include "tests/app/Hover.h"
#include "tests/app/Merge/MergeFixture.h"
#include "tests/common/Wait.h"

#include "SolContacts/Merge/AccountsSection.h"
#include "SolContacts/Merge/DuplicatesView.h"
#include "SolContacts/Merge/MergeEntryRow.h"
#include "SolContacts/Merge/MergeResultView.h"
#include "SolContacts/Merge/MergeRows.h"
#include "SolContacts/Merge/MergeSheet.h"
#include "SolContacts/Merge/PickedView.h"
#include "SolContacts/Widgets/CardText.h"
#include "SolContacts/Widgets/CheckRow.h"
#include "SolContactsKit/Activity.h"
#include "SolContactsKit/Model/ExLabel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QToolButton>
#include <QToolTip>

using namespace sol;
using namespace sol::test;

namespace {

class MergeViewsTest : public MergeFixture
{
protected:
    // A sheet over a model the test owns through its parent.
    MergeSheet* sheetOver(const QStringList& cards, bool withStore = true)
    {
        auto* m = new MergeModel(
            *list, [this, withStore] { return withStore ? photoStore : nullptr; }, group(cards),
            [this](const QString& id) { merged << id; }, &owner);
        MergeSheet* sheet = MergeSheet::present(m, nullptr);
        settle(*m);
        QCoreApplication::processEvents();
        return sheet;
    }

    static QStringList entryValues(const MergeSheet* sheet)
    {
        QStringList out;
        for (const MergeEntryRow* row : sheet->findChildren<MergeEntryRow*>())
            if (row->isVisibleTo(sheet))
                out << row->valueLabel()->toolTip();
        return out;
    }

    static void click(QWidget* w)
    {
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(4, w->height() / 2));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    QObject owner;
};

TEST_F(MergeViewsTest, TheSheetShowsThePlanTheResultAndTheTicks)
{
    addGroup();
    MergeSheet* sheet = sheetOver({a, b, c});
    EXPECT_EQ(sheet->windowTitle(), "Merge 3 Cards");
    const QStringList texts = sheet->texts();
    EXPECT_TRUE(texts.contains(MergeModel::extraCardsText(1)));
    EXPECT_TRUE(texts.contains("\u2068Anna Abbot\u2069  \u00B7  \u2068Home\u2069")) << texts.join(" | ").toStdString();
    ASSERT_TRUE(sheet->resultView());
    sheet->resultView()->flush();
    EXPECT_EQ(sheet->resultView()->fieldEdit(&ContactDraft::givenName)->text(), "Ann");
    EXPECT_FALSE(sheet->resultView()->pickButton(&ContactDraft::givenName)->isHidden());
    EXPECT_TRUE(sheet->mergeButton()->isEnabled());
    EXPECT_EQ(sheet->resultView()->noteEditor()->toPlainText(), "Met at conf.\n\nLikes tea");

    // Unticking through the row's box strikes the value through and keeps it in place.
    const auto firstRow = [sheet]() -> MergeEntryRow* {
        sheet->resultView()->flush();
        QCoreApplication::processEvents();
        for (MergeEntryRow* row : sheet->findChildren<MergeEntryRow*>())
            if (row->isVisibleTo(sheet))
                return row;
        return nullptr;
    };
    ASSERT_TRUE(firstRow());
    const QStringList before = entryValues(sheet);
    click(firstRow()->tick());
    EXPECT_EQ(sheet->model()->dropped().size(), 1);
    MergeEntryRow* first = firstRow();
    EXPECT_EQ(entryValues(sheet), before);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->valueLabel()->font().strikeOut());
    EXPECT_FALSE(first->upButton()->isEnabled());

    // "Mark as Former" from the label menu keeps the value.
    QAction* former = nullptr;
    for (QAction* act : first->labelMenu()->actions())
        if (act->text().startsWith("Mark as Former ("))
            former = act;
    ASSERT_TRUE(former);
    former->trigger();
    QCoreApplication::processEvents();
    EXPECT_TRUE(ExLabel::isFormer(sheet->model()->result().phones.first().label));
    EXPECT_EQ(sheet->model()->result().phones.first().value, "222");

    // Choosing another primary card marks it, drops the plan section's card and reloads.
    for (QAbstractButton* choice : sheet->primaryChoices()->buttons())
        if (choice->property("personID").toString() == c)
            choice->click();
    settle(*sheet->model());
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet->model()->drafts().first().id, c);
    EXPECT_TRUE(sheet->model()->dropped().isEmpty());
    sheet->close();
}

TEST_F(MergeViewsTest, AMarkupNameWithADirectionMarkAndAnAmpersandShowsAsWrittenInTheChoices)
{
    // Two cards of one person whose name holds markup, a right-to-left mark
    // and an ampersand: each choice shows the name as written, isolated from
    // the accounts after it, the '&' as itself rather than a mnemonic.
    const QString name = QStringLiteral("<b>x</b>\u200F & Co");
    const QString one = addCard(QStringLiteral("home"), {"N:;<b>x</b>\u200F & Co;;;", "FN:" + name, "TEL:111"});
    const QString two = addCard(QStringLiteral("work"), {"N:;<b>x</b>\u200F & Co;;;", "FN:" + name, "TEL:222"});
    load();
    MergeSheet* sheet = sheetOver({one, two});
    ASSERT_EQ(sheet->primaryChoices()->buttons().size(), 2);
    QStringList shown;
    for (QAbstractButton* choice : sheet->primaryChoices()->buttons()) {
        // Qt shows "&&" as one '&' and underlines nothing.
        shown << choice->text().replace(QStringLiteral("&&"), QStringLiteral("&"));
        EXPECT_EQ(choice->text().count(QLatin1Char('&')), 2) << choice->text().toStdString();
    }
    shown.sort();
    EXPECT_EQ(shown, QStringList({"\u2068" + name + "\u2069  \u00B7  \u2068Home\u2069",
                                  "\u2068" + name + "\u2069  \u00B7  \u2068Work\u2069"}));

    // An arrow key on the checked choice picks the other card.
    QAbstractButton* checked = sheet->primaryChoices()->checkedButton();
    ASSERT_TRUE(checked);
    const QString before = checked->property("personID").toString();
    checked->setFocus();
    QTest::keyClick(checked, before == one ? Qt::Key_Down : Qt::Key_Up);
    QCoreApplication::processEvents();
    settle(*sheet->model());
    EXPECT_EQ(sheet->model()->primary(), before == one ? two : one);
    sheet->close();
}

TEST_F(MergeViewsTest, ARowDraggedWithinItsListMovesThereAndNowhereElse)
{
    addGroup();
    MergeSheet* sheet = sheetOver({a, b, c});
    MergeModel* model = sheet->model();
    using L = MergeModel::EntryList;
    const auto rowsOf = [sheet](L list) {
        sheet->resultView()->flush();
        QCoreApplication::processEvents();
        QList<MergeEntryRow*> rows;
        for (MergeEntryRow* row : sheet->findChildren<MergeEntryRow*>())
            if (row->isVisibleTo(sheet) && row->list() == list)
                rows << row;
        std::ranges::sort(rows, {}, &MergeEntryRow::index);
        return rows;
    };
    const auto phones = [model] {
        QStringList out;
        for (const ContactDraft::Field& f : model->result().phones)
            out << f.value;
        return out;
    };
    // Dropped on the upper or lower half of a row, from this sheet or not.
    const auto drop = [](MergeEntryRow* onto, QMimeData* data, bool upperHalf) {
        EXPECT_TRUE(QTest::qWaitFor([onto] { return onto->height() >= 10; }, sol::test::patienceMs)); // laid out
        const QPointF at(onto->width() / 2.0, upperHalf ? 2 : onto->height() - 2);
        QDragEnterEvent enter(at.toPoint(), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(onto, &enter);
        QDropEvent event(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(onto, &event);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        delete data;
    };
    QList<MergeEntryRow*> rows = rowsOf(L::phones);
    ASSERT_GE(rows.size(), 3);
    const QStringList before = phones();

    // The first below the last.
    drop(rows.last(), MergeEntryRow::dragData(*model, L::phones, 0), false);
    QStringList expected = before;
    expected.move(0, expected.size() - 1);
    EXPECT_EQ(phones(), expected);

    // The last above the first again.
    rows = rowsOf(L::phones);
    drop(rows.first(), MergeEntryRow::dragData(*model, L::phones, rows.size() - 1), true);
    EXPECT_EQ(phones(), before);

    // A row of another list, or of another sheet's model, is refused.
    rows = rowsOf(L::phones);
    drop(rows.last(), MergeEntryRow::dragData(*model, L::emails, 0), false);
    MergeModel stranger(*list, {}, {}, {});
    drop(rows.last(), MergeEntryRow::dragData(stranger, L::phones, 0), false);
    EXPECT_EQ(phones(), before);
    sheet->close();
}

// A long list of entries: Tab goes from control to control of its rows in
// list order, each row's view made as Tab comes to it and brought into
// sight, then out of the list at its end; Shift+Tab comes back to its last.
TEST_F(MergeViewsTest, TabGoesThroughTheRowsOfALongListInOrderAndOutAtItsEnd)
{
    const int phones = 200;
    QStringList one{"N:Lang;Ada;;;", "FN:Ada Lang"}, two{"N:Lang;Ada;;;", "FN:Ada Lang"};
    for (int i = 0; i < phones / 2; ++i) {
        one << QStringLiteral("TEL;TYPE=CELL:+1 555 01%1").arg(i, 2, 10, QLatin1Char('0'));
        two << QStringLiteral("TEL;TYPE=WORK:+1 555 02%1").arg(i, 2, 10, QLatin1Char('0'));
    }
    const QString a1 = addCard(QStringLiteral("home"), one);
    const QString a2 = addCard(QStringLiteral("work"), two);
    load();
    MergeSheet* sheet = sheetOver({a1, a2});
    sheet->resize(600, 700);
    sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->resultView() && sheet->settled(); }, sol::test::patienceMs));
    MergeRows* rows = sheet->resultView()->entryRows(MergeModel::EntryList::phones);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->count(), phones);
    EXPECT_LT(rows->viewCount(), phones);

    // Into the list from the last field before it.
    QLineEdit* department = sheet->resultView()->fieldEdit(&ContactDraft::department);
    QTest::mouseClick(department, Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), department);
    const auto tab = [](bool back = false) {
        QTest::keyClick(QApplication::focusWidget(), back ? Qt::Key_Backtab : Qt::Key_Tab,
                        back ? Qt::ShiftModifier : Qt::NoModifier);
    };
    const auto rowOfFocus = [rows]() -> MergeEntryRow* {
        for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
            if (auto* row = qobject_cast<MergeEntryRow*>(w))
                return rows->isAncestorOf(row) ? row : nullptr;
        return nullptr;
    };
    tab();
    if (!rowOfFocus()) // the field's pick menu, when it has one
        tab();
    QScrollArea* scroll = sheet->scrollArea();
    qsizetype expected = 0;
    int stopsInRow = 0;
    for (int step = 0; step < 10 * phones && rowOfFocus(); ++step) {
        MergeEntryRow* row = rowOfFocus();
        ASSERT_TRUE(row->index() == expected || row->index() == expected + 1) << row->index() << " after " << expected;
        if (row->index() == expected + 1) {
            // Every usable control of the row before was visited: the tick,
            // the label menu and the buttons that can move it.
            EXPECT_EQ(stopsInRow, expected == 0 ? 3 : 4) << "row " << expected;
            expected = row->index();
            stopsInRow = 0;
        }
        ++stopsInRow;
        QWidget* focus = QApplication::focusWidget();
        const QRect inView(focus->mapTo(scroll->viewport(), QPoint(0, 0)), focus->size());
        EXPECT_TRUE(scroll->viewport()->rect().contains(inView)) << "row " << row->index() << " out of sight";
        tab();
    }
    EXPECT_EQ(expected, phones - 1);
    EXPECT_EQ(stopsInRow, 3) << "the last row: tick, label and up";
    EXPECT_FALSE(rows->isAncestorOf(QApplication::focusWidget()));
    EXPECT_LT(rows->viewCount(), phones);

    // Back in with Shift+Tab: the last row's last control.
    tab(true);
    MergeEntryRow* back = rowOfFocus();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->index(), phones - 1);
    EXPECT_EQ(QApplication::focusWidget(), back->upButton());
    sheet->close();
}

// A long list scrolled out of sight lets its row views go, so a sheet
// scrolled through every list holds the views of the lists in sight only;
// back in sight, the list's rows show their entries again.
TEST_F(MergeViewsTest, AListScrolledOutOfSightLetsItsViewsGoAndShowsItsRowsWhenBack)
{
    QStringList one{"N:Lang;Ada;;;", "FN:Ada Lang"}, two{"N:Lang;Ada;;;", "FN:Ada Lang"};
    for (int i = 0; i < 100; ++i) {
        one << QStringLiteral("TEL;TYPE=CELL:+1 555 01%1").arg(i, 2, 10, QLatin1Char('0'));
        two << QStringLiteral("EMAIL;TYPE=WORK:ada%1@lang.test").arg(i, 2, 10, QLatin1Char('0'));
        two << QStringLiteral("EMAIL;TYPE=HOME:ada%1@home.test").arg(i, 2, 10, QLatin1Char('0'));
    }
    const QString a1 = addCard(QStringLiteral("home"), one);
    const QString a2 = addCard(QStringLiteral("work"), two);
    load();
    MergeSheet* sheet = sheetOver({a1, a2});
    sheet->resize(600, 500);
    sheet->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->resultView() && sheet->settled(); }, sol::test::patienceMs));
    MergeRows* phones = sheet->resultView()->entryRows(MergeModel::EntryList::phones);
    ASSERT_TRUE(phones);
    ASSERT_EQ(phones->count(), 100);
    QScrollBar* bar = sheet->scrollArea()->verticalScrollBar();
    const auto shownPhones = [&] {
        QStringList out;
        for (QWidget* view : phones->shownViews()) {
            auto* row = qobject_cast<MergeEntryRow*>(view);
            const QString value = sheet->model()->result().phones.value(row->index()).value;
            EXPECT_TRUE(row->valueLabel()->toolTip().contains(value)) << "row " << row->index();
            out << value;
        }
        return out;
    };

    // Down to the end of the form, far below the phones, from the keyboard.
    const auto key = [&](Qt::Key k) {
        bar->setFocus();
        QTest::keyClick(bar, k);
        EXPECT_TRUE(QTest::qWaitFor([&] { return sheet->settled(); }, sol::test::patienceMs));
        QCoreApplication::processEvents();
    };
    ASSERT_GT(phones->viewCount(), 1);
    // Rows laid out on the way down may leave the form taller than it was
    // measured before: End again reaches its new end, as it would for the user.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            key(Qt::Key_End);
            return bar->value() == bar->maximum();
        },
        sol::test::patienceMs));
    EXPECT_TRUE(phones->shownViews().isEmpty());
    EXPECT_LE(phones->viewCount(), 1) << "the views of a list out of sight go";

    // Back up to its rows.
    key(Qt::Key_Home);
    const QStringList back = shownPhones();
    ASSERT_FALSE(back.isEmpty());
    EXPECT_GT(phones->viewCount(), 1);
    sheet->close();
}

// A phone number and an e-mail address thousands of characters long, in a
// sheet opened from the picked panel: each keeps its row within the sheet,
// shows on one line cut in its middle with an ellipsis, and shows whole, as
// written, on hover.
TEST_F(MergeViewsTest, AnEntryThousandsOfCharactersLongIsCutToItsRowAndWholeInItsTooltip)
{
    const QString phone = QStringLiteral("+1 555 ") + QString(3000, QLatin1Char('7'));
    // Markup in the value stays text in the tooltip.
    const QString mail = QStringLiteral("<b>ada</b>.") + QString(3000, QLatin1Char('x')) + QStringLiteral("@lang.test");
    const QString one = addCard(QStringLiteral("home"), {"N:Lang;Ada;;;", "FN:Ada Lang", "TEL;TYPE=CELL:" + phone});
    const QString two = addCard(QStringLiteral("work"), {"N:Lang;Ada;;;", "FN:Ada Lang", "EMAIL;TYPE=WORK:" + mail});
    load();
    PickedView picked(*list, {}, [](const QString&) {});
    picked.setIDs({one, two});
    picked.resize(400, 500);
    picked.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picked));
    QTest::mouseClick(picked.mergeButton(), Qt::LeftButton);
    QPointer<MergeSheet> sheet = picked.mergeSheet();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    settle(*sheet->model());
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->resultView() && sheet->settled(); }, sol::test::patienceMs));
    QWidget* viewport = sheet->scrollArea()->viewport();
    // Not wider than a screen: a value as wide as itself would make it so.
    EXPECT_LT(sheet->width(), 2000);

    using L = MergeModel::EntryList;
    const struct
    {
        L list;
        QString value;
    } cases[] = {{L::phones, phone}, {L::emails, mail}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.list));
        MergeRows* rows = sheet->resultView()->entryRows(c.list);
        ASSERT_TRUE(rows);
        ASSERT_EQ(rows->count(), 1);
        auto* row = qobject_cast<MergeEntryRow*>(rows->rowView(0));
        ASSERT_TRUE(row);
        sheet->scrollArea()->ensureWidgetVisible(row);
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->settled() && row->isVisible(); }, sol::test::patienceMs));

        // The row and its value stay within the sheet's width.
        QLabel* value = row->valueLabel();
        const QRect rowInSheet(row->mapTo(sheet, QPoint(0, 0)), row->size());
        const QRect valueInSheet(value->mapTo(sheet, QPoint(0, 0)), value->size());
        EXPECT_GE(rowInSheet.left(), 0);
        EXPECT_LE(rowInSheet.x() + rowInSheet.width(), sheet->width());
        EXPECT_LE(valueInSheet.x() + valueInSheet.width(), rowInSheet.x() + rowInSheet.width());
        EXPECT_LE(row->mapTo(viewport, QPoint(row->width(), 0)).x(), viewport->width());

        // One line cut in its middle: the value's start, an ellipsis, its end.
        const QString whole = cardtext::shown(c.value, cardtext::Kind::address);
        const QString text = value->text();
        EXPECT_FALSE(text.contains(QLatin1Char('\n')));
        EXPECT_LE(value->fontMetrics().horizontalAdvance(text), value->contentsRect().width());
        ASSERT_EQ(text.count(QChar(0x2026)), 1) << text.toStdString();
        const QString head = text.section(QChar(0x2026), 0, 0);
        const QString tail = text.section(QChar(0x2026), 1);
        EXPECT_GT(head.size(), 2);
        EXPECT_GT(tail.size(), 2);
        EXPECT_TRUE(whole.startsWith(head) && whole.endsWith(tail)) << text.toStdString();

        // The whole value on hover, as plain text.
        EXPECT_EQ(hover(value), whole);
    }
    sheet->close();
}

// What the sheet does on the GUI thread is named for the stall watch's
// lines: opening, building its result, a tick and closing.
TEST_F(MergeViewsTest, TheSheetsWorkOnTheGuiThreadIsNamedMerge)
{
    addGroup();
    QStringList named;
    const auto note = [&named](const char* what) {
        named << QString::fromLatin1(what) + QStringLiteral(": ") + ActivityScope::current();
    };
    auto* m = new MergeModel(
        *list, [this] { return photoStore; }, group({a, b, c}), [](const QString&) {}, &owner);
    QObject::connect(m, &MergeModel::primaryChanged, &owner, [&] { note("opening"); });
    QObject::connect(m, &MergeModel::draftsChanged, &owner, [&] { note("building"); });
    QObject::connect(m, &MergeModel::droppedChanged, &owner, [&] { note("ticking"); });
    QPointer<MergeSheet> sheet = MergeSheet::present(m, nullptr);
    settle(*m);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->resultView() && sheet->settled(); }, sol::test::patienceMs));
    MergeRows* rows = sheet->resultView()->entryRows(MergeModel::EntryList::phones);
    ASSERT_TRUE(rows && !rows->shownViews().isEmpty());
    click(qobject_cast<MergeEntryRow*>(rows->shownViews().first())->tick());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m->dropped().isEmpty(); }, sol::test::patienceMs));
    QObject::connect(sheet, &QObject::destroyed, &owner, [&] { note("closing"); });
    QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet; }, sol::test::patienceMs));
    EXPECT_EQ(named, QStringList({"opening: merge", "building: merge", "ticking: merge", "closing: merge"}));
}

TEST_F(MergeViewsTest, CancelDuringTheMergeClosesAndTheMergeStillEnds)
{
    addGroup();
    MergeSheet* sheet = sheetOver({a, b, c});
    QPointer<MergeModel> model = sheet->model();
    QPointer<MergeSheet> guard(sheet);
    sheet->mergeButton()->click();
    EXPECT_EQ(sheet->mergeButton()->text(), "Merging\u2026");
    EXPECT_FALSE(sheet->mergeButton()->isEnabled());
    sheet->cancelButton()->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !guard; }, sol::test::patienceMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return merged.size() == 1; }, sol::test::patienceMs));
    // The model goes once its merge has ended.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !model; }, sol::test::patienceMs));
    EXPECT_FALSE(exists(c));
}

TEST_F(MergeViewsTest, AFailedMergeShowsItsMessageAndStaysOpen)
{
    addGroup();
    MergeSheet* sheet = sheetOver({a, b, c});
    book->failAt(1);
    sheet->mergeButton()->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sheet->model()->working(); }, sol::test::patienceMs));
    QCoreApplication::processEvents();
    ASSERT_TRUE(sheet->errorLabel());
    EXPECT_EQ(sheet->errorLabel()->text(), "The disk is full.");
    EXPECT_TRUE(sheet->mergeButton()->isEnabled());
    EXPECT_EQ(sheet->mergeButton()->text(), "Merge");
    EXPECT_TRUE(merged.isEmpty());
    sheet->close();
}

// A group whose merged card would hold more than the address book reads
// back: the sheet says so before any merge, and its Merge button stays off,
// so a click writes nothing.
TEST_F(MergeViewsTest, AResultTooLargeToReadBackIsToldAndNotOfferedForMerging)
{
    QStringList cards;
    for (int k = 0; k < 3; ++k) {
        QStringList lines{"N:Abbot;Ann;;;", "FN:Ann Abbot"};
        for (int i = 0; i < 4000; ++i)
            lines << QStringLiteral("TEL:+1 555 %1").arg(k * 4000 + i, 7, 10, QLatin1Char('0'));
        cards << addCard(k == 1 ? QStringLiteral("work") : QStringLiteral("home"), lines);
    }
    load();
    const QMap<QString, QByteArray> before = files();
    MergeSheet* sheet = sheetOver(cards);
    ASSERT_TRUE(waitUntil([&] { return sheet->model()->fitError().has_value(); }));
    QCoreApplication::processEvents();
    ASSERT_TRUE(sheet->errorLabel());
    EXPECT_EQ(sheet->errorLabel()->text().toStdString(), MergeModel::tooLargeText().toStdString());
    // Why Merge is off shows without scrolling the long form.
    EXPECT_FALSE(sheet->errorLabel()->visibleRegion().isEmpty());
    EXPECT_TRUE(sheet->texts().contains(MergeModel::tooLargeText()));
    EXPECT_FALSE(sheet->mergeButton()->isEnabled());
    QTest::mouseClick(sheet->mergeButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_FALSE(sheet->model()->working());
    EXPECT_TRUE(merged.isEmpty());
    EXPECT_EQ(files(), before);
    sheet->close();
}

// Checking whether the merged card fits builds it whole off the GUI thread:
// over thousands of people, tens of megabytes held on to after the sheet.
// A change typed as the sheet is cancelled starts no such check once it has
// closed.
TEST_F(MergeViewsTest, NoCheckOfTheMergedCardBeginsOnceTheSheetHasClosed)
{
    addGroup();
    int checks = 0;
    book->beforeCall = [&checks](const QString& op, const QString&) {
        if (op == QStringLiteral("checkWrites"))
            ++checks;
    };
    QPointer<MergeSheet> sheet = sheetOver({a, b, c});
    QPointer<MergeModel> model = sheet->model();
    // The result as loaded is checked.
    ASSERT_TRUE(waitUntil([&] { return checks > 0 && !model->fitChecking(); }));
    const int checked = checks;
    ASSERT_TRUE(sheet->resultView());
    sheet->resultView()->flush();
    QLineEdit* given = sheet->resultView()->fieldEdit(&ContactDraft::givenName);
    QTest::mouseClick(given, Qt::LeftButton);
    QTest::keyClick(given, Qt::Key_End);
    QTest::keyClick(given, Qt::Key_A);
    ASSERT_EQ(model->result().givenName, "Anna");
    QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet && !model; }, sol::test::patienceMs));
    EXPECT_EQ(checks, checked);
}

// A check still under way as the sheet is cancelled is told to stop: over
// thousands of people it would go on building the whole merged card for an
// answer nobody reads, and end in the middle of what the user does next.
TEST_F(MergeViewsTest, ACheckStillUnderWayWhenTheSheetClosesIsToldToStop)
{
    addGroup();
    book->holdAt(1, QStringLiteral("checkWrites"));
    QPointer<MergeSheet> sheet = sheetOver({a, b, c});
    QPointer<MergeModel> model = sheet->model();
    ASSERT_TRUE(waitUntil([&] { return book->holding(); }));
    QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet && !model; }, sol::test::patienceMs));
    book->release();
    ASSERT_TRUE(waitUntil([&] { return !book->checksStopped.isEmpty(); }));
    EXPECT_EQ(book->checksStopped, QList<bool>{true});
}

TEST_F(MergeViewsTest, ThePhotoChooserStopsAtItsEndsAndTellsWhatIsKept)
{
    a = addPerson("home", "Ann", "Abbot", std::nullopt, {"PHOTO;ENCODING=b;TYPE=JPEG:" + picture(Qt::red).toBase64()});
    b = addPerson("work", "Ann", "Abbot", std::nullopt, {"PHOTO;ENCODING=b;TYPE=JPEG:" + picture(Qt::blue).toBase64()});
    c = addPerson("local", "Ann", "Abbot", std::nullopt,
                  {"PHOTO;ENCODING=b;TYPE=JPEG:" + picture(Qt::green).toBase64()});
    load();
    for (const bool withStore : {true, false}) {
        MergeSheet* sheet = sheetOver({a, b, c}, withStore);
        sheet->resultView()->flush();
        // The chooser is rebuilt as the pictures come in, decoded off the GUI
        // thread, so its buttons are looked up afresh on every look.
        const auto button = [&](const char* name) { return sheet->findChild<QToolButton*>(name); };
        EXPECT_TRUE(QTest::qWaitFor([&] { return button("photoForward") && button("photoForward")->isEnabled(); },
                                    sol::test::patienceMs));
        ASSERT_TRUE(button("photoBack"));
        EXPECT_FALSE(button("photoBack")->isEnabled());
        sheet->model()->setPhotoPick(5);
        EXPECT_EQ(sheet->model()->photoPick(), 2);
        // A rebuilt section is shown once the event loop has run.
        const QString footer = MergeModel::photoFooter(3, withStore);
        EXPECT_TRUE(QTest::qWaitFor([&] { return sheet->texts().contains(footer); }, sol::test::patienceMs))
            << withStore;
        EXPECT_EQ(footer.contains("All 3 are kept in their photos."), withStore);
        sheet->close();
    }
}

// The finder's sheet is closed with Escape right after a photo was chosen:
// the sheet's model goes with it while the sheet still has the photo strip
// to redraw and centre. Whatever the sheet runs later finds the model gone
// and leaves it alone (under the sanitizers, a read of it fails the test).
TEST_F(MergeViewsTest, EscapeRightAfterChoosingAPhotoInTheFindersSheetLeavesNothingReadingTheGoneModel)
{
    // Two cards of one person, each with its photo and many numbers: a
    // sheet of many rows takes a while to go.
    QStringList red{"PHOTO;ENCODING=b;TYPE=JPEG:" + picture(Qt::red).toBase64()};
    QStringList blue{"PHOTO;ENCODING=b;TYPE=JPEG:" + picture(Qt::blue).toBase64()};
    for (int i = 0; i < 400; ++i) {
        red << QStringLiteral("TEL;TYPE=CELL:+1 555 1%1").arg(i, 3, 10, QLatin1Char('0'));
        blue << QStringLiteral("TEL;TYPE=WORK:+1 555 2%1").arg(i, 3, 10, QLatin1Char('0'));
    }
    a = addPerson("home", "Ann", "Abbot", std::nullopt, red);
    b = addPerson("work", "Ann", "Abbot", std::nullopt, blue);
    load();
    DuplicatesView finder(*list, [this] { return photoStore; });
    finder.resize(700, 600);
    finder.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&finder));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !finder.loading(); }, sol::test::patienceMs));
    ASSERT_EQ(finder.rowCount(), 1);
    QListView* rows = finder.rows();
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualRect(rows->model()->index(0, 0)).center());
    QPointer<MergeSheet> sheet = finder.mergeSheet();
    ASSERT_TRUE(sheet);
    QPointer<MergeModel> model = sheet->model();
    const auto forward = [&] { return sheet->findChild<QToolButton*>(QStringLiteral("photoForward")); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return forward() && forward()->isEnabled() && forward()->isVisible(); },
                                sol::test::patienceMs));

    QTest::mouseClick(forward(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->photoPick() == 1; }, sol::test::patienceMs));
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sheet && !model; }, sol::test::patienceMs));
    EXPECT_TRUE(merged.isEmpty());

    // The finder goes on: its group opens a new sheet.
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualRect(rows->model()->index(0, 0)).center());
    ASSERT_TRUE(finder.mergeSheet());
    EXPECT_TRUE(finder.mergeSheet()->isVisible());
    finder.mergeSheet()->close();
}

TEST_F(MergeViewsTest, TheFinderCountsGroupsAndFiltersNameOnlyOnes)
{
    addPerson("home", "Bo", "Brook", std::nullopt, {"TEL:5550100"});
    addPerson("work", "Bea", "Brook", std::nullopt, {"TEL:5550100"});
    addPerson("home", "Cy", "Cole");
    addPerson("work", "Cy", "Cole");
    addPerson("work", "Dee", "Dunn", anchor(SolID::generate(), false, std::nullopt, true));
    addPerson("home", "Dee", "Dunn");
    load();
    DuplicatesView view(*list, {});
    EXPECT_EQ(view.title(), "Duplicates (0)");
    EXPECT_EQ(view.currentPage(), view.loadingPage());
    run(view.search());
    EXPECT_EQ(view.title(), "Duplicates (2)");
    ASSERT_EQ(view.rowCount(), 2);
    const QString members = DuplicatesView::membersLine(*list, view.groups().first());
    EXPECT_TRUE(members.contains("\u2068Bo Brook\u2069 (\u2068Home\u2069)")
                && members.contains("\u2068Bea Brook\u2069 (\u2068Work\u2069)") && members.contains(" \u00B7 "))
        << members.toStdString();
    view.strongToggle()->click();
    EXPECT_EQ(view.title(), "Duplicates (1)");
    EXPECT_EQ(view.rowCount(), 1);
    view.strongToggle()->click();
    EXPECT_EQ(view.title(), "Duplicates (2)");

    // A merged group leaves the list; the others stay.
    MergeSheet* sheet = view.openGroup(1);
    ASSERT_TRUE(sheet);
    settle(*sheet->model());
    sheet->mergeButton()->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.groups().size() == 1; }, sol::test::patienceMs));
    EXPECT_EQ(view.title(), "Duplicates (1)");
}

// A finder on screen over two groups: Bo Brook twice by a shared phone, and
// the Ann Abbot group of the fixture.
class FinderKeysTest : public MergeViewsTest
{
protected:
    void SetUp() override
    {
        addGroup();
        addPerson("home", "Bo", "Brook", std::nullopt, {"TEL:5550100"});
        addPerson("work", "Bo", "Brook", std::nullopt, {"TEL:5550100"});
        load();
        finder = std::make_unique<DuplicatesView>(*list, [this] { return photoStore; });
        finder->resize(700, 600);
        finder->show();
        finder->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(finder.get()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !finder->loading(); }, sol::test::patienceMs));
        ASSERT_EQ(finder->rowCount(), 2);
    }
    void TearDown() override
    {
        if (finder && finder->mergeSheet())
            finder->mergeSheet()->close();
    }

    // Tab until the list has the keys, as a keyboard user gets there.
    void tabIntoTheList()
    {
        for (int i = 0; i < 8 && QApplication::focusWidget() != finder->rows(); ++i)
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : finder.get(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), finder->rows());
    }

    // The switch, clicked on and off, sets the rows again each time; then a
    // click below the rows gives the list the keys and chooses no row.
    void setTheRowsAgainAndClickBelowThem()
    {
        QTest::mouseClick(finder->strongToggle(), Qt::LeftButton);
        QTest::mouseClick(finder->strongToggle(), Qt::LeftButton);
        ASSERT_EQ(finder->rowCount(), 2);
        QListView* rows = finder->rows();
        const QRect last = rows->visualRect(rows->model()->index(1, 0));
        ASSERT_LT(last.bottom() + 20, rows->viewport()->height());
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, QPoint(last.center().x(), last.bottom() + 20));
        ASSERT_EQ(QApplication::focusWidget(), rows);
        ASSERT_FALSE(rows->currentIndex().isValid());
    }

    std::unique_ptr<DuplicatesView> finder;
};

// Setting the rows again leaves the list with no current row. Ctrl+C there
// asks the model for the text of no row: it answers with nothing (it read
// before its first row), and the clipboard keeps what it had.
TEST_F(FinderKeysTest, CtrlCWithNoCurrentRowCopiesNothing)
{
    QListView* rows = finder->rows();
    ASSERT_NO_FATAL_FAILURE(setTheRowsAgainAndClickBelowThem());
    ASSERT_FALSE(finder->mergeSheet());

    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept");
    EXPECT_TRUE(finder->isVisible());

    // With a row current, Ctrl+C copies its name as the list shows it.
    QTest::keyClick(rows, Qt::Key_Down);
    ASSERT_TRUE(rows->currentIndex().isValid());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), rows->currentIndex().data().toString());
    EXPECT_NE(QGuiApplication::clipboard()->text(), "kept");
}

// Return and Enter open the current row's group, as a click on it does, and
// leave the finder open.
TEST_F(FinderKeysTest, ReturnAndEnterOpenTheCurrentGroup)
{
    const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {{Qt::Key_Return, Qt::NoModifier},
                                                              {Qt::Key_Enter, Qt::KeypadModifier}};
    for (const auto& [key, modifiers] : keys) {
        SCOPED_TRACE(key == Qt::Key_Return ? "Return" : "Enter");
        ASSERT_NO_FATAL_FAILURE(tabIntoTheList());
        QListView* rows = finder->rows();
        // To the second row: the first is no proof of following the current one.
        QTest::keyClick(rows, Qt::Key_Home);
        QTest::keyClick(rows, Qt::Key_Down);
        ASSERT_EQ(rows->currentIndex().row(), 1);
        const QString wanted = finder->visibleGroups()[1].id();

        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        QPointer<MergeSheet> sheet = finder->mergeSheet();
        ASSERT_TRUE(sheet);
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(sheet->model()->group().id(), wanted);
        EXPECT_TRUE(finder->isVisible());

        // The same key with nobody current opens nothing and keeps the finder.
        sheet->close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet || !sheet->isVisible(); }, sol::test::patienceMs));
        finder->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(finder.get()));
        ASSERT_NO_FATAL_FAILURE(setTheRowsAgainAndClickBelowThem());
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        EXPECT_TRUE(!finder->mergeSheet() || !finder->mergeSheet()->isVisible());
        EXPECT_TRUE(finder->isVisible());
    }
}

TEST_F(MergeViewsTest, ThePickedPanelCountsOnlyPeopleStillThere)
{
    addGroup();
    QStringList mergedInto;
    PickedView view(*list, {}, [&mergedInto](const QString& id) { mergedInto << id; });
    view.setIDs({b, "gone"});
    EXPECT_EQ(view.titleLabel()->text(), "1 Contacts Selected");
    EXPECT_FALSE(view.mergeButton()->isEnabled());
    EXPECT_EQ(view.lines(), QStringList{"\u2068Ann Abbot\u2069  \u00B7  \u2068Work\u2069"});
    view.setIDs({a, b});
    EXPECT_EQ(view.mergeButton()->text(), "Merge 2 Contacts\u2026");
    ASSERT_TRUE(view.mergeButton()->isEnabled());
    MergeSheet* sheet = view.merge();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->model()->group().reasons, QStringList{"picked"});
    settle(*sheet->model());
    sheet->mergeButton()->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return mergedInto.size() == 1; }, sol::test::patienceMs));
}

TEST_F(MergeViewsTest, APickedNameTooLongForThePanelEndsInAnEllipsis)
{
    const QString family = QStringLiteral("Wolfeschlegelsteinhausen-Bergerdorff Abernathy-Quist of Lower Tillingham");
    const QString shortOne = addCard(QStringLiteral("home"), {"N:Li;Bo;;;", "FN:Bo Li"});
    const QString longOne = addCard(QStringLiteral("home"),
                                    {"N:" + family + ";Maximiliana;;;", "FN:Maximiliana " + family});
    load();
    PickedView view(*list, {}, [](const QString&) {});
    view.setIDs({shortOne, longOne});
    view.resize(300, 500);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_EQ(view.lines().size(), 2);
    const int room = view.namesArea()->viewport()->width() - 24;
    for (int row = 0; row < 2; ++row) {
        const QString shown = view.shownLine(row);
        SCOPED_TRACE(shown.toStdString());
        EXPECT_LE(view.namesArea()->fontMetrics().horizontalAdvance(shown), room);
        const bool isLong = view.lines()[row].contains("Maxi");
        EXPECT_EQ(shown.contains(QChar(0x2026)), isLong) << "only the long line is cut, with an ellipsis";
        EXPECT_EQ(shown == view.lines()[row], !isLong);
    }
    // The whole line shows on hover, as text.
    const QModelIndex longRow = view.namesArea()->model()->index(view.lines()[0].contains("Maxi") ? 0 : 1, 0);
    EXPECT_TRUE(longRow.data(Qt::ToolTipRole).toString().contains("Maximiliana " + family));
}

// The accounts section's row of one account, or null.
CheckRow* accountRow(AccountsSection& section, const QString& account)
{
    for (CheckRow* row : section.rows())
        if (row->property("accountID").toString() == account)
            return row;
    return nullptr;
}

TEST_F(MergeViewsTest, TheAccountsSectionAddsRemovesAndKeepsTheLastAccount)
{
    const QString ann = addPerson("home", "Ann", "Abbot");
    load();
    AccountsSection section(*list);
    section.setPersonID(ann);
    const auto rowFor = [&section](const QString& account) { return accountRow(section, account); };
    ASSERT_EQ(section.rows().size(), list->accounts().size());
    CheckRow* home = rowFor("home");
    ASSERT_TRUE(home);
    EXPECT_TRUE(home->isOn());
    EXPECT_TRUE(home->isDisabled());
    EXPECT_EQ(home->toolTip(), AccountsSection::lastAccountHelp());
    EXPECT_FALSE(rowFor("work")->isDisabled());
    EXPECT_FALSE(section.primaryPicker());

    // The list itself refuses to take the last account away too.
    section.run([this, ann] { return list->edits().removeAccount("home", ann); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return !section.working(); }, sol::test::patienceMs));
    QCoreApplication::processEvents();
    ASSERT_TRUE(section.errorLabel());
    EXPECT_TRUE(section.errorLabel()->text().startsWith("A contact has to stay in at least one account."));

    // Ticking adds at once; the new row shows once the list has re-read the person.
    click(rowFor("work"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !section.working() && rowFor("work") && rowFor("work")->isOn(); },
                                sol::test::patienceMs));
    EXPECT_FALSE(section.errorLabel());
    EXPECT_FALSE(rowFor("home")->isDisabled());
    ASSERT_TRUE(section.primaryPicker());
    EXPECT_EQ(section.primaryPicker()->count(), 2);

    // Unticking asks first; dismissing changes nothing.
    click(rowFor("home"));
    ASSERT_TRUE(section.confirmation());
    EXPECT_EQ(section.confirmation()->text(), "Remove from \u2068Home\u2069?");
    section.confirmation()->reject();
    QCoreApplication::processEvents();
    EXPECT_FALSE(section.confirmRemove());
    EXPECT_EQ(idsIn("home").size(), 1);

    click(rowFor("home"));
    ASSERT_TRUE(section.confirmation());
    QAbstractButton* remove = nullptr;
    for (QAbstractButton* button : section.confirmation()->buttons())
        if (button->text() == "Remove")
            remove = button;
    ASSERT_TRUE(remove);
    remove->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !section.working(); }, sol::test::patienceMs));
    EXPECT_FALSE(section.errorMessage());
    EXPECT_TRUE(idsIn("home").isEmpty());
    section.setPersonID(*idsIn("work").cbegin());
    ASSERT_TRUE(rowFor("work"));
    EXPECT_TRUE(rowFor("work")->isDisabled());
    EXPECT_FALSE(rowFor("home")->isOn());

    // A person the list does not know leaves the panel empty.
    section.setPersonID("nobody");
    EXPECT_TRUE(section.rows().isEmpty());
}

// An account's name comes from a file any sync tool writes: in the question
// it shows as it is spelt, never as markup, and Escape keeps the card.
TEST_F(MergeViewsTest, TheRemoveQuestionShowsAMarkupAccountNameAsTextAndEscapeKeepsTheCard)
{
    writeFile(QStringLiteral("home/displayname"), "<b>x</b>\n");
    const QString ann = addPerson("home", "Ann", "Abbot");
    load();
    AccountsSection section(*list);
    section.setPersonID(ann);
    const auto rowFor = [&section](const QString& account) { return accountRow(section, account); };
    ASSERT_TRUE(rowFor("work"));
    click(rowFor("work"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !section.working() && rowFor("work") && rowFor("work")->isOn(); },
                                sol::test::patienceMs));
    const QSet<QString> before = idsIn("home");
    ASSERT_EQ(before.size(), 1);

    click(rowFor("home"));
    QMessageBox* question = section.confirmation();
    ASSERT_TRUE(question);
    auto* label = question->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_TRUE(label);
    EXPECT_EQ(question->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), "Remove from \u2068<b>x</b>\u2069?");
    // Shown as markup, the tags would take no room and the x would be bold:
    // the label is as wide as the whole text in its own font.
    question->show();
    const QImage picture = question->grab().toImage();
    EXPECT_FALSE(picture.isNull());
    EXPECT_GE(label->sizeHint().width(),
              label->fontMetrics().horizontalAdvance(QStringLiteral("Remove from <b>x</b>?")));
    if (qEnvironmentVariableIsSet("SOL_SHOTS"))
        picture.save(qEnvironmentVariable("SOL_SHOTS") + QStringLiteral("/remove-question.png"));

    QTest::keyClick(question, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_FALSE(section.confirmRemove());
    EXPECT_FALSE(section.working());
    EXPECT_EQ(idsIn("home"), before) << "nothing was removed";
}

} // namespace
