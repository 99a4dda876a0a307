#include "SolContacts/Page/FieldRow.h"

#include "SolContacts/Page/PageAddresses.h"
#include "SolContacts/Page/PageMetrics.h"
#include "SolContacts/Page/PageTyping.h"
#include "SolContacts/Widgets/CardText.h"
#include "SolContacts/Widgets/Fonts.h"
#include "SolContacts/Widgets/PosterPalette.h"
#include "SolContacts/Widgets/RoundButton.h"
#include "SolContacts/Widgets/ServiceLogo.h"
#include "SolContactsKit/Model/ExLabel.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

namespace sol {

using namespace pagemetrics;

namespace {

// E-mail and web addresses are shown in the order they are used; postal
// addresses and dates read as words.
cardtext::Kind valueKind(std::optional<FieldKind> kind)
{
    return kind == FieldKind::email || kind == FieldKind::url ? cardtext::Kind::address : cardtext::Kind::words;
}

void setTextColor(QLabel* label, const QColor& color)
{
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
}

// A label keeps to its one line and column: a longer one ("ex-anniversary")
// ends in an ellipsis instead of being cut mid-letter. What the label's
// actions use stays the whole label.
void fitLabel(QLabel* label)
{
    const QString full = cardtext::valueOf(label);
    if (full.isEmpty())
        return;
    // A row not laid out yet keeps the whole label until it has a width.
    const QString fitted = label->width() > 0 ? label->fontMetrics().elidedText(full, Qt::ElideRight, label->width())
                                              : full;
    cardtext::setPlain(label, cardtext::shown(fitted));
}

QColor secondary(const QWidget* w, bool onPoster)
{
    return onPoster ? posterpalette::secondary : w->palette().color(QPalette::PlaceholderText);
}

// Fainter than the label: an entry that no longer reaches the person.
QColor tertiary(const QWidget* w, bool onPoster)
{
    QColor c = secondary(w, onPoster);
    c.setAlphaF(c.alphaF() * 0.6f);
    return c;
}

// The labels a kind's entries may take; none for the birthday.
QStringList labelsOf(FieldKind kind)
{
    switch (kind) {
    case FieldKind::phone: return ContactDraft::phoneLabels();
    case FieldKind::email: return ContactDraft::emailLabels();
    case FieldKind::url: return ContactDraft::urlLabels();
    case FieldKind::address: return ContactDraft::addressLabels();
    case FieldKind::birthday: return {};
    }
    return {};
}

bool inlineKind(std::optional<FieldKind> kind)
{
    return kind == FieldKind::phone || kind == FieldKind::email || kind == FieldKind::url;
}

} // namespace

FieldRow::FieldRow(QWidget* parent) : QWidget(parent)
{
    m_label = new QLabel(this);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setFont(fonts::ofSize(valueFontSize));
    m_label->installEventFilter(this);
    m_value = new QLabel(this);
    m_value->setTextFormat(Qt::PlainText);
    m_value->setFont(fonts::ofSize(valueFontSize));
    m_value->setWordWrap(true);
    m_value->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_value->installEventFilter(this);
    m_logo = new QLabel(this);
    m_open = new QPushButton(QStringLiteral("Open"), this);
    m_open->setFont(fonts::ofSize(openButtonFontSize));
    connect(m_open, &QPushButton::clicked, this, &FieldRow::openLink);
    const struct
    {
        RoundButton::Glyph glyph;
        const char* tip;
    } specs[] = {{RoundButton::Glyph::call, "Call"},
                 {RoundButton::Glyph::message, "Message"},
                 {RoundButton::Glyph::video, "FaceTime"}};
    for (const auto& s : specs) {
        auto* button = new RoundButton(s.glyph, QString::fromLatin1(s.tip), rowButtonGlyphSize, this);
        connect(button, &RoundButton::openRequested, this, [](const QUrl& url) { page::openAddress(url); });
        m_buttons.append(button);
    }
    m_singleClick = new QTimer(this);
    m_singleClick->setSingleShot(true);
    m_singleClick->setInterval(QApplication::doubleClickInterval());
    connect(m_singleClick, &QTimer::timeout, this, &FieldRow::openValue);
}

void FieldRow::configure(const PanelRow& row, std::optional<FieldKind> kind)
{
    // An open editor survives a reload, with what the user typed: the panel
    // gives the row the entry it edits as the card holds it now (another
    // program may have written it anew), or the entry as shown when the card
    // no longer holds it. What the edit changes stays the entry as shown.
    if (m_editor && (row.type == PanelRow::Type::link || kind != m_kind))
        dropEditor();
    m_kind = kind;
    m_row = row;
    m_url.reset();
    m_logo->hide();
    m_open->hide();
    for (RoundButton* b : m_buttons)
        b->hide();
    setTextColor(m_value, m_onPoster ? posterpalette::text : palette().color(QPalette::WindowText));
    setTextColor(m_label, secondary(this, m_onPoster));
    m_value->setCursor(Qt::IBeamCursor);
    switch (row.type) {
    case PanelRow::Type::phone: {
        cardtext::setValue(m_label, row.item.label.isEmpty() ? QStringLiteral("phone") : row.item.label);
        cardtext::setValue(m_value, row.item.value, cardtext::Kind::address);
        const QString digits = page::phoneDigits(row.item.value);
        const QString schemes[] = {QStringLiteral("tel"), QStringLiteral("sms"), QStringLiteral("facetime")};
        for (int i = 0; i < phoneButtonCount; ++i) {
            m_buttons[i]->setUrl(page::schemeUrl(schemes[i], digits));
            m_buttons[i]->setOnPoster(m_onPoster);
            m_buttons[i]->show();
        }
        break;
    }
    case PanelRow::Type::link: {
        m_label->setText(displayName(row.link.service));
        cardtext::setValue(m_value, row.link.cleanHandle());
        const QColor tint = m_onPoster ? posterpalette::text
                                       : brandColor(row.link.service).value_or(palette().color(QPalette::WindowText));
        m_logo->setPixmap(serviceLogoPixmap(row.link.service, logoSize, tint, devicePixelRatioF()));
        m_logo->show();
        m_open->show();
        break;
    }
    case PanelRow::Type::text:
        cardtext::setValue(m_label, row.item.label);
        cardtext::setValue(m_value, row.item.value, valueKind(kind));
        m_url = row.url;
        if (m_url) {
            setTextColor(m_value, m_onPoster ? posterpalette::link : palette().color(QPalette::Link));
            m_value->setCursor(Qt::PointingHandCursor);
        }
        break;
    }
    applyFormerLook();
    if (m_editor)
        m_value->hide();
    layoutChildren();
}

void FieldRow::applyFormerLook()
{
    if (!m_row || m_row->type == PanelRow::Type::link)
        return;
    const bool former = m_row->item.isFormer();
    if (former) {
        setTextColor(m_value, tertiary(this, m_onPoster));
        setTextColor(m_label, tertiary(this, m_onPoster));
    }
    // Dimmed, yet they still work: a former number may still be called.
    for (RoundButton* b : m_buttons) {
        if (former) {
            auto* effect = new QGraphicsOpacityEffect(b);
            effect->setOpacity(0.35);
            b->setGraphicsEffect(effect);
        } else if (b->graphicsEffect()) {
            b->setGraphicsEffect(nullptr);
        }
    }
}

void FieldRow::setOnPoster(bool onPoster)
{
    m_onPoster = onPoster;
}

int FieldRow::heightFor(int width) const
{
    if (m_row && m_row->type == PanelRow::Type::phone)
        return phoneRowHeight;
    const bool link = m_row && m_row->type == PanelRow::Type::link;
    const int m = std::max(minValueWidth,
                           width - (link ? linkValueLeft : valueLeft) - (m_open->isHidden() ? 0 : openButtonRoom));
    // The text the label lays out: the shown form, whose marks have no
    // width yet keep a last space from hanging past the line's end.
    const QRect box = QFontMetrics(m_value->font())
                          .boundingRect(QRect(0, 0, m, measureBoxHeight), Qt::TextWordWrap | Qt::AlignLeft,
                                        m_value->text());
    return std::max(minRowHeight, box.height());
}

int FieldRow::heightOf(const PanelRow& row, int width, std::optional<FieldKind> kind)
{
    return heightOf(row, width, kind, Metrics());
}

FieldRow::Metrics::Metrics()
    : value(fonts::ofSize(valueFontSize)), maxWidth(value.maxWidth()), lineHeight(value.height())
{
    m_ascii.fill(-1);
}

int FieldRow::Metrics::widthBound(const QString& text) const
{
    // The font's widest glyph is often far wider than any letter, so a
    // bound from it fails for values of twenty-odd characters; the letters'
    // own advances, each measured once, give a close one. Anything beyond
    // ASCII is measured as a whole.
    int sum = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u >= 0x7F)
            return -1;
        int& advance = m_ascii[u];
        if (advance < 0)
            advance = value.horizontalAdvance(c);
        sum += advance;
    }
    // Room for kerning that widens a pair.
    return sum + sum / 8 + kerningRoom;
}

