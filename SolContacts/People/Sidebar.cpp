/*
 * Draws the sidebar's rows, turns clicks, arrow keys and drops into changes of the people list,
 * and keeps the highlighted row in step with that list. The list decides what is selected:
 * `choose` writes to it, and `followList` reads its key back after a choice, a rebuild of the rows
 * or a filter change. For a drop, the view finds the row's key and the dragged ids and signals
 * them to `Sidebar::dropped`, which picks trash, archive or an account. Only a move into an
 * account asks first.
 */
#include "SolContacts/People/Sidebar.h"

#include "SolContacts/Actions/ListAction.h"
#include "SolContacts/People/PeopleMetrics.h"
#include "SolContacts/People/PersonDrag.h"
#include "SolContacts/People/SidebarModel.h"
#include "SolContacts/Widgets/Appearance.h"
#include "SolContacts/Widgets/CardText.h"
#include "SolContacts/Widgets/CircleStyle.h"
#include "SolContacts/Widgets/ContactsWordmark.h"
#include "SolContacts/Widgets/Fonts.h"
#include "SolContacts/Widgets/Icons.h"
#include "SolContacts/Widgets/ListRows.h"
#include "SolContacts/Widgets/QuestionBox.h"
#include "SolContactsKit/PeopleList/PeopleList.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace sol {

