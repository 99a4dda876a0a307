#pragma once
// Keeps every thread of a pool busy until let go, so that work handed to
// the pool meanwhile waits in its queue: a test can make something happen
// while that work is surely not done, whatever the machine's load, instead
// of hoping the work takes long enough. A result that is ready when it is
// awaited goes on at once, without a turn of the event loop, so a test
// cannot count on a turn coming first.
//
// The pool's threads wait on semaphores shared with them, never on the
// test's locals, and are let go at the latest when this object goes. The
// constructor waits for the work already queued on the pool to end, so none
// of it may wait for the calling thread.
#include <QSemaphore>
#include <QThreadPool>

#include <memory>

namespace sol::test {

class PoolHeld
{
public:
    // Returns once every thread of the pool runs one of the holding jobs.
    explicit PoolHeld(QThreadPool& pool) : m_threads(pool.maxThreadCount())
    {
        for (int i = 0; i < m_threads; ++i)
            pool.start([entered = m_entered, gate = m_gate] {
                entered->release();
                gate->acquire();
            });
        m_entered->acquire(m_threads);
    }
    ~PoolHeld() { release(); }
    PoolHeld(const PoolHeld&) = delete;
    PoolHeld& operator=(const PoolHeld&) = delete;

    // Lets the threads go on with the pool's queue.
    void release()
    {
        if (!m_released)
            m_gate->release(m_threads);
        m_released = true;
    }

private:
    const int m_threads;
    const std::shared_ptr<QSemaphore> m_entered = std::make_shared<QSemaphore>();
    const std::shared_ptr<QSemaphore> m_gate = std::make_shared<QSemaphore>();
    bool m_released = false;
};

} // namespace sol::test
