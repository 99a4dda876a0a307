#include "SolContacts/Page/FieldPanel.h"

#include "SolContacts/Editor/ServiceLogo.h"
#include "SolContacts/Page/PageAddresses.h"
#include "SolContacts/Page/PageHeader.h"
#include "SolContacts/Shell/Fonts.h"
#include "SolContacts/Shell/Icons.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

namespace sol {

namespace {

void setTextColor(QLabel* label, const QColor& color)
{
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
}

QColor secondary(const QWidget* w, bool onPoster)
{
    return onPoster ? QColor(255, 255, 255, 191) : w->palette().color(QPalette::PlaceholderText);
}

} // namespace

// -------------------------------------------------------------------- FieldRow

FieldRow::FieldRow(QWidget* parent) : QWidget(parent)
{
    m_label = new QLabel(this);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setFont(fonts::ofSize(13));
    m_value = new QLabel(this);
    m_value->setTextFormat(Qt::PlainText);
    m_value->setFont(fonts::ofSize(13));
    m_value->setWordWrap(true);
    m_value->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_value->installEventFilter(this);
    m_logo = new QLabel(this);
    m_open = new QPushButton(QStringLiteral("Open"), this);
    m_open->setFont(fonts::ofSize(11));
    connect(m_open, &QPushButton::clicked, this, &FieldRow::openLink);
    const struct
    {
        RoundButton::Glyph glyph;
        const char* tip;
    } specs[] = {{RoundButton::Glyph::call, "Call"}, {RoundButton::Glyph::message, "Message"},
                 {RoundButton::Glyph::video, "FaceTime"}};
    for (const auto& s : specs)
        m_buttons.append(new RoundButton(s.glyph, QString::fromLatin1(s.tip), 13, this));
}

void FieldRow::configure(const PanelRow& row, std::optional<FieldKind> kind)
{
    m_kind = kind;
    m_row = row;
    m_url.reset();
    m_logo->hide();
    m_open->hide();
    for (RoundButton* b : m_buttons)
        b->hide();
    setTextColor(m_value, m_onPoster ? QColor(Qt::white) : palette().color(QPalette::WindowText));
    setTextColor(m_label, secondary(this, m_onPoster));
    m_value->setCursor(Qt::IBeamCursor);
    switch (row.type) {
    case PanelRow::Type::phone: {
        m_label->setText(row.item.label.isEmpty() ? QStringLiteral("phone") : row.item.label);
        m_value->setText(row.item.value);
        const QString digits = page::phoneDigits(row.item.value);
        const QString schemes[] = {QStringLiteral("tel"), QStringLiteral("sms"), QStringLiteral("facetime")};
        for (int i = 0; i < 3; ++i) {
            m_buttons[i]->setUrl(page::schemeUrl(schemes[i], digits));
            m_buttons[i]->setOnPoster(m_onPoster);
            m_buttons[i]->show();
        }
        break;
    }
    case PanelRow::Type::link: {
        m_label->setText(displayName(row.link.service));
        m_value->setText(row.link.cleanHandle());
        const QColor tint = m_onPoster ? QColor(Qt::white)
                                       : brandColor(row.link.service).value_or(palette().color(QPalette::WindowText));
        m_logo->setPixmap(serviceLogoPixmap(row.link.service, 18, tint, devicePixelRatioF()));
        m_logo->show();
        m_open->show();
        break;
    }
    case PanelRow::Type::text:
        m_label->setText(row.item.label);
        m_value->setText(row.item.value);
        m_url = row.url;
        if (m_url) {
            setTextColor(m_value, m_onPoster ? QColor(0x9F, 0xC8, 0xFF) : palette().color(QPalette::Link));
            m_value->setCursor(Qt::PointingHandCursor);
        }
        break;
    }
    // A former entry reads faint, like the label.
    if (row.type != PanelRow::Type::link && row.item.isFormer())
        setTextColor(m_value, secondary(this, m_onPoster));
    layoutChildren();
}

void FieldRow::setOnPoster(bool onPoster) { m_onPoster = onPoster; }

int FieldRow::heightFor(int width) const
{
    if (m_row && m_row->type == PanelRow::Type::phone)
        return 38;
    const bool link = m_row && m_row->type == PanelRow::Type::link;
    const int m = std::max(50, width - (link ? 116 : 96) - (m_open->isHidden() ? 0 : 70));
    const QRect box = QFontMetrics(m_value->font())
                          .boundingRect(QRect(0, 0, m, 10000), Qt::TextWordWrap | Qt::AlignLeft, m_value->text());
    return std::max(20, box.height());
}

void FieldRow::resizeEvent(QResizeEvent*) { layoutChildren(); }

void FieldRow::layoutChildren()
{
    const int w = width();
    if (m_row && m_row->type == PanelRow::Type::phone) {
        m_label->setFont(fonts::ofSize(11));
        m_label->setGeometry(0, 0, w - 130, 15);
        m_value->setGeometry(0, 16, w - 130, 20);
        for (int i = 0; i < 3; ++i)
            m_buttons[i]->setGeometry(w - 34 - 40 * (2 - i), 1, 34, 34);
        return;
    }
    m_label->setFont(fonts::ofSize(13));
    if (!m_logo->isHidden())
        m_logo->setGeometry(0, 1, 18, 18);
    const bool link = m_row && m_row->type == PanelRow::Type::link;
    m_label->setGeometry(m_logo->isHidden() ? 0 : 26, 0, link ? 86 : 86, 18);
    const int v = link ? 116 : 96;
    m_value->setGeometry(v, 0, w - v - (m_open->isHidden() ? 0 : 70), height());
    if (!m_open->isHidden())
        m_open->setGeometry(w - 64, -2, 64, 22);
}

bool FieldRow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_value && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // A drag that selected text is a selection, not a click.
        if (mouse->button() == Qt::LeftButton && !m_value->hasSelectedText())
            openValue();
    }
    return QWidget::eventFilter(watched, event);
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