namespace {

enum class Glyph { people, book, cloud, mail, find, trash, archive };

// The coordinates lie within a square of 16 units. drawArc counts in sixteenths of a degree,
// anticlockwise from the right, so 0 and 180 * 16 give the upper half of an ellipse: shoulders
// below a head. No pen is set here; the caller's is used.
void drawGlyph(QPainter& p, Glyph glyph)
{
    switch (glyph) {
    case Glyph::people:
        p.drawEllipse(QPointF(6, 5.5), 2.3, 2.3);
        p.drawArc(QRectF(1.5, 9, 9, 7), 0, 180 * 16);
        p.drawEllipse(QPointF(11.5, 6), 1.8, 1.8);
        p.drawArc(QRectF(9.5, 9.5, 5.5, 5), 0, 180 * 16);
        break;
    case Glyph::book:
        p.drawRoundedRect(QRectF(3, 2, 10, 12), 1.5, 1.5);
        p.drawEllipse(QPointF(8, 6.5), 1.7, 1.7);
        p.drawArc(QRectF(5, 9.5, 6, 4), 0, 180 * 16);
        break;
    case Glyph::cloud: {
        // arcTo takes whole degrees, and a negative sweep runs clockwise. The left lobe goes from
        // its bottom (3.5, 12) to its top (3.5, 7), the middle one from (4, 7) over the crown, and
        // the right one from (12.5, 7) down to (12.5, 12); closing the path draws the base.
        QPainterPath path;
        path.moveTo(4, 12);
        path.arcTo(QRectF(1, 7, 5, 5), 270, -180);
        path.arcTo(QRectF(4, 3.5, 7, 7), 180, -160);
        path.arcTo(QRectF(10, 7, 5, 5), 90, -180);
        path.closeSubpath();
        p.drawPath(path);
        break;
    }
    case Glyph::mail:
        p.drawRoundedRect(QRectF(2, 4, 12, 9), 1, 1);
        p.drawPolyline(QPolygonF({QPointF(2.5, 4.5), QPointF(8, 9), QPointF(13.5, 4.5)}));
        break;
    case Glyph::find:
        p.drawEllipse(QPointF(7, 7), 4, 4);
        p.drawLine(QPointF(10, 10), QPointF(14, 14));
        break;
    case Glyph::trash:
        p.drawLine(QPointF(2.5, 4), QPointF(13.5, 4));
        p.drawLine(QPointF(6, 4), QPointF(6.5, 2));
        p.drawLine(QPointF(6.5, 2), QPointF(9.5, 2));
        p.drawLine(QPointF(9.5, 2), QPointF(10, 4));
        p.drawPolyline(QPolygonF({QPointF(4, 4), QPointF(5, 14), QPointF(11, 14), QPointF(12, 4)}));
        break;
    case Glyph::archive:
        p.drawRect(QRectF(2, 3, 12, 3));
        p.drawPolyline(QPolygonF({QPointF(3, 6), QPointF(3, 13.5), QPointF(13, 13.5), QPointF(13, 6)}));
        p.drawLine(QPointF(6.5, 8.5), QPointF(9.5, 8.5));
        break;
    }
}

// Our own line drawings, for systems whose icon theme lacks the names.
QIcon drawn(Glyph glyph)
{
    const QColor ink(0, 122, 204);
    return icons::drawnIcon([glyph, ink](int side) {
        return icons::lineDrawing(side, ink, peoplemetrics::sidebarSymbolStroke, 1.0,
                                  [glyph](QPainter& p) { drawGlyph(p, glyph); });
    });
}

QIcon rowIcon(const SidebarModel::Row& row)
{
    // Made once per glyph: rows are painted often.
    static QHash<int, QIcon> made;
    // Icons are looked up by glyph alone, so a glyph must go with one theme name: a second name
    // for the same glyph would get the icon made for the first.
    auto themed = [](const char* name, Glyph glyph) {
        auto it = made.find(int(glyph));
        if (it == made.end())
            it = made.insert(int(glyph), QIcon::fromTheme(QString::fromLatin1(name), drawn(glyph)));
        return *it;
    };
    switch (row.kind) {
    case SidebarModel::Kind::all: return themed("system-users", Glyph::people);
    case SidebarModel::Kind::account:
        switch (sidebar::symbol(row.accountName)) {
        case sidebar::AccountSymbol::cloud: return themed("folder-cloud", Glyph::cloud);
        case sidebar::AccountSymbol::google: return themed("internet-mail", Glyph::mail);
        case sidebar::AccountSymbol::generic: return themed("x-office-address-book", Glyph::book);
        }
        break;
    case SidebarModel::Kind::findDuplicates: return themed("edit-find", Glyph::find);
    case SidebarModel::Kind::trash: return themed("user-trash", Glyph::trash);
    case SidebarModel::Kind::archive: return themed("archive-manager", Glyph::archive);
    default: break;
    }
    // Kinds without a symbol get a null icon. Its pixmap is null too, which paint checks before
    // tinting, as a painter cannot begin on it.
    return {};
}

// Rows: icon or badge, title, and the count at the trailing end in the
// secondary colour; headings small and bold; the row under a drag of people
// lit with the accent colour.
class SidebarDelegate : public QStyledItemDelegate
{
public:
    // The view is the delegate's parent and so deletes it; the model is only referred to and must
    // be there whenever a row is painted.
    SidebarDelegate(SidebarModel& model, SidebarView& view) : QStyledItemDelegate(&view), m_model(model), m_view(view)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        const auto kind = SidebarModel::Kind(index.data(SidebarModel::kindRole).toInt());
        return QSize(peoplemetrics::sidebarRowWidth, kind == SidebarModel::Kind::header
                                                         ? peoplemetrics::sidebarHeaderHeight
                                                         : peoplemetrics::sidebarRowHeight);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The row is read straight from the model's list by number, so an index that does not fit
        // the list has to be turned away first.
        if (!listrows::holds(&m_model, index, m_model.rows().size()))
            return;
        const SidebarModel::Row& row = m_model.rows()[index.row()];
        const QPalette& palette = option.palette;
        // One pixel is left free above and below, so the fills of two neighbouring rows stay two
        // pixels apart.
        const QRectF rect =
            QRectF(option.rect).adjusted(peoplemetrics::sidebarFillInsetX, 1, -peoplemetrics::sidebarFillInsetX, -1);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (row.kind == SidebarModel::Kind::header) {
            painter->setFont(fonts::ofSize(peoplemetrics::sidebarHeaderFontSize, QFont::Bold));
            painter->setPen(palette.color(QPalette::PlaceholderText));
            painter->drawText(
                rect.adjusted(peoplemetrics::sidebarHeaderIndent, 0, 0, -peoplemetrics::sidebarHeaderBottom),
                Qt::AlignLeft | Qt::AlignBottom, row.title);
            // Each way out after save() needs its restore(), or this row's font and pen would
            // carry over to whatever is painted next.
            painter->restore();
            return;
        }
        const bool selected = option.state & QStyle::State_Selected;
        const bool focused = appearance::hasKeyboard(option.widget);
        const bool lit = m_view.dropTarget() && *m_view.dropTarget() == row.key;
        if (selected || lit) {
            // The selection goes before the drag's light: a selected row under a drag keeps its
            // usual fill, any other gets the highlight colour at a quarter of its strength.
            QColor fill = selected ? appearance::selectionFill(palette, focused) : palette.color(QPalette::Highlight);
            if (!selected)
                fill.setAlphaF(0.25f);
            painter->setPen(Qt::NoPen);
            painter->setBrush(fill);
            painter->drawRoundedRect(rect, peoplemetrics::rowFillRadius, peoplemetrics::rowFillRadius);
        }
        const QColor ink = selected ? appearance::selectionText(palette, focused) : palette.color(QPalette::WindowText);
        const QRectF glyph(rect.left() + peoplemetrics::sidebarGlyphLeft,
                           rect.center().y() - peoplemetrics::sidebarGlyphSize / 2.0, peoplemetrics::sidebarGlyphSize,
                           peoplemetrics::sidebarGlyphSize);
        if (row.circle) {
            paintCircleBadge(*painter, glyph, *row.circle);
        } else {
            // On the accent fill a coloured symbol vanishes: it takes the
            // text's colour there, as the title does.
            const double dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
            // Asked for at the device's pixel ratio to stay sharp: a symbol 16 wide at a ratio of
            // 2 may have 32 pixels.
            QPixmap symbol = rowIcon(row).pixmap(glyph.size().toSize(), dpr);
            if (selected && focused && !symbol.isNull()) {
                QPainter tint(&symbol);
                // SourceIn keeps the symbol's transparency and replaces its colour, so the strokes
                // take the ink and the space around them stays clear.
                tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
                tint.fillRect(QRect(QPoint(0, 0), symbol.size()), ink);
            }
            // The pixmap may come smaller than asked for. Its size is turned back into logical
            // units, 32 pixels at a ratio of 2 being 16, and it is centred in the glyph's square,
            // not stretched to fill it.
            const QSizeF shown = QSizeF(symbol.size()) / symbol.devicePixelRatioF();
            painter->drawPixmap(QRectF(glyph.center() - QPointF(shown.width(), shown.height()) / 2, shown), symbol,
                                QRectF(QPointF(0, 0), QSizeF(symbol.size())));
        }
        QFont font = fonts::ofSize(peoplemetrics::sidebarRowFontSize);
        painter->setFont(font);
        const QFontMetricsF metrics(font);
        // Stays zero for a row without a count, which leaves its title the whole width up to the
        // right margin.
        double countWidth = 0;
        if (!row.count.isEmpty()) {
            QFont digits = font;
            painter->setFont(digits);
            countWidth = QFontMetricsF(digits).horizontalAdvance(row.count) + peoplemetrics::sidebarCountRight;
            QColor secondary = selected ? ink : palette.color(QPalette::PlaceholderText);
            painter->setPen(secondary);
            painter->drawText(rect.adjusted(0, 0, -peoplemetrics::sidebarCountRight, 0),
                              Qt::AlignRight | Qt::AlignVCenter, row.count);
            painter->setFont(font);
        }
        painter->setPen(row.kind == SidebarModel::Kind::findDuplicates && !selected ? palette.color(QPalette::Link)
                                                                                    : ink);
        // countWidth already includes one margin, and another is taken off here. With a margin of
        // 8 and digits 20 wide, countWidth is 28 and the title ends 36 before the edge: 8 of
        // margin, 20 of digits and a gap of 8.
        const QRectF text = rect.adjusted(peoplemetrics::sidebarTitleLeft, 0,
                                          -peoplemetrics::sidebarCountRight - countWidth, 0);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                          metrics.elidedText(row.title, Qt::ElideRight, text.width()));
        painter->restore();
    }

