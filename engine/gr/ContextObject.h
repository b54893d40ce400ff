#pragma once

#include <cstdint>

#include "engine/lang/Object.h"

namespace gr {

// Base of every device resource made by a gr::Context. Writers lock the
// resource, fill it and unlock it (gr::LockScope).
class ContextObject : public lang::Object {
public:
    enum Kind { KIND_PRIMITIVE = 0, KIND_SHADER = 1, KIND_TEXTURE = 2, KIND_IMAGE = 4 };
    enum LockFlags { LOCK_READ = 1, LOCK_WRITE = 2 };

    explicit ContextObject(int kind) : m_kind(kind) {}
    ~ContextObject() override = default;

    int getKind() const { return m_kind; }

    virtual void lock(int /*lockFlags*/) {}
    virtual void unlock() {}
    // Overridden by no class of this renderer.
    virtual int getQuery() const { return 3; }

private:
    int32_t m_kind;
};

}  // namespace gr
