/*
 * Paints a row of notches, one for no circle and one for each circle, above child widgets for the
 * title, the suggestion and a message. The person's circle, the counts and the free room are asked
 * of the PeopleList whenever they are needed; the picker itself keeps just the person's id, the
 * suggestion and the last message. A click or the "Use" button goes to pick(), which starts a
 * write or explains what is full. Changes in the list come back through refresh(), which updates
 * the texts, places the rows and repaints.
 */
#include "SolContacts/Editor/CirclePicker.h"

#include "SolContacts/Editor/CirclesHelp.h"
#include "SolContacts/Editor/EditorMetrics.h"
#include "SolContacts/Widgets/CircleStyle.h"
#include "SolContacts/Widgets/Fonts.h"
#include "SolContactsKit/Model/UnicodeText.h"
#include "SolContactsKit/PeopleList/PeopleList.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <cmath>

namespace sol {

namespace {

QLabel* caption(QWidget* parent, QFont::Weight weight = QFont::Normal)
{
    auto* label = new QLabel(parent);
    // Reasons and error messages are shown letter for letter; with automatic detection, text that
    // looks like markup would be rendered as such.
    label->setTextFormat(Qt::PlainText);
    label->setFont(fonts::ofSize(editormetrics::pickerCaptionFontSize, weight));
    return label;
}

} // namespace

int suggestionPercent(double confidence)
{
    // 0.876 gives 88 and 1.4 is held at 100. NaN and infinity are sorted out first, since
    // converting them to int is undefined.
    const double v = std::round(confidence * 100);
    if (!std::isfinite(v))
        return 0;
    return int(std::clamp(v, 0.0, 100.0));
}

CirclePicker::CirclePicker(PeopleList& list, QString personID, std::optional<CircleSuggestion> suggestion,
                           QWidget* parent)
    : QWidget(parent), m_list(list), m_personID(std::move(personID)), m_suggestion(std::move(suggestion))
{
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::RichText);
    m_help = new QToolButton(this);
    m_help->setAutoRaise(true);
    m_help->setText(QStringLiteral("?"));
    m_help->setToolTip(QStringLiteral("What are circles?"));
    connect(m_help, &QToolButton::clicked, this, [this] {
        emit helpRequested();
        // The help opens as a sheet over the window; its own Done closes it.
        auto* sheet = new QDialog(this);
        // The sheet deletes itself when closed, and the help inside goes with it, so each click
        // can make a new one. open() returns at once, so nothing here may count on the sheet being
        // finished.
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->setWindowModality(Qt::WindowModal);
        auto* layout = new QVBoxLayout(sheet);
        auto* help = new CirclesHelp(sheet);
        layout->addWidget(help);
        connect(help, &CirclesHelp::done, sheet, &QDialog::accept);
        sheet->resize(CirclesHelp::minimumWidth + editormetrics::helpSheetExtra,
                      CirclesHelp::minimumHeight + editormetrics::helpSheetExtra);
        sheet->open();
    });

