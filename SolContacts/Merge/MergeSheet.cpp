#include "SolContacts/Merge/MergeSheet.h"

#include "SolContacts/Merge/MergeForm.h"
#include "SolContacts/Merge/MergeMetrics.h"
#include "SolContacts/Merge/MergeResultView.h"
#include "SolContacts/Merge/MergeRows.h"
#include "SolContacts/Widgets/CardText.h"
#include "SolContacts/Widgets/Fonts.h"
#include "SolContactsKit/FreedMemory.h"
#include "SolContactsKit/PeopleList/PeopleList.h"
#include "SolContactsKit/WorkUnderWay.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace sol {

namespace {

// A choice of the primary card: the person's name and accounts on its
// button, the card's summary under it, each on one line cut to the sheet's
// width; the whole text shows on hover when it is cut.
class ChoiceRow : public QWidget
{
public:
    ChoiceRow()
    {
        auto* lines = new QVBoxLayout(this);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(mergemetrics::choiceLineSpacing);
        radio = new QRadioButton;
        lines->addWidget(radio);
        summary = new QLabel;
        summary->setTextFormat(Qt::PlainText);
        summary->setFont(fonts::ofSize(mergemetrics::captionFontSize));
        summary->setForegroundRole(QPalette::PlaceholderText);
        summary->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        summary->setContentsMargins(
            radio->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth) + mergemetrics::summaryIndentGap, 0, 0, 0);
        lines->addWidget(summary);
    }

    // The room the button leaves its text in a row of that width.
    int textRoom(int width) const
    {
        const QStyle* style = radio->style();
        return width - style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, radio)
               - style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, radio) - mergemetrics::choiceTextSlack;
    }

    QRadioButton* radio;
    QLabel* summary;
};

// The whole text as a tooltip when what is shown is cut from it.
void tipWhenCut(QWidget* widget, const QString& shown, const QString& whole)
{
    widget->setToolTip(shown == whole ? QString() : cardtext::toolTip(whole));
}

} // namespace

