#include "SolContacts/Merge/MergeSheet.h"

#include "SolContacts/Merge/MergeForm.h"
#include "SolContacts/Merge/MergeMetrics.h"
#include "SolContacts/Merge/MergeResultView.h"
#include "SolContacts/Widgets/CardText.h"
#include "SolContactsKit/PeopleList/PeopleList.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace sol {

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

    auto* choices = new QWidget;
    auto* choiceLayout = new QVBoxLayout(choices);
    choiceLayout->setContentsMargins(0, 0, 0, 0);
    choiceLayout->setSpacing(mergemetrics::itemSpacing);
    m_choices = new QButtonGroup(this);
    m_choices->setExclusive(true);
    PeopleList& list = model->list();
    mergeform::fillRows(choiceLayout, model->group().people.size(), [this](qsizetype i) { return makeChoice(i); });
    m_form->addWidget(mergeform::section(
        QStringLiteral("Primary Card"), choices,
        QStringLiteral("The card whose name and photo lead when the cards disagree, and the one \"Sync from Primary\" "
                       "copies from later. It isn't a location: every card stays in its own account.")));

    m_planSlot = mergeform::slot(m_form);
    m_resultSlot = mergeform::slot(m_form);
    m_errorSlot = mergeform::slot(m_form);
    m_form->addStretch(1);

    auto* buttons = new QDialogButtonBox;
    buttons->setContentsMargins(mergemetrics::formSideMargin, 0, mergemetrics::formSideMargin, 0);
    m_cancel = buttons->addButton(QDialogButtonBox::Cancel);
    m_merge = buttons->addButton(QStringLiteral("Merge"), QDialogButtonBox::AcceptRole);
    m_merge->setDefault(true);
    // Cancel closes at once; a running merge goes on in the model.
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_merge, &QPushButton::clicked, this, [this] {
        if (m_model)
            m_model->merge();
    });
    outer->addWidget(buttons);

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
    connect(model, &MergeModel::workingChanged, this, &MergeSheet::refreshButtons);
    connect(model, &MergeModel::dismissRequested, this, &QDialog::accept);
    connect(&list, &PeopleList::peopleChanged, this, &MergeSheet::refreshPlan);

    refreshPrimary();
    refreshPlan();
    refreshResult();
    refreshError();
    refreshButtons();
}

MergeSheet* MergeSheet::present(MergeModel* model, QWidget* parent)
{
    auto* sheet = new MergeSheet(model, parent);
    sheet->setWindowModality(Qt::WindowModal);
    QPointer<MergeModel> guard(model);
    connect(sheet, &QDialog::finished, model, [guard] {
        if (guard)
            guard->release();
    });
    // Closed, it goes once its rows have gone, a piece per turn.
    connect(sheet, &QDialog::finished, sheet, [sheet] {
        QPointer<MergeSheet> alive(sheet);
        mergeform::letRowsGo(sheet, [alive] {
            if (alive)
                alive->deleteLater();
        });
    });
    sheet->open();
    // Focus in the form would scroll it away from its top.
    sheet->m_merge->setFocus();
    model->choosePrimary();
    return sheet;
}

QWidget* MergeSheet::makeChoice(qsizetype index)
{
    auto* choice = new QWidget;
    if (!m_model || index >= m_model->group().people.size())
        return choice;
    const Person& person = m_model->group().people[index];
    auto* lines = new QVBoxLayout(choice);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(mergemetrics::choiceLineSpacing);
    // A button takes '&' as a mnemonic: the name is escaped for it.
    auto* radio = new QRadioButton(cardtext::menuText(MergeModel::accountLine(m_model->list(), person)));
    radio->setProperty("personID", person.id());
    radio->setChecked(m_model->primary() == person.id());
    m_choices->addButton(radio);
    lines->addWidget(radio);
    QLabel* summary = mergeform::caption(MergeModel::cardSummary(person));
    summary->setContentsMargins(
        radio->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth) + mergemetrics::summaryIndentGap, 0, 0, 0);
    lines->addWidget(summary);
    connect(radio, &QRadioButton::toggled, this, [this, radio](bool on) {
        if (on && m_model)
            m_model->setPrimary(radio->property("personID").toString());
    });
    return choice;
}

void MergeSheet::refreshPrimary()
{
    if (!m_model)
        return;
    for (QAbstractButton* button : m_choices->buttons()) {
        const bool on = m_model->primary() == button->property("personID").toString();
        if (button->isChecked() != on) {
            const QSignalBlocker quiet(button);
            button->setChecked(on);
        }
    }
}

void MergeSheet::refreshPlan()
{
    if (!m_model)
        return;
    QWidget* plan = nullptr;
    if (m_model->primary()) {
        QStringList ids;
        for (const Person& p : m_model->group().people)
            ids << p.id();
        PeopleList& list = m_model->list();
        const QList<Person> extra = list.edits().mergePlan(ids, *m_model->primary()).second;
        if (!extra.isEmpty()) {
            auto* content = new QWidget;
            auto* rows = new QVBoxLayout(content);
            rows->setContentsMargins(0, 0, 0, 0);
            rows->setSpacing(mergemetrics::planRowSpacing);
            rows->addWidget(mergeform::callout(MergeModel::extraCardsText(extra.size()), true));
            QPointer<PeopleList> alive(&list);
            mergeform::fillRows(rows, extra.size(), [alive, extra](qsizetype i) {
                return mergeform::callout(alive ? MergeModel::accountLine(*alive, extra[i]) : extra[i].displayName(),
                                          false);
            });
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
    if (m_model->errorMessage())
        messages << *m_model->errorMessage();
    QWidget* error = nullptr;
    if (!messages.isEmpty()) {
        m_errorLabel = mergeform::callout(messages.join(QLatin1Char('\n')), false);
        m_errorLabel->setStyleSheet(QStringLiteral("color: #d70015;"));
        m_errorLabel->setObjectName(QStringLiteral("mergeError"));
        error = mergeform::section(std::nullopt, m_errorLabel);
    }
    mergeform::replace(m_errorSlot, m_error, error);
}

void MergeSheet::refreshButtons()
{
    if (!m_model)
        return;
    m_merge->setText(m_model->working() ? QStringLiteral("Merging\u2026") : QStringLiteral("Merge"));
    m_merge->setEnabled(m_model->canMerge());
}

bool MergeSheet::settled() const
{
    return !mergeform::filling(this) && (!m_result || m_result->settled());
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
