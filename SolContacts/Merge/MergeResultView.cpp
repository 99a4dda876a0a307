#include "SolContacts/Merge/MergeResultView.h"

#include "SolContacts/Merge/MergeEntryRow.h"
#include "SolContacts/Merge/MergeForm.h"
#include "SolContacts/Merge/MergeMetrics.h"
#include "SolContacts/Widgets/CardText.h"
#include "SolContacts/Widgets/CheckRow.h"
#include "SolContacts/Widgets/PlainTextEdit.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace sol {

namespace {

// One picture of the chooser: a circle, large and ringed when chosen.
class PhotoThumb : public QWidget
{
public:
    PhotoThumb(const QByteArray& data, bool chosen, std::function<void()> onClick)
        : m_image(QImage::fromData(data)), m_chosen(chosen), m_onClick(std::move(onClick))
    {
        const int side = chosen ? mergemetrics::chosenThumbSize : mergemetrics::otherThumbSize;
        setFixedSize(side, side);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(chosen ? QStringLiteral("chosen photo") : QStringLiteral("photo"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        if (!m_chosen)
            p.setOpacity(0.6);
        QPainterPath circle;
        circle.addEllipse(QRectF(rect()));
        p.setClipPath(circle);
        p.fillRect(rect(), palette().color(QPalette::Midlight));
        if (!m_image.isNull()) {
            // Filling the circle; the middle of the picture stays in view.
            const QSize scaled = m_image.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
            const QRect target(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
            p.drawImage(target, m_image);
        }
        if (m_chosen) {
            p.setClipping(false);
            p.setPen(QPen(palette().color(QPalette::Highlight), mergemetrics::chosenRingWidth));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRectF(rect()).adjusted(mergemetrics::chosenRingInset, mergemetrics::chosenRingInset,
                                                  -mergemetrics::chosenRingInset, -mergemetrics::chosenRingInset));
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onClick)
            m_onClick();
    }

private:
    QImage m_image;
    bool m_chosen;
    std::function<void()> m_onClick;
};

// Rows made later than the list are made only while the model lives: the
// model is its presenter's and can go first.
void fillModelRows(QVBoxLayout* rows, qsizetype count, QPointer<MergeModel> model,
                   std::function<QWidget*(MergeModel&, qsizetype)> make)
{
    mergeform::fillRows(rows, count,
                        [model, make = std::move(make)](qsizetype i) { return model ? make(*model, i) : new QWidget; });
}

QWidget* column(QVBoxLayout** layout, int spacing = mergemetrics::itemSpacing)
{
    auto* w = new QWidget;
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    if (layout)
        *layout = l;
    return w;
}

} // namespace

const QList<std::pair<QString, QString ContactDraft::*>>& MergeResultView::nameAndWorkRows()
{
    static const QList<std::pair<QString, QString ContactDraft::*>> rows{
        {QStringLiteral("First"), &ContactDraft::givenName},
        {QStringLiteral("Middle"), &ContactDraft::middleName},
        {QStringLiteral("Last"), &ContactDraft::familyName},
        {QStringLiteral("Prefix"), &ContactDraft::namePrefix},
        {QStringLiteral("Suffix"), &ContactDraft::nameSuffix},
        {QStringLiteral("Nickname"), &ContactDraft::nickname},
        {QStringLiteral("Company"), &ContactDraft::organization},
        {QStringLiteral("Job Title"), &ContactDraft::jobTitle},
        {QStringLiteral("Department"), &ContactDraft::department},
    };
    return rows;
}

namespace {

QString labelOf(QString ContactDraft::*field)
{
    for (const auto& [label, f] : MergeResultView::nameAndWorkRows())
        if (f == field)
            return label;
    return {};
}

} // namespace

MergeResultView::MergeResultView(MergeModel& model, QWidget* parent) : QWidget(parent), m_model(&model)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(mergemetrics::sectionGap);
    m_photosSlot = mergeform::slot(layout);
    m_fieldsSlot = mergeform::slot(layout);
    m_entriesSlot = mergeform::slot(layout);
    m_noteSlot = mergeform::slot(layout);

