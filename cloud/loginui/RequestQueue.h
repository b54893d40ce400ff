#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace qcs {

// Runs the login flow's requests one at a time, in the order given, on a
// detached thread that lives while work is queued. The thread holds the
// queue by shared ownership, so the flow may go at any time: close() drops
// what has not started, and a running request runs to its end. A request
// must not throw (the flow's requests catch everything themselves).
class RequestQueue : public std::enable_shared_from_this<RequestQueue> {
public:
    static std::shared_ptr<RequestQueue> create();

    // Queued unless closed; starts the thread when none runs. A thread that
    // cannot be started runs nothing and the request is dropped with false.
    bool enqueue(std::function<void()> request);
    // Drops the queued requests and refuses new ones.
    void close();
    // Requests queued or running.
    size_t pending() const;

private:
    RequestQueue() = default;
    void run();

    mutable std::mutex m_lock;
    std::deque<std::function<void()>> m_queue;
    bool m_running = false;  // a thread is serving the queue
    bool m_busy = false;     // a request is running
    bool m_closed = false;
};

}  // namespace qcs
