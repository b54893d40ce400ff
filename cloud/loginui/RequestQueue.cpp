/*
 * Serves queued functions from one detached worker, started by an enqueue() that finds none
 * running and ending once the queue is empty. One mutex guards the queue and the flags; requests
 * run outside it, so they may call enqueue() themselves.
 */
#include "cloud/loginui/RequestQueue.h"

#include <system_error>
#include <thread>

namespace qcs {

std::shared_ptr<RequestQueue> RequestQueue::create() { return std::shared_ptr<RequestQueue>(new RequestQueue()); }

bool RequestQueue::enqueue(std::function<void()> request) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_closed) return false;
    m_queue.push_back(std::move(request));
    if (m_running) return true;
    try {
        std::thread([self = shared_from_this()] { self->run(); }).detach();
        // The new thread waits for m_lock, held here, so run() cannot clear the flag before it is
        // set.
        m_running = true;
    } catch (const std::system_error&) {
        m_queue.pop_back();
        return false;
    }
    return true;
}

void RequestQueue::close() {
    std::lock_guard<std::mutex> hold(m_lock);
    m_closed = true;
    m_queue.clear();
}

size_t RequestQueue::pending() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_queue.size() + (m_busy ? 1 : 0);
}

void RequestQueue::run() {
    for (;;) {
        std::function<void()> request;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            if (m_queue.empty()) {
                // Cleared under the same lock that saw the queue empty, so the next enqueue()
                // starts a new thread.
                m_running = false;
                m_busy = false;
                return;
            }
            request = std::move(m_queue.front());
            m_queue.pop_front();
            m_busy = true;
        }
        request();
        std::lock_guard<std::mutex> hold(m_lock);
        m_busy = false;
    }
}

}  // namespace qcs
