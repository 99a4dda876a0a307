#pragma once
// Paints the people table's rows: a heading's text, or a person's round
// picture or initials, name, second line (the organization, unless it is the
// name itself) and circle badge. Row heights are fixed: 44 for a person, 26
// for a heading.
#include <QStyledItemDelegate>

namespace sol {

class RowThumbnails;

class PeopleTableDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int personHeight = 44;
    static constexpr int headerHeight = 26;

    PeopleTableDelegate(RowThumbnails& thumbnails, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Where a person row places its parts, in a row of the given rect.
    struct Layout
    {
        QRectF avatar, badge, name, detail;
    };
    static Layout layout(const QRectF& row, bool hasBadge, bool hasDetail);
    // The second line of a person: the organization unless empty or the name.
    static QString detailText(const QString& displayName, const QString& organization);

private:
    RowThumbnails& m_thumbnails;
};

} // namespace sol
