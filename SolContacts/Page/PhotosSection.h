#pragma once
// The "Photos" panel of the person pane: the person's sidecar pictures,
// newest first, as a strip of square thumbnails (six at most, with a
// "See All" link to the grid when there are more), the viewer, and the row
// that adds pictures from the Pictures folder, from files or by a drop.
// Pictures are listed 120 ms after the person, SolID or reload token
// changes, so quick steps through the list read no folders; another person's
// pictures are cleared at once.
#include "SolContacts/Page/PhotoGrid.h"
#include "SolContacts/Page/PhotoViewer.h"
#include "SolContacts/Page/ThumbGrid.h"
#include "SolContactsKit/Model/Person.h"
#include "SolContactsKit/Sidecar/ContactPhotos.h"
#include "SolContactsKit/WorkUnderWay.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace sol {

class Panel;
class PeopleList;

class PhotosSection : public QWidget
{
    Q_OBJECT

public:
    using Store = std::function<std::shared_ptr<ContactPhotos>()>;

    PhotosSection(PeopleList& list, Store store, QWidget* parent = nullptr);
    // The grid and the viewer live in windows of their own but call back
    // here: they go with the section.
    ~PhotosSection() override;

    static constexpr int preview = 6;
    // The file dialogs' filter of picture files.
    static QString pictureFilter();

    void configure(const Person& person, const std::optional<QString>& solID, int reloadToken);
    void setOnSetPoster(PhotoAction action) { m_onSetPoster = std::move(action); }
    void setOnSetContactPhoto(PhotoAction action) { m_onSetContactPhoto = std::move(action); }

    QCoro::Task<void> reload();
    QCoro::Task<void> add(QList<QByteArray> pictures);
    QCoro::Task<void> deletePhoto(PhotoItem item);
    // Reads the files off the GUI thread, skipping those that cannot be read, then adds.
    QCoro::Task<void> addFiles(QStringList files);

    const QList<PhotoItem>& items() const { return m_items; }
    const std::optional<QString>& loadedFor() const { return m_loadedFor; }
    bool busy() const { return m_busy; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    const std::optional<PhotoItem>& viewing() const { return m_viewing; }
    void setViewing(const std::optional<PhotoItem>& item);

    ThumbGrid* strip() const { return m_strip; }
    QPushButton* seeAllButton() const { return m_seeAll; }
    QWidget* addRow() const { return m_addRow; }
    QLabel* noStoreLabel() const { return m_noStore; }
    PhotoGrid* grid() const { return m_grid; }
    PhotoViewer* viewer() const { return m_viewer; }
    void openGrid();

signals:
    void itemsChanged();
    // A load that ran to its end.
    void loaded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Lists the pictures a moment later, unless the section has moved on.
    void loadSoon(quint64 generation);
    QCoro::Task<void> load(quint64 generation);
    void setItems(const QList<PhotoItem>& items);
    void refresh();
    void setBusy(bool busy);
    void showError(const QString& title, const QString& message);
    // A write that handles its own failure: the section's alert says why
    // while the section lives, else the window's alert does; the failure
    // counts in the account of the work under way, so that a Quit waiting
    // on the write stops with the alert instead of going over it.
    static void failed(const QPointer<PhotosSection>& section, PeopleList& list, WorkUnderWay::Job& job,
                       const QString& title, const QString& message);
    void chooseFiles(const QString& title, const QString& folder);
    // What the strip, the grid and the viewer do with a picture chosen there:
    // delete it, or hand it to the poster's or the contact photo's callback
    // as set when the choice is made.
    PhotoAction deleteAction();
    PhotoAction posterAction();
    PhotoAction contactPhotoAction();

    PeopleList& m_list;
    Store m_store;
    std::optional<Person> m_person;
    std::optional<QString> m_solID;
    std::optional<QString> m_key;
    quint64 m_loadGeneration = 0;
    QList<PhotoItem> m_items;
    std::optional<QString> m_loadedFor;
    bool m_busy = false;
    std::optional<QString> m_errorMessage;
    std::optional<PhotoItem> m_viewing;
    PhotoAction m_onSetPoster, m_onSetContactPhoto;

    Panel* m_panel;
    QPushButton* m_seeAll;
    QLabel* m_noStore;
    ThumbGrid* m_strip;
    QWidget* m_addRow;
    QToolButton* m_fromPictures;
    QToolButton* m_chooseFile;
    QProgressBar* m_spinner;
    QMessageBox* m_alert = nullptr;
    QPointer<PhotoGrid> m_grid;
    QPointer<PhotoViewer> m_viewer;
};

} // namespace sol