int FieldRow::heightOf(const PanelRow& row, int width, std::optional<FieldKind> kind, const Metrics& metrics)
{
    if (row.type == PanelRow::Type::phone)
        return phoneRowHeight;
    // Only a linked-account row shows "Open".
    const bool link = row.type == PanelRow::Type::link;
    const int m = std::max(minValueWidth, width - (link ? linkValueLeft + openButtonRoom : valueLeft));
    const QString text = link ? row.link.cleanHandle() : row.item.value;
    const QFontMetrics& fm = metrics.value;
    // Most values are one short line; measuring their width is much cheaper
    // than laying them out, which counts with thousands of entries.
    if (!text.contains(QLatin1Char('\n'))) {
        if (qsizetype(metrics.maxWidth) * text.size() < m)
            return std::max(minRowHeight, metrics.lineHeight);
        const int bound = metrics.widthBound(text);
        if ((bound >= 0 && bound < m) || fm.horizontalAdvance(text) < m)
            return std::max(minRowHeight, metrics.lineHeight);
    }
    // Laid out as the label lays it out: in its shown form, whose marks can
    // take a line more than the bare text where a last space only just
    // hangs past the line.
    const QString shown = cardtext::shown(text, link ? cardtext::Kind::words : valueKind(kind));
    return std::max(
        minRowHeight,
        fm.boundingRect(QRect(0, 0, m, measureBoxHeight), Qt::TextWordWrap | Qt::AlignLeft, shown).height());
}

