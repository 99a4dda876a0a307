#pragma once
// A person's page writes, one after another, from every window. Every quick
// edit reads the card afresh and writes onto it; two that overlap would each
// start from the card as it was before the other, and the one made first
// could land last (a note write replacing a later note). So each write of a
// person waits until the person's earlier writes have ended (whatever their
// outcome), whichever window, page, note or popover made them; writes of
// different people run side by side. Every PersonWrites made on one account
// of the work under way shares one queue (the app has one account, so the
// app has one queue); a write that has started finishes even when every copy
// is gone. A write is in that account from the moment it is queued, so that
// nothing waiting on the account goes while a write still waits its turn.
#include "SolContactsKit/WorkUnderWay.h"

#include <QCoroTask>
#include <QString>
#include <functional>
#include <memory>

namespace sol {

class PeopleList;

class PersonWrites
{
public:
    using Work = std::function<QCoro::Task<void>()>;

    // The queue of the account: the same one for every PersonWrites made on
    // it, in any window.
    explicit PersonWrites(WorkUnderWay& work);

    // Runs the work once the person's earlier writes have ended; the task
    // ends with the work and passes on its error.
    QCoro::Task<void> run(QString personID, Work work) const;
    // run() for a write through the list: one whose turn comes after the
    // list itself went (the app closing) is not made.
    using ListWork = std::function<QCoro::Task<void>(PeopleList& list)>;
    QCoro::Task<void> run(QString personID, PeopleList& list, ListWork work) const;

    // Ends once the person's writes queued so far have ended, whatever
    // their outcome (at once when none is): an edit that reads the card to
    // start from starts from what the app's own writes made of it.
    QCoro::Task<void> ended(QString personID) const;

    // True while a write of the person is queued or running.
    bool busy(const QString& personID) const;
    // True while a write of anybody is queued or running.
    bool busy() const;

    // The queues, shared by the account, the copies and the writes still
    // running.
    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace sol
