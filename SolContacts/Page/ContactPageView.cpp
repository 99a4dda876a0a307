#include "SolContacts/Page/ContactPageView.h"

#include "SolContacts/Page/FieldPanel.h"
#include "SolContacts/Page/HeadPhotoView.h"
#include "SolContacts/Page/LinkCapsule.h"
#include "SolContacts/Page/PageAddresses.h"
#include "SolContacts/Page/PageMetrics.h"
#include "SolContacts/Page/PagePanels.h"
#include "SolContacts/Page/PosterView.h"
#include "SolContacts/Widgets/CardText.h"
#include "SolContacts/Widgets/CircleStyle.h"
#include "SolContacts/Widgets/Fonts.h"
#include "SolContacts/Widgets/Icons.h"
#include "SolContacts/Widgets/PosterPalette.h"
#include "SolContacts/Widgets/RoundButton.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>
#include <QtMath>
#include <cmath>

namespace sol {

namespace {

QLabel* headerLabel(QWidget* parent, double size, QFont::Weight weight)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(fonts::ofSize(size, weight));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setWordWrap(true);
    return label;
}

// The height of the first maxLines lines of a label's text at a width, laid
// out as the label lays it out. A line is as tall as the tallest face it
// draws from: a character the label's font lacks comes from a fallback face,
// which may be taller, so lines are measured, not counted in the font's own
// line spacing.
int textHeight(const QLabel* label, int width, int maxLines)
{
    QString text = label->text();
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, label->font());
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(label->wordWrap() ? QTextOption::WordWrap : QTextOption::ManualWrap);
    layout.setTextOption(option);
    const qreal leading = QFontMetricsF(label->font()).leading();
    qreal height = -leading;
    int lines = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid() && lines < maxLines; line = layout.createLine()) {
        line.setLineWidth(width);
        height += leading + line.height();
        ++lines;
    }
    layout.endLayout();
    return lines == 0 ? 0 : qCeil(height);
}

int textWidth(const QLabel* label, int width)
{
    const QFontMetrics fm(label->font());
    return fm.boundingRect(QRect(0, 0, width, pagemetrics::measureBoxHeight), Qt::TextWordWrap | Qt::AlignHCenter,
                           label->text())
               .width()
           + pagemetrics::textSlack;
}

// The text as it fits in at most maxLines lines of the width: whole when it
// fits, else cut at the end of the last line with an ellipsis, so a long name
// never simply stops mid-word. Words too long for a line are broken anywhere.
QString fittedText(const QString& whole, const QFont& font, int width, int maxLines)
{
    const QFontMetrics fm(font);
    const QString ellipsis(QChar(0x2026));
    // A glyph that shows takes at least a pixel, so no more characters than
    // the lines have pixels can show. A longer text (a pasted page as a name)
    // is cut to that before anything is measured: measuring all of it would
    // hold the window for seconds.
    const qsizetype room = qsizetype(std::max(width, 1)) * (maxLines + 1);
    const bool cut = whole.size() > room;
    QString text = cut ? whole.left(room) : whole;
    if (cut && text.back().isHighSurrogate())
        text.chop(1);
    // The end of a cut text always shows the ellipsis, even where the part
    // kept happens to fit.
    const auto elide = [&](const QString& part) {
        const QString e = fm.elidedText(part, Qt::ElideRight, std::max(width, 0));
        if (!cut || e.endsWith(ellipsis))
            return e;
        return fm.elidedText(part, Qt::ElideRight, std::max(width - fm.horizontalAdvance(ellipsis), 0)) + ellipsis;
    };
    if (maxLines == 1 || width <= 0)
        return elide(text);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QList<QTextLine> lines;
    layout.beginLayout();
    // One line past the last one shown tells that the text goes on.
    for (QTextLine line = layout.createLine(); line.isValid() && lines.size() <= maxLines; line = layout.createLine()) {
        line.setLineWidth(width);
        lines.append(line);
    }
    layout.endLayout();
    if (lines.size() <= maxLines && !cut)
        return text;
    const int last = int(std::min<qsizetype>(lines.size(), maxLines)) - 1;
    QStringList shown;
    for (int i = 0; i < last; ++i)
        shown.append(text.mid(lines[i].textStart(), lines[i].textLength()).trimmed());
    shown.append(elide(text.mid(lines[last].textStart()).simplified()));
    return shown.join(QLatin1Char('\n'));
}