    connect(&model, &MergeModel::draftsChanged, this, [this] { schedule(fieldsPart | entriesPart); });
    connect(&model, &MergeModel::resultChanged, this, [this] { schedule(fieldsPart | entriesPart); });
    connect(&model, &MergeModel::droppedChanged, this, [this] { schedule(keptPart); });
    connect(&model, &MergeModel::fieldChanged, this, &MergeResultView::refreshPickMenus);
    connect(&model, &MergeModel::photosChanged, this, [this] { schedule(photosPart); });
    connect(&model, &MergeModel::photoPickChanged, this, [this] { schedule(photosPart); });
    connect(&model, &MergeModel::noteChanged, this, [this] { schedule(notePart); });
    schedule(photosPart | fieldsPart | entriesPart | notePart);
    flush();
}

QLineEdit* MergeResultView::fieldEdit(QString ContactDraft::*field) const
{
    return m_edits.value(labelOf(field));
}

QToolButton* MergeResultView::pickButton(QString ContactDraft::*field) const
{
    return m_picks.value(labelOf(field));
}

bool MergeResultView::settled() const
{
    return !m_scheduled && !mergeform::filling(this);
}

void MergeResultView::schedule(int parts)
{
    m_pending |= parts;
    if (m_scheduled)
        return;
    m_scheduled = true;
    QTimer::singleShot(0, this, &MergeResultView::flush);
}

void MergeResultView::flush()
{
    m_scheduled = false;
    const int parts = std::exchange(m_pending, 0);
    if (!m_model)
        return;
    if (parts & photosPart)
        rebuildPhotos();
    if (parts & fieldsPart)
        rebuildFields();
    if (parts & entriesPart)
        rebuildEntries();
    else if (parts & keptPart)
        refreshKept();
    if (parts & notePart)
        rebuildNote();
}

void MergeResultView::rebuildPhotos()
{
    const QList<QByteArray>& photos = m_model->photos();
    const bool firstShow = m_photos == nullptr;
    const int oldScroll = m_strip ? m_strip->horizontalScrollBar()->value() : 0;
    m_strip = nullptr;
    if (photos.isEmpty()) {
        mergeform::replace(m_photosSlot, m_photos, nullptr);
        return;
    }
    const qint64 pick = m_model->photoPick();
    QPointer<MergeModel> model = m_model;
    const auto pickLater = [this, model](qint64 index) {
        QTimer::singleShot(0, this, [model, index] {
            if (model)
                model->setPhotoPick(index);
        });
    };

    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(mergemetrics::itemSpacing);
    auto* back = new QToolButton;
    back->setArrowType(Qt::LeftArrow);
    back->setAutoRaise(true);
    back->setObjectName(QStringLiteral("photoBack"));
    back->setEnabled(pick > 0);
    connect(back, &QToolButton::clicked, this, [pickLater, pick] { pickLater(std::max<qint64>(pick - 1, 0)); });
    row->addWidget(back);

    m_strip = new QScrollArea;
    m_strip->setObjectName(QStringLiteral("photoStrip"));
    m_strip->setFrameShape(QFrame::NoFrame);
    m_strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip->setWidgetResizable(false);
    m_strip->setFixedHeight(mergemetrics::stripHeight);
    m_strip->setMinimumWidth(mergemetrics::minStripWidth);
    m_strip->viewport()->setStyleSheet(QStringLiteral("background: transparent;"));
    auto* thumbs = new QWidget;
    thumbs->setAutoFillBackground(false);
    auto* strip = new QHBoxLayout(thumbs);
    strip->setContentsMargins(mergemetrics::minStripSide, mergemetrics::stripPaddingY, mergemetrics::minStripSide,
                              mergemetrics::stripPaddingY);
    strip->setSpacing(mergemetrics::thumbSpacing);
    for (qsizetype i = 0; i < photos.size(); ++i)
        strip->addWidget(new PhotoThumb(photos[i], i == pick, [pickLater, i] { pickLater(i); }), 0, Qt::AlignVCenter);
    thumbs->setMinimumWidth(mergemetrics::minStripContentWidth);
    m_strip->setWidget(thumbs);
    row->addWidget(m_strip, 1);

    auto* forward = new QToolButton;
    forward->setArrowType(Qt::RightArrow);
    forward->setAutoRaise(true);
    forward->setObjectName(QStringLiteral("photoForward"));
    forward->setEnabled(pick < photos.size() - 1);
    const qint64 last = photos.size() - 1;
    connect(forward, &QToolButton::clicked, this, [pickLater, pick, last] { pickLater(std::min(pick + 1, last)); });
    row->addWidget(forward);

    mergeform::replace(m_photosSlot, m_photos,
                       mergeform::section(QStringLiteral("Result: Contact Photo"), content,
                                          MergeModel::photoFooter(photos.size(), m_model->store() != nullptr)));
    m_strip->horizontalScrollBar()->setValue(oldScroll);
    QPointer<QScrollArea> stripGuard(m_strip);
    QTimer::singleShot(0, this, [this, stripGuard, firstShow] {
        if (stripGuard && stripGuard == m_strip)
            centreChosenPhoto(!firstShow);
    });
}

void MergeResultView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    centreChosenPhoto(false);
}

