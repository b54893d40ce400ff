#pragma once

#include <cstdint>
#include <functional>

#include "engine/lang/event/Event.h"

namespace lang::event {

template <class Sig>
class SourcedEvent;

// An event about one object: the id and the object's address together name
// the channel. The static prototype carries a null source; the key that is
// listened to or called is a copy with the source filled in.
template <class... P>
class SourcedEvent<void(P...)> {
public:
    using Signature = void(P...);

    struct Key {
        int32_t id;
        const void* source;
        bool operator<(const Key& o) const {
            if (id != o.id) return id < o.id;
            return std::less<const void*>()(source, o.source);
        }
    };

    SourcedEvent() : m_id(detail::newEventId()), m_source(nullptr) {}
    // The same channel id, about source.
    SourcedEvent(const SourcedEvent& prototype, const void* source)
        : m_id(prototype.m_id), m_source(source) {}
    SourcedEvent(const SourcedEvent&) = default;
    SourcedEvent& operator=(const SourcedEvent&) = default;

    SourcedEvent withSource(const void* source) const { return SourcedEvent(*this, source); }

    int32_t getId() const { return m_id; }
    const void* getSource() const { return m_source; }
    Key key() const { return Key{m_id, m_source}; }

private:
    int32_t m_id;
    const void* m_source;
};

}  // namespace lang::event