void FieldRow::resizeEvent(QResizeEvent*)
{
    layoutChildren();
}

void FieldRow::layoutChildren()
{
    const int w = width();
    if (m_row && m_row->type == PanelRow::Type::phone) {
        m_label->setFont(fonts::ofSize(phoneLabelFontSize));
        m_label->setGeometry(0, 0, w - phoneButtonsRoom, phoneLabelHeight);
        fitLabel(m_label);
        m_value->setGeometry(0, phoneValueTop, w - phoneButtonsRoom, phoneValueHeight);
        for (int i = 0; i < phoneButtonCount; ++i)
            m_buttons[i]->setGeometry(w - phoneButtonSize - phoneButtonStep * (phoneButtonCount - 1 - i), 1,
                                      phoneButtonSize, phoneButtonSize);
        if (m_editor) {
            // A little larger than the value, yet inside the row.
            QRect r = m_value->geometry().adjusted(-editorOutsetX, -editorOutsetY, editorOutsetX, editorOutsetY);
            r.setLeft(std::max(0, r.left()));
            m_editor->setGeometry(r);
        }
        return;
    }
    m_label->setFont(fonts::ofSize(valueFontSize));
    if (!m_logo->isHidden())
        m_logo->setGeometry(0, 1, logoSize, logoSize);
    const bool link = m_row && m_row->type == PanelRow::Type::link;
    m_label->setGeometry(m_logo->isHidden() ? 0 : logoLabelLeft, 0, labelWidth, labelHeight);
    // A service's name is short and set as plain text, not as a card value.
    if (!link)
        fitLabel(m_label);
    const int v = link ? linkValueLeft : valueLeft;
    m_value->setGeometry(v, 0, w - v - (m_open->isHidden() ? 0 : openButtonRoom), height());
    if (!m_open->isHidden())
        m_open->setGeometry(w - openButtonWidth, openButtonTop, openButtonWidth, openButtonHeight);
    if (m_editor)
        m_editor->setGeometry(
            QRect(v, 0, m_value->width(), std::max(minRowHeight, m_value->fontMetrics().height() + editorTextRoom))
                .adjusted(-editorOutsetX, -editorOutsetY, editorOutsetX, editorOutsetY));
}