void MergeResultView::centreChosenPhoto(bool animated)
{
    // Called from a timer and on a resize: the model may have gone by then.
    if (!m_model || !m_strip || !m_strip->widget())
        return;
    const QList<PhotoThumb*> thumbs = m_strip->widget()->findChildren<PhotoThumb*>();
    const qint64 pick = m_model->photoPick();
    if (pick < 0 || pick >= thumbs.size())
        return;
    // Room on both sides, so that the first and the last photo can come to the middle too.
    const int side = std::max(mergemetrics::minStripSide,
                              m_strip->viewport()->width() / 2 - mergemetrics::minStripSide);
    m_strip->widget()->layout()->setContentsMargins(side, mergemetrics::stripPaddingY, side,
                                                    mergemetrics::stripPaddingY);
    m_strip->widget()->adjustSize();
    m_strip->widget()->layout()->activate();
    const QWidget* chosen = thumbs[pick];
    const int centre = chosen->geometry().center().x();
    QScrollBar* bar = m_strip->horizontalScrollBar();
    const int target = std::clamp(centre - m_strip->viewport()->width() / 2, bar->minimum(), bar->maximum());
    if (!animated) {
        bar->setValue(target);
        return;
    }
    auto* move = new QPropertyAnimation(bar, "value", bar);
    move->setDuration(mergemetrics::stripScrollMs);
    move->setEasingCurve(QEasingCurve::OutCubic);
    move->setEndValue(target);
    move->start(QAbstractAnimation::DeleteWhenStopped);
}

void MergeResultView::rebuildFields()
{
    m_edits.clear();
    m_picks.clear();
    auto* content = new QWidget;
    auto* form = new QFormLayout(content);
    form->setContentsMargins(0, 0, 0, 0);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QPointer<MergeModel> model = m_model;
    for (const auto& [label, field] : nameAndWorkRows()) {
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto* edit = new QLineEdit(m_model->result().*field);
        edit->setPlaceholderText(label);
        edit->setAccessibleName(label);
        connect(edit, &QLineEdit::textEdited, this, [model, f = field](const QString& text) {
            if (model)
                model->setField(f, text);
        });
        line->addWidget(edit, 1);
        auto* pick = new QToolButton;
        pick->setText(QStringLiteral("\u2195"));
        pick->setAutoRaise(true);
        pick->setPopupMode(QToolButton::InstantPopup);
        pick->setToolTip(QStringLiteral("Pick another card's %1").arg(label.toLower()));
        pick->setMenu(new QMenu(pick));
        line->addWidget(pick);
        form->addRow(label, row);
        m_edits.insert(label, edit);
        m_picks.insert(label, pick);
    }
    mergeform::replace(m_fieldsSlot, m_fields, mergeform::section(QStringLiteral("Result: Name and Work"), content));
    refreshPickMenus();
}

void MergeResultView::refreshPickMenus()
{
    if (!m_model)
        return;
    QPointer<MergeModel> model = m_model;
    for (const auto& [label, field] : nameAndWorkRows()) {
        QToolButton* pick = m_picks.value(label);
        QLineEdit* edit = m_edits.value(label);
        if (!pick || !edit)
            continue;
        const QString current = m_model->result().*field;
        if (edit->text() != current)
            edit->setText(current);
        const QStringList choices = MergeModel::choices(m_model->drafts(), field);
        pick->setVisible(choices.size() >= 2 || (choices.size() == 1 && choices.first() != current));
        QMenu* menu = pick->menu();
        menu->clear();
        // The menu is refilled by the change it makes: the change waits for the click to end.
        const auto set = [this, model, f = field](const QString& value) {
            QTimer::singleShot(0, this, [model, f, value] {
                if (model)
                    model->setField(f, value);
            });
        };
        for (const QString& choice : choices)
            menu->addAction(cardtext::menuText(cardtext::shown(choice)), this, [set, choice] { set(choice); });
        menu->addSeparator();
        menu->addAction(QStringLiteral("None"), this, [set] { set(QString()); });
    }
}

