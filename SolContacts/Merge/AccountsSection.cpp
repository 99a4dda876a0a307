/*
 * Lets the user choose which accounts a person is in and, for a merged person, which card is
 * primary. rebuild() draws everything from the people list plus this section's own state: the
 * person's id, whether an action is running, and the last error. Every change goes through run(),
 * which redraws once to show the work and once more to show its outcome. Removing an account
 * passes through a question first. Signals from the list do not redraw directly but through
 * schedule(), which gathers them.
 */
#include "SolContacts/Merge/AccountsSection.h"

#include "Platform/Error.h"
#include "SolContacts/Merge/MergeMetrics.h"
#include "SolContacts/Widgets/CardText.h"
#include "SolContacts/Widgets/CheckRow.h"
#include "SolContacts/Widgets/Fonts.h"
#include "SolContacts/Widgets/Panel.h"
#include "SolContacts/Widgets/QuestionBox.h"
#include "SolContactsKit/PeopleList/PeopleList.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace sol {

namespace {

// Plain text, so that markup in an error message is shown as it stands.
QLabel* caption(const QString& text)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(fonts::ofSize(mergemetrics::captionFontSize));
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

} // namespace

QString AccountsSection::lastAccountHelp()
{
    return QStringLiteral("A contact has to stay in at least one account.");
}

AccountsSection::AccountsSection(PeopleList& list, QWidget* parent) : QWidget(parent), m_list(&list)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* holder = new QWidget;
    m_contentLayout = new QVBoxLayout(holder);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new Panel(QStringLiteral("Accounts"), nullptr, holder));
    connect(&list, &PeopleList::peopleChanged, this, &AccountsSection::schedule);
    connect(&list, &PeopleList::accountsChanged, this, &AccountsSection::schedule);
    rebuild();
}

void AccountsSection::setPersonID(const QString& id)
{
    if (m_personID == id)
        return;
    m_personID = id;
    // Another person's failure is not this one's.
    m_errorMessage.reset();
    rebuild();
}

QList<CheckRow*> AccountsSection::rows() const
{
    return m_rows;
}

// Gathers a burst of signals into one redraw: three changes in the same turn of the event loop
// start one timer. The flag is cleared before rebuild(), so a change signalled during the redraw
// schedules another.
void AccountsSection::schedule()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_scheduled = false;
        rebuild();
    });
}

// Starts the action and returns without waiting for it. The earlier error is dropped first, so a
// message on screen belongs to the latest action.
void AccountsSection::run(std::function<QCoro::Task<void>()> action)
{
    // The actions come from clicks and answers handled later: the list they
    // act on may have gone by then.
    if (!m_list)
        return;
    m_working = true;
    m_errorMessage.reset();
    rebuild();
    // The coroutine captures nothing, because this lambda object is gone once the statement ends.
    // Its parameters live in the coroutine itself, which also keeps the action, and whatever the
    // action captured, alive until the await is over.
    [](QPointer<AccountsSection> self, std::function<QCoro::Task<void>()> action) -> QCoro::Task<void> {
        std::optional<QString> failure;
        try {
            auto running = action();
            co_await std::move(running);
        } catch (const std::exception& e) {
            failure = describe(e);
        }
        // The section may have been destroyed during the await, so no member may be touched before
        // this check.
        if (!self)
            co_return;
        // Set before rebuild(), which reads both. After a success failure is empty and no error is
        // shown.
        self->m_errorMessage = failure;
        self->m_working = false;
        self->rebuild();
    }(QPointer<AccountsSection>(this), std::move(action));
}

// Opens the question and returns at once; the answer arrives through the box's signals.
// m_confirmRemove holds the account in question for as long as the box is open.
void AccountsSection::askRemove(const QString& accountID, const QString& name)
{
    m_confirmRemove = accountID;
    const QString question = QStringLiteral("Remove from %1?").arg(cardtext::shown(name));
    auto* box = new QMessageBox(QMessageBox::Warning, cardtext::windowTitle(question), question, QMessageBox::Cancel,
                                this);
    box->setInformativeText(
        QStringLiteral("This person's card in that account is deleted. They stay in your other accounts."));
    cardtext::makePlain(box);
    QPushButton* remove = box->addButton(QStringLiteral("Remove"), QMessageBox::DestructiveRole);
    questions::prepare(*box, box->button(QMessageBox::Cancel));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    // buttonClicked comes before finished, so the account is still set here. Cancel ends at the
    // first test.
    connect(box, &QMessageBox::buttonClicked, this, [this, remove](QAbstractButton* clicked) {
        if (clicked != remove || !m_confirmRemove)
            return;
        const QString account = *m_confirmRemove;
        PeopleList* list = m_list;
        const QString person = m_personID;
        run([list, account, person] { return list->edits().removeAccount(account, person); });
    });
    connect(box, &QDialog::finished, this, [this] { m_confirmRemove.reset(); });
    m_confirm = box;
    box->open();
}