MergeSheet::MergeSheet(MergeModel* model, QWidget* parent) : QDialog(parent), m_model(model)
{
    setWindowTitle(MergeModel::title(model->group().people.size()));
    setMinimumSize(mergemetrics::sheetMinWidth, mergemetrics::sheetMinHeight);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, mergemetrics::sheetBottomMargin);

    m_scroll = new QScrollArea;
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* formWidget = new QWidget;
    m_form = new QVBoxLayout(formWidget);
    m_form->setContentsMargins(mergemetrics::formSideMargin, mergemetrics::formTopMargin, mergemetrics::formSideMargin,
                               mergemetrics::formTopMargin);
    m_form->setSpacing(mergemetrics::sectionGap);
    m_scroll->setWidget(formWidget);
    outer->addWidget(m_scroll, 1);

    m_form->addWidget(mergeform::section(
        std::nullopt,
        mergeform::callout(
            QStringLiteral("Choose the primary card, then check the result below: pick any card's name or company, "
                           "or type your own. Untick anything you don't want, reorder with the arrows, and use a "
                           "label's menu to mark an entry former (ex-). Every card gets the result. The cards stay "
                           "in their accounts and show as one person."),
            true)));

    m_choices = new QButtonGroup(this);
    m_choices->setExclusive(true);
    m_choiceRows = new MergeRows(model->group().people.size(), mergemetrics::itemSpacing,
                                 {.make = [this]() -> QWidget* {
                                      auto* row = new ChoiceRow;
                                      QRadioButton* radio = row->radio;
                                      connect(radio, &QRadioButton::toggled, this, [this, radio](bool on) {
                                          if (!on || !m_model)
                                              return;
                                          const QString id = radio->property("personID").toString();
                                          m_chosen = m_chosen || m_model->primary() != id;
                                          m_model->setPrimary(id);
                                      });
                                      return row;
                                  },
                                  .bind = [this](QWidget* view, qsizetype i) { bindChoice(view, i); },
                                  .release = [this](QWidget* view) { releaseChoice(view); }});
    m_form->addWidget(mergeform::section(
        QStringLiteral("Primary Card"), m_choiceRows,
        QStringLiteral("The card whose name and photo lead when the cards disagree, and the one \"Sync from Primary\" "
                       "copies from later. It isn't a location: every card stays in its own account.")));

    m_planSlot = mergeform::slot(m_form);
    m_resultSlot = mergeform::slot(m_form);
    m_form->addStretch(1);

    // Above the buttons, outside the scrolled form: why the merge is off, or
    // why it failed, shows wherever the form is scrolled to.
    m_errorSlot = mergeform::slot(outer);
    m_goingNote = mergeform::caption(QString());
    m_goingNote->setObjectName(QStringLiteral("mergeGoingNote"));
    m_goingNote->setContentsMargins(mergemetrics::formSideMargin, 0, mergemetrics::formSideMargin,
                                    mergemetrics::sectionGap);
    m_goingNote->hide();
    outer->addWidget(m_goingNote);

    auto* buttons = new QDialogButtonBox;
    buttons->setContentsMargins(mergemetrics::formSideMargin, 0, mergemetrics::formSideMargin, 0);
    m_cancel = buttons->addButton(QDialogButtonBox::Cancel);
    m_merge = buttons->addButton(QStringLiteral("Merge"), QDialogButtonBox::AcceptRole);
    // Return presses the button that has the focus, and Merge from anywhere
    // else; while Merge is off it does nothing there.
    m_cancel->setAutoDefault(true);
    m_merge->setAutoDefault(true);
    // Cancel closes at once; a running merge goes on in the model.
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_merge, &QPushButton::clicked, this, [this] {
        if (m_model)
            m_model->merge();
    });
    outer->addWidget(buttons);
    // Made the default once it is in the sheet, so that the sheet keeps it as
    // the one a button with the focus hands the default back to.
    m_merge->setDefault(true);

    connect(model, &MergeModel::primaryChanged, this, [this] {
        refreshPrimary();
        refreshPlan();
        refreshButtons();
    });
    connect(model, &MergeModel::draftsChanged, this, &MergeSheet::refreshResult);
    connect(model, &MergeModel::errorChanged, this, [this] {
        refreshError();
        refreshButtons();
    });
    connect(model, &MergeModel::workingChanged, this, [this] {
        // A merge begun answers what held the going.
        if (m_model && m_model->working())
            m_goingHeld.clear();
        refreshButtons();
        refreshGoingNote();
    });
    // Only the user's edits change these; a load sets its parts anew.
    for (void (MergeModel::*chosen)() : {&MergeModel::resultChanged, &MergeModel::fieldChanged,
                                         &MergeModel::droppedChanged, &MergeModel::photoPickChanged})
        connect(model, chosen, this, [this] { m_chosen = true; });
    // The note is typed without a signal: what the load left is kept to
    // compare with.
    m_loadedNote = model->note();
    connect(model, &MergeModel::noteChanged, this, [this] {
        if (m_model)
            m_loadedNote = m_model->note();
    });
    connect(&model->list().work(), &WorkUnderWay::changed, this, &MergeSheet::refreshGoingNote);
    connect(model, &MergeModel::dismissRequested, this, &QDialog::accept);
    m_listChanges = connect(&model->list(), &PeopleList::peopleChanged, this, &MergeSheet::schedulePlan);

    refreshPlan();
    refreshResult();
    refreshError();
    refreshButtons();
}

MergeSheet::~MergeSheet()
{
    if (m_model)
        m_model->release();
    // Once its rows are gone too, what the sheet held goes back to the
    // system while the window is quiet after the sheet: left for the trim
    // after the next refresh, the thousands of pieces a sheet over thousands
    // of people frees (more once scrolled) would hold the window then.
    if (QCoreApplication* app = QCoreApplication::instance())
        QTimer::singleShot(0, app, [] { returnFreedMemory(); });
}