void setColor(QLabel* label, const QColor& color)
{
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
}

QString personPart(const QString& key)
{
    return key.section(QLatin1Char('|'), 0, 0, QString::SectionSkipEmpty);
}

// The keyboard cursor's tint: the accent colour, faint, with round corners,
// placed under the marked row so the row's text stays as it is.
class CursorMark : public QWidget
{
public:
    explicit CursorMark(QWidget* parent = nullptr) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor accent = palette().color(QPalette::Highlight);
        accent.setAlphaF(0.18);
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        p.drawRoundedRect(QRectF(rect()), pagemetrics::cursorMarkRadius, pagemetrics::cursorMarkRadius);
    }
};

// A little wider and taller than the row, inside the row's box.
QRect markRect(const QWidget* row)
{
    const QRect around = row->geometry().adjusted(-pagemetrics::cursorMarkOutsetX, -pagemetrics::cursorMarkOutsetY,
                                                  pagemetrics::cursorMarkOutsetX, pagemetrics::cursorMarkOutsetY);
    return row->parentWidget() ? around.intersected(row->parentWidget()->rect()) : around;
}

// The page's scroll area. Tab moves the keys on and scrolls to the widget
// that takes them; a widget that goes away with the keys (a row's value as
// its editor opens, a section of the extras rebuilt after a write) hands
// them on without moving the page: the widget next in the window's focus
// chain may be anywhere on it.
class PageScrollArea : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;

protected:
    bool focusNextPrevChild(bool next) override
    {
        const QWidget* from = QApplication::focusWidget();
        if (from && !from->isVisible())
            return QWidget::focusNextPrevChild(next);
        return QScrollArea::focusNextPrevChild(next);
    }
};

bool editsText(const QWidget* widget)
{
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget)
           || qobject_cast<const QPlainTextEdit*>(widget);
}

} // namespace

