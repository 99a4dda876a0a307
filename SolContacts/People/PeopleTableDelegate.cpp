/*
 * Draws one row of the people table at a time, either a heading or a person, straight from the
 * model's row list instead of through item data roles. Painting a person first settles the second
 * line, then asks the static layout function for the rectangles, and fills those with picture,
 * badge and text. The table calls the same two static helpers to find the badge under the pointer,
 * so drawing and hit testing agree only while both pass the same inputs.
 */
#include "SolContacts/People/PeopleTableDelegate.h"

#include "SolContacts/People/PeopleMetrics.h"
#include "SolContacts/People/PeopleTableModel.h"
#include "SolContacts/People/RowThumbnails.h"
#include "SolContacts/Widgets/Appearance.h"
#include "SolContacts/Widgets/Avatar.h"
#include "SolContacts/Widgets/CardText.h"
#include "SolContacts/Widgets/CircleStyle.h"
#include "SolContacts/Widgets/Fonts.h"
#include "SolContacts/Widgets/ListRows.h"

#include <QApplication>
#include <QPainter>

namespace sol {

PeopleTableDelegate::PeopleTableDelegate(RowThumbnails& thumbnails, QObject* parent)
    : QStyledItemDelegate(parent), m_thumbnails(thumbnails)
{
}

QString PeopleTableDelegate::detailText(const QString& displayName, const QString& organization)
{
    // An empty result also selects the one-line layout, in which the name is centred.
    return organization.isEmpty() || organization == displayName ? QString() : organization;
}

// The badge rectangle is filled in even without a badge, whereas the detail rectangle stays null
// when there is no second line.
PeopleTableDelegate::Layout PeopleTableDelegate::layout(const QRectF& row, bool hasBadge, bool hasDetail)
{
    const double x = row.x(), y = row.y(), w = row.width(), h = row.height();
    using namespace peoplemetrics;
    Layout l;
    l.avatar = QRectF(x + avatarLeft, y + (h - avatarSize) / 2, avatarSize, avatarSize);
    l.badge = QRectF(x + w - rowBadgeRight, y + (h - rowBadgeSize) / 2, rowBadgeSize, rowBadgeSize);
    // Without a badge the text may run on to the row's right padding.
    const double right = hasBadge ? l.badge.left() - rowBadgeGap : x + w - rowPaddingRight;
    // A very narrow row would give a negative width here; it is held at 0.
    const double t = std::max(0.0, right - (x + rowTextLeft));
    if (hasDetail) {
        // The two lines meet around the row's middle: in a 44-pixel row at y 0 the name ends at 22
        // and the detail starts detailLineGap below that.
        l.name = QRectF(x + rowTextLeft, y + h / 2 - nameLineHeight, t, nameLineHeight);
        l.detail = QRectF(x + rowTextLeft, y + h / 2 + detailLineGap, t, detailLineHeight);
    } else {
        l.name = QRectF(x + rowTextLeft, y + (h - nameLineHeight) / 2, t, nameLineHeight);
    }
    return l;
}

QSize PeopleTableDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    return QSize(peoplemetrics::minRowWidth,
                 index.data(PeopleTableModel::headerRole).toBool() ? headerHeight : personHeight);
}

void PeopleTableDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const PeopleTableModel*>(index.model());
    if (!model || !listrows::holds(model, index, model->rows().size()))
        return;
    const PeopleTableModel::Row& row = model->rows()[index.row()];
    const QPalette& palette = option.palette;
    painter->save();
    if (row.isHeader()) {
        // The table also paints a heading floating over person rows, so the fill has to cover what
        // lies beneath.
        painter->fillRect(option.rect, palette.color(QPalette::Base));
        painter->setFont(fonts::ofSize(peoplemetrics::sectionFontSize, QFont::DemiBold));
        painter->setPen(palette.color(QPalette::PlaceholderText));
        painter->drawText(
            QRectF(option.rect).adjusted(peoplemetrics::sectionTitleIndent, 0, -peoplemetrics::sectionTitleIndent, 0),
            Qt::AlignLeft | Qt::AlignVCenter, cardtext::shown(row.header->title()));
        // This branch returns early and so needs its own restore to match the save above.
        painter->restore();
        return;
    }

    const Person& person = *row.person;
    const bool selected = option.state & QStyle::State_Selected;
    const bool focused = appearance::hasKeyboard(option.widget);
    // The view has the style fill a chosen row in the accent before it asks
    // for the row; left there, it shows around the quiet pill of a list
    // without the keyboard as a thin accent outline. The row is ours alone.
    painter->fillRect(option.rect, palette.color(QPalette::Base));
    if (selected) {
        // One pixel is left free above and below, so a 44-pixel row gets a 42-pixel pill and
        // neighbouring chosen rows stay apart.
        const QRectF pill =
            QRectF(option.rect).adjusted(peoplemetrics::rowFillInsetX, 1, -peoplemetrics::rowFillInsetX, -1);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(appearance::selectionFill(palette, focused));
        painter->drawRoundedRect(pill, peoplemetrics::rowFillRadius, peoplemetrics::rowFillRadius);
    }
    const QString detail = detailText(person.displayName(), person.organization());
    const Layout l = layout(QRectF(option.rect), person.circle().has_value(), !detail.isEmpty());

    // When a picture arrives later, the model reports the person's row as changed and the row is
    // painted again.
    avatar::paintCached(*painter, l.avatar, m_thumbnails.image(person.id()), avatar::initials(person.displayName()));
    if (person.circle())
        paintCircleBadge(*painter, l.badge, *person.circle());

    const QColor text = selected ? appearance::selectionText(palette, focused) : palette.color(QPalette::Text);
    // The second line follows the name's colour, slightly faded, only on a chosen row with the
    // keyboard; otherwise it keeps the placeholder colour.
    QColor secondary = selected && focused ? text : palette.color(QPalette::PlaceholderText);
    if (selected && focused)
        secondary.setAlphaF(0.8f);
    QFont nameFont = fonts::ofSize(peoplemetrics::nameFontSize);
    painter->setFont(nameFont);
    painter->setPen(text);
    // Measured with the very font set on the painter, or the shortened name would not fit its
    // rectangle.
    const QFontMetricsF nameMetrics(nameFont);
    painter->drawText(l.name, Qt::AlignLeft | Qt::AlignVCenter,
                      cardtext::shown(nameMetrics.elidedText(person.displayName(), Qt::ElideRight, l.name.width())));
    if (!detail.isEmpty()) {
        QFont detailFont = fonts::ofSize(peoplemetrics::detailFontSize);
        painter->setFont(detailFont);
        painter->setPen(secondary);
        painter->drawText(
            l.detail, Qt::AlignLeft | Qt::AlignVCenter,
            cardtext::shown(QFontMetricsF(detailFont).elidedText(detail, Qt::ElideRight, l.detail.width())));
    }
    painter->restore();
}

} // namespace sol
