#pragma once

namespace qcs::analytics {

// Told by an EventQueue after every n-th push (removed false) and every n-th
// pop (removed true). Called on the pushing or popping thread, outside the
// queue's event lock, so it may ask the queue for its size.
class EventQueueListener {
public:
    virtual void onEventQueueChanged(bool removed) = 0;

protected:
    // Never deleted through this interface.
    ~EventQueueListener() = default;
};

}  // namespace qcs::analytics