private:
    SidebarModel& m_model;
    SidebarView& m_view;
};

} // namespace

// The view takes drops but starts no drags. Qt's own drop indicator is off because the delegate
// lights the target row itself.
SidebarView::SidebarView(QWidget* parent) : QListView(parent)
{
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DropOnly);
}

void SidebarView::setDropTarget(const std::optional<QString>& key)
{
    // Move events keep coming while the pointer stays on one row; only a change of target is worth
    // a repaint. The whole viewport is then updated, since both the row left and the row entered
    // look different.
    if (m_dropTarget == key)
        return;
    m_dropTarget = key;
    viewport()->update();
}

// Empty when no row lies under the point, when the row takes no drops, or when the model is of
// another type. The drag and drop handlers treat all three as a refusal.
std::optional<QString> SidebarView::targetAt(const QPoint& pos) const
{
    const auto* rows = qobject_cast<const SidebarModel*>(model());
    const QModelIndex index = indexAt(pos);
    if (!rows || !index.isValid() || !rows->isDropTarget(index.row()))
        return std::nullopt;
    return rows->rows()[index.row()].key;
}

bool SidebarView::copies(const QString& key, Qt::KeyboardModifiers modifiers) const
{
    // Only accounts copy. Many window managers keep Alt for themselves, so
    // Ctrl asks for a copy as well.
    if (key == sidebar::trashKey || key == sidebar::hiddenKey)
        return false;
    return modifiers & (Qt::AltModifier | Qt::ControlModifier);
}

