#pragma once
// The writes of one person's page, one after another. Every quick edit reads
// the card afresh and writes it whole; two that overlap would each write the
// card as it was before the other, and the later write would undo the
// earlier. So each write of a person waits until the person's earlier writes
// have ended (whatever their outcome); writes of different people run side
// by side. Copies share one queue; a write that has started finishes even
// when every copy is gone. A write is in the app's account of the work under
// way from the moment it is queued, so that nothing waiting on that account
// goes while a write still waits its turn.
#include "SolContactsKit/WorkUnderWay.h"

#include <QCoroTask>
#include <QString>
#include <functional>
#include <memory>

namespace sol {

class PersonWrites
{
public:
    using Work = std::function<QCoro::Task<void>()>;

    explicit PersonWrites(WorkUnderWay& work);

    // Runs the work once the person's earlier writes have ended; the task
    // ends with the work and passes on its error.
    QCoro::Task<void> run(QString personID, Work work) const;

    // True while a write of the person is queued or running.
    bool busy(const QString& personID) const;
    // True while a write of anybody is queued or running.
    bool busy() const;

    // The queues, shared by the copies and by the writes still running.
    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace sol