MergeSheet* MergeSheet::present(MergeModel* model, QWidget* parent)
{
    const mergeform::Activity opening;
    auto* sheet = new MergeSheet(model, parent);
    sheet->setWindowModality(Qt::WindowModal);
    QPointer<MergeModel> guard(model);
    // Closed, the sheet goes at once and lets its model go: it holds a few
    // screens of rows whatever the group, and a running merge ends in the
    // model without it.
    connect(sheet, &QDialog::finished, sheet, [sheet, guard] {
        const mergeform::Activity closing;
        QObject::disconnect(sheet->m_listChanges);
        if (guard) {
            guard->disconnect(sheet);
            guard->release();
        }
        sheet->deleteLater();
    });
    // The keyboard starts on the form as a whole, on no button and on no
    // field in it (which would scroll the form away from its top): Return
    // there is Merge once Merge is on, the arrows scroll the form, and Tab
    // goes into it.
    sheet->m_scroll->setFocus(Qt::OtherFocusReason);
    sheet->open();
    model->choosePrimary();
    return sheet;
}

bool MergeSheet::event(QEvent* event)
{
    if (event->type() == QEvent::DeferredDelete) {
        // Taking the sheet apart is the merge's work too.
        const mergeform::Activity closing;
        return QDialog::event(event);
    }
    return QDialog::event(event);
}

void MergeSheet::showChecked(QAbstractButton* button, bool on)
{
    if (button->isChecked() == on)
        return;
    const QSignalBlocker quiet(button);
    // An exclusive group keeps its checked button checked: a row handed to
    // another person lets go of it with the group's leave.
    m_choices->setExclusive(false);
    button->setChecked(on);
    m_choices->setExclusive(true);
}

void MergeSheet::bindChoice(QWidget* view, qsizetype index)
{
    auto* row = static_cast<ChoiceRow*>(view);
    if (!m_model || index < 0 || index >= m_model->group().people.size())
        return;
    const Person& person = m_model->group().people[index];
    PeopleList& list = m_model->list();
    row->radio->setProperty("personID", person.id());
    const QString whole = MergeModel::accountLine(list, person);
    const QString line = mergeform::fittedAccountLine(person.displayName(), list.accountNames(person),
                                                      row->radio->fontMetrics(), row->textRoom(view->width()));
    // A button takes '&' as a mnemonic: the name is escaped for it.
    row->radio->setText(cardtext::menuText(line));
    tipWhenCut(row->radio, line, whole);
    if (row->radio->group() != m_choices)
        m_choices->addButton(row->radio);
    showChecked(row->radio, m_model->primary() == person.id());

    const QString summary = MergeModel::cardSummary(person);
    const QString cut = row->summary->fontMetrics().elidedText(
        summary, Qt::ElideRight, std::max(1, view->width() - row->summary->contentsMargins().left()));
    row->summary->setText(cut);
    tipWhenCut(row->summary, cut, summary);
}

void MergeSheet::releaseChoice(QWidget* view)
{
    QRadioButton* radio = static_cast<ChoiceRow*>(view)->radio;
    showChecked(radio, false);
    m_choices->removeButton(radio);
}

void MergeSheet::refreshPrimary()
{
    m_choiceRows->refresh();
}

void MergeSheet::schedulePlan()
{
    if (std::exchange(m_planScheduled, true))
        return;
    QTimer::singleShot(0, this, &MergeSheet::refreshPlan);
}

void MergeSheet::refreshPlan()
{
    m_planScheduled = false;
    if (!m_model)
        return;
    const mergeform::Activity planning;
    QWidget* plan = nullptr;
    m_planRows = nullptr;
    if (m_model->primary()) {
        QStringList ids;
        for (const Person& p : m_model->group().people)
            ids << p.id();
        PeopleList& list = m_model->list();
        auto extra = std::make_shared<const QList<Person>>(list.edits().mergePlan(ids, *m_model->primary()).second);
        if (!extra->isEmpty()) {
            auto* content = new QWidget;
            auto* rows = new QVBoxLayout(content);
            rows->setContentsMargins(0, 0, 0, 0);
            rows->setSpacing(mergemetrics::planRowSpacing);
            rows->addWidget(mergeform::callout(MergeModel::extraCardsText(extra->size()), true));
            QPointer<PeopleList> alive(&list);
            m_planRows = new MergeRows(
                extra->size(), mergemetrics::planRowSpacing,
                {.make = [] { return static_cast<QWidget*>(mergeform::calloutLine()); },
                 .bind =
                     [alive, extra](QWidget* view, qsizetype i) {
                         auto* label = static_cast<QLabel*>(view);
                         const Person& card = (*extra)[i];
                         const QStringList accounts = alive ? alive->accountNames(card) : QStringList();
                         const QString line = mergeform::fittedAccountLine(card.displayName(), accounts,
                                                                           label->fontMetrics(), label->width());
                         label->setText(line);
                         tipWhenCut(label, line, alive ? MergeModel::accountLine(*alive, card) : line);
                     }});
            rows->addWidget(m_planRows);
            plan = mergeform::section(QStringLiteral("One Card per Account"), content);
        }
    }
    mergeform::replace(m_planSlot, m_plan, plan);
}