// -------------------------------------------------------------------- PanelBox

void PanelBox::setOnPoster(bool onPoster)
{
    if (m_onPoster == onPoster)
        return;
    m_onPoster = onPoster;
    update();
}

void PanelBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = m_onPoster ? QColor(0, 0, 0) : palette().color(QPalette::PlaceholderText);
    fill.setAlphaF(m_onPoster ? 0.35f : 0.08f);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), 10, 10);
}

// ------------------------------------------------------------------ FieldPanel

FieldPanel::FieldPanel(QWidget* parent) : QWidget(parent)
{
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(fonts::ofSize(13, QFont::DemiBold));
    m_plus = new QToolButton(this);
    m_plus->setAutoRaise(true);
    m_plus->setIcon(icons::icon(icons::Glyph::plus));
    m_plus->setAccessibleName(QStringLiteral("Add"));
    connect(m_plus, &QToolButton::clicked, this, &FieldPanel::addOne);
    m_box = new PanelBox(this);
}

QString FieldPanel::title() const { return m_title->text(); }

void FieldPanel::configure(const PanelModel& model, bool onPoster)
{
    m_title->setText(model.title);
    setTextColor(m_title, onPoster ? QColor(255, 255, 255, 204) : palette().color(QPalette::PlaceholderText));
    m_kind = model.kind;
    m_plus->setVisible(model.kind && *model.kind != FieldKind::birthday);
    m_plus->setToolTip(model.kind ? QStringLiteral("Add ") + sol::title(*model.kind) : QString());
    m_box->setOnPoster(onPoster);
    while (m_rows.size() < model.rows.size()) {
        auto* row = new FieldRow(m_box);
        row->setOnEdit([panel = QPointer<FieldPanel>(this)](const FieldEdit& e, QWidget* anchor) {
            if (panel && panel->m_onEdit)
                panel->m_onEdit(e, anchor);
        });
        m_rows.append(row);
    }
    m_count = int(model.rows.size());
    for (int i = 0; i < m_rows.size(); ++i) {
        if (i < m_count) {
            m_rows[i]->setOnPoster(onPoster);
            m_rows[i]->configure(model.rows[i], model.kind);
            m_rows[i]->show();
        } else {
            m_rows[i]->hide();
        }
    }
    if (width() > 0)
        resizeEvent(nullptr);
}

int FieldPanel::heightFor(int width) const
{
    int h = 38;
    for (int i = 0; i < m_count; ++i)
        h += m_rows[i]->heightFor(width - 24) + 8;
    return h;
}

void FieldPanel::resizeEvent(QResizeEvent*)
{
    const int w = width();
    m_title->setGeometry(4, 0, w - 30, 17);
    m_plus->setGeometry(w - 22, -1, 18, 18);
    m_box->setGeometry(0, 22, w, height() - 22);
    int y = 12;
    for (int i = 0; i < m_count; ++i) {
        const int h = m_rows[i]->heightFor(w - 24);
        m_rows[i]->setGeometry(12, y, w - 24, h);
        y += h + 8;
    }
}

void FieldPanel::addOne()
{
    if (m_kind && m_onEdit)
        m_onEdit(FieldEdit{FieldEdit::Popover{QuickEditMode{QuickEditMode::Add{*m_kind}}}}, m_plus);
}

} // namespace sol
