#pragma once
// The sidebar column: the wordmark above one list of what the people list
// shows (all contacts, an account, a circle, the Trash, the Archive), each
// with its count, and the Find Duplicates button. It keeps no selection of
// its own: the row shown as chosen follows the list's filters, and a choice
// sets them, so every window's sidebar agrees. People dragged from the table
// drop on an account (a move, after asking; Alt or Ctrl copies without
// asking), on the Trash or on the Archive.
#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <functional>
#include <optional>

namespace sol {

class PeopleList;
class SidebarModel;

class SidebarView : public QListView
{
    Q_OBJECT

public:
    explicit SidebarView(QWidget* parent = nullptr);

    // The key of the row under a drag of people, if any.
    const std::optional<QString>& dropTarget() const { return m_dropTarget; }
    void setDropTarget(const std::optional<QString>& key);

signals:
    // A drop that carried people: their ids, the row's key and whether it copies.
    void peopleDropped(const QStringList& ids, const QString& key, bool copy);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // Up and Down step over the headings, which cannot be chosen.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

private:
    // The key of the drop-target row at pos, or none.
    std::optional<QString> targetAt(const QPoint& pos) const;
    bool copies(const QString& key, Qt::KeyboardModifiers modifiers) const;

    std::optional<QString> m_dropTarget;
};

class Sidebar : public QWidget
{
    Q_OBJECT

public:
    Sidebar(PeopleList& list, std::function<void()> onPick, QWidget* parent = nullptr);

    SidebarView* view() const { return m_view; }
    SidebarModel* model() const { return m_model; }
    // Chooses a row by key, as a click does.
    void choose(const QString& key);

    // The drop actions.
    void moveOrCopy(const QStringList& ids, const QString& accountID, const QString& accountName, bool copy);
    void dropOnTrash(const QStringList& ids);
    void dropOnArchive(const QStringList& ids);
    // The open "Move … to …?" question, while one is shown.
    QMessageBox* moveQuestion() const { return m_question; }

signals:
    void findDuplicatesRequested();
    // People are about to leave the list shown: moved out of the account it
    // shows, to the Trash or to the Archive.
    void peopleLeaving(const QStringList& ids);

private:
    void followList();
    void clicked(const QModelIndex& index);
    void dropped(const QStringList& ids, const QString& key, bool copy);

    PeopleList& m_list;
    std::function<void()> m_onPick;
    SidebarModel* m_model;
    SidebarView* m_view;
    QPointer<QMessageBox> m_question;
    bool m_syncing = false;
};

} // namespace sol