// Lets the base class pick the next row and, if that is a heading, goes on in the same direction.
// With row 2 current and a heading at 3, Down gives row 4; with row 1 current and a heading at 0,
// Up finds nothing and stays on 1.
QModelIndex SidebarView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex next = QListView::moveCursor(action, modifiers);
    const auto* rows = qobject_cast<const SidebarModel*>(model());
    auto choosable = [rows](int row) {
        return row >= 0 && row < rows->rows().size() && rows->rows()[row].kind != SidebarModel::Kind::header;
    };
    // A missing model must be tested first, because choosable reads through the pointer.
    if (!rows || !next.isValid() || choosable(next.row()))
        return next;
    // Without a current row its number is -1, so the search then goes down.
    const int step = next.row() < currentIndex().row() ? -1 : 1;
    for (int row = next.row(); row >= 0 && row < rows->rowCount(); row += step)
        if (choosable(row))
            return rows->index(row);
    // Nothing to choose that way: stay.
    return currentIndex();
}

void SidebarView::dragEnterEvent(QDragEnterEvent* event)
{
    if (!event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    dragMoveEvent(event);
}

void SidebarView::dragMoveEvent(QDragMoveEvent* event)
{
    const std::optional<QString> key = event->mimeData()->hasText() ? targetAt(event->position().toPoint())
                                                                    : std::nullopt;
    // Passed on even when empty, so the light goes out as soon as the drag leaves a row that takes
    // people.
    setDropTarget(key);
    if (!key) {
        event->ignore();
        return;
    }
    // Worked out again at each move, so pressing or releasing Ctrl or Alt during the drag changes
    // the action offered.
    event->setDropAction(copies(*key, event->modifiers()) ? Qt::CopyAction : Qt::MoveAction);
    event->accept();
}

void SidebarView::dragLeaveEvent(QDragLeaveEvent* event)
{
    setDropTarget(std::nullopt);
    event->accept();
}

void SidebarView::dropEvent(QDropEvent* event)
{
    // No leave event follows a drop, so the light has to be put out here. The target is found
    // again from the drop's own position and does not depend on the light.
    setDropTarget(std::nullopt);
    const std::optional<QString> key = targetAt(event->position().toPoint());
    // This is the first look at what the text says: until now any text at all could light a row.
    const QStringList ids = key ? parsePersonDragText({event->mimeData()->text()}) : QStringList();
    // A drop that names nobody is refused, so the source sees it was not taken.
    if (ids.isEmpty()) {
        event->ignore();
        return;
    }
    const bool copy = copies(*key, event->modifiers());
    // The source is told what was done through the drop action, so it is set before accepting and
    // before listeners act on the signal.
    event->setDropAction(copy ? Qt::CopyAction : Qt::MoveAction);
    event->accept();
    emit peopleDropped(ids, *key, copy);
}

Sidebar::Sidebar(PeopleList& list, std::function<void()> onPick, QWidget* parent)
    : QWidget(parent), m_list(list), m_onPick(std::move(onPick)), m_model(new SidebarModel(list, this)),
      m_view(new SidebarView)
{
    // The view was made without a parent; adding it to this layout hands it to the sidebar, which
    // then deletes it.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(peoplemetrics::sidebarLeftMargin, peoplemetrics::sidebarTopMargin, 0, 0);
    layout->setSpacing(peoplemetrics::sidebarSpacing);
    layout->addWidget(new ContactsWordmark(peoplemetrics::wordmarkSize));
    // Has to come before the connection to selectionModel() below: setting a model gives the view
    // a new selection model, and a connection to an earlier one would hear nothing.
    m_view->setModel(m_model);
    m_view->setItemDelegate(new SidebarDelegate(*m_model, *m_view));
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A sidebar sits on the window's colour, not on a list's white.
    m_view->viewport()->setBackgroundRole(QPalette::Window);
    m_view->setAutoFillBackground(false);
    layout->addWidget(m_view, 1);

    connect(m_view, &QAbstractItemView::clicked, this, &Sidebar::clicked);
    connect(m_view, &SidebarView::peopleDropped, this, &Sidebar::dropped);
    // m_syncing marks changes made by followList itself, which must not count as a choice by the
    // user.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& index) {
        // Arrow keys choose as they go; a click is handled by clicked().
        if (m_syncing || QApplication::mouseButtons() != Qt::NoButton || !index.isValid())
            return;
        const QString key = index.data(SidebarModel::keyRole).toString();
        // A row without a key stands for nothing to show, and choosing the key already selected
        // would only repeat work.
        if (!key.isEmpty() && key != sidebar::selectionKey(m_list))
            choose(key);
    });
    // New rows may put the selected key at another number, so the highlight is looked up again by
    // key.
    connect(m_model, &SidebarModel::rebuilt, this, &Sidebar::followList);
    connect(m_model, &QAbstractItemModel::modelReset, this, &Sidebar::followList);
    // The signals can share this loop only while they have the same signature, as the braces need
    // one common type.
    for (auto signal : {&PeopleList::accountFilterChanged, &PeopleList::circleFilterChanged,
                        &PeopleList::showingHiddenChanged, &PeopleList::showingTrashChanged})
        connect(&list, signal, this, &Sidebar::followList);
    // Nothing has been signalled yet, so the first highlight is set by hand.
    followList();
}

