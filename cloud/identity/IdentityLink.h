#pragma once

#include <mutex>

#include "cloud/identity/IdentityLevel2.h"
#include "engine/lang/Ptr.h"

namespace qcs {

// A link to an account identity that does not keep it alive: what the
// identity owns (its login interface and the interface's requests) reaches
// the identity through it, so no reference cycle holds the identity. The
// identity clears the link first thing in its destructor.
//
// lock() gives a counted reference while the identity lives, from any
// thread: the liveness check and the count are taken under the lock that the
// destructor's clear takes, so neither races with the last release (a count
// already at zero is never raised again).
class IdentityLink {
public:
    explicit IdentityLink(IdentityLevel2* identity) : m_identity(identity) {}
    IdentityLink(const IdentityLink&) = delete;
    IdentityLink& operator=(const IdentityLink&) = delete;

    // The identity, counted, or null once it is gone or going.
    lang::Ptr<IdentityLevel2> lock() const {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (!m_identity || !m_identity->tryAddReference()) return lang::Ptr<IdentityLevel2>();
        return lang::Ptr<IdentityLevel2>::adopt(m_identity);
    }
    // The identity's destructor: lock() answers null from now on.
    void clear() {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_identity = nullptr;
    }

private:
    mutable std::mutex m_mutex;
    IdentityLevel2* m_identity;
};

}  // namespace qcs
