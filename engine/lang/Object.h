#pragma once

#include <atomic>
#include <cstdint>

namespace lang {

// Root of the engine's shared classes. The reference count lives in the
// object, so a raw pointer can always be turned back into a lang::Ptr.
//
// Counts are atomic because objects do cross threads (clips released on the
// audio thread, function objects posted back from workers): increments are
// relaxed, the decrement that may delete is acquire-release.
class Object {
public:
    // Shared with weak references; outlives the object while any of them
    // still holds it. `alive` is cleared by the object's destructor.
    struct Liveness {
        std::atomic<int32_t> count;
        std::atomic<int32_t> alive;
    };

    Object() noexcept : m_refs(0), m_liveness(nullptr) {}
    // The object part is never copied: a copy starts unshared, without a block.
    Object(const Object&) noexcept : m_refs(0), m_liveness(nullptr) {}
    // Assignment leaves both objects' counts and blocks as they were.
    Object& operator=(const Object&) noexcept { return *this; }
    // Inline, so that the many objects never weakly referenced cost no call.
    virtual ~Object() {
        if (Liveness* block = m_liveness.load(std::memory_order_acquire)) endLiveness(block);
    }

    // Adds one reference.
    void addReference() const noexcept { m_refs.fetch_add(1, std::memory_order_relaxed); }

    // Drops one reference; the one that brings the count from 1 to 0 deletes
    // the object through its virtual destructor.
    void releaseReference() const noexcept {
        if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }

    // Adds one reference unless the count is 0 (the object is unshared or
    // being deleted). Returns whether a reference was added.
    bool tryAddReference() const noexcept;

    // The number of lang::Ptr values that hold the object.
    int32_t referenceCount() const noexcept { return m_refs.load(std::memory_order_relaxed); }

    // The object's liveness block, made on first use (count 1 for the object,
    // alive set), with one more count taken for the caller. The caller gives it
    // back with releaseLiveness.
    Liveness* acquireLiveness() const;
    // Gives back one count of a block; frees it when that was the last one.
    static void releaseLiveness(Liveness* block) noexcept;

    // The current block, or null when no weak reference was ever taken.
    Liveness* liveness() const noexcept { return m_liveness.load(std::memory_order_acquire); }

private:
    // Clears the block's alive flag and gives back the object's count.
    static void endLiveness(Liveness* block) noexcept;

    mutable std::atomic<int32_t> m_refs;
    mutable std::atomic<Liveness*> m_liveness;
};

}  // namespace lang
