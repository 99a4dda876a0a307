#pragma once
// The person page's accounts panel: one tick row per account of the address
// book, ticked where the person has a card. Ticking adds the person to that
// account; unticking asks first, then takes the person's card out of it.
// The last account cannot be unticked. For a person with several cards, the
// primary card is chosen here and its details copied to the other cards.
// Only the running action and its error are kept; the rows follow the list.
#include <QCoroTask>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;

class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace sol {

class CheckRow;
class Panel;
class PeopleList;

class AccountsSection : public QWidget
{
    Q_OBJECT

public:
    explicit AccountsSection(PeopleList& list, QWidget* parent = nullptr);

    void setPersonID(const QString& id);
    const QString& personID() const { return m_personID; }
    bool working() const { return m_working; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }

    // The rows as drawn now, in account order (empty without a person).
    QList<CheckRow*> rows() const;
    QComboBox* primaryPicker() const { return m_picker; }
    QLabel* errorLabel() const { return m_errorLabel; }
    QProgressBar* progress() const { return m_progress; }
    // The removal question while it is open.
    QMessageBox* confirmation() const { return m_confirm; }
    const std::optional<QString>& confirmRemove() const { return m_confirmRemove; }

    // Runs one account action, keeping its state and error.
    void run(std::function<QCoro::Task<void>()> action);
    // Redraws from the list now.
    void rebuild();

    static QString lastAccountHelp();

private:
    void schedule();
    void askRemove(const QString& accountID, const QString& name);

    // The window's list; the section does not own it, and every action it
    // runs later asks whether it is still there.
    QPointer<PeopleList> m_list;
    QString m_personID;
    bool m_working = false;
    std::optional<QString> m_errorMessage;
    std::optional<QString> m_confirmRemove;
    bool m_scheduled = false;
    QVBoxLayout* m_contentLayout;
    QWidget* m_content = nullptr;
    QList<CheckRow*> m_rows;
    QComboBox* m_picker = nullptr;
    QPushButton* m_sync = nullptr;
    QLabel* m_errorLabel = nullptr;
    QProgressBar* m_progress = nullptr;
    QPointer<QMessageBox> m_confirm;
};

} // namespace sol
