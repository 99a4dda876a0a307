#pragma once
// The narrow column of the current section headings with their counts,
// "All" first; choosing one shows that heading alone. Its selection is the
// list's heading filter: each row holds its section's stored key.
#include <QListWidget>

class QTimer;

namespace sol {

class PeopleList;

class HeadingsColumn : public QListWidget
{
    Q_OBJECT

public:
    explicit HeadingsColumn(PeopleList& list, QWidget* parent = nullptr);

    static inline const QString allKey = QStringLiteral("__all__");

private:
    void rebuild();
    void followFilter();

    PeopleList& m_list;
    QTimer* m_coalesce;
    bool m_building = false;
};

} // namespace sol
