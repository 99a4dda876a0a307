#pragma once
// The merge sheet: one scrolling form over a MergeModel (the introduction,
// the primary card, the cards that go because their account already has
// one, the result, a failed merge's message) with Cancel and Merge below.
// The sheet only shows and edits the model; the model outlives it, so a
// merge that goes on after Cancel finishes without it.
#include "SolContacts/Merge/MergeModel.h"

#include <QDialog>
#include <QPointer>

class QButtonGroup;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace sol {

class MergeResultView;

class MergeSheet : public QDialog
{
    Q_OBJECT

public:
    MergeSheet(MergeModel* model, QWidget* parent = nullptr);

    // Opens a window-modal sheet over the model, which is released when the
    // sheet closes, and chooses the primary card (which starts the load).
    static MergeSheet* present(MergeModel* model, QWidget* parent);

    MergeModel* model() const { return m_model; }
    QPushButton* mergeButton() const { return m_merge; }
    QPushButton* cancelButton() const { return m_cancel; }
    QButtonGroup* primaryChoices() const { return m_choices; }
    // The result block; null until a card's draft has been read.
    MergeResultView* resultView() const { return m_result; }
    // The failed merge's message; null when there is none.
    QLabel* errorLabel() const { return m_errorLabel; }

    // Every row of the form is made and nothing waits to be redrawn.
    bool settled() const;

    // Every text the form shows now, labels then buttons (for checks).
    QStringList texts() const;

private:
    // The choice of the group's person at index: its button and summary.
    QWidget* makeChoice(qsizetype index);
    void refreshPrimary();
    void refreshPlan();
    void refreshResult();
    void refreshError();
    void refreshButtons();

    QPointer<MergeModel> m_model;
    QScrollArea* m_scroll;
    QVBoxLayout* m_form;
    QButtonGroup* m_choices;
    QVBoxLayout* m_planSlot;
    QVBoxLayout* m_resultSlot;
    QVBoxLayout* m_errorSlot;
    QWidget* m_plan = nullptr;
    MergeResultView* m_result = nullptr;
    QWidget* m_error = nullptr;
    QLabel* m_errorLabel = nullptr;
    QPushButton* m_merge;
    QPushButton* m_cancel;
};

} // namespace sol
