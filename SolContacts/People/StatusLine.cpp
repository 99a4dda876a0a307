#include "SolContacts/People/StatusLine.h"

#include "SolContacts/People/PeopleMetrics.h"
#include "SolContacts/Widgets/CardText.h"
#include "SolContacts/Widgets/Fonts.h"
#include "SolContactsKit/PeopleList/PeopleList.h"

#include <QEvent>
#include <QLocale>
#include <QPainter>
#include <QStyle>
#include <QTimer>

namespace sol {

namespace {

const QString separator = QStringLiteral(" \u00B7 ");
const QString dots = QStringLiteral("\u2026");

bool fits(const QString& text, const QFontMetrics& metrics, int width)
{
    return metrics.horizontalAdvance(text) <= width;
}

// Where a line is cut, what would dangle before the "…" goes with what was
// cut: "cache 35 ms ·" and "ends:" read as cut off.
QString withoutDanglingMarks(QString text)
{
    while (!text.isEmpty() && QStringView(u" \u00B7:;,(").contains(text.back()))
        text.chop(1);
    return text;
}

// `prefix` and as many of the words of `text` as fit in `width`, with "…"
// where they are cut; empty when even `prefix` and "…" are too wide. Words
// stay whole, so no number is cut.
QString cutEnd(const QString& prefix, const QString& text, const QFontMetrics& metrics, int width)
{
    if (fits(prefix + text, metrics, width))
        return prefix + text;
    for (qsizetype at = text.lastIndexOf(QLatin1Char(' ')); at >= 0;
         at = at == 0 ? -1 : text.lastIndexOf(QLatin1Char(' '), at - 1)) {
        const QString kept = withoutDanglingMarks(prefix + text.left(at));
        if (kept.isEmpty())
            continue;
        if (const QString shown = kept + dots; fits(shown, metrics, width))
            return shown;
    }
    return {};
}

// As many of the last words of `lead` as fit in `width` before `kept`, with
// "…" where they are cut; empty when even "…" and `kept` are too wide.
QString cutStart(const QString& lead, const QString& kept, const QFontMetrics& metrics, int width)
{
    if (fits(lead + kept, metrics, width))
        return lead + kept;
    if (lead.isEmpty())
        return {};
    for (qsizetype at = lead.indexOf(QLatin1Char(' ')); at >= 0; at = lead.indexOf(QLatin1Char(' '), at + 1))
        if (const QString shown = dots + lead.mid(at + 1) + kept; fits(shown, metrics, width))
            return shown;
    const QString shown = dots + kept;
    return fits(shown, metrics, width) ? shown : QString();
}

} // namespace

void StatusLine::Pieces::setSentence(const QString& sentence, const QString& done, const QString& total)
{
    // The figures as the sentence writes them, the last such pair; a
    // translation that spells them otherwise leaves none kept whole.
    const qsizetype totalAt = sentence.lastIndexOf(total);
    const qsizetype doneAt = totalAt < done.size() ? -1 : sentence.lastIndexOf(done, totalAt - done.size());
    if (doneAt < 0) {
        after.prepend({sentence, true});
        return;
    }
    const qsizetype end = totalAt + total.size();
    lead = sentence.left(doneAt);
    figures = sentence.mid(doneAt, end - doneAt);
    tail = sentence.mid(end);
}

QString StatusLine::Pieces::whole() const
{
    QStringList parts{count};
    if (!figures.isEmpty())
        parts.append(lead + figures + tail);
    for (const Part& part : after)
        parts.append(part.text);
    return parts.join(separator);
}

StatusLine::Pieces StatusLine::pieces(const PeopleList& list)
{
    Pieces pieces;
    // English has one form for one and another for every other number; a
    // translation gives each text the plural forms of its language.
    const int matches = int(list.matchCount());
    pieces.count = matches == 1 ? tr("%n contact", nullptr, matches) : tr("%n contacts", nullptr, matches);
    const PeopleList::Timings& timings = list.timings();
    const QLocale locale;
    // While the app waits to quit, what it waits for tells best how far it is.
    if (const QString waiting = list.work().waitingText(); !waiting.isEmpty()) {
        // The app can wait with no work under way (for the editor's
        // question); then there are no figures to keep whole.
        const auto& entries = list.work().entries();
        if (!entries.isEmpty() && entries.first().progress)
            pieces.setSentence(waiting, locale.toString(entries.first().progress->first),
                               locale.toString(entries.first().progress->second));
        else
            pieces.after.append({waiting, true});
    } else if (const auto& trash = list.trashProgress()) {
        const QString done = locale.toString(trash->done + 1);
        const QString total = locale.toString(trash->total);
        pieces.setSentence(tr("moving %1 of %2 to Trash\u2026").arg(done, total), done, total);
    } else if (const auto& bulk = list.bulkProgress()) {
        const QString done = locale.toString(std::min(bulk->done + 1, bulk->total));
        const QString total = locale.toString(bulk->total);
        pieces.setSentence(tr("%1: %2 of %3\u2026").arg(bulk->label, done, total), done, total);
    } else if (list.isLoading()) {
        pieces.after.append({tr("refreshing"), true});
    } else if (timings.fetchMs) {
        pieces.after.append({timings.refreshKind == QStringLiteral("changes")
                                 ? tr("changes in %n ms", nullptr, int(*timings.fetchMs))
                                 : tr("full read in %n ms", nullptr, int(*timings.fetchMs))});
    }
    if (timings.cacheMs)
        pieces.after.append({tr("cache %n ms", nullptr, int(*timings.cacheMs))});
    // What a write did beside what was asked, such as keeping a card's
    // earlier version in the Trash.
    if (const auto& notice = list.statusNotice())
        pieces.after.append({*notice, true});
    return pieces;
}

QString StatusLine::text(const PeopleList& list)
{
    return pieces(list).whole();
}

// `line`, then as many of `parts` as fit in `width` after it, in order; the
// first that does not fit is cut at a word where it may be.
QString StatusLine::keepFrom(QString line, const QList<Pieces::Part>& parts, const QFontMetrics& metrics, int width)
{
    for (const Pieces::Part& part : parts) {
        const QString longer = line.isEmpty() ? part.text : line + separator + part.text;
        if (fits(longer, metrics, width)) {
            line = longer;
            continue;
        }
        if (part.cut) {
            if (const QString cut = cutEnd(line.isEmpty() ? QString() : line + separator, part.text, metrics, width);
                !cut.isEmpty())
                return cut;
        }
        break;
    }
    return line;
}

QString StatusLine::fitted(const Pieces& pieces, const QFontMetrics& metrics, int width)
{
    const QString whole = pieces.whole();
    if (fits(whole, metrics, width))
        return whole;
    if (pieces.figures.isEmpty()) {
        const QString kept = keepFrom({}, QList<Pieces::Part>{{pieces.count, false}} + pieces.after, metrics, width);
        return kept.isEmpty() && fits(dots, metrics, width) ? dots : kept;
    }
    // The count goes first, then what follows the sentence.
    if (const QString sentence = pieces.lead + pieces.figures + pieces.tail; fits(sentence, metrics, width))
        return keepFrom(sentence, pieces.after, metrics, width);
    // Then the sentence's leading words.
    if (const QString cut = cutStart(pieces.lead, pieces.figures + pieces.tail, metrics, width); !cut.isEmpty())
        return cut;
    // Then its words after the figures: as many as fit after the figures
    // alone, and before them as many leading words as then fit.
    const QString least = pieces.lead.isEmpty() ? pieces.figures : dots + pieces.figures;
    if (const QString cut = cutEnd(least, pieces.tail, metrics, width); cut.startsWith(least)) {
        const QString kept = pieces.figures + cut.mid(least.size());
        if (const QString shown = cutStart(pieces.lead, kept, metrics, width); !shown.isEmpty())
            return shown;
    }
    // The figures whole even where they do not fit: a number cut short
    // tells a wrong number.
    return fits(least, metrics, width) ? least : pieces.figures;
}

StatusLine::StatusLine(PeopleList& list, QWidget* parent) : QLabel(parent), m_list(list), m_coalesce(new QTimer(this))
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    QFont font = fonts::ofSize(peoplemetrics::statusFontSize);
    setFont(font);
    setForegroundRole(QPalette::PlaceholderText);
    setContentsMargins(peoplemetrics::statusPadding, peoplemetrics::statusPadding, peoplemetrics::statusPadding,
                       peoplemetrics::statusPadding);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_coalesce->setSingleShot(true);
    m_coalesce->setInterval(0);
    connect(m_coalesce, &QTimer::timeout, this, &StatusLine::refresh);
    for (auto signal :
         {&PeopleList::matchCountChanged, &PeopleList::trashProgressChanged, &PeopleList::bulkProgressChanged,
          &PeopleList::isLoadingChanged, &PeopleList::timingsChanged, &PeopleList::statusNoticeChanged})
        connect(&list, signal, m_coalesce, qOverload<>(&QTimer::start));
    connect(&list.work(), &WorkUnderWay::changed, m_coalesce, qOverload<>(&QTimer::start));
    refresh();
}

void StatusLine::refresh()
{
    m_pieces = pieces(m_list);
    setText(m_pieces.whole());
    fit();
}

void StatusLine::fit()
{
    const int margin = QLabel::margin();
    const QString shown = fitted(m_pieces, fontMetrics(), contentsRect().width() - 2 * margin);
    // Cut short, the whole line is a pointer's rest away.
    setToolTip(shown == QLabel::text() ? QString() : cardtext::toolTip(QLabel::text()));
    if (shown == m_shown)
        return;
    m_shown = shown;
    update();
}

void StatusLine::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawFrame(&painter);
    const int margin = QLabel::margin();
    style()->drawItemText(&painter, contentsRect().adjusted(margin, margin, -margin, -margin),
                          QStyle::visualAlignment(layoutDirection(), alignment()), palette(), isEnabled(), m_shown,
                          foregroundRole());
}

void StatusLine::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    fit();
}

void StatusLine::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        fit();
}

} // namespace sol