void Sidebar::followList()
{
    const int row = m_model->rowOfKey(sidebar::selectionKey(m_list));
    // currentChanged is emitted from within the calls below; without this flag it would come back
    // as a new choice.
    m_syncing = true;
    // clearSelection leaves the current index where it was. If the same key's row comes back
    // later, it is current but not selected, which is why the branch below tests both.
    if (row < 0)
        m_view->selectionModel()->clearSelection();
    else if (m_view->currentIndex().row() != row || !m_view->selectionModel()->isRowSelected(row, {}))
        m_view->selectionModel()->setCurrentIndex(m_model->index(row), QItemSelectionModel::ClearAndSelect);
    m_syncing = false;
}

void Sidebar::clicked(const QModelIndex& index)
{
    if (!listrows::holds(m_model, index, m_model->rows().size()))
        return;
    const SidebarModel::Row& row = m_model->rows()[index.row()];
    if (row.kind == SidebarModel::Kind::findDuplicates) {
        emit findDuplicatesRequested();
        // The click has moved the highlight to this row, but it is a command, not a place: the
        // highlight goes back to what the list shows.
        followList();
        return;
    }
    if (!row.key.isEmpty())
        choose(row.key);
}

void Sidebar::choose(const QString& key)
{
    // The order matters: the list changes first, the highlight is then read from it, and the
    // callback comes last so that it finds both up to date.
    sidebar::select(m_list, key);
    followList();
    if (m_onPick)
        m_onPick();
}

