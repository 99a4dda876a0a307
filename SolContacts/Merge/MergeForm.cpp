#include "SolContacts/Merge/MergeForm.h"

#include "SolContacts/Merge/MergeMetrics.h"
#include "SolContacts/Widgets/Fonts.h"
#include "SolContacts/Widgets/Panel.h"

#include <QLabel>
#include <QVBoxLayout>

namespace sol::mergeform {

namespace {

QLabel* plain(const QString& text, double size)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(fonts::ofSize(size));
    return label;
}

} // namespace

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
        old->hide();
        old->deleteLater();
    }
    if (now)
        slot->addWidget(now);
}

} // namespace sol::mergeform
