/*
 * Shows the result half of a merge sheet and sends the user's edits back to the MergeModel. The
 * model's signals set bits for the parts that need work, and one queued flush() then rebuilds or
 * refreshes the photo strip, the name and work fields, the entry lists and the note; fieldChanged
 * alone is handled at once. The fields are built once and only refreshed, while the other sections
 * can be replaced whole, so pointers into them are reset before each rebuild. Edits made by typing
 * reach the model directly, those made by a click go through mergeform::later. The model may go
 * before the view, so code that runs later tests m_model first.
 */
#include "SolContacts/Merge/MergeResultView.h"

#include "SolContacts/Merge/MergeEntryRow.h"
#include "SolContacts/Merge/MergeForm.h"
#include "SolContacts/Merge/MergeMetrics.h"
#include "SolContacts/Merge/MergeRows.h"
#include "SolContacts/Widgets/CardText.h"
#include "SolContacts/Widgets/PlainTextEdit.h"

#include <QBuffer>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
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
#include <QtMath>

namespace sol {

// One picture of the chooser: a circle, large and ringed when chosen. The
// picture is read when the thumbnail is first drawn, and only as large as it
// is drawn: a merge of thousands of people with photos reads only those the
// strip shows.
class MergePhotoThumb : public QWidget
{
public:
    // Starts unchosen, which also gives the thumbnail its fixed size; showPick() marks the chosen
    // one afterwards. No picture is decoded here.
    MergePhotoThumb(QByteArray data, std::function<void()> onClick)
        : m_data(std::move(data)), m_onClick(std::move(onClick))
    {
        setCursor(Qt::PointingHandCursor);
        setChosen(false);
    }