ContactPageView::ContactPageView(QWidget* parent) : QWidget(parent)
{
    m_poster = new PosterView(this);
    m_scroll = new PageScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(false);
    m_doc = new QWidget;
    m_scroll->setWidget(m_doc);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_doc->setAutoFillBackground(false);
    // The page itself takes focus for its row cursor; the scroll area gets
    // the keys the cursor does not use.
    setFocusPolicy(Qt::StrongFocus);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        // The room kept below the part in view goes once the user scrolls up.
        if (const int docHeight = documentHeight(); m_doc->height() > docHeight)
            m_doc->resize(m_doc->width(), docHeight);
        updateBands();
    });
    m_mark = new CursorMark(m_doc);

    m_photo = new HeadPhotoView(m_doc);
    m_name = headerLabel(m_doc, pagemetrics::nameFontSize, QFont::Bold);
    m_nickname = headerLabel(m_doc, pagemetrics::headLineFontSize, QFont::Normal);
    m_phonetic = headerLabel(m_doc, pagemetrics::phoneticFontSize, QFont::Normal);
    m_job = headerLabel(m_doc, pagemetrics::headLineFontSize, QFont::Normal);
    m_org = headerLabel(m_doc, pagemetrics::headLineFontSize, QFont::Normal);
    m_nickname->setWordWrap(false);
    m_phonetic->setWordWrap(false);
    m_phonetic->setTextInteractionFlags(Qt::TextSelectableByMouse);
    for (QLabel* label : {m_name, m_nickname, m_job, m_org}) {
        label->setToolTip(QStringLiteral("Double-click to edit"));
        label->installEventFilter(this);
    }
    const struct
    {
        RoundButton::Glyph glyph;
        const char* tip;
    } specs[] = {{RoundButton::Glyph::message, "Message"},
                 {RoundButton::Glyph::call, "Call"},
                 {RoundButton::Glyph::video, "FaceTime"},
                 {RoundButton::Glyph::mail, "Mail"}};
    for (const auto& s : specs) {
        auto* button = new RoundButton(s.glyph, QString::fromLatin1(s.tip), pagemetrics::actionGlyphSize, m_doc);
        connect(button, &RoundButton::openRequested, this, [](const QUrl& url) { page::openAddress(url); });
        m_actions.append(button);
    }
    m_addField = new QPushButton(icons::icon(icons::Glyph::plus), QStringLiteral("Add Field"), m_doc);
    m_addField->setFont(fonts::ofSize(pagemetrics::addFieldFontSize));
    connect(m_addField, &QPushButton::clicked, this, &ContactPageView::showAddMenu);

    // Return on the marked row edits it as a double click would.
    connect(this, &ContactPageView::rowEditRequested, this, [](FieldRow* row) {
        if (row)
            row->beginEditing();
    });

    m_extrasTimer = new QTimer(this);
    m_extrasTimer->setSingleShot(true);
    m_extrasTimer->setInterval(pagemetrics::extrasDelayMs);
    connect(m_extrasTimer, &QTimer::timeout, this, [this] {
        if (m_extras)
            m_extras->show();
        relayout();
    });
}

QList<FieldPanel*> ContactPageView::panels() const
{
    return m_panels.mid(0, m_panelCount);
}

QList<LinkCapsule*> ContactPageView::capsules() const
{
    QList<LinkCapsule*> out;
    for (LinkCapsule* c : m_capsules)
        if (!c->isHidden())
            out.append(c);
    return out;
}

bool ContactPageView::extrasShown() const
{
    return m_extras && !m_extras->isHidden();
}