void Sidebar::dropped(const QStringList& ids, const QString& key, bool copy)
{
    if (key == sidebar::trashKey) {
        // Sent before the action starts, while the people are still where they were, so listeners
        // can prepare for the rows to go.
        emit peopleLeaving(ids);
        dropOnTrash(ids);
    } else if (key == sidebar::hiddenKey) {
        emit peopleLeaving(ids);
        dropOnArchive(ids);
    } else {
        // The row is needed only for its title in the question. If no row has this key any more,
        // the key itself is shown as the name.
        const int row = m_model->rowOfKey(key);
        moveOrCopy(ids, key, row >= 0 ? m_model->rows()[row].title : key, copy);
    }
}

// Copying starts at once, while moving first asks and starts only when the question is answered
// with Move.
void Sidebar::moveOrCopy(const QStringList& ids, const QString& accountID, const QString& accountName, bool copy)
{
    PeopleList* list = &m_list;
    // Moved out of the account shown, they leave the list.
    const bool leaving = !copy && list->accountFilter() && *list->accountFilter() != accountID;
    QPointer<Sidebar> self(this);
    // Holds copies of all it needs, because for a move it is called after this function has
    // returned.
    auto run = [list, ids, accountID, copy, leaving, self] {
        // With account A shown, a move to B takes people out of the list. With no account filter,
        // with B itself shown, or for a copy, nobody leaves and nothing is announced.
        if (leaving && self)
            emit self->peopleLeaving(ids);
        startListAction(*list, [list, ids, accountID, copy] { return list->edits().move(ids, accountID, copy); });
    };
    if (copy) {
        run();
        return;
    }
    const QString account = cardtext::shown(accountName);
    // The account's name is filled in last, after the number, so a percent sign followed by a
    // digit within the name is not taken for a placeholder.
    const QString question = ids.size() == 1 ? QStringLiteral("Move this person to %1?").arg(account)
                                             : QStringLiteral("Move %1 people to %2?").arg(ids.size()).arg(account);
    auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Move"), question, QMessageBox::NoButton, this);
    box->setInformativeText(QStringLiteral("They'll be only in %1, with everything from their other cards, notes "
                                           "included. Their cards in other accounts go to the Trash, so you can "
                                           "restore them.\n\nTo add a copy and leave them where they are, hold Alt "
                                           "or Ctrl while you drag.")
                                .arg(account));
    cardtext::makePlain(box);
    QPushButton* move = box->addButton(QStringLiteral("Move"), QMessageBox::AcceptRole);
    // The cards in the other accounts go to the Trash: Return keeps them.
    questions::prepare(*box, box->addButton(QMessageBox::Cancel));
    box->setWindowModality(Qt::ApplicationModal);
    // The box deletes itself once closed, so each question is a new box and none may be used again
    // after its answer.
    box->setAttribute(Qt::WA_DeleteOnClose);
    // finished comes however the box is closed. Only the Move button runs the action; Cancel or
    // Escape leaves everybody where they are.
    connect(box, &QMessageBox::finished, this, [box, move, run] {
        if (box->clickedButton() == move)
            run();
    });
    m_question = box;
    // open() returns at once, unlike exec(), so the drop event that led here ends without waiting
    // for the answer.
    box->open();
}

void Sidebar::dropOnTrash(const QStringList& ids)
{
    PeopleList* list = &m_list;
    // The action captures the ids by value and the list by pointer, not the sidebar, so it does
    // not need the sidebar to go on.
    startListAction(m_list, [list, ids] { return list->edits().moveToTrash(ids); });
}

void Sidebar::dropOnArchive(const QStringList& ids)
{
    if (ids.isEmpty())
        return;
    // List and ids are parameters, not captures, so they stay in the coroutine's frame after this
    // function returns and the lambda is gone.
    [](PeopleList* list, QStringList ids) -> QCoro::Task<void> {
        for (const QString& id : ids) {
            // People are hidden one after another, and each has its own try: if the second of
            // three fails, its error is set on the list and the third is still hidden.
            try {
                auto task = list->edits().setHidden(true, id);
                co_await std::move(task);
            } catch (const std::exception& e) {
                list->setActionError(errorText(e));
            }
        }
    }(&m_list, ids);
}

} // namespace sol