void MergeResultView::rebuildEntries()
{
    QVBoxLayout* layout = nullptr;
    QWidget* all = column(&layout, mergemetrics::sectionGap);
    const ContactDraft& r = m_model->result();
    using L = MergeModel::EntryList;
    const auto addFields = [&](const QString& title, L which, const QList<ContactDraft::Field>& entries,
                               const QStringList& labels) {
        if (entries.isEmpty())
            return;
        QVBoxLayout* rows = nullptr;
        QWidget* content = column(&rows);
        fillModelRows(rows, entries.size(), m_model, [which, entries, labels](MergeModel& model, qsizetype i) {
            return new MergeEntryRow(model, which, i, entries.size(), entries[i].id, entries[i].label, entries[i].value,
                                     labels);
        });
        layout->addWidget(
            mergeform::section(QStringLiteral("Result: ") + title, content, MergeModel::mainEntryNote(entries.size())));
    };
    addFields(QStringLiteral("Phones"), L::phones, r.phones, ContactDraft::phoneLabels());
    addFields(QStringLiteral("Emails"), L::emails, r.emails, ContactDraft::emailLabels());
    if (!r.addresses.isEmpty()) {
        QVBoxLayout* rows = nullptr;
        QWidget* content = column(&rows);
        fillModelRows(rows, r.addresses.size(), m_model, [addresses = r.addresses](MergeModel& model, qsizetype i) {
            return new MergeEntryRow(model, L::addresses, i, addresses.size(), addresses[i].id, addresses[i].label,
                                     MergeModel::addressSummary(addresses[i]), ContactDraft::addressLabels());
        });
        layout->addWidget(mergeform::section(QStringLiteral("Result: Addresses"), content,
                                             MergeModel::mainEntryNote(r.addresses.size())));
    }
    addFields(QStringLiteral("Web"), L::urls, r.urls, ContactDraft::urlLabels());
    if (!r.links.isEmpty()) {
        QVBoxLayout* rows = nullptr;
        QWidget* content = column(&rows);
        fillModelRows(rows, r.links.size(), m_model, [links = r.links](MergeModel& model, qsizetype i) {
            return mergeLinkRow(model, links[i].id, displayName(links[i].service), links[i].cleanHandle());
        });
        layout->addWidget(mergeform::section(QStringLiteral("Result: Linked Accounts"), content));
    }
    if (layout->count() == 0) {
        delete all;
        all = nullptr;
    }
    mergeform::replace(m_entriesSlot, m_entries, all);
}

void MergeResultView::refreshKept()
{
    if (!m_model || !m_entries)
        return;
    // Only the rows whose tick changed are touched: a list of thousands is
    // not made anew for one tick.
    const QSet<QString>& dropped = m_model->dropped();
    for (MergeEntryRow* row : m_entries->findChildren<MergeEntryRow*>())
        row->showKept(!dropped.contains(row->id()));
    for (CheckRow* link : m_entries->findChildren<CheckRow*>()) {
        const QVariant id = link->property(mergeLinkIDProperty);
        if (id.isValid())
            link->setOn(!dropped.contains(id.toString()));
    }
}

void MergeResultView::rebuildNote()
{
    m_noteEditor = nullptr;
    QWidget* content = nullptr;
    if (m_model->note()) {
        m_noteEditor = new PlainTextEdit(*m_model->note());
        m_noteEditor->setMinimumHeight(mergemetrics::minNoteHeight);
        m_noteEditor->setMaximumHeight(mergemetrics::maxNoteHeight);
        m_noteEditor->setAccessibleName(QStringLiteral("Note"));
        QPointer<MergeModel> model = m_model;
        QPlainTextEdit* editor = m_noteEditor;
        connect(editor, &QPlainTextEdit::textChanged, this, [model, editor] {
            if (model)
                model->setNote(editor->toPlainText());
        });
        content = m_noteEditor;
    } else if (m_model->noteError()) {
        QLabel* text = mergeform::callout(*m_model->noteError(), true);
        text->setObjectName(QStringLiteral("noteError"));
        content = text;
    } else {
        auto* busy = new QProgressBar;
        busy->setRange(0, 0);
        busy->setTextVisible(false);
        busy->setFixedSize(mergemetrics::resultBusyWidth, mergemetrics::busyBarHeight);
        busy->setObjectName(QStringLiteral("noteProgress"));
        content = busy;
    }
    mergeform::replace(
        m_noteSlot, m_note,
        mergeform::section(QStringLiteral("Result: Note"), content,
                           QStringLiteral("Every card's note, together. Edit it here; every card gets this note.")));
}

} // namespace sol
