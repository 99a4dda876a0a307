#pragma once
// The middle of the merge sheet: the result before anything is written. The
// contact photo chooser, the nine name and work fields with a pick menu of
// the cards' values, the entry lists (tick, label menu, value, reorder
// buttons), the linked accounts and the one note. Everything is drawn from
// the model and edits only the model; parts are rebuilt once per change
// burst, never while one of their own controls is still handling a click;
// a long entry list gets its rows over several turns of the event loop.
// The view keeps a guarded pointer to its model, which is its presenter's.
#include "SolContacts/Merge/MergeModel.h"

#include <QPointer>
#include <QWidget>

class QLineEdit;
class QPlainTextEdit;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace sol {

class MergeResultView : public QWidget
{
    Q_OBJECT

public:
    explicit MergeResultView(MergeModel& model, QWidget* parent = nullptr);

    // The nine rows: label and field, in form order.
    static const QList<std::pair<QString, QString ContactDraft::*>>& nameAndWorkRows();

    QLineEdit* fieldEdit(QString ContactDraft::*field) const;
    // The pick menu's button of a row; hidden when there is nothing to pick.
    QToolButton* pickButton(QString ContactDraft::*field) const;
    QPlainTextEdit* noteEditor() const { return m_noteEditor; }

    // Nothing waits to be redrawn.
    bool settled() const;

    // Redraws what is pending now rather than on the next turn of the loop.
    void flush();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // keptPart restyles the entry rows whose tick changed; entriesPart makes
    // them anew.
    enum Part { photosPart = 1, fieldsPart = 2, entriesPart = 4, notePart = 8, keptPart = 16 };
    void schedule(int parts);
    void rebuildPhotos();
    void rebuildFields();
    void refreshPickMenus();
    void rebuildEntries();
    void refreshKept();
    void rebuildNote();
    void centreChosenPhoto(bool animated);

    // The model is its presenter's and can go first: nothing the view runs
    // later reads it once it has gone.
    QPointer<MergeModel> m_model;
    int m_pending = 0;
    bool m_scheduled = false;
    QVBoxLayout* m_photosSlot;
    QVBoxLayout* m_fieldsSlot;
    QVBoxLayout* m_entriesSlot;
    QVBoxLayout* m_noteSlot;
    QWidget* m_photos = nullptr;
    QWidget* m_fields = nullptr;
    QWidget* m_entries = nullptr;
    QWidget* m_note = nullptr;
    QScrollArea* m_strip = nullptr;
    QPlainTextEdit* m_noteEditor = nullptr;
    QHash<QString, QLineEdit*> m_edits;
    QHash<QString, QToolButton*> m_picks;
};

} // namespace sol
