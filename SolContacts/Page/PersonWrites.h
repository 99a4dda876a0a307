#pragma once
// The writes of one person's page, one after another. Every quick edit reads
// the card afresh and writes it whole; two that overlap would each write the
// card as it was before the other, and the later write would undo the
// earlier. So each write of a person waits until the person's earlier writes
// have ended (whatever their outcome); writes of different people run side
// by side. Copies share one queue; a write that has started finishes even
// when every copy is gone.
#include <QCoroTask>
#include <QString>
#include <functional>
#include <memory>

namespace sol {

class PersonWrites
{
public:
    using Work = std::function<QCoro::Task<void>()>;

    PersonWrites();

    // Runs the work once the person's earlier writes have ended; the task
    // ends with the work and passes on its error.
    QCoro::Task<void> run(QString personID, Work work) const;

    // True while a write of the person is queued or running.
    bool busy(const QString& personID) const;
    // True while a write of anybody is queued or running.
    bool busy() const;
    // Ends once no write is queued or running, also those queued meanwhile.
    QCoro::Task<void> settled() const;
    // How many writes have failed so far.
    quint64 failures() const;

    // The queues, shared by the copies and by the writes still running.
    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace sol