bool FieldRow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_editor && m_editor) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Escape) {
                finishEditing(false);
                return true;
            }
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                finishEditing(true);
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            // A click elsewhere or Tab ends the edit as Return does; a
            // context menu of the editor itself does not.
            if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason && !held())
                QTimer::singleShot(0, this, [this, editor = QPointer<QLineEdit>(m_editor)] {
                    if (editor && editor == m_editor && !editor->hasFocus())
                        finishEditing(true);
                });
        }
        return QWidget::eventFilter(watched, event);
    }
    if (watched == m_value) {
        if (event->type() == QEvent::MouseButtonDblClick) {
            m_singleClick->stop();
            beginEditing();
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // A drag that selected text is a selection, not a click.
            if (mouse->button() == Qt::LeftButton && !m_value->hasSelectedText() && m_url)
                m_singleClick->start();
        }
    } else if (watched == m_label && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // A click on the label of an editable row opens its menu under it.
        if (mouse->button() == Qt::LeftButton && m_kind && m_row && m_row->type != PanelRow::Type::link) {
            QMenu* menu = makeMenu(this);
            if (menu) {
                menu->setAttribute(Qt::WA_DeleteOnClose);
                menu->popup(mapToGlobal(QPoint(m_label->x(), m_label->geometry().bottom() + labelMenuDrop)));
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FieldRow::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = makeMenu(this);
    if (!menu)
        return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

FieldEdit::Shown FieldRow::shownNow() const
{
    if (m_shownNow)
        return m_shownNow();
    // A row on its own shows its one entry.
    FieldEdit::Shown shown;
    if (m_row && m_row->type != PanelRow::Type::link)
        shown.entries << m_row->item;
    return shown;
}

void FieldRow::send(const FieldEdit& edit)
{
    if (m_onEdit)
        m_onEdit(edit, this);
}

void FieldRow::beginEditing()
{
    if (!m_kind || !m_row || m_row->type == PanelRow::Type::link)
        return;
    if (inlineKind(m_kind))
        beginInlineEdit(m_row->item.value, m_row->item.id);
    else if (m_kind == FieldKind::address)
        send(FieldEdit{FieldEdit::Popover{QuickEditMode{QuickEditMode::Address{m_row->item.id}}}});
    else if (m_kind == FieldKind::birthday)
        send(FieldEdit{FieldEdit::Popover{QuickEditMode{QuickEditMode::Birthday{}}}});
}

void FieldRow::beginInlineEdit(const QString& value, const QString& id)
{
    if (id.isEmpty() || m_editor)
        return;
    m_editor = new ValueLineEdit(value, this);
    m_editor->setFont(m_value->font());
    m_editor->installEventFilter(this);
    m_editingShown = m_row ? m_row->item : ContactCard::Item{};
    m_editingShown->id = id;
    m_editingPanel = shownNow();
    layoutChildren();
    m_editor->show();
    m_editor->setFocus(Qt::OtherFocusReason);
    // Hidden once the editor has the keys: the value clicked holds them, and
    // hidden with them it would hand them along the window's focus chain.
    m_value->hide();
    m_editor->selectAll();
}

bool FieldRow::reopen(const FieldEdit::Value& typed, const PanelRow& entry)
{
    if (m_editor || typed.id.isEmpty() || entry.type == PanelRow::Type::link)
        return false;
    PanelRow shown = entry;
    const auto was = std::find_if(typed.shown.entries.cbegin(), typed.shown.entries.cend(),
                                  [&](const ContactCard::Item& item) { return item.id == typed.id; });
    if (was != typed.shown.entries.cend())
        shown.item = *was;
    configure(shown, typed.kind);
    beginInlineEdit(typed.text, typed.id);
    if (!m_editor)
        return false;
    if (typed.shown.known())
        m_editingPanel = typed.shown;
    return true;
}

bool FieldRow::held() const
{
    return m_editor && m_typing && m_typing->holds(this);
}

bool FieldRow::holdsTyping() const
{
    if (!m_editor || !m_editingShown)
        return false;
    const QString value = m_editor->value();
    return value != m_editingShown->value && value.trimmed() != m_editingShown->value;
}

void FieldRow::dropEditor()
{
    if (!m_editor)
        return;
    ValueLineEdit* editor = m_editor;
    m_editor = nullptr;
    m_editingShown.reset();
    m_editingPanel = {};
    // What the editor held is sent or dropped now.
    if (m_typing)
        m_typing->release(this);
    editor->removeEventFilter(this);
    editor->hide();
    editor->deleteLater();
    m_value->show();
}

void FieldRow::finishEditing(bool commit)
{
    if (!m_editor || !m_editingShown)
        return;
    // A value held after its write was refused goes again as a change of
    // what the page showed when the typing began, whatever it shows now:
    // paired anew with the entries shown now, it could land on another one.
    const ContactCard::Item was = *m_editingShown;
    const FieldEdit::Shown shown = m_editingPanel;
    const QString value = m_editor->value();
    const QString text = value.trimmed();
    const bool hadFocus = m_editor->hasFocus();
    // A value left as it was shown keeps its bytes, whatever it holds.
    const bool sends = commit && inlineKind(m_kind) && m_row && m_row->type != PanelRow::Type::link
                       && value != was.value && text != was.value;
    // A held value sent again is still held by the page until its write
    // lands: refused again, it comes back here.
    if (sends && !text.isEmpty() && held())
        m_typing->sending(this);
    // The keys go back to the page before the editor goes: an editor hidden
    // with the keys would hand them along the window's focus chain, to
    // whatever widget comes next there (after a reload, one the reload made).
    if (hadFocus && m_onFocusBack)
        m_onFocusBack();
    dropEditor();
    if (!sends) {
        if (m_typing)
            m_typing->dropped();
        return;
    }
    // What the page showed when the editing began goes with the edit, so
    // that a change another program made meanwhile is met, not missed.
    if (text.isEmpty()) {
        send(FieldEdit{FieldEdit::Delete{*m_kind, was.id, shown}});
        return;
    }
    // Shown at once; the reload after the write confirms it.
    cardtext::setValue(m_value, text, valueKind(m_kind));
    m_row->item.value = text;
    send(FieldEdit{FieldEdit::Value{*m_kind, was.id, text, shown}});
}

QMenu* FieldRow::makeMenu(QWidget* parent)
{
    if (!m_row)
        return nullptr;
    auto* menu = new QMenu(parent);
    if (m_row->type == PanelRow::Type::link)
        linkMenu(menu);
    else
        fieldMenu(menu);
    if (menu->isEmpty()) {
        delete menu;
        return nullptr;
    }
    return menu;
}

void FieldRow::fieldMenu(QMenu* menu)
{
    const ContactCard::Item& item = m_row->item;
    const bool hasID = !item.id.isEmpty();
    const std::optional<FieldKind> kind = m_kind;
    QPointer<FieldRow> self(this);
    const QString id = item.id;
    // Each action carries the entries as the menu's page showed them, so
    // that it acts on that entry even when another program rewrote the card
    // while the menu was open.
    const FieldEdit::Shown shown = shownNow();
    if (kind == FieldKind::birthday || (kind && hasID)) {
        menu->addAction(QStringLiteral("Edit"), this, [self] {
            if (self)
                self->beginEditing();
        });
        const QStringList labels = labelsOf(*kind);
        if (!labels.isEmpty()) {
            QMenu* sub = menu->addMenu(QStringLiteral("Label"));
            for (const QString& label : labels) {
                QAction* a = sub->addAction(cardtext::menuText(ContactDraft::labelName(label)), this,
                                            [self, kind, id, label, shown] {
                                                if (self)
                                                    self->send(FieldEdit{FieldEdit::Label{*kind, id, label, shown}});
                                            });
                a->setCheckable(true);
                a->setChecked(ContactDraft::labelName(label) == item.label);
            }
        }
    }
    // Any entry read from the card can be marked, also on panels whose
    // entries cannot be edited (dates, related names, social and messaging):
    // the mark lives in the entry's label.
    if (hasID) {
        const bool on = !item.isFormer();
        menu->addAction(
            on ? cardtext::menuText(QStringLiteral("Mark as Former (ex-%1)")
                                        .arg(cardtext::shown(item.label.isEmpty() ? ExLabel::fallback : item.label)))
               : QStringLiteral("Mark as Current"),
            this, [self, on, id, kind, shown] {
                if (self)
                    self->send(FieldEdit{FieldEdit::Former{on, id, kind, shown}});
            });
    }
    const QString value = item.value;
    menu->addAction(QStringLiteral("Copy"), this, [value] { QApplication::clipboard()->setText(value); });
    if (kind && (hasID || *kind == FieldKind::birthday)) {
        menu->addSeparator();
        menu->addAction(QStringLiteral("Delete ") + sol::title(*kind), this, [self, kind, id, shown] {
            if (self)
                self->send(FieldEdit{FieldEdit::Delete{*kind, id, shown}});
        });
    }
}

void FieldRow::linkMenu(QMenu* menu)
{
    const LinkedAccount link = m_row->link;
    if (const std::optional<QUrl> web = link.webURL()) {
        const QUrl url = *web;
        menu->addAction(QStringLiteral("Open in Browser"), this, [url] { page::openAddress(url); });
        menu->addAction(QStringLiteral("Copy Link"), this,
                        [url] { QApplication::clipboard()->setText(url.toString(QUrl::FullyEncoded)); });
    }
    const QString handle = link.cleanHandle();
    menu->addAction(usesPhoneNumber(link.service) ? QStringLiteral("Copy Number") : QStringLiteral("Copy Username"),
                    this, [handle] { QApplication::clipboard()->setText(handle); });
}

void FieldRow::openValue()
{
    if (m_url)
        page::openAddress(*m_url);
}

void FieldRow::openLink()
{
    if (!m_row || m_row->type != PanelRow::Type::link)
        return;
    if (std::optional<QUrl> app = m_row->link.appURL())
        page::openAddress(*app, m_row->link.webURL());
    else if (std::optional<QUrl> web = m_row->link.webURL())
        page::openAddress(*web);
}

} // namespace sol