    m_suggestionRow = new QWidget(this);
    auto* row = new QHBoxLayout(m_suggestionRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(editormetrics::suggestionSpacing);
    auto* sparkle = caption(m_suggestionRow, QFont::Bold);
    sparkle->setText(QStringLiteral("\u2726"));
    sparkle->setStyleSheet(QStringLiteral("color: #a259d9"));
    m_suggestionLabel = caption(m_suggestionRow, QFont::DemiBold);
    m_reasons = caption(m_suggestionRow);
    m_reasons->setForegroundRole(QPalette::PlaceholderText);
    m_reasons->setWordWrap(true);
    m_use = new QPushButton(QStringLiteral("Use"), m_suggestionRow);
    m_use->setFlat(true);
    m_use->setFont(fonts::ofSize(editormetrics::pickerCaptionFontSize));
    connect(m_use, &QPushButton::clicked, this, [this] {
        // Looked up at the time of the click, because setPerson() can replace or clear the
        // suggestion while the button stays the same.
        if (m_suggestion)
            pick(m_suggestion->circle);
    });
    row->addWidget(sparkle);
    row->addWidget(m_suggestionLabel);
    row->addWidget(m_reasons, 1);
    row->addSpacing(editormetrics::useButtonGap);
    row->addWidget(m_use);

    m_messageLabel = caption(this);
    m_messageLabel->setWordWrap(true);
    m_messageLabel->setStyleSheet(QStringLiteral("color: #e07b00"));

    // The three signals share one type, which lets a loop connect them. What the picker shows
    // depends on the person and on the counts of the circles, so a change made elsewhere must
    // redraw it too.
    for (auto signal : {&PeopleList::peopleChanged, &PeopleList::circleCountsChanged, &PeopleList::byIDChanged})
        connect(&list, signal, this, &CirclePicker::refresh);
    refresh();
}

void CirclePicker::setPerson(const QString& personID, std::optional<CircleSuggestion> suggestion)
{
    // A message belongs to the person it was raised for. The same person with a new suggestion
    // keeps it.
    if (personID != m_personID)
        m_message.reset();
    m_personID = personID;
    m_suggestion = std::move(suggestion);
    refresh();
}

// The notches from left to right: no circle first, then allContactCircles() backwards. The list is
// built once, and its indexes are what notchRect(), painting and hit tests share.
const QList<std::optional<ContactCircle>>& CirclePicker::order()
{
    static const QList<std::optional<ContactCircle>> notches = [] {
        QList<std::optional<ContactCircle>> out{std::nullopt};
        const QList<ContactCircle>& all = allContactCircles();
        for (auto it = all.crbegin(); it != all.crend(); ++it)
            out.append(*it);
        return out;
    }();
    return notches;
}

double CirclePicker::notchDiameter(std::optional<ContactCircle> c)
{
    if (!c)
        return editormetrics::noCircleNotchDiameter;
    // The smaller the raw value, the larger the disc: raw value 1 adds six steps to the size of
    // the "no circle" notch, raw value 3 adds four.
    return editormetrics::noCircleNotchDiameter + editormetrics::notchDiameterStep * (6 - (rawValue(*c) - 1));
}

// The list may answer for m_personID with a person whose own id differs; edits and room checks use
// that person's id. An id the list doesn't know is passed on as it is.
QString CirclePicker::leadID() const
{
    const std::optional<Person> person = m_list.person(m_personID);
    return person ? person->id() : m_personID;
}

std::optional<ContactCircle> CirclePicker::current() const
{
    // Nothing comes back both for a person in no circle and for one the list doesn't know, so the
    // two look alike in the picker.
    const std::optional<Person> person = m_list.person(m_personID);
    return person ? person->circle() : std::nullopt;
}

bool CirclePicker::room(std::optional<ContactCircle> c) const
{
    return m_list.edits().hasRoom(c, leadID());
}

std::optional<QString> CirclePicker::message() const
{
    return m_message;
}

// Moves the person to the circle, or to none, if there is room, and else leaves a message naming
// the full circle. The write runs as a coroutine after this returns; the selected notch changes
// once the list reports the new circle, not here.
void CirclePicker::pick(std::optional<ContactCircle> c)
{
    if (room(c)) {
        m_message.reset();
        refresh();
        // The lambda captures nothing and takes all it needs as parameters, which are copied into
        // the coroutine. Captures would die with the temporary lambda at the end of this
        // statement, while the write may still be running.
        [](QPointer<CirclePicker> self, QPointer<PeopleList> list, std::optional<ContactCircle> c, QString id,
           WriteQueue queue) -> QCoro::Task<void> {
            try {
                // Holds its own copies of the circle and id, because a queue may call it later,
                // when the picker shows another person. Without a queue it runs straight away on
                // the list.
                const Write write = [c, id](PeopleList& l) { return l.edits().setCircle(c, id); };
                auto writing = queue ? queue(id, write) : write(*list);
                co_await std::move(writing);
            } catch (const Error& e) {
                // The message is shown in the picker only if it still exists and still shows the
                // person the write was for.
                if (self && self->leadID() == id) {
                    self->m_message = e.message();
                    self->refresh();
                } else if (list) {
                    // The picker shows someone else by now, or has closed:
                    // the window says whose circle stayed as it was.
                    const std::optional<Person> person = list->person(id);
                    list->setActionError(
                        person ? QStringLiteral("Couldn't change the circle of %1: %2")
                                     .arg(text::isolatedIfSteering(person->displayName()), e.message())
                               : QStringLiteral("Couldn't change the circle: ") + e.message());
                }
            }
        }(QPointer<CirclePicker>(this), QPointer<PeopleList>(&m_list), c, leadID(), m_queue);
        return;
    }
    if (!c)
        return;
    // Name the circle that is actually full: the first one at c or farther
    // out that has a limit, does not count the person yet and is at it.
    const std::optional<ContactCircle> cur = current();
    ContactCircle full = *c;
    for (ContactCircle outer : allContactCircles()) {
        // Skips circles further in than c, and those that already count the person. Someone at raw
        // value 5 who picks 2 is tested against 2, 3 and 4; 5 and beyond hold them already. For
        // someone in no circle, all from c outwards are tested.
        if (rawValue(outer) < rawValue(*c) || (cur && rawValue(outer) >= rawValue(*cur)))
            continue;
        const std::optional<int> cap = limit(outer);
        if (cap && m_list.edits().count(outer) >= *cap) {
            full = outer;
            break;
        }
    }
    m_message = QStringLiteral("Your %1 is full (%2 of %3). Move someone out of it first.")
                    .arg(badge(full))
                    .arg(m_list.edits().count(full))
                    .arg(limit(full).value_or(0));
    refresh();
}

QString CirclePicker::suggestionText() const
{
    return suggestionShown() ? m_suggestionLabel->text() : QString();
}

bool CirclePicker::suggestionShown() const
{
    // isHidden() tells whether the row itself was hidden. isVisible() would also be false while
    // the window around it isn't shown yet, which would spoil the layout and size hints worked out
    // before then.
    return !m_suggestionRow->isHidden();
}

QString CirclePicker::notchToolTip(std::optional<ContactCircle> c) const
{
    if (!c)
        return QStringLiteral("No circle");
    return title(*c) + QStringLiteral(": ") + blurb(*c) + (room(c) ? QString() : QStringLiteral(" Full."));
}

QString CirclePicker::countText(std::optional<ContactCircle> c) const
{
    // No circle, or one without a limit, has no count to show; a blank stands in for it. Otherwise
    // 12 people with a limit of 15 read "12/15".
    if (!c || !limit(*c))
        return QStringLiteral(" ");
    return QStringLiteral("%1/%2").arg(m_list.edits().count(*c)).arg(*limit(*c));
}

// Brings the child widgets in line with the list and the members. Visibility is settled before
// layoutRows(), which skips hidden rows; updateGeometry() then tells the parent that the wanted
// height may differ, and update() repaints the notches.
void CirclePicker::refresh()
{
    const std::optional<ContactCircle> cur = current();
    if (cur)
        m_title->setText(QStringLiteral("<b>%1</b> <span style=\"color: palette(placeholder-text)\">%2</span>")
                             .arg(title(*cur).toHtmlEscaped(), blurb(*cur).toHtmlEscaped()));
    else
        m_title->setText(QStringLiteral("<span style=\"color: gray\">Not in a circle</span>"));
    // A person in no circle differs from any suggested one, so the row shows; it goes once the
    // person is in the suggested circle.
    const bool showSuggestion = m_suggestion && cur != m_suggestion->circle;
    m_suggestionRow->setVisible(showSuggestion);
    if (m_suggestion) {
        m_suggestionLabel->setText(QStringLiteral("Suggests %1 \u00B7 %2%")
                                       .arg(title(m_suggestion->circle))
                                       .arg(suggestionPercent(m_suggestion->confidence)));
        m_reasons->setText(m_suggestion->reasons.join(QStringLiteral(", ")));
        m_reasons->setVisible(!m_suggestion->reasons.isEmpty());
        m_use->setEnabled(room(m_suggestion->circle));
        m_suggestionRow->setToolTip(
            QStringLiteral("A guess from tone and how often you're in touch (%1). Your choice always wins.")
                .arg(m_suggestion->source));
    }
    m_messageLabel->setText(m_message.value_or(QString()));
    m_messageLabel->setVisible(m_message.has_value());
    layoutRows();
    updateGeometry();
    update();
}

// Slots share the width evenly unless that makes them narrower than the minimum. Then the gap
// turns negative and they overlap, so that the last still ends at the right edge: five slots of at
// least 40 in a width of 180 get a gap of (180 - 200) / 4 = -5, and the last runs from 140 to 180.
QRectF CirclePicker::notchRect(int index) const
{
    const int n = int(order().size());
    const double slot = std::max(editormetrics::minNotchWidth, double(width()) / n);
    const double gap = n > 1 ? (width() - slot * n) / (n - 1) : 0;
    return {index * (slot + gap), editormetrics::pickerPadding, slot, double(editormetrics::notchAreaHeight)};
}

// Adds up the same rows and gaps that layoutRows() places, plus the bottom padding; the two must
// be changed together or rows get cut off. The message wraps, so its height depends on the width.
int CirclePicker::heightForWidth(int width) const
{
    using namespace editormetrics;
    int h = pickerPadding + notchAreaHeight + pickerRowGap + m_title->sizeHint().height();
    if (!m_suggestionRow->isHidden())
        h += pickerRowGap + m_suggestionRow->sizeHint().height();
    if (!m_messageLabel->isHidden())
        h += pickerRowGap + m_messageLabel->heightForWidth(width);
    return h + pickerPadding;
}

QSize CirclePicker::sizeHint() const
{
    return {editormetrics::pickerWidth, heightForWidth(editormetrics::pickerWidth)};
}

void CirclePicker::resizeEvent(QResizeEvent*)
{
    layoutRows();
}

void CirclePicker::layoutRows()
{
    int y = editormetrics::pickerPadding + editormetrics::notchAreaHeight + editormetrics::pickerRowGap;
    const int th = m_title->sizeHint().height();
    m_title->setGeometry(0, y, width() - editormetrics::helpButtonRoom, th);
    // Centres the button on the title's height: a title 20 high and a button 16 high put it 2
    // below the title's top.
    m_help->setGeometry(width() - editormetrics::helpButtonRight, y + (th - editormetrics::helpButtonSize) / 2,
                        editormetrics::helpButtonSize, editormetrics::helpButtonSize);
    y += th;
    if (!m_suggestionRow->isHidden()) {
        y += editormetrics::pickerRowGap;
        const int sh = m_suggestionRow->sizeHint().height();
        m_suggestionRow->setGeometry(0, y, width(), sh);
        y += sh;
    }
    if (!m_messageLabel->isHidden()) {
        y += editormetrics::pickerRowGap;
        m_messageLabel->setGeometry(0, y, width(), m_messageLabel->heightForWidth(width()));
    }
}

void CirclePicker::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor secondary = palette().color(QPalette::PlaceholderText);
    const QColor primary = palette().color(QPalette::WindowText);
    const std::optional<ContactCircle> cur = current();
    const QList<std::optional<ContactCircle>>& notches = order();
    using namespace editormetrics;
    const double discCentreY = pickerPadding + notchDiscHeight / 2.0;
    // The bars first, so the discs sit on them.
    for (int i = 0; i + 1 < notches.size(); ++i) {
        QColor bar = secondary;
        bar.setAlphaF(0.3f);
        const QRectF a = notchRect(i);
        const QRectF b = notchRect(i + 1);
        // The bar runs from the right edge of one disc to the left edge of the next. With centres
        // at 30 and 90 and diameters of 10 and 14 it starts at 35 and is 90 - 7 - 30 - 5 = 48
        // wide.
        p.fillRect(
            QRectF(a.center().x() + notchDiameter(notches[i]) / 2, discCentreY - notchBarWidth / 2,
                   b.center().x() - notchDiameter(notches[i + 1]) / 2 - a.center().x() - notchDiameter(notches[i]) / 2,
                   notchBarWidth),
            bar);
    }
    for (int i = 0; i < notches.size(); ++i) {
        const std::optional<ContactCircle> c = notches[i];
        const QRectF slot = notchRect(i);
        const double d = notchDiameter(c);
        const QRectF disc(slot.center().x() - d / 2, discCentreY - d / 2, d, d);
        const bool selected = c == cur;
        const QColor tone = c ? color(*c) : secondary;
        const bool hasRoom = room(c);
        // The fill marks the person's own circle and the ring tells whether there is room: a full
        // one gets a faint dashed grey ring. The dash lengths count in pen widths, so they grow
        // with the ring.
        p.setBrush(selected ? tone : QColor(Qt::transparent));
        QColor border = hasRoom ? tone : secondary;
        if (!hasRoom)
            border.setAlphaF(0.4f);
        QPen pen(border, notchRingWidth);
        if (!hasRoom)
            pen.setDashPattern({1.5, 1.5});
        p.setPen(pen);
        // A pen draws half its width on either side of the line, so the ellipse is drawn in by
        // that half and the ring stays within the disc's diameter.
        p.drawEllipse(disc.adjusted(notchRingWidth / 2, notchRingWidth / 2, -notchRingWidth / 2, -notchRingWidth / 2));
        if (!c) {
            p.setPen(QPen(selected ? QColor(Qt::white) : secondary, noCircleCrossWidth));
            const QPointF m = disc.center();
            const double a = noCircleCrossReach;
            p.drawLine(m + QPointF(-a, -a), m + QPointF(a, a));
            p.drawLine(m + QPointF(-a, a), m + QPointF(a, -a));
        }
        // From here y walks down the slot through badge, count and suggestion mark, each in a band
        // of fixed height, so the texts line up across notches whatever their disc size.
        double y = pickerPadding + notchDiscHeight + notchRowGap;
        p.setFont(fonts::ofSize(notchBadgeFontSize, selected ? QFont::Bold : QFont::Normal));
        p.setPen(selected ? primary : secondary);
        p.drawText(QRectF(slot.left(), y, slot.width(), notchBadgeHeight), Qt::AlignCenter,
                   c ? badge(*c) : QStringLiteral("\u2013"));
        y += notchBadgeHeight + notchRowGap;
        p.setFont(fonts::ofSize(notchSmallFontSize));
        p.setPen(secondary);
        p.drawText(QRectF(slot.left(), y, slot.width(), notchCountHeight), Qt::AlignCenter, countText(c));
        y += notchCountHeight + notchRowGap;
        // The mark stays on the suggested notch even when the person is already in that circle and
        // the suggestion row is hidden.
        if (m_suggestion && c == m_suggestion->circle) {
            p.setFont(fonts::ofSize(notchSmallFontSize, QFont::Bold));
            p.setPen(QColor(0xa2, 0x59, 0xd9));
            p.drawText(QRectF(slot.left(), y, slot.width(), notchMarkHeight), Qt::AlignCenter,
                       QStringLiteral("\u2726"));
        }
    }
}

void CirclePicker::mousePressEvent(QMouseEvent* event)
{
    // The notches are painted, not widgets, so the hit test goes through notchRect(), the same as
    // painting. Where narrow slots overlap, the left one takes the click; a press outside them
    // goes to the base class.
    for (int i = 0; i < order().size(); ++i)
        if (notchRect(i).contains(event->position())) {
            pick(order()[i]);
            return;
        }
    QWidget::mousePressEvent(event);
}

bool CirclePicker::event(QEvent* event)
{
    // One widget tooltip couldn't tell the notches apart, so the text is chosen by position.
    // Returning true ends the event here; between or below the notches QWidget handles it as
    // usual.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        for (int i = 0; i < order().size(); ++i)
            if (notchRect(i).contains(help->pos())) {
                QToolTip::showText(help->globalPos(), notchToolTip(order()[i]), this);
                return true;
            }
    }
    return QWidget::event(event);
}

} // namespace sol
