#pragma once
// Photo cells laid out in square columns, a fixed number of them or as many
// as fit a minimum width; each cell gets the photo context menu.
#include "SolContacts/Page/PhotoThumb.h"

#include <QList>
#include <QStringList>
#include <QWidget>

namespace sol {

class ThumbGrid : public QWidget
{
    Q_OBJECT

public:
    using Action = PhotoAction;

    // columns > 0: that many columns; else as many as fit minColumnWidth.
    ThumbGrid(int columns, int minColumnWidth, int spacing, int margin, QWidget* parent = nullptr);

    void setItems(const QList<PhotoItem>& items);
    const QList<PhotoItem>& items() const { return m_items; }
    QList<PhotoThumb*> cells() const;
    void setActions(Action onClick, Action onSetPoster, Action onSetContactPhoto, Action onDelete);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    // The context menu's titles, in order ("" for the divider).
    static QStringList menuTitles();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int columnsFor(int width) const;
    void place();
    void showMenu(const PhotoItem& item, const QPoint& globalPos);

    int m_columns;
    int m_minColumnWidth;
    int m_spacing;
    int m_margin;
    QList<PhotoItem> m_items;
    QList<PhotoThumb*> m_cells;
    Action m_onClick, m_onSetPoster, m_onSetContactPhoto, m_onDelete;
};

} // namespace sol