void ContactPageView::configure(const ContactPage& page)
{
    const Person& person = page.person;
    const std::optional<ContactCard>& card = page.card;
    const bool same = m_personID == person.id();
    // The press that chose another person comes before the field's editor
    // hears that it lost the keys; without this the reload would drop it.
    if (!same)
        finishFieldEdits();
    m_personID = person.id();
    m_hasBirthday = card && card->birthday.has_value();
    m_onPoster = page.poster.has_value() && !page.poster->isNull();
    m_poster->set(page.poster, page.posterFocus);

    // Over a poster the page is dark whatever the window's appearance.
    // The window's own colours, read now: the window may have changed its
    // appearance since the page was made.
    const QPalette plain = parentWidget() ? parentWidget()->palette() : QApplication::palette();
    if (m_onPoster)
        setPalette(posterpalette::pagePalette(plain));
    else
        setPalette(QPalette()); // inherit, so later appearance changes reach the page

    m_photo->setVisible(!m_onPoster);
    m_photo->set(person.id(), card ? card->image : std::nullopt, card ? card->thumbnail : std::nullopt,
                 person.displayName());

    const QString fullName = card ? card->fullName() : QString();
    cardtext::setValue(m_name, fullName.isEmpty() ? person.displayName() : fullName);
    cardtext::setValue(m_nickname, card ? card->nickname : QString());
    if (!m_nickname->text().isEmpty())
        m_nickname->setText(QStringLiteral("\u201C%1\u201D").arg(m_nickname->text()));
    cardtext::setValue(m_phonetic, card ? card->phoneticName : QString());
    cardtext::setValue(m_job, card ? card->workLine() : person.jobTitle());
    cardtext::setValue(m_org, person.organization() == person.displayName() ? QString() : person.organization());
    setColor(m_name, m_onPoster ? posterpalette::text : plain.color(QPalette::WindowText));
    const QColor secondary = m_onPoster ? posterpalette::secondary : plain.color(QPalette::PlaceholderText);
    for (QLabel* label : {m_nickname, m_phonetic, m_job, m_org})
        setColor(label, secondary);
    for (QLabel* label : {m_name, m_nickname, m_phonetic, m_job, m_org}) {
        label->setVisible(!label->text().isEmpty());
        m_fullTexts[label] = label->text();
    }

    if (m_circle != page.circle || (!m_badge && page.circle)) {
        delete m_badge;
        m_badge = page.circle ? new CircleBadge(*page.circle, pagemetrics::badgeSize, m_doc) : nullptr;
        if (m_badge) {
            m_badge->setToolTip(badgeToolTip(*page.circle));
            m_badge->show();
        }
        m_circle = page.circle;
    }

    const page::ActionUrls urls = page::actionUrls(person, card);
    const std::optional<QUrl> actionUrls[] = {urls.message, urls.call, urls.video, urls.mail};
    for (int i = 0; i < pagemetrics::actionCount; ++i) {
        m_actions[i]->setUrl(actionUrls[i]);
        m_actions[i]->setOnPoster(m_onPoster);
    }

    const QList<LinkedAccount> links = card ? card->links : QList<LinkedAccount>();
    while (m_capsules.size() < links.size()) {
        auto* capsule = new LinkCapsule(m_doc);
        m_capsules.append(capsule);
    }
    for (int i = 0; i < m_capsules.size(); ++i) {
        if (i < links.size()) {
            m_capsules[i]->configure(links[i], m_onPoster);
            m_capsules[i]->show();
        } else {
            m_capsules[i]->hide();
        }
    }

    buildPanels(page);
    if (!same) {
        m_scroll->verticalScrollBar()->setValue(0);
        if (m_cursor)
            m_cursor = 0;
    }
    relayout();
    // After the new rows are placed. The same person shown again keeps the
    // page where the user has it, the mark on its row wherever that is now;
    // another person's page shows the cursor's row.
    if (m_cursor)
        QTimer::singleShot(0, this, [self = QPointer<ContactPageView>(this), same] {
            if (!self)
                return;
            if (same)
                self->markCursor();
            else
                self->showCursor();
        });
}

QList<FieldRow*> ContactPageView::visibleRows() const
{
    QList<FieldRow*> rows;
    for (FieldPanel* panel : panels())
        if (!panel->isHidden())
            rows.append(panel->rows());
    return rows;
}

int ContactPageView::rowCount() const
{
    int n = 0;
    for (FieldPanel* panel : panels())
        if (!panel->isHidden())
            n += panel->entryCount();
    return n;
}

FieldRow* ContactPageView::rowAt(int index)
{
    if (index < 0)
        return nullptr;
    for (FieldPanel* panel : panels()) {
        if (panel->isHidden())
            continue;
        if (index < panel->entryCount())
            return panel->rowFor(index);
        index -= panel->entryCount();
    }
    return nullptr;
}

void ContactPageView::keepCursorRow()
{
    int index = m_cursor.value_or(-1);
    for (FieldPanel* panel : m_panels) {
        const bool here = !panel->isHidden() && index >= 0 && index < panel->entryCount();
        panel->keepEntry(here ? std::optional<int>(index) : std::nullopt);
        if (!panel->isHidden())
            index -= panel->entryCount();
    }
}

void ContactPageView::updateBands()
{
    // Rows a little beyond the visible part are made too, so a scroll by a
    // page or a wheel turn finds them ready.
    if (!isVisible()) {
        // Not placed for real yet: the top rows of each panel, whatever
        // the sizes now.
        for (FieldPanel* panel : panels())
            panel->setBand(0, pagemetrics::unplacedRowBand);
        return;
    }
    const int margin = std::max(pagemetrics::rowBandMargin, m_scroll->viewport()->height());
    const int top = m_scroll->verticalScrollBar()->value() - margin;
    const int bottom = m_scroll->verticalScrollBar()->value() + m_scroll->viewport()->height() + margin;
    for (FieldPanel* panel : panels())
        panel->setBand(top - panel->y(), bottom - panel->y());
}

