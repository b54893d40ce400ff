#pragma once

#include <functional>

#include "engine/lang/Object.h"
#include "engine/lang/event/Link.h"

namespace lang::event::detail {

// One listener of one event key.
template <class Sig>
class EventHandle : public Object {
public:
    EventHandle(Link* link, std::function<Sig> function) : link(link), function(std::move(function)) {}
    ~EventHandle() override {
        if (link) link->invalidate();
    }
    EventHandle(const EventHandle&) = delete;
    EventHandle& operator=(const EventHandle&) = delete;

    Link* link;  // not counted; null once marked for removal
    std::function<Sig> function;
};

}  // namespace lang::event::detail
