#pragma once
// The headings of the visible list with their counts; a click shows one
// heading alone, a second click on it shows all again. A stand-in for the
// full headings column.
#include <QListWidget>

class QTimer;

namespace sol {

class PeopleList;

class SimpleHeadings : public QListWidget
{
    Q_OBJECT

public:
    explicit SimpleHeadings(PeopleList& list, QWidget* parent = nullptr);

private:
    void rebuild();

    PeopleList& m_list;
    QTimer* m_coalesce;
};

} // namespace sol