FieldRow* ContactPageView::markedRow() const
{
    return m_mark->isHidden() ? nullptr : m_marked.data();
}

void ContactPageView::markCursor()
{
    keepCursorRow();
    FieldRow* row = m_cursor ? rowAt(*m_cursor) : nullptr;
    m_marked = row;
    if (!row) {
        m_mark->hide();
        return;
    }
    m_mark->setParent(row->parentWidget());
    m_mark->setGeometry(markRect(row));
    m_mark->stackUnder(row);
    m_mark->show();
}

void ContactPageView::showCursor()
{
    markCursor();
    if (m_marked)
        m_scroll->ensureWidgetVisible(m_marked, 0, pagemetrics::cursorScrollRoom);
}

std::optional<int> ContactPageView::firstRowInSight() const
{
    const int top = m_scroll->verticalScrollBar()->value();
    const int bottom = top + m_scroll->viewport()->height();
    const int room = pagemetrics::cursorScrollRoom;
    std::optional<int> partly;
    int before = 0; // the entries of the panels above
    for (FieldPanel* panel : panels()) {
        if (panel->isHidden())
            continue;
        // Rows in sight have views: the band the page gives covers the view.
        for (FieldRow* row : panel->rows()) {
            const std::optional<int> entry = panel->entryOf(row);
            const int y = row->mapTo(m_doc, QPoint(0, 0)).y();
            if (!entry || y + row->height() <= top || y >= bottom)
                continue;
            if (y - room >= top && y + row->height() + room <= bottom)
                return before + *entry;
            if (!partly)
                partly = before + *entry;
        }
        before += panel->entryCount();
    }
    return partly;
}

void ContactPageView::keyPressEvent(QKeyEvent* event)
{
    const int count = rowCount();
    if (count == 0) {
        scrollByKey(event);
        return;
    }
    const int last = count - 1;
    const int at = std::min(last, m_cursor.value_or(0));
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        m_cursor = at;
        keepCursorRow();
        emit rowEditRequested(rowAt(at));
        event->accept();
        return;
    case Qt::Key_Down:
        m_cursor = std::min(last, at + 1);
        showCursor();
        event->accept();
        return;
    case Qt::Key_Up:
        m_cursor = std::max(0, at - 1);
        showCursor();
        event->accept();
        return;
    default: scrollByKey(event); return;
    }
}

void ContactPageView::scrollByKey(QKeyEvent* event)
{
    // The page moves its own scroll bar: a key handed down to the scroll
    // area would come back up here when the area does not use it, and round
    // again for ever. Keys the page has no use for go on to its parents.
    QScrollBar* bar = m_scroll->verticalScrollBar();
    const bool noModifier = !(event->modifiers()
                              & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    std::optional<QAbstractSlider::SliderAction> action;
    if (event->matches(QKeySequence::MoveToNextPage))
        action = QAbstractSlider::SliderPageStepAdd;
    else if (event->matches(QKeySequence::MoveToPreviousPage))
        action = QAbstractSlider::SliderPageStepSub;
    else if (noModifier && event->key() == Qt::Key_Down)
        action = QAbstractSlider::SliderSingleStepAdd;
    else if (noModifier && event->key() == Qt::Key_Up)
        action = QAbstractSlider::SliderSingleStepSub;
    if (!action) {
        QWidget::keyPressEvent(event);
        return;
    }
    bar->triggerAction(*action);
    event->accept();
}

void ContactPageView::takeFocusBack()
{
    m_focusBack = true;
    setFocus(Qt::OtherFocusReason);
    m_focusBack = false;
}

void ContactPageView::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // The focus a click gives comes before the press reaches the row under
    // the pointer: scrolling now would move another row there, and on a
    // long card hand the row's view to another entry. The focus a row's
    // editor gives back as it ends leaves the page where the user has it.
    const bool inPlace = event->reason() == Qt::MouseFocusReason || m_focusBack;
    if (!m_cursor && m_personID && rowCount() > 0)
        m_cursor = inPlace ? firstRowInSight() : std::optional<int>(0);
    if (inPlace)
        markCursor();
    else
        showCursor();
}

