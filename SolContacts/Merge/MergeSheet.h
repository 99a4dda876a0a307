#pragma once
// The merge sheet: one scrolling form over a MergeModel (the introduction,
// the primary card, the cards that go because their account already has
// one, the result, a failed merge's message, or why no merge is offered)
// with Cancel and Merge below.
// The sheet only shows and edits the model; the model outlives it, so a
// merge that goes on after Cancel finishes without it. Its long lists make
// rows only for what is in view, so a sheet over thousands of people opens,
// scrolls and closes in a few screens of rows, and what a closed sheet held
// goes at once.
#include "SolContacts/Merge/MergeModel.h"

#include <QDialog>
#include <QPointer>

#include <memory>

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace sol {

class MergeResultView;
class MergeRows;

class MergeSheet : public QDialog
{
    Q_OBJECT

public:
    MergeSheet(MergeModel* model, QWidget* parent = nullptr);
    // A sheet that goes with its parent, never closed, lets its model go too.
    ~MergeSheet() override;

    // Opens a window-modal sheet over the model, which is released when the
    // sheet closes, and chooses the primary card (which starts the load).
    static MergeSheet* present(MergeModel* model, QWidget* parent);

    MergeModel* model() const { return m_model; }
    QPushButton* mergeButton() const { return m_merge; }
    QPushButton* cancelButton() const { return m_cancel; }
    // The choices of the primary card that have a row in view.
    QButtonGroup* primaryChoices() const { return m_choices; }
    // The rows of the choices, one per person of the group.
    MergeRows* choiceRows() const { return m_choiceRows; }
    // The rows of the cards that go; null when none goes.
    MergeRows* planRows() const { return m_planRows; }
    // What scrolls the form.
    QScrollArea* scrollArea() const { return m_scroll; }
    // The result block; null until a card's draft has been read.
    MergeResultView* resultView() const { return m_result; }
    // The failed merge's message, or why the cards cannot be merged (they
    // could not all be read, or the result would be too large); null when
    // there is none.
    QLabel* errorLabel() const { return m_errorLabel; }

    // Nothing waits to be redrawn.
    bool settled() const;

    // Whether the user has chosen anything here: another primary card, an
    // entry unticked, moved or relabelled, a name, note or picture. Such a
    // sheet holds Quit until its Merge or Cancel.
    bool edited() const;
    // Quit (or the close of the window) came while the sheet held choices:
    // the line above the buttons says what lets it go ("quitting").
    void tellGoingHeld(const QString& going);
    // That line: why the app stays, or, while the merge runs, what Quit
    // waits for; hidden when there is nothing to say.
    QLabel* goingNote() const { return m_goingNote; }

    // Every text the form shows now, labels then buttons (for checks).
    QStringList texts() const;

protected:
    bool event(QEvent* event) override;

private:
    void bindChoice(QWidget* view, qsizetype index);
    void releaseChoice(QWidget* view);
    // Sets the choice's button as the model has it, whatever the group had.
    void showChecked(QAbstractButton* button, bool on);
    void refreshPrimary();
    void schedulePlan();
    void refreshPlan();
    void refreshResult();
    void refreshError();
    void refreshButtons();
    void refreshGoingNote();

    QPointer<MergeModel> m_model;
    QScrollArea* m_scroll;
    QVBoxLayout* m_form;
    QButtonGroup* m_choices;
    MergeRows* m_choiceRows;
    QVBoxLayout* m_planSlot;
    QVBoxLayout* m_resultSlot;
    QVBoxLayout* m_errorSlot;
    QWidget* m_plan = nullptr;
    MergeRows* m_planRows = nullptr;
    bool m_planScheduled = false;
    // The list's changes redraw the plan while the sheet is open.
    QMetaObject::Connection m_listChanges;
    MergeResultView* m_result = nullptr;
    QWidget* m_error = nullptr;
    QLabel* m_errorLabel = nullptr;
    QPushButton* m_merge;
    QPushButton* m_cancel;
    QLabel* m_goingNote;
    // The user's choices so far, and the note as the last load left it.
    bool m_chosen = false;
    std::optional<QString> m_loadedNote;
    // Why a going was held; cleared once a merge starts.
    QString m_goingHeld;
};

} // namespace sol
