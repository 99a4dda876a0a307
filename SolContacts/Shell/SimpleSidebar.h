#pragma once
// The sidebar: the wordmark, then every choice of what the list shows (all
// contacts, each account, each circle, the Archive and the Trash); a
// stand-in for the full sidebar. It keeps no selection of its own: the row
// shown as chosen follows the list's filters, and a choice sets them.
#include <QWidget>
#include <functional>

class QListWidget;
class QTimer;

namespace sol {

class PeopleList;

class SimpleSidebar : public QWidget
{
    Q_OBJECT

public:
    SimpleSidebar(PeopleList& list, std::function<void()> onPick, QWidget* parent = nullptr);

    QListWidget* rows() const { return m_rows; }

private:
    void rebuild();
    void choose(const QString& key);
    QString currentKey() const;

    PeopleList& m_list;
    std::function<void()> m_onPick;
    QListWidget* m_rows;
    QTimer* m_coalesce;
    bool m_building = false;
};

} // namespace sol