void MergeSheet::refreshResult()
{
    if (!m_model)
        return;
    if (m_model->drafts().isEmpty()) {
        mergeform::replace(m_resultSlot, m_result, static_cast<MergeResultView*>(nullptr));
        return;
    }
    if (!m_result)
        mergeform::replace(m_resultSlot, m_result, new MergeResultView(*m_model));
}

void MergeSheet::refreshError()
{
    if (!m_model)
        return;
    m_errorLabel = nullptr;
    QStringList messages;
    if (m_model->loadError())
        messages << *m_model->loadError();
    if (m_model->fitError())
        messages << *m_model->fitError();
    if (m_model->errorMessage())
        messages << *m_model->errorMessage();
    QWidget* error = nullptr;
    if (!messages.isEmpty()) {
        m_errorLabel = mergeform::callout(messages.join(QLatin1Char('\n')), false);
        m_errorLabel->setStyleSheet(QStringLiteral("color: #d70015;"));
        m_errorLabel->setObjectName(QStringLiteral("mergeError"));
        error = mergeform::section(std::nullopt, m_errorLabel);
    }
    // Spaced from the form and the buttons only while it shows something.
    const int gap = error ? mergemetrics::sectionGap : 0;
    m_errorSlot->setContentsMargins(error ? mergemetrics::formSideMargin : 0, gap,
                                    error ? mergemetrics::formSideMargin : 0, gap);
    mergeform::replace(m_errorSlot, m_error, error);
}

void MergeSheet::refreshButtons()
{
    if (!m_model)
        return;
    m_merge->setText(m_model->working() ? QStringLiteral("Merging\u2026") : QStringLiteral("Merge"));
    const bool can = m_model->canMerge();
    // Merge going off with the focus would hand it on to the next button,
    // Cancel, where a Return meant for Merge would close the sheet: the
    // focus goes back to the form instead.
    if (!can && m_merge->hasFocus())
        m_scroll->setFocus(Qt::OtherFocusReason);
    m_merge->setEnabled(can);
}

bool MergeSheet::edited() const
{
    return m_chosen || (m_model && m_model->note() != m_loadedNote);
}

void MergeSheet::tellGoingHeld(const QString& going)
{
    m_goingHeld = QStringLiteral("Choose Merge or Cancel before %1.").arg(going);
    refreshGoingNote();
}

void MergeSheet::refreshGoingNote()
{
    if (!m_model)
        return;
    // While the merge runs, what a Quit waits for; else why one was held.
    const QString text = m_model->working() ? m_model->list().work().waitingText() : m_goingHeld;
    if (text == m_goingNote->text() && m_goingNote->isVisibleTo(this) == !text.isEmpty())
        return;
    m_goingNote->setText(text);
    m_goingNote->setVisible(!text.isEmpty());
}

bool MergeSheet::settled() const
{
    return !m_planScheduled && (!m_result || m_result->settled());
}

QStringList MergeSheet::texts() const
{
    QStringList out;
    for (const QLabel* label : findChildren<QLabel*>())
        if (label->isVisibleTo(this) && !label->text().isEmpty())
            out << label->text();
    for (const QAbstractButton* button : findChildren<QAbstractButton*>())
        if (button->isVisibleTo(this) && !button->text().isEmpty())
            out << button->text();
    return out;
}

} // namespace sol
