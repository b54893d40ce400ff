/*
 * Counts references and manages the liveness block, which the object and its weak holders share
 * and the last of them frees.
 */
#include "engine/lang/Object.h"

namespace lang {

void Object::endLiveness(Liveness* block) noexcept {
    block->alive.store(0, std::memory_order_release);
    releaseLiveness(block);
}

bool Object::tryAddReference() const noexcept {
    int32_t n = m_refs.load(std::memory_order_relaxed);
    // A failed exchange reloads n, so the loop stops once another thread brings the count to 0; a
    // plain increment could revive an object being deleted.
    while (n > 0) {
        if (m_refs.compare_exchange_weak(n, n + 1, std::memory_order_relaxed)) return true;
    }
    return false;
}

Object::Liveness* Object::acquireLiveness() const {
    Liveness* block = m_liveness.load(std::memory_order_acquire);
    if (!block) {
        Liveness* fresh = new Liveness{{1}, {1}};
        // Two threads may race to make the first block; the loser frees its own.
        if (m_liveness.compare_exchange_strong(block, fresh, std::memory_order_acq_rel,
                                               std::memory_order_acquire)) {
            block = fresh;
        } else {
            delete fresh;
        }
    }
    // A fresh block goes from 1, the object's own count, to 2.
    block->count.fetch_add(1, std::memory_order_relaxed);
    return block;
}

void Object::releaseLiveness(Liveness* block) noexcept {
    if (block && block->count.fetch_sub(1, std::memory_order_acq_rel) == 1) delete block;
}

}  // namespace lang
