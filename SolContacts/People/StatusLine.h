#pragma once
// One line of small text under the people table: how many contacts are
// shown, the progress of a running move or refresh (or, while the app waits
// to quit, what it waits for), and the timings of the last read
// ("120 contacts · full read in 840 ms · cache 35 ms").
#include <QLabel>

class QTimer;

namespace sol {

class PeopleList;

class StatusLine : public QLabel
{
    Q_OBJECT

public:
    explicit StatusLine(PeopleList& list, QWidget* parent = nullptr);

    static QString text(const PeopleList& list);

private:
    void refresh();

    PeopleList& m_list;
    QTimer* m_coalesce;
};

} // namespace sol