// Forgets the old widgets before making new ones, so that no member points into content on its way
// out.
void AccountsSection::rebuild()
{
    m_rows.clear();
    m_picker = nullptr;
    m_sync = nullptr;
    m_errorLabel = nullptr;
    m_progress = nullptr;
    if (m_content) {
        m_content->hide();
        // Deleted later, because the call may come from a widget inside this content: a click on
        // the sync button reaches rebuild() through run() while the button is still sending its
        // signal.
        m_content->deleteLater();
        m_content = nullptr;
    }
    // With no person chosen, the list gone or the id unknown, the section stays empty.
    const std::optional<Person> person = m_personID.isEmpty() || !m_list ? std::nullopt : m_list->person(m_personID);
    if (!person)
        return;

    m_content = new QWidget;
    auto* layout = new QVBoxLayout(m_content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(mergemetrics::itemSpacing);
    const QList<Person> records = m_list->cardRecords(m_personID);
    // The first record is taken as the primary card, here and for the picker's selection.
    const QStringList primaryAccounts = records.isEmpty() ? QStringList() : records.first().accountIDs();
    const bool merged = person->isMerged();
    PeopleList* list = m_list;
    // A copy for the handlers, so that an add or a sync acts on the person the row was drawn for,
    // even if another is shown by then.
    const QString personID = m_personID;

    for (const Account& account : m_list->accounts()) {
        const bool on = person->accountIDs().contains(account.id);
        // For a person in account A alone this is true for A and false for B: A cannot be given
        // up, while B can still be added.
        const bool last = on && person->accountIDs().size() == 1;
        auto* label = new QWidget;
        auto* line = new QHBoxLayout(label);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(mergemetrics::accountLineSpacing);
        auto* name = new QLabel(account.name);
        name->setTextFormat(Qt::PlainText);
        line->addWidget(name);
        if (merged && primaryAccounts.contains(account.id))
            line->addWidget(caption(QStringLiteral("primary")));
        line->addStretch(1);
        const QString id = account.id;
        const QString accountName = account.name;
        auto* row = new CheckRow(
            on, last || m_working,
            [this, list, id, accountName, personID](bool want) {
                // The row is rebuilt by what follows: let its click end first.
                QTimer::singleShot(0, this, [this, list, id, accountName, personID, want] {
                    // Adding starts straight away, while removing deletes a card and so asks
                    // first.
                    if (want)
                        run([list, id, personID]() -> QCoro::Task<void> {
                            auto adding = list->edits().addAccount(id, personID);
                            co_await std::move(adding);
                        });
                    else
                        askRemove(id, accountName);
                });
            },
            label);
        row->setToolTip(last ? lastAccountHelp() : QString());
        row->setProperty("accountID", id);
        m_rows << row;
        layout->addWidget(row);
    }

    if (merged) {
        auto* pickerRow = new QHBoxLayout;
        pickerRow->addWidget(new QLabel(QStringLiteral("Primary")));
        m_picker = new QComboBox;
        QHash<QString, QString> names;
        for (const Account& a : m_list->accounts())
            names.insert(a.id, a.name);
        const QString selected = records.isEmpty() ? m_personID : records.first().id();
        for (const Person& card : records) {
            // Each card is named by its accounts, such as "Home, Work", with its id as the item's
            // data. Accounts that the list does not know are left out of the name.
            QStringList cardAccounts;
            for (const QString& a : card.accountIDs())
                if (names.contains(a))
                    cardAccounts << names.value(a);
            m_picker->addItem(cardAccounts.join(QStringLiteral(", ")), card.id());
        }
        // findData() gives -1 when the card is not among the items; the first one is selected
        // then.
        m_picker->setCurrentIndex(std::max(0, m_picker->findData(selected)));
        // activated fires only for the user's choice, so setting the index above does not mark a
        // new primary.
        connect(m_picker, &QComboBox::activated, this, [this, list](int index) {
            // Read now rather than in the timer, since a redraw in between may replace the picker.
            const QString card = m_picker->itemData(index).toString();
            QTimer::singleShot(0, this,
                               [this, list, card] { run([list, card] { return list->edits().markPrimary(card); }); });
        });
        pickerRow->addWidget(m_picker, 1);
        layout->addLayout(pickerRow);

        m_sync = new QPushButton(QStringLiteral("Sync from Primary"));
        m_sync->setToolTip(QStringLiteral("Copy the primary card's details to the other accounts' cards."));
        m_sync->setEnabled(!m_working);
        connect(m_sync, &QPushButton::clicked, this,
                [this, list, personID] { run([list, personID] { return list->edits().mirrorCards(personID); }); });
        layout->addWidget(m_sync, 0, Qt::AlignLeft);
    }

    if (m_working) {
        m_progress = new QProgressBar;
        m_progress->setRange(0, 0);
        m_progress->setTextVisible(false);
        m_progress->setFixedSize(mergemetrics::accountBusyWidth, mergemetrics::accountBusyHeight);
        layout->addWidget(m_progress);
    }
    if (m_errorMessage) {
        m_errorLabel = caption(*m_errorMessage);
        // Takes off the muted role that caption() gave the label before the error colour is set.
        m_errorLabel->setForegroundRole(QPalette::NoRole);
        m_errorLabel->setStyleSheet(QStringLiteral("color: #d70015;"));
        layout->addWidget(m_errorLabel);
    }
    layout->addWidget(
        caption(QStringLiteral("Uncheck an account to take this person out of it. They stay in the others.")));
    m_contentLayout->addWidget(m_content);
}

} // namespace sol