void ContactPageView::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    // Editing a row in a field, a menu or another window coming forward
    // leaves the mark where it is.
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason
        || editsText(QApplication::focusWidget()))
        return;
    m_cursor.reset();
    showCursor();
}

void ContactPageView::buildPanels(const ContactPage& page)
{
    QList<PanelModel> models = panelModels(page.person, page.card, page.pastJobs);
    // A panel with a row being edited stays the panel of its kind, so the
    // typing survives a reload that adds or removes a panel before it; when
    // the card no longer has an entry of that kind, the panel stays with the
    // entry as it was shown until the edit ends.
    for (int i = 0; i < m_panelCount; ++i) {
        FieldPanel* panel = m_panels[i];
        const std::optional<FieldKind> kind = panel->kind();
        if (!kind || !panel->editing())
            continue;
        const auto same = std::find_if(models.begin(), models.end(),
                                       [&](const PanelModel& m) { return m.kind == kind; });
        qsizetype at = same - models.begin();
        if (same == models.end()) {
            at = std::min<qsizetype>(i, models.size());
            models.insert(at, PanelModel{panel->title(), {}, kind});
        }
        if (at != i && at < m_panels.size())
            m_panels.swapItemsAt(i, int(at));
    }
    while (m_panels.size() < models.size()) {
        auto* panel = new FieldPanel(m_doc);
        panel->setOnEdit([self = QPointer<ContactPageView>(this)](const FieldEdit& e, QWidget* anchor) {
            if (self)
                self->send(e, anchor);
        });
        // The page takes the keys back from a row's editor, so its keyboard
        // cursor goes on working.
        panel->setOnFocusBack([self = QPointer<ContactPageView>(this)] {
            if (self)
                self->takeFocusBack();
        });
        m_panels.append(panel);
    }
    m_panelCount = int(models.size());
    for (int i = 0; i < m_panels.size(); ++i) {
        if (i < m_panelCount) {
            m_panels[i]->configure(models[i], m_onPoster);
            m_panels[i]->show();
        } else {
            m_panels[i]->hide();
        }
    }
}

void ContactPageView::finishFieldEdits()
{
    for (FieldPanel* panel : std::as_const(m_panels))
        for (FieldRow* row : panel->pool()) {
            if (row->editor())
                row->finishEditing(true);
            // A row's menu acts on the person it was opened on; it goes
            // with that person rather than act on the next one.
            for (QMenu* menu : row->findChildren<QMenu*>())
                menu->close();
        }
}

void ContactPageView::send(const FieldEdit& edit, QWidget* anchor)
{
    if (m_personID && m_onEdit)
        m_onEdit(edit, *m_personID, anchor);
}

void ContactPageView::setExtras(QWidget* extras, const QString& key)
{
    if (m_extras != extras) {
        if (m_extras)
            m_extras->hide();
        if (m_extras)
            m_extras->removeEventFilter(this);
        m_extras = extras;
        if (extras) {
            extras->setParent(m_doc);
            // The extras grow with what they hold (a longer note).
            extras->installEventFilter(this);
        }
    }
    if (!extras)
        return;
    const bool samePerson = m_extrasKey && personPart(*m_extrasKey) == personPart(key);
    m_extrasKey = key;
    if (samePerson) {
        if (!m_extrasTimer->isActive())
            extras->show();
    } else {
        extras->hide();
        m_extrasTimer->start();
    }
    relayout();
}

