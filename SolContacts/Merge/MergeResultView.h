#pragma once
// The middle of the merge sheet: the result before anything is written. The
// contact photo chooser, the nine name and work fields with a pick menu of
// the cards' values, the entry lists (tick, label menu, value, reorder
// buttons), the linked accounts and the one note. Everything is drawn from
// the model and edits only the model; parts are redrawn once per change
// burst, never while one of their own controls is still handling a click.
// The entry lists make rows only for the entries in view, so a result of
// thousands of entries costs a few screens of rows.
//
// The model is its presenter's and can go first: the view keeps a guarded
// pointer to it, and nothing the view runs later reads a model that is gone.
#include "SolContacts/Merge/MergeModel.h"

#include <QPointer>
#include <QWidget>

#include <array>

class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace sol {

class MergeRows;
class MergePhotoThumb;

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
    // The rows of one entry list of the result; null when the list is empty.
    MergeRows* entryRows(MergeModel::EntryList list) const;
    // The linked accounts' rows; null without linked accounts.
    MergeRows* linkRows() const { return m_linkRows; }

    // Nothing waits to be redrawn.
    bool settled() const;

    // Redraws what is pending now rather than on the next turn of the loop.
    void flush();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // choicesPart takes the cards' values of each name and work field anew;
    // keptPart shows the entries' ticks; pickPart the chosen photo.
    enum Part {
        photosPart = 1,
        fieldsPart = 2,
        entriesPart = 4,
        notePart = 8,
        keptPart = 16,
        pickPart = 32,
        choicesPart = 64
    };
    void schedule(int parts);
    void rebuildPhotos();
    // Marks the chosen photo and brings it to the strip's middle.
    void showPick(bool animated);
    void buildFields();
    void refreshFields();
    void fillPickMenu(QMenu* menu, QString ContactDraft::*field);
    void rebuildEntries();
    void refreshEntries();
    void rebuildNote();
    void centreChosenPhoto(bool animated);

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
    QList<MergePhotoThumb*> m_thumbs;
    QToolButton* m_back = nullptr;
    QToolButton* m_forward = nullptr;
    QPlainTextEdit* m_noteEditor = nullptr;
    QHash<QString, QLineEdit*> m_edits;
    QHash<QString, QToolButton*> m_picks;
    // The distinct values of each name and work field over the cards, by
    // the row's label; taken anew when the cards are read again.
    QHash<QString, QStringList> m_choices;
    // The entry lists by MergeModel::EntryList, the linked accounts, and the
    // numbers of entries they were made for.
    std::array<MergeRows*, 4> m_entryRows{};
    MergeRows* m_linkRows = nullptr;
    QList<qsizetype> m_shape;
};

} // namespace sol
