#pragma once

#include <cstddef>
#include <deque>

namespace social {

// A first-in first-out list. `top` and `pop` give a default value (an
// empty pointer) when the queue is empty, and pop then changes nothing.
template <class T>
class Queue {
public:
    Queue() = default;
    // The capacity is a hint of the platform's array; a deque needs none.
    explicit Queue(std::size_t /*capacity*/) {}

    void push(T object) { m_items.push_back(std::move(object)); }
    T top() const { return m_items.empty() ? T() : m_items.front(); }
    T pop() {
        if (m_items.empty()) return T();
        T front = std::move(m_items.front());
        m_items.pop_front();
        return front;
    }
    std::size_t size() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }

private:
    std::deque<T> m_items;
};

}  // namespace social