QList<std::pair<QString, FieldEdit>> ContactPageView::addMenuItems() const
{
    auto add = [](FieldKind kind) { return FieldEdit{FieldEdit::Popover{QuickEditMode{QuickEditMode::Add{kind}}}}; };
    QList<std::pair<QString, FieldEdit>> items = {
        {QStringLiteral("Phone"), add(FieldKind::phone)},
        {QStringLiteral("Email"), add(FieldKind::email)},
        {QStringLiteral("Address"), add(FieldKind::address)},
        {QStringLiteral("Web Address"), add(FieldKind::url)},
    };
    if (!m_hasBirthday)
        items.append(std::pair<QString, FieldEdit>(
            QStringLiteral("Birthday"), FieldEdit{FieldEdit::Popover{QuickEditMode{QuickEditMode::Birthday{}}}}));
    return items;
}

QStringList ContactPageView::addMenuTitles() const
{
    QStringList out;
    for (const auto& item : addMenuItems())
        out.append(item.first);
    return out;
}

void ContactPageView::showAddMenu()
{
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const auto& [title, edit] : addMenuItems())
        menu->addAction(title, this, [this, edit = edit] { send(edit, m_addField); });
    menu->popup(m_addField->mapToGlobal(QPoint(0, m_addField->height() + pagemetrics::addFieldMenuDrop)));
}

bool ContactPageView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_extras && event->type() == QEvent::LayoutRequest) {
        relayout();
        return false;
    }
    auto* label = qobject_cast<QLabel*>(watched);
    if (!label)
        return QWidget::eventFilter(watched, event);
    const FieldEdit names{FieldEdit::Popover{QuickEditMode{QuickEditMode::Names{}}}};
    if (event->type() == QEvent::MouseButtonDblClick) {
        send(names, label);
        return true;
    }
    if (event->type() == QEvent::ContextMenu) {
        auto* menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<QLabel> weak(label);
        menu->addAction(QStringLiteral("Edit Name and Work\u2026"), this, [this, weak, names] {
            if (weak)
                send(names, weak);
        });
        menu->addAction(QStringLiteral("Copy"), this,
                        [weak] { QApplication::clipboard()->setText(weak ? cardtext::valueOf(weak) : QString()); });
        menu->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ContactPageView::resizeEvent(QResizeEvent*)
{
    relayout();
}

void ContactPageView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    relayout();
}

QString ContactPageView::fullText(const QLabel* label) const
{
    return m_fullTexts.value(label, label->text());
}

void ContactPageView::fitText(QLabel* label, int width, int maxLines)
{
    // A page not shown yet has no real width to fit to.
    const QString fitted = isVisible() ? fittedText(fullText(label), label->font(), width, maxLines) : fullText(label);
    if (label->text() != fitted)
        label->setText(fitted);
}

int ContactPageView::documentHeight() const
{
    // What the page holds, and at least the part in view: the page does not
    // move under the user when what it shows grows shorter, for a moment (a
    // section of the extras rebuilt after a write) or for good. Another
    // person starts at the top, with no such room.
    const int view = m_scroll->viewport()->height();
    return std::max({m_contentHeight, view, m_scroll->verticalScrollBar()->value() + view});
}

