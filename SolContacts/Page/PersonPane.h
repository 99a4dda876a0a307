#pragma once
// What the detail column shows for the selected person: the contact page
// with the person's full card, circle, former jobs and poster, and below it
// the extras (the circle picker, the accounts section, the archive switch).
// The pane stays while the selection moves; each person shown gets a new
// generation number, and every load checks after each wait that the pane
// still exists and still shows the person it loaded for.
#include "SolContacts/Page/ContactPageView.h"
#include "SolContactsKit/Model/ContactCard.h"
#include "SolContactsKit/Model/Person.h"
#include "SolContactsKit/SolLog.h"
#include "SolContactsKit/Sidecar/ContactPhotos.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace sol {

class AccountsSection;
class CheckRow;
class CirclePicker;
class DetailActions;
class PeopleList;

class PersonPane : public QWidget
{
    Q_OBJECT

public:
    using PhotoStore = std::function<std::shared_ptr<ContactPhotos>()>;

    PersonPane(PeopleList& list, DetailActions& actions, QWidget* parent = nullptr);

    // The window's sidecar store, asked for at each load (absent until the
    // cloud folder is ready).
    void setPhotoStore(PhotoStore store) { m_store = std::move(store); }

    void showPerson(const Person& person);
    const std::optional<Person>& person() const { return m_person; }
    // The card only when it belongs to the person shown.
    std::optional<ContactCard> shownCard() const;
    quint64 generation() const { return m_generation; }

    ContactPageView* page() const { return m_page; }
    CirclePicker* circlePicker() const { return m_picker; }
    // Where the accounts section goes.
    QVBoxLayout* accountsSlot() const { return m_accountsSlot; }
    AccountsSection* accountsSection() const { return m_accounts; }
    CheckRow* archiveSwitch() const { return m_archive; }
    const std::optional<QImage>& posterImage() const { return m_posterImage; }
    const QList<PastJob>& pastJobs() const { return m_pastJobs; }

    static const SolLog& pageLog();

signals:
    // After a load changed what the page shows.
    void pageUpdated();

private:
    QCoro::Task<void> loadCard(quint64 generation);
    QCoro::Task<void> refreshSidecar(quint64 generation);
    QCoro::Task<void> loadSidecar(quint64 generation);
    void applyPage();
    QString extrasKey() const;
    void handleEdit(const FieldEdit& edit, const QString& personID, QWidget* anchor);

    PeopleList& m_list;
    DetailActions& m_actions;
    PhotoStore m_store;
    ContactPageView* m_page;
    QWidget* m_extras;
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
};

} // namespace sol
