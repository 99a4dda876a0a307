#pragma once
// The "Note" panel of the person page: the merged note of the person's
// cards, edited in place. It loads the note for each person and cards
// version, keeps what the user typed through a reload of the same person
// (with the note it was typed over, the write's base), and saves on Save, when the editor loses focus, when another
// person is shown and when it goes away. A person's note is only ever written to that person, and one person's note
// writes run in order, after the person's other page writes. A write that fails after its person left the panel becomes
// the list's action error, and what was typed is held for that person: it
// comes back, with the reason, when the person is shown again, and until
// then it holds Quit and the close of the window (AppLeaving).
#include "SolContacts/Page/PersonWrites.h"
#include "SolContacts/Widgets/PlainTextEdit.h"

#include <QHash>
#include <QWidget>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace sol {

class PeopleList;

class NotePanel : public QWidget
{
    Q_OBJECT

public:
    NotePanel(PeopleList& list, PersonWrites writes, QWidget* parent = nullptr);
    ~NotePanel() override;

    // Shows the person's note for this cards version. Another person first
    // saves the unsaved text of the one shown so far, to that person.
    void setPerson(const QString& personID, int version);

    const QString& personID() const { return m_personID; }
    // The note as last read or written; absent until the first read.
    const std::optional<QString>& saved() const { return m_saved; }
    QString text() const;
    const std::optional<QString>& failed() const { return m_failed; }
    bool saving() const { return m_saving > 0; }
    bool isDirty() const;
    // Dirty with text that no save on its way carries: typing that is only
    // on screen.
    bool holdsUnsentTyping() const;
    // Typing whose save was refused after the panel left its person: the
    // people it is held for that the list still holds (typing for a person
    // who went has nowhere to go back to), in no particular order.
    QStringList heldPeople() const;
    // Quit (or the close of the window) came while the panel held typing it
    // could not save: the message line says what lets the app go.
    void tellGoingHeld(const QString& going);

    void save();
    // As save, before the window closes or the app quits: a failure is told
    // in the window's alert too, which holds the window, as the panel's own
    // line may be gone with it.
    void saveBeforeClosing();
    void revert();

    QPlainTextEdit* editor() const { return m_editor; }
    QLabel* loadingLabel() const { return m_loading; }
    QPushButton* saveButton() const { return m_save; }

signals:
    // Whether the panel has typing that is not on the card changed: the
    // editor's text became dirty or clean, or typing was held or given back.
    void typingChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QCoro::Task<void> load(quint64 generation);
    void startSave(bool alertOnFailure);
    QCoro::Task<void> write(QString text, QString personID, quint64 personGeneration, bool alertOnFailure = false);
    void refresh();
    void fitEditor();
    // The editor's height for so many lines of text.
    int editorHeight(int lines) const;
    // Puts typing held for the person shown back into the editor.
    void restoreHeld();

    PeopleList& m_list;
    PersonWrites m_writes;
    QString m_personID;
    int m_version = -1;
    // Raised by every load; a read that comes back under an older one is
    // dropped.
    quint64 m_loadGeneration = 0;
    // Raised at every change of person; a write that ends under an older
    // one leaves the panel alone.
    quint64 m_personGeneration = 0;
    std::optional<QString> m_saved;
    // The note shown when the typing began: what the typing changes. A
    // reload while the user types reads the card's note into m_saved but
    // leaves this, so that a note another program wrote meanwhile is met at
    // the write, not taken for the one the user changed.
    std::optional<QString> m_base;
    // The text of this panel's latest write still queued or running: the
    // note a later write of the panel starts from.
    std::optional<QString> m_queued;
    std::optional<QString> m_failed;
    int m_saving = 0;
    // What was typed for a person the panel left, whose save was refused:
    // the text, the note it was typed over (the next write's base) and why.
    struct Held
    {
        QString text;
        std::optional<QString> base;
        QString why;
    };
    QHash<QString, Held> m_held;
    // Why a going was held, shown under any error.
    std::optional<QString> m_goingHeld;
    // Whether typingChanged last told of typing.
    bool m_typing = false;

    QWidget* m_content;
    QLabel* m_loading;
    PlainTextEdit* m_editor;
    QLabel* m_failedLabel;
    QWidget* m_accessory;
    QProgressBar* m_progress;
    QPushButton* m_revert;
    QPushButton* m_save;
};

} // namespace sol
