#pragma once
// The navigation state of one main window: the person shown in the detail
// column, the column a narrow window shows, and the people picked together in
// the table. Every window owns one; the views it hands it to observe it.
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace sol {

class Navigation : public QObject
{
    Q_OBJECT

public:
    enum class Column { sidebar, content, detail };

    explicit Navigation(QObject* parent = nullptr);

    const std::optional<QString>& selection() const { return m_selection; }
    Column column() const { return m_column; }
    const QStringList& picked() const { return m_picked; }

    // Choosing somebody moves a narrow window on to the detail column, even
    // when the same person is chosen again; choosing nobody leaves it be.
    void setSelection(const std::optional<QString>& id);
    void setColumn(Column column);
    void setPicked(const QStringList& ids);

signals:
    void selectionChanged();
    void columnChanged();
    void pickedChanged();

private:
    std::optional<QString> m_selection;
    Column m_column = Column::content;
    QStringList m_picked;
};

} // namespace sol
