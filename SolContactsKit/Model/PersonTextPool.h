#pragma once
// Equal texts of many people held once. While a list of people is built, each
// text that people tend to have in common (an account, a company, a job, a
// town, a postal code, a heading letter, a first name) is swapped for the
// first equal text the pool saw, so that all of them point at one buffer
// through implicit sharing instead of one copy each. Only exactly equal texts
// are shared, so no value changes; a later change to one person detaches its
// own copy as usual.
//
// A pool lives for one load and is used by one thread at a time: a load that
// runs on several threads gives each run of people its own pool.
#include <QSet>
#include <QString>
#include <QStringList>

namespace sol {

class PersonTextPool
{
public:
    void share(QString& text)
    {
        if (text.isEmpty())
            return;
        const auto at = m_texts.constFind(text);
        if (at != m_texts.constEnd())
            text = *at;
        else
            m_texts.insert(text);
    }

    // The list and its texts; an empty list gives up whatever room it held.
    void share(QStringList& list)
    {
        if (list.isEmpty()) {
            list = QStringList();
            return;
        }
        const auto at = m_lists.constFind(list);
        if (at != m_lists.constEnd()) {
            list = *at;
            return;
        }
        for (QString& text : list)
            share(text);
        list.squeeze();
        m_lists.insert(list);
    }

private:
    QSet<QString> m_texts;
    QSet<QStringList> m_lists;
};

} // namespace sol
