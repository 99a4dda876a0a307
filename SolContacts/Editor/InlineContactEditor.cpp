#include "SolContacts/Editor/InlineContactEditor.h"

#include "SolContacts/Editor/ContactEditor.h"
#include "SolContacts/Editor/EditorFrame.h"
#include "SolContacts/Editor/EditorMetrics.h"
#include "SolContacts/Editor/EditorPrompts.h"
#include "SolContacts/Widgets/CardText.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace sol {

namespace {

// The inline editor's Save: the accent colour filled edge to edge with the
// highlighted-text colour on it, as a selection is drawn. The style's own
// button lightens whatever colour it is given into a pale gradient, on
// which white text cannot be read. Dimmed to the plain button look while
// there is nothing to save.
class AccentButton : public QPushButton
{
public:
    explicit AccentButton(const QString& text) : QPushButton(text)
    {
        QFont bold = font();
        bold.setWeight(QFont::DemiBold);
        setFont(bold);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPalette& colours = palette();
        QColor fill = colours.color(QPalette::Active, QPalette::Highlight);
        QColor ink = colours.color(QPalette::Active, QPalette::HighlightedText);
        if (!isEnabled()) {
            fill = colours.color(QPalette::Disabled, QPalette::Button);
            ink = colours.color(QPalette::Disabled, QPalette::ButtonText);
        } else if (isDown()) {
            fill = fill.darker(120);
        }
        const QRectF body = QRectF(rect()).adjusted(editormetrics::saveButtonInset, editormetrics::saveButtonInset,
                                                    -editormetrics::saveButtonInset, -editormetrics::saveButtonInset);
        p.setPen(isEnabled() ? QPen(fill.darker(115), 1) : QPen(colours.color(QPalette::Mid), 1));
        p.setBrush(fill);
        p.drawRoundedRect(body, editormetrics::saveButtonRadius, editormetrics::saveButtonRadius);
        if (hasFocus()) {
            p.setPen(QPen(colours.color(QPalette::HighlightedText), 1, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(body.adjusted(editormetrics::focusRingInset, editormetrics::focusRingInset,
                                            -editormetrics::focusRingInset, -editormetrics::focusRingInset),
                              editormetrics::focusRingRadius, editormetrics::focusRingRadius);
        }
        p.setPen(ink);
        p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    }
};

// "Editing <name>": a name longer than the bar has room for ends in an
// ellipsis, never cut mid-letter at the bar's edge.
class EditingHeading : public QLabel
{
public:
    EditingHeading()
    {
        setTextFormat(Qt::PlainText);
        // The bar gives it what the buttons leave; its text follows the room.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }

    void setName(const QString& name)
    {
        m_name = name;
        fit();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        fit();
    }

private:
    void fit()
    {
        const QString lead = QStringLiteral("Editing ");
        const QFontMetrics metrics = fontMetrics();
        const int room = std::max(0, contentsRect().width() - metrics.horizontalAdvance(lead));
        // Shortened before it is isolated, so the ellipsis stays inside the
        // name's own run and its direction controls stay balanced.
        const QString name = metrics.elidedText(m_name, Qt::ElideRight, room);
        cardtext::setPlain(this, lead + cardtext::shown(name));
    }

    QString m_name;
};

} // namespace

InlineContactEditor::InlineContactEditor(std::shared_ptr<ContactEditor> editor, QWidget* parent)
    : QWidget(parent), m_editor(std::move(editor))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QFrame;
    bar->setObjectName(QStringLiteral("inlineEditorBar"));
    bar->setAutoFillBackground(true);
    bar->setBackgroundRole(QPalette::Window);
    bar->setFrameShape(QFrame::NoFrame);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(editormetrics::barPaddingX, editormetrics::barPaddingTop, editormetrics::barPaddingX,
                            editormetrics::inlineBarPaddingBottom);
    m_heading = new EditingHeading;
    QFont f = m_heading->font();
    f.setBold(true);
    m_heading->setFont(f);
    row->addWidget(m_heading, 1);
    m_progress = new QProgressBar;
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedSize(editormetrics::busyBarWidth, editormetrics::busyBarHeight);
    row->addWidget(m_progress);
    m_cancel = new QPushButton(QStringLiteral("Cancel"));
    m_cancel->setAutoDefault(false);
    m_save = new AccentButton(QStringLiteral("Save"));
    m_save->setAutoDefault(false);
    m_save->setToolTip(QKeySequence(QKeySequence::Save).toString(QKeySequence::NativeText));
    row->addWidget(m_cancel);
    row->addWidget(m_save);
    layout->addWidget(bar);
    auto* rule = new QFrame;
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    layout->addWidget(rule);
    layout->addWidget(editorScrollArea(m_editor, &m_form), 1);

    m_prompts = connectEditorFrame(this, m_editor, m_cancel, m_save, true, [this] { refresh(); });
    refresh();
}

void InlineContactEditor::refresh()
{
    static_cast<EditingHeading*>(m_heading)->setName(m_editor->name());
    m_heading->setToolTip(cardtext::toolTip(QStringLiteral("Editing %1").arg(cardtext::shown(m_editor->name()))));
    m_progress->setVisible(m_editor->saving());
    m_save->setEnabled(m_editor->canSave());
}

} // namespace sol