void ContactPageView::relayout()
{
    using namespace pagemetrics;
    m_poster->setGeometry(rect());
    m_scroll->setGeometry(rect());
    const int viewWidth = m_scroll->viewport()->width();
    const int column = std::min(viewWidth - 2 * sideMargin, maxColumnWidth);
    const int photoSize = std::clamp(column - 2 * photoInset, minPhotoSize, maxPhotoSize);
    const int left = (viewWidth - column) / 2;

    int y = topMargin + photoSize;
    if (!m_photo->isHidden()) {
        m_photo->setGeometry((viewWidth - photoSize) / 2, topMargin, photoSize, photoSize);
        y += photoGap;
    }
    const int nameWidth = column - (m_circle ? badgeRoom : 0);
    fitText(m_name, nameWidth, nameMaxLines);
    const int h = std::max(nameMinHeight, textHeight(m_name, nameWidth, nameMaxLines));
    const int w = std::min(nameWidth, textWidth(m_name, nameWidth));
    m_name->setGeometry((viewWidth - w) / 2, y, w, h);
    if (m_badge)
        m_badge->setGeometry(m_name->geometry().right() + 1 + badgeGap,
                             y + (std::min(h, nameFirstLine) - badgeSize) / 2, badgeSize, badgeSize);
    y += h + nameGap;
    const struct
    {
        QLabel* label;
        int lines;
    } lines[] = {{m_nickname, 1}, {m_phonetic, 1}, {m_job, workLineMaxLines}, {m_org, workLineMaxLines}};
    for (const auto& line : lines) {
        if (line.label->isHidden())
            continue;
        fitText(line.label, column, line.lines);
        const int lh = std::max(QFontMetrics(line.label->font()).height(), textHeight(line.label, column, line.lines));
        line.label->setGeometry(left, y, column, lh);
        y += lh + lineGap;
    }
    y += actionsGap;

    int x = (viewWidth - actionRowWidth) / 2;
    for (RoundButton* b : m_actions) {
        b->setGeometry(x, y, actionSize, actionSize);
        x += actionSize + actionSpacing;
    }
    int bottom = y + actionSize;

    // Capsules break into centred lines of at most the column's width.
    QList<QList<LinkCapsule*>> capsuleLines;
    int lineWidth = 0;
    for (LinkCapsule* c : capsules()) {
        if (capsuleLines.isEmpty()
            || (!capsuleLines.last().isEmpty() && lineWidth + capsuleSpacing + c->fittingWidth() > column)) {
            capsuleLines.append(QList<LinkCapsule*>());
            lineWidth = -capsuleSpacing;
        }
        capsuleLines.last().append(c);
        lineWidth += capsuleSpacing + c->fittingWidth();
    }
    int top = bottom + capsulesGap;
    for (const auto& line : capsuleLines) {
        int width = -capsuleSpacing;
        for (LinkCapsule* c : line)
            width += c->fittingWidth() + capsuleSpacing;
        int cx = (viewWidth - width) / 2;
        for (LinkCapsule* c : line) {
            c->setGeometry(cx, top, c->fittingWidth(), capsuleHeight);
            cx += c->fittingWidth() + capsuleSpacing;
        }
        bottom = top + capsuleHeight;
        top += capsuleHeight + capsuleSpacing;
    }

    y = bottom + sectionGap;
    // A page not shown yet has no real width: its panels are measured in
    // full once it is shown.
    const FieldPanel::Measure measure = isVisible() ? FieldPanel::Measure::all : FieldPanel::Measure::top;
    for (FieldPanel* panel : panels()) {
        const int ph = panel->heightFor(column, measure);
        panel->setGeometry(left, y, column, ph);
        y += ph + panelGap;
    }
    m_addField->setGeometry(left, y, m_addField->sizeHint().width(), addFieldHeight);
    y += addFieldStep;
    if (m_extras && !m_extras->isHidden()) {
        const int eh = m_extras->hasHeightForWidth() ? m_extras->heightForWidth(column) : m_extras->sizeHint().height();
        m_extras->setGeometry(left, y, column, std::max(eh, 1));
        y += std::max(eh, 1) + sectionGap;
    }
    m_contentHeight = y;
    const int docHeight = documentHeight();
    if (m_doc->width() != viewWidth || m_doc->height() != docHeight)
        m_doc->resize(viewWidth, docHeight);
    updateBands();
    // The marked row may have moved or gone.
    if (!m_mark->isHidden()) {
        if (m_marked && !m_marked->isHidden())
            m_mark->setGeometry(markRect(m_marked));
        else
            m_mark->hide();
    }
}

} // namespace sol
