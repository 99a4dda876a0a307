#pragma once
// What the detail column shows for the selected person: the contact page
// with the person's full card, circle, former jobs and poster, and below it
// the extras (the circle picker, the accounts section, the archive switch).
// The pane stays while the selection moves; each person shown gets a new
// generation number, and every load checks after each wait that the pane
// still exists and still shows the person it loaded for.
//
// While the inline editor is open the pane stays on the person being
// edited until the edit ends: moving on (another person, nobody, the window
// closing) first finishes it as Done does, and a card that can't be saved
// keeps the editor, so what was typed is never dropped without the user's
// Cancel.
//
// Typing on the page itself (the note, a field row's editor) is never
// dropped either. A card another program deletes while its page holds
// typing keeps the page and its typing; nothing is written to it. The
// window's alert says the contact no longer exists when the user tries
// something (Return in a row, another person, Quit), once per try, never on
// the deletion itself. The pane's holder (the detail column) stays on it
// until the user drops the typing (Revert, Escape).
#include "SolContacts/Page/ContactPageView.h"
#include "SolContacts/Page/PersonWrites.h"
#include "SolContacts/Page/PhotoDrop.h"
#include "SolContactsKit/Model/ContactCard.h"
#include "SolContactsKit/Model/Person.h"
#include "SolContactsKit/Sidecar/ContactPhotos.h"
#include "SolContactsKit/SolLog.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QMessageBox;
class QVBoxLayout;

namespace sol {

class AccountsSection;
class CheckRow;
class CirclePicker;
class ContactEditor;
class InlineContactEditor;
class DetailActions;
class NotePanel;
class PageEditRouter;
class PageTyping;
class DropTargets;
class PhotosSection;
class PeopleList;

// How a request to finish the inline editor stands when it returns.
enum class EditFinish {
    closed,   // no editor is open any more: what holds it may move on now
    underWay, // a save, its previous-job question or a move to the Trash runs; its end is signalled
    kept,     // the card can't be saved as it is: the editor stays, and its alert says why
};

class PersonPane : public QWidget
{
    Q_OBJECT

public:
    using PhotoStore = std::function<std::shared_ptr<ContactPhotos>()>;

    PersonPane(PeopleList& list, DetailActions& actions, QWidget* parent = nullptr);
    ~PersonPane() override;

    // The window's sidecar store, asked for at each load (absent until the
    // cloud folder is ready).
    void setPhotoStore(PhotoStore store) { m_store = std::move(store); }

    // Another person while the editor has typed changes: they are saved
    // first (leaveEditing) and the person is shown once the editor closed.
    void showPerson(const Person& person);
    // Finishes the inline edit before the pane is left: an unchanged editor
    // closes, typed changes are saved as Done saves them, and an emptied card
    // keeps the editor with an alert that says how to go on.
    EditFinish leaveEditing();
    // Before the window closes or the app quits: what was typed in the
    // page's fields and its note is sent as Return and Save send it, and the
    // inline edit is finished as leaveEditing finishes it. The writes sent
    // are in the list's account of the work under way. A field emptied asks
    // whether to delete its entry: the question keeps the pane (`kept`)
    // until it is answered, as does the open alert of a failed picture write.
    EditFinish finishBeforeClosing();
    const std::optional<Person>& person() const { return m_person; }
    // Whether the page holds typing not on the card: a dirty note, or a
    // field row's editor whose text differs from the entry it edits.
    bool holdsTyping() const;
    // Whether the person shown is one the list no longer holds (another
    // program deleted the card).
    bool personGone() const;
    // Says in the window's alert that the person shown no longer exists.
    void tellGone();
    // Whether the page keeps typing that leaving would lose: typing for a
    // person whose card went, or a value whose write failed, back in its row
    // until the user sends it again (Return) or drops it (Escape).
    bool keepsTyping() const;
    // The page's typing state, which its rows read.
    PageTyping* typing() const { return m_typing; }
    // Says in the window's alert why the page keeps it.
    void tellWhyKept();
    // Whether the poster and former jobs of the person shown have been read:
    // they come a moment after the card.
    bool picturesLoaded() const { return m_person && m_posterFor == m_person->id(); }
    // The card only when it belongs to the person shown.
    std::optional<ContactCard> shownCard() const;
    quint64 generation() const { return m_generation; }

    ContactPageView* page() const { return m_page; }
    NotePanel* notePanel() const { return m_notes; }
    const std::optional<QImage>& posterImage() const { return m_posterImage; }
    const QList<PastJob>& pastJobs() const { return m_pastJobs; }

    static const SolLog& pageLog();

    // The inline contact editor while the person's card is being edited.
    InlineContactEditor* inlineEditor() const { return m_inlineEditor; }
    // Where the page's edits go.
    PageEditRouter* editRouter() const { return m_router; }
    // ---- Pictures (PersonPanePictures.cpp) -----------------------------------
    // The poster and contact-photo actions, picture drops and the photo
    // history. Each returns the task that does the work; callers that do not
    // wait let it run on. Failures end in posterError (in the window's alert
    // when the pane is gone), and count as failed in the account of the work
    // under way.
    using PosterOperation = std::function<QCoro::Task<Poster>(ContactPhotos& store, QString id)>;
    // The person a picture action writes to, taken when it starts: a
    // download or a crop may end after the pane moved on to someone else.
    struct PictureTarget
    {
        QString personID;
        QString name;
        std::optional<QString> solID;
    };
    QCoro::Task<void> removePoster();
    QCoro::Task<void> posterFileImported(QString file);
    QCoro::Task<void> setPosterFromPhoto(PhotoItem item);
    QCoro::Task<void> setContactPhotoFromPhoto(PhotoItem item);
    QCoro::Task<void> changePoster(PosterOperation operation);
    QCoro::Task<void> setContactPhoto(QByteArray picture);
    // Copies the card pictures into the sidecar photos. Before a replacement
    // it gives the reason the old pictures could not be kept, if any.
    QCoro::Task<std::optional<QString>> importPhotoHistory(bool beforeReplacing);
    QCoro::Task<void> handleDrop(QList<PhotoDrop::Item> items, bool contactPhoto, DropLimits limits = {});