    // The fixed size changes with the choice, so the strip's layout moves too. That is why
    // showPick() marks all thumbnails first and centres the chosen one in a later step.
    void setChosen(bool chosen)
    {
        m_chosen = chosen;
        const int side = chosen ? mergemetrics::chosenThumbSize : mergemetrics::otherThumbSize;
        setFixedSize(side, side);
        setAccessibleName(chosen ? QStringLiteral("chosen photo") : QStringLiteral("photo"));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Tried once only: read() sets m_read even when decoding fails, so an unreadable picture
        // stays a plain disc instead of being decoded at every repaint.
        if (!m_read)
            read();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The opacity holds for everything drawn after it, so the backing disc of an unchosen
        // photo is dimmed along with the picture.
        if (!m_chosen)
            p.setOpacity(0.6);
        QPainterPath circle;
        circle.addEllipse(QRectF(rect()));
        p.setClipPath(circle);
        p.fillRect(rect(), palette().color(QPalette::Midlight));
        if (!m_image.isNull()) {
            // Filling the circle; the middle of the picture stays in view.
            const QSize scaled = m_image.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
            // The offsets are negative when the picture overhangs. In a 40 by 40 thumbnail a 400
            // by 200 picture scales to 80 by 40 and starts at x = -20, so the clip cuts 20 from
            // each side.
            const QRect target(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
            p.drawImage(target, m_image);
        }
        if (m_chosen) {
            // The ring is drawn without the clip, which would cut its outer edge. It is inset
            // because half of a pen's width falls outside the line it follows.
            p.setClipping(false);
            p.setPen(QPen(palette().color(QPalette::Highlight), mergemetrics::chosenRingWidth));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRectF(rect()).adjusted(mergemetrics::chosenRingInset, mergemetrics::chosenRingInset,
                                                  -mergemetrics::chosenRingInset, -mergemetrics::chosenRingInset));
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // A click counts only when the button is let go over the thumbnail, so dragging off it
        // before release cancels the choice.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onClick)
            m_onClick();
    }

private:
    void read()
    {
        // Set before decoding, so that a failure counts as read too.
        m_read = true;
        QBuffer buffer(&m_data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        // As large as the chosen photo is drawn on this screen, filling it.
        const int side = qCeil(mergemetrics::chosenThumbSize * devicePixelRatioF());
        // The size is asked for before read(), as the scaled size must be set by then. If the
        // chosen size were 60 at a pixel ratio of 1.5, side would be 90 and a 4000 by 3000 picture
        // would be decoded at 120 by 90. A picture within side both ways, or one whose size the
        // reader can't tell beforehand, is read unscaled.
        const QSize full = reader.size();
        if (full.isValid() && (full.width() > side || full.height() > side))
            reader.setScaledSize(full.scaled(side, side, Qt::KeepAspectRatioByExpanding));
        m_image = reader.read();
        // The buffer reads straight from m_data, so the bytes may go only after the picture is
        // decoded. From here on m_image serves both the chosen and the unchosen size.
        m_data.clear();
    }

    // The encoded picture, empty once read() has run.
    QByteArray m_data;
    // Null until the first paint, and still null after it when the data could not be decoded.
    QImage m_image;
    bool m_read = false;
    bool m_chosen = false;
    std::function<void()> m_onClick;
};

namespace {

// The new widget has no parent: the caller must place it or delete it, as rebuildEntries() does
// when nothing was added. The layout is handed out only when a pointer for it is given.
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

// Finds the label that serves as key to m_edits, m_picks and m_choices, since a pointer to member
// can be compared for equality but has no order or hash of its own. A field outside the table
// gives an empty label, under which nothing is stored.
QString labelOf(QString ContactDraft::*field)
{
    for (const auto& [label, f] : MergeResultView::nameAndWorkRows())
        if (f == field)
            return label;
    return {};
}

// The entry lists in the order the result shows them.
using L = MergeModel::EntryList;
const std::array<L, 4>& entryLists()
{
    static const std::array<L, 4> lists{L::phones, L::emails, L::addresses, L::urls};
    return lists;
}

QString entryTitle(L list)
{
    switch (list) {
    case L::phones: return QStringLiteral("Phones");
    case L::emails: return QStringLiteral("Emails");
    case L::addresses: return QStringLiteral("Addresses");
    case L::urls: return QStringLiteral("Web");
    }
    return {};
}

QStringList entryLabels(L list)
{
    switch (list) {
    case L::phones: return ContactDraft::phoneLabels();
    case L::emails: return ContactDraft::emailLabels();
    case L::addresses: return ContactDraft::addressLabels();
    case L::urls: return ContactDraft::urlLabels();
    }
    return {};
}

qsizetype entryCount(const ContactDraft& result, L list)
{
    switch (list) {
    case L::phones: return result.phones.size();
    case L::emails: return result.emails.size();
    case L::addresses: return result.addresses.size();
    case L::urls: return result.urls.size();
    }
    return 0;
}

// The numbers of entries of each list and of linked accounts.
QList<qsizetype> shapeOf(const ContactDraft& result)
{
    QList<qsizetype> shape;
    for (const L list : entryLists())
        shape << entryCount(result, list);
    // Two phones, one email, no address, one web entry and three links give 2, 1, 0, 1, 3.
    // Comparing this with the last shape tells rebuildEntries() whether its rows still fit.
    shape << result.links.size();
    return shape;
}

} // namespace

// The order here is the order of the form. Each label must stay unique, because it is also the key
// under which the field's editor, button and choices are kept.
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

MergeResultView::MergeResultView(MergeModel& model, QWidget* parent) : QWidget(parent), m_model(&model)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(mergemetrics::sectionGap);
    // The slots fix the order of the sections on screen; each section is later swapped within its
    // own slot, whichever is rebuilt first.
    m_photosSlot = mergeform::slot(layout);
    m_fieldsSlot = mergeform::slot(layout);
    m_entriesSlot = mergeform::slot(layout);
    m_noteSlot = mergeform::slot(layout);

    connect(&model, &MergeModel::draftsChanged, this, [this] { schedule(choicesPart | fieldsPart | entriesPart); });
    connect(&model, &MergeModel::resultChanged, this, [this] { schedule(fieldsPart | entriesPart); });
    connect(&model, &MergeModel::droppedChanged, this, [this] { schedule(keptPart); });
    // Not queued, unlike the others: it only updates widgets that already exist, so nothing is
    // torn down under the user's typing.
    connect(&model, &MergeModel::fieldChanged, this, &MergeResultView::refreshFields);
    connect(&model, &MergeModel::photosChanged, this, [this] { schedule(photosPart); });
    connect(&model, &MergeModel::photoPickChanged, this, [this] { schedule(pickPart); });
    connect(&model, &MergeModel::noteChanged, this, [this] { schedule(notePart); });
    // Must come before the first flush, because refreshFields() uses the editors and buttons made
    // here without testing them.
    buildFields();
    schedule(photosPart | choicesPart | fieldsPart | entriesPart | notePart);
    // Run directly so that the view is complete when the constructor returns. The timer started by
    // schedule() still fires, and finds nothing pending unless a change came in between.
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

MergeRows* MergeResultView::entryRows(MergeModel::EntryList list) const
{
    // Indexed by the enumerator, from phones at 0 to urls at 3. Null for a list without entries,
    // as rebuildEntries() makes no rows for it.
    return m_entryRows[size_t(list)];
}

// Tells only whether a flush is queued. The centring of the chosen photo and its animation can
// still be to come.
bool MergeResultView::settled() const
{
    return !m_scheduled;
}

// Changes that come in a row add their bits to one flush: photosChanged followed by noteChanged
// rebuilds both parts in a single pass. The view is the timer's context, so a view destroyed
// meanwhile is not flushed.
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
    // Both members are reset before the work, so a change signalled during a rebuild queues a new
    // flush instead of being lost.
    m_scheduled = false;
    const int parts = std::exchange(m_pending, 0);
    if (!m_model)
        return;
    const mergeform::Activity building;
    // rebuildPhotos() ends with showPick(), so a pending pick needs no step of its own.
    if (parts & photosPart)
        rebuildPhotos();
    else if (parts & pickPart)
        showPick(true);
    // Must run before the fields are refreshed: refreshFields() decides from m_choices whether a
    // pick button shows.
    if (parts & choicesPart) {
        m_choices.clear();
        for (const auto& [label, field] : nameAndWorkRows())
            m_choices.insert(label, MergeModel::choices(m_model->drafts(), field));
    }
    if (parts & fieldsPart)
        refreshFields();
    // rebuildEntries() either refreshes the rows or makes new ones, which covers a change of ticks
    // as well.
    if (parts & entriesPart)
        rebuildEntries();
    else if (parts & keptPart)
        refreshEntries();
    if (parts & notePart)
        rebuildNote();
}

void MergeResultView::rebuildPhotos()
{
    const QList<QByteArray>& photos = m_model->photos();
    // Taken before m_strip is cleared, as the old strip is about to be replaced.
    const int oldScroll = m_strip ? m_strip->horizontalScrollBar()->value() : 0;
    const bool firstShow = m_photos == nullptr;
    // These pointers lead into the old section. Without photos they stay null, and showPick() and
    // centreChosenPhoto() then return at once.
    m_strip = nullptr;
    m_thumbs.clear();
    m_back = m_forward = nullptr;
    if (photos.isEmpty()) {
        mergeform::replace(m_photosSlot, m_photos, nullptr);
        return;
    }
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(mergemetrics::itemSpacing);
    m_back = new QToolButton;
    m_back->setArrowType(Qt::LeftArrow);
    m_back->setAutoRaise(true);
    m_back->setObjectName(QStringLiteral("photoBack"));
    connect(m_back, &QToolButton::clicked, this, [this] {
        // The pick is read when the deferred call runs, not at the click, so the step starts from
        // the model's value at that time.
        mergeform::later(this, m_model, [](MergeModel& m) { m.setPhotoPick(std::max<qint64>(m.photoPick() - 1, 0)); });
    });
    row->addWidget(m_back);

    m_strip = new QScrollArea;
    m_strip->setObjectName(QStringLiteral("photoStrip"));
    m_strip->setFrameShape(QFrame::NoFrame);
    // The bar is hidden but still holds the strip's position: centreChosenPhoto() scrolls by
    // setting its value.
    m_strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The thumbnails' widget keeps its own size instead of being fitted to the viewport;
    // centreChosenPhoto() sizes it after setting the margins.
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
    for (qsizetype i = 0; i < photos.size(); ++i) {
        // The index is the photo's place both in the model's list and in m_thumbs. It stays right
        // because a change of the photos rebuilds the whole strip.
        auto* thumb = new MergePhotoThumb(
            photos[i], [this, i] { mergeform::later(this, m_model, [i](MergeModel& m) { m.setPhotoPick(i); }); });
        m_thumbs << thumb;
        strip->addWidget(thumb, 0, Qt::AlignVCenter);
    }
    thumbs->setMinimumWidth(mergemetrics::minStripContentWidth);
    m_strip->setWidget(thumbs);
    row->addWidget(m_strip, 1);

    m_forward = new QToolButton;
    m_forward->setArrowType(Qt::RightArrow);
    m_forward->setAutoRaise(true);
    m_forward->setObjectName(QStringLiteral("photoForward"));
    connect(m_forward, &QToolButton::clicked, this,
            [this] { mergeform::later(this, m_model, [](MergeModel& m) { m.setPhotoPick(m.photoPick() + 1); }); });
    row->addWidget(m_forward);

    mergeform::replace(m_photosSlot, m_photos,
                       mergeform::section(QStringLiteral("Result: Contact Photo"), content,
                                          MergeModel::photoFooter(photos.size(), m_model->store() != nullptr)));
    m_strip->horizontalScrollBar()->setValue(oldScroll);
    // Nothing scrolls when the section is first shown: the chosen photo is
    // put in the middle once the strip has its width.
    showPick(!firstShow);
}

void MergeResultView::showPick(bool animated)
{
    if (!m_strip)
        return;
    const qint64 pick = m_model->photoPick();
    for (qsizetype i = 0; i < m_thumbs.size(); ++i)
        m_thumbs[i]->setChosen(i == pick);
    // With three photos, pick 0 leaves only the forward button enabled and pick 2 only the back
    // button. Both buttons exist whenever the strip does.
    m_back->setEnabled(pick > 0);
    m_forward->setEnabled(pick < m_thumbs.size() - 1);
    // The thumbnails take their new sizes first, then the strip brings the
    // chosen one to the middle; by then the model may be gone.
    QPointer<QScrollArea> stripGuard(m_strip);
    // A rebuild before this runs may have deleted the strip, which clears the guard, or put
    // another in its place, which the comparison catches. The new strip has a centring step of its
    // own.
    QTimer::singleShot(0, this, [this, stripGuard, animated] {
        if (m_model && stripGuard && stripGuard == m_strip)
            centreChosenPhoto(animated);
    });
}

void MergeResultView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The side margins depend on the viewport's width, so they are worked out again. The strip
    // jumps into place, as a resize can bring many events in a row.
    centreChosenPhoto(false);
}

void MergeResultView::centreChosenPhoto(bool animated)
{
    if (!m_model || !m_strip || !m_strip->widget())
        return;
    const qint64 pick = m_model->photoPick();
    if (pick < 0 || pick >= m_thumbs.size())
        return;
    // Room on both sides, so that the first and the last photo can come to the middle too.
    const int side = std::max(mergemetrics::minStripSide,
                              m_strip->viewport()->width() / 2 - mergemetrics::minStripSide);
    // With a viewport 400 wide and a least margin of 12, side is 200 - 12 = 188. In a very narrow
    // viewport the least margin is kept.
    m_strip->widget()->layout()->setContentsMargins(side, mergemetrics::stripPaddingY, side,
                                                    mergemetrics::stripPaddingY);
    // The order matters: the widget takes the size its new margins call for, then the layout
    // places the thumbnails at once. Otherwise the geometry read below would still be the old one.
    m_strip->widget()->adjustSize();
    m_strip->widget()->layout()->activate();
    const QWidget* chosen = m_thumbs[pick];
    const int centre = chosen->geometry().center().x();
    QScrollBar* bar = m_strip->horizontalScrollBar();
    // With a margin of 188 and a chosen first photo 60 wide, centre is 217; in a viewport 400 wide
    // the target is 17. The clamp keeps it within what the bar can reach.
    const int target = std::clamp(centre - m_strip->viewport()->width() / 2, bar->minimum(), bar->maximum());
    if (!animated) {
        bar->setValue(target);
        return;
    }
    // No start value is set, so the move begins wherever the strip stands. The animation belongs
    // to the bar and goes with it if the strip is replaced midway; otherwise it deletes itself
    // when done.
    auto* move = new QPropertyAnimation(bar, "value", bar);
    move->setDuration(mergemetrics::stripScrollMs);
    move->setEasingCurve(QEasingCurve::OutCubic);
    move->setEndValue(target);
    move->start(QAbstractAnimation::DeleteWhenStopped);
}

// Called once, from the constructor. Later changes go through refreshFields(), so an editor keeps
// its focus while the model changes.
void MergeResultView::buildFields()
{
    auto* content = new QWidget;
    auto* form = new QFormLayout(content);
    form->setContentsMargins(0, 0, 0, 0);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (const auto& [label, field] : nameAndWorkRows()) {
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto* edit = new QLineEdit;
        edit->setPlaceholderText(label);
        edit->setAccessibleName(label);
        // textEdited reports the user's typing only. The setText() in refreshFields() therefore
        // never comes back here as an edit.
        connect(edit, &QLineEdit::textEdited, this, [this, f = field](const QString& text) {
            if (m_model)
                m_model->setField(f, text);
        });
        line->addWidget(edit, 1);
        auto* pick = new QToolButton;
        pick->setText(QStringLiteral("\u2195"));
        pick->setAutoRaise(true);
        pick->setPopupMode(QToolButton::InstantPopup);
        pick->setToolTip(QStringLiteral("Pick another card's %1").arg(label.toLower()));
        // Its items are made as it opens: a field of thousands of cards has
        // thousands of values, and the menu is opened seldom.
        auto* menu = new QMenu(pick);
        // QMenu shows no tooltips of its items unless told to, and fillPickMenu() puts the whole
        // value of a shortened item there.
        menu->setToolTipsVisible(true);
        connect(menu, &QMenu::aboutToShow, this, [this, menu, f = field] { fillPickMenu(menu, f); });
        pick->setMenu(menu);
        line->addWidget(pick);
        form->addRow(label, row);
        m_edits.insert(label, edit);
        m_picks.insert(label, pick);
    }
    mergeform::replace(m_fieldsSlot, m_fields, mergeform::section(QStringLiteral("Result: Name and Work"), content));
}

void MergeResultView::refreshFields()
{
    if (!m_model)
        return;
    for (const auto& [label, field] : nameAndWorkRows()) {
        QToolButton* pick = m_picks.value(label);
        QLineEdit* edit = m_edits.value(label);
        const QString current = m_model->result().*field;
        // Setting the text, even to the same value, would move the cursor to the end and clear the
        // undo history, so a field that already matches is left alone.
        if (edit->text() != current)
            edit->setText(current);
        const QStringList choices = m_choices.value(label);
        // Two or more distinct values always offer a pick. A single value, say Ann, is offered
        // only while the field holds something else, so that it can be brought back after an edit.
        // Without values the button is hidden.
        pick->setVisible(choices.size() >= 2 || (choices.size() == 1 && choices.first() != current));
    }
}

void MergeResultView::fillPickMenu(QMenu* menu, QString ContactDraft::*field)
{
    // Filled anew at each opening, so the last opening's items go first. Should the model be gone,
    // the menu stays empty.
    menu->clear();
    if (!m_model)
        return;
    const mergeform::Activity opening;
    // A value of any length takes one line of the menu's width; the whole
    // value shows on hover, as text.
    const QFontMetrics metrics(menu->font());
    for (const QString& choice : m_choices.value(labelOf(field))) {
        // Only what is displayed is converted and shortened. The action captures choice itself, so
        // picking an elided item writes the whole value.
        const QString shown = cardtext::shown(choice);
        QAction* item = menu->addAction(
            cardtext::menuText(metrics.elidedText(shown, Qt::ElideRight, mergemetrics::pickItemWidth)));
        item->setToolTip(cardtext::toolTip(shown));
        // The menu's change redraws the row: it waits for the click to end.
        connect(item, &QAction::triggered, this, [this, field, choice] {
            mergeform::later(this, m_model, [field, choice](MergeModel& m) { m.setField(field, choice); });
        });
    }
    menu->addSeparator();
    // Offered whatever the choices are: it empties the field.
    connect(menu->addAction(QStringLiteral("None")), &QAction::triggered, this, [this, field] {
        mergeform::later(this, m_model, [field](MergeModel& m) { m.setField(field, QString()); });
    });
}

void MergeResultView::rebuildEntries()
{
    const ContactDraft& r = m_model->result();
    const QList<qsizetype> shape = shapeOf(r);
    // Equal counts are enough to keep the rows, as refreshing makes them show the entries anew.
    // Swapping two phones keeps the shape; one more email changes it and rebuilds all sections.
    if (m_entries && shape == m_shape) {
        // The same lists: the rows in view show their entries anew.
        refreshEntries();
        return;
    }
    m_shape = shape;
    // The old rows go with the section replaced below, so no pointer to them may remain.
    m_entryRows.fill(nullptr);
    m_linkRows = nullptr;
    QVBoxLayout* layout = nullptr;
    QWidget* all = column(&layout, mergemetrics::sectionGap);
    // The callbacks of the rows hold this guarded copy rather than the view. When the model is
    // gone, make returns a plain widget, which the cast in bind passes over.
    QPointer<MergeModel> model = m_model;
    for (const L list : entryLists()) {
        const qsizetype count = entryCount(r, list);
        if (count == 0)
            continue;
        const QStringList labels = entryLabels(list);
        auto* rows = new MergeRows(count, mergemetrics::itemSpacing,
                                   {.make = [model, list, labels]() -> QWidget* {
                                        return model ? new MergeEntryRow(*model, list, labels) : new QWidget;
                                    },
                                    .bind =
                                        [](QWidget* view, qsizetype i) {
                                            if (auto* row = qobject_cast<MergeEntryRow*>(view))
                                                row->bind(i);
                                        }});
        m_entryRows[size_t(list)] = rows;
        layout->addWidget(
            mergeform::section(QStringLiteral("Result: ") + entryTitle(list), rows, MergeModel::mainEntryNote(count)));
    }
    if (!r.links.isEmpty()) {
        m_linkRows = new MergeRows(
            r.links.size(), mergemetrics::itemSpacing,
            {.make = [model]() -> QWidget* { return model ? new MergeLinkRow(*model) : new QWidget; },
             .bind =
                 [](QWidget* view, qsizetype i) {
                     if (auto* row = qobject_cast<MergeLinkRow*>(view))
                         row->bind(i);
                 }});
        layout->addWidget(mergeform::section(QStringLiteral("Result: Linked Accounts"), m_linkRows));
    }
    // With no entries and no links the column was never placed anywhere, so it has to be deleted
    // here.
    if (layout->count() == 0) {
        delete all;
        all = nullptr;
    }
    mergeform::replace(m_entriesSlot, m_entries, all);
}

// Serves changes that leave the lists' lengths alone: flush() calls it for ticks, rebuildEntries()
// when the shape is the same. A list without entries has no rows and is skipped.
void MergeResultView::refreshEntries()
{
    // Only the rows in view show an entry: a tick or a move over thousands
    // of entries touches a few screens of rows.
    for (MergeRows* rows : m_entryRows)
        if (rows)
            rows->refresh();
    if (m_linkRows)
        m_linkRows->refresh();
}

// Shows one of three states: the note once it is there, the error when reading failed, and a busy
// bar while neither is set. A note that is set but empty still gets an editor.
void MergeResultView::rebuildNote()
{
    m_noteEditor = nullptr;
    QWidget* content = nullptr;
    if (m_model->note()) {
        m_noteEditor = new PlainTextEdit(*m_model->note());
        m_noteEditor->setMinimumHeight(mergemetrics::minNoteHeight);
        m_noteEditor->setMaximumHeight(mergemetrics::maxNoteHeight);
        m_noteEditor->setAccessibleName(QStringLiteral("Note"));
        QPlainTextEdit* editor = m_noteEditor;
        // Connected after the editor has its text, so the initial text is not sent back as an
        // edit. The lambda keeps its own editor, as m_noteEditor moves on with the next rebuild.
        connect(editor, &QPlainTextEdit::textChanged, this, [this, editor] {
            if (m_model)
                m_model->setNote(editor->toPlainText());
        });
        content = m_noteEditor;
    } else if (m_model->noteError()) {
        QLabel* text = mergeform::callout(*m_model->noteError(), true);
        text->setObjectName(QStringLiteral("noteError"));
        content = text;
    } else {
        auto* busy = new QProgressBar;
        // An empty range makes the bar show activity without a percentage, as the progress of the
        // reading isn't known here.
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
