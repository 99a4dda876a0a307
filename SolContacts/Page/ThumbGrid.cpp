/*
 * Shows photos as square cells, reusing one pool of PhotoThumb children across calls to setItems.
 * New items go into the cells first, then place computes the column count and cell side from the
 * current width and sets each cell's geometry; a resize runs the same step. heightForWidth repeats
 * that arithmetic so layouts reserve the height place will fill. Clicks and menu choices pass
 * through the callbacks kept by setActions, and an unset callback does nothing.
 */
#include "SolContacts/Page/ThumbGrid.h"

#include "SolContacts/Page/PageMetrics.h"

#include <QMenu>

namespace sol {

ThumbGrid::ThumbGrid(int columns, int minColumnWidth, int spacing, int margin, QWidget* parent)
    : QWidget(parent), m_columns(columns), m_minColumnWidth(minColumnWidth), m_spacing(spacing), m_margin(margin)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QStringList ThumbGrid::menuTitles()
{
    // showMenu picks titles by position (0, 1 and 3), so a change of order here must be made there
    // too.
    return {QStringLiteral("Set as Poster"), QStringLiteral("Set as Contact Photo"), QString(),
            QStringLiteral("Delete Photo")};
}

void ThumbGrid::setActions(Action onClick, Action onSetPoster, Action onSetContactPhoto, Action onDelete)
{
    m_onClick = std::move(onClick);
    m_onSetPoster = std::move(onSetPoster);
    m_onSetContactPhoto = std::move(onSetContactPhoto);
    m_onDelete = std::move(onDelete);
}

void ThumbGrid::setItems(const QList<PhotoItem>& items)
{
    m_items = items;
    // The pool grows and does not shrink: going from 5 photos to 3 keeps 5 cells and hides the
    // last two, which cells() then leaves out.
    while (m_cells.size() < m_items.size()) {
        auto* cell = new PhotoThumb(this);
        connect(cell, &PhotoThumb::clicked, this, [this](const PhotoItem& item) {
            if (m_onClick)
                m_onClick(item);
        });
        connect(cell, &PhotoThumb::menuRequested, this, &ThumbGrid::showMenu);
        m_cells.append(cell);
    }
    for (qsizetype i = 0; i < m_cells.size(); ++i) {
        if (i < m_items.size()) {
            m_cells[i]->setItem(m_items[i]);
            m_cells[i]->show();
        } else {
            m_cells[i]->hide();
        }
    }
    updateGeometry();
    place();
}

QList<PhotoThumb*> ThumbGrid::cells() const
{
    return m_cells.mid(0, m_items.size());
}

int ThumbGrid::columnsFor(int width) const
{
    if (m_columns > 0)
        return m_columns;
    const int inner = width - 2 * m_margin;
    // n columns have n - 1 gaps, so one spacing is added before dividing: inner 320, minimum 100
    // and spacing 10 give 330 / 110 = 3.
    return std::max(1, (inner + m_spacing) / (m_minColumnWidth + m_spacing));
}

int ThumbGrid::heightForWidth(int width) const
{
    // With no rows, the rows - 1 below would take away a gap that isn't there.
    if (m_items.isEmpty())
        return 2 * m_margin;
    const int columns = columnsFor(width);
    const int side = std::max(pagemetrics::minThumbSide, (width - 2 * m_margin - (columns - 1) * m_spacing) / columns);
    // Rounds up so a part-filled last row counts: 7 photos in 3 columns give 9 / 3 = 3 rows.
    const int rows = int((m_items.size() + columns - 1) / columns);
    return 2 * m_margin + rows * side + (rows - 1) * m_spacing;
}

QSize ThumbGrid::sizeHint() const
{
    const int w = m_columns > 0 ? pagemetrics::stripHintWidth : 4 * m_minColumnWidth + 3 * m_spacing + 2 * m_margin;
    return QSize(w, heightForWidth(w));
}

void ThumbGrid::resizeEvent(QResizeEvent*)
{
    place();
}

void ThumbGrid::place()
{
    const int columns = columnsFor(width());
    const int side = std::max(pagemetrics::minThumbSide,
                              (width() - 2 * m_margin - (columns - 1) * m_spacing) / columns);
    // Left over pixels go to the sides, so the grid stays centred.
    const int used = columns * side + (columns - 1) * m_spacing;
    const int left = (width() - used) / 2;
    for (qsizetype i = 0; i < m_items.size() && i < m_cells.size(); ++i) {
        const int row = int(i / columns);
        const int column = int(i % columns);
        m_cells[i]->setGeometry(left + column * (side + m_spacing), m_margin + row * (side + m_spacing), side, side);
    }
    const int needed = heightForWidth(width());
    // A new minimum height can cause another resize, which comes back here; the comparison ends
    // that once the height has settled.
    if (minimumHeight() != needed)
        setMinimumHeight(needed);
}

void ThumbGrid::showMenu(const PhotoItem& item, const QPoint& globalPos)
{
    // popup returns while the menu is still open, so each action captures its own copy of the
    // item, and the menu deletes itself on closing.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QStringList titles = menuTitles();
    menu->addAction(titles[0], this, [this, item] {
        if (m_onSetPoster)
            m_onSetPoster(item);
    });
    menu->addAction(titles[1], this, [this, item] {
        if (m_onSetContactPhoto)
            m_onSetContactPhoto(item);
    });
    menu->addSeparator();
    menu->addAction(titles[3], this, [this, item] {
        if (m_onDelete)
            m_onDelete(item);
    });
    menu->popup(globalPos);
}

} // namespace sol