    const std::optional<QString>& posterError() const { return m_posterError; }
    void setPosterError(const std::optional<QString>& message);
    int photosVersion() const { return m_photosVersion; }
    DropTargets* dropTargets() const { return m_dropTargets; }
    PhotosSection* photosSection() const { return m_photos; }
    QMessageBox* photoAlert() const { return m_photoAlert; }

signals:
    // After a load changed what the page shows.
    void pageUpdated();
    // The inline editor closed: saved, cancelled or moved to the Trash.
    void editorClosed();
    // A finish that was under way ended with the editor still open: the
    // save failed or its question was cancelled.
    void editingKept();
    void posterErrorChanged();
    // The page's typing may have begun or ended (holdsTyping).
    void typingChanged();

private:
    QCoro::Task<void> loadCard(quint64 generation);
    // Loads the sidecar and the photo history a moment later, unless the
    // pane has moved on by then.
    void refreshSidecarSoon(quint64 generation);
    QCoro::Task<void> refreshSidecar(quint64 generation);
    QCoro::Task<void> loadSidecar(quint64 generation);
    void applyPage();
    QString extrasKey() const;
    void handleEdit(const FieldEdit& edit, const QString& personID, QWidget* anchor);
    void keepRefused(const FieldEdit& edit, const QString& personID, QWidget* anchor, const QString& why);
    // Puts a value that can't be written now back into an editor over the
    // entry it changes, held there for the reason given. False when no row
    // can take it.
    bool holdTyped(const FieldEdit::Value& value, const QString& why);
    // Holds the typing of every row whose editor differs from its entry, so
    // that the alert taking the keys does not send it.
    void holdOpenTyping(const QString& why);
    void setUpPictures(QVBoxLayout* extras);
    // What a picture write needs once it has begun, taken from the pane as
    // it starts: a write whose pane closes during its download or crop
    // finishes all the same, and a failure is then told in the window's alert.
    struct PictureWork
    {
        QPointer<PersonPane> pane;
        PeopleList* people;
        std::shared_ptr<ContactPhotos> photos;
        PersonWrites writes;
    };
    PictureWork pictureWork();
    static QCoro::Task<void> setContactPhoto(PictureWork work, PictureTarget target, QByteArray picture);
    static QCoro::Task<std::optional<QString>> importPhotoHistory(PictureWork work, PictureTarget target,
                                                                  bool beforeReplacing);
    static QCoro::Task<void> addPictures(PictureWork work, PictureTarget target, QList<QByteArray> pictures);
    void raisePhotosVersion();
    void choosePosterFile();
    std::shared_ptr<ContactPhotos> store() const { return m_store ? m_store() : nullptr; }
    // The toolbar's Edit: reads the card's draft and opens the inline
    // editor; with the editor open it finishes the edit as Save does.
    QCoro::Task<void> toggleEditing();
    void openEditor(const ContactDraft& draft);
    void closeEditor();
    // Done: as leaveEditing, but an emptied card is left to the caller.
    EditFinish finishEditing();
    // After the editor's state changed: a finish under way that failed, or
    // no longer runs and left the editor open, ends in editingKept.
    void settleFinish(const ContactEditor* editor, bool failed);
    // Whether the people list shows the person now.
    bool listShows(const QString& personID) const;

    PeopleList& m_list;
    DetailActions& m_actions;
    PhotoStore m_store;
    PageEditRouter* m_router;
    ContactPageView* m_page;
    QWidget* m_extras;
    NotePanel* m_notes;
    PageTyping* m_typing;
    CirclePicker* m_picker;
    QVBoxLayout* m_accountsSlot;
    AccountsSection* m_accounts;
    CheckRow* m_archive;
    std::optional<Person> m_person;
    std::optional<ContactCard> m_card;
    std::optional<Poster> m_poster;
    std::optional<QImage> m_posterImage;
    std::optional<CircleSuggestion> m_suggestion;
    QList<PastJob> m_pastJobs;
    std::optional<QString> m_posterFor;
    quint64 m_generation = 0;
    int m_cardsVersionLoaded = -1;
    std::optional<QString> m_posterError;
    int m_photosVersion = 0;
    DropTargets* m_dropTargets = nullptr;
    PhotosSection* m_photos = nullptr;
    QMessageBox* m_photoAlert = nullptr;
    InlineContactEditor* m_inlineEditor = nullptr;
    // A finish of the editor runs (its save, question or move to the Trash).
    bool m_finishing = false;
    // Whether the list showed the person being edited when last looked at.
    bool m_editedListed = false;
    // The person asked for while the editor still had to finish.
    std::optional<Person> m_wanted;
};

} // namespace sol
