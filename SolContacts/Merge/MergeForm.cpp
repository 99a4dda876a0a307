/*
 * Makes the labels, sections and slots the merge form is laid out with, and runs model changes
 * from the event loop. Captions and callouts both come from plain(), so they share one wrapped
 * label that remembers its heights, and section() sets its footer with caption(). Activity objects
 * share one unguarded counter, so they may be opened and closed on the GUI thread only.
 */
#include "SolContacts/Merge/MergeForm.h"

#include "SolContacts/Merge/MergeMetrics.h"
#include "SolContacts/Merge/MergeModel.h"
#include "SolContacts/Widgets/CardText.h"
#include "SolContacts/Widgets/Fonts.h"
#include "SolContacts/Widgets/Panel.h"

#include <QFontMetrics>
#include <QHash>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace sol::mergeform {

namespace {

// A wrapped text that measures its height for a width once: the form asks
// its labels again at every layout pass, and laying the text out anew each
// time costs more the longer it is.
class WrappedLabel : public QLabel
{
public:
    using QLabel::QLabel;

    int heightForWidth(int width) const override
    {
        // A height holds only for the text, font and margins it was measured with, so a change in
        // one of them empties the table. The size test bounds it while a window is resized: a
        // ninth width is still stored, and the next call starts afresh.
        if (text() != m_text || font() != m_font || contentsMargins() != m_margins || m_heights.size() > 8) {
            m_heights.clear();
            m_text = text();
            m_font = font();
            m_margins = contentsMargins();
        }
        const auto known = m_heights.constFind(width);
        if (known != m_heights.cend())
            return *known;
        const int height = QLabel::heightForWidth(width);
        m_heights.insert(width, height);
        return height;
    }

private:
    // The few widths the form asks for, with what they gave.
    mutable QHash<int, int> m_heights;
    mutable QString m_text;
    mutable QFont m_font;
    mutable QMargins m_margins;
};

QLabel* plain(const QString& text, double size)
{
    auto* label = new WrappedLabel(text);
    // QLabel's default format guesses at rich text, so a value with tags in it would be rendered
    // instead of shown as typed.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(fonts::ofSize(size));
    return label;
}

} // namespace

namespace {
// The merge scopes open on the GUI thread, where every merge view runs.
int openActivities = 0;
} // namespace

Activity::Activity()
{
    // Only the object that finds the count at 0 opens a scope; one made inside it finds 1 or more
    // and leaves m_scope empty.
    if (openActivities++ == 0)
        m_scope.emplace(QStringLiteral("merge"));
}

Activity::~Activity()
{
    --openActivities;
}

void later(QObject* context, QPointer<MergeModel> model, std::function<void(MergeModel&)> change)
{
    // Qt drops the call if context is destroyed first; the model may go separately, so its pointer
    // is tested when the timer fires.
    QTimer::singleShot(0, context, [model = std::move(model), change = std::move(change)] {
        if (!model)
            return;
        const Activity changing;
        change(*model);
    });
}

QWidget* section(const std::optional<QString>& header, QWidget* content, const std::optional<QString>& footer)
{
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(mergemetrics::sectionSpacing);
    layout->addWidget(new Panel(header, nullptr, content));
    if (footer) {
        QLabel* foot = caption(*footer);
        foot->setContentsMargins(mergemetrics::footerIndent, 0, mergemetrics::footerIndent, 0);
        layout->addWidget(foot);
    }
    return box;
}

QLabel* caption(const QString& text)
{
    QLabel* label = plain(text, mergemetrics::captionFontSize);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QLabel* callout(const QString& text, bool secondary)
{
    QLabel* label = plain(text, mergemetrics::calloutFontSize);
    if (secondary)
        label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QLabel* calloutLine()
{
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setFont(fonts::ofSize(mergemetrics::calloutFontSize));
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

QString fittedAccountLine(const QString& name, const QStringList& accounts, const QFontMetrics& metrics, int width)
{
    QStringList shownAccounts;
    for (const QString& account : accounts)
        shownAccounts << cardtext::shown(account);
    const QString tail = shownAccounts.join(QStringLiteral(", "));
    const QString separator = QStringLiteral("  \u00B7  ");
    const QString whole = cardtext::shown(name) + separator + tail;
    if (metrics.horizontalAdvance(whole) <= width)
        return whole;
    const int room = std::max(0, width - metrics.horizontalAdvance(separator));
    const int tailWidth = metrics.horizontalAdvance(tail);
    const int nameWidth = metrics.horizontalAdvance(cardtext::shown(name));
    // The accounts keep what they need up to half the room, and more when
    // the name leaves it.
    const int tailRoom = std::min(tailWidth, std::max(room / 2, room - nameWidth));
    const QString cutTail = tailWidth <= tailRoom ? tail : metrics.elidedText(tail, Qt::ElideRight, tailRoom);
    // Elided text can come out narrower than its limit, so the name gets what the cut tail really
    // leaves.
    const int nameRoom = std::max(0, room - metrics.horizontalAdvance(cutTail));
    return cardtext::shown(metrics.elidedText(name, Qt::ElideRight, nameRoom)) + separator + cutTail;
}

QVBoxLayout* slot(QVBoxLayout* into)
{
    auto* l = new QVBoxLayout;
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    into->addLayout(l);
    return l;
}

void putInSlot(QVBoxLayout* slot, QWidget* old, QWidget* now)
{
    if (old) {
        // Deletion waits for the event loop, as old may be the sender of the signal being handled;
        // hidden, it takes no room in the layout until then.
        old->hide();
        old->deleteLater();
    }
    if (now)
        slot->addWidget(now);
}

} // namespace sol::mergeform
