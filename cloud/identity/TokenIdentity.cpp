/*
 * Keeps one identity's tokens and renews them through the login of a derived class. Readers copy
 * under the short token mutex; renewals queue on a second mutex and take the token mutex only for
 * brief steps inside it. Logouts are counted rather than waited for, and comparing that count with
 * the one noted at the start of a renewal shows whether its result may still be stored.
 */
#include "cloud/identity/TokenIdentity.h"

#include <algorithm>

#include "cloud/core/CloudServiceException.h"
#include "engine/lang/MutexLock.h"

namespace qcs {

bool TokenIdentity::IdentityImpl::updateTokens(const Tokens& update) {
    lang::MutexLock lock(mutex);
    if (overtaken()) return false;
    // Saved before the assignment overwrites it: known segments "3, 15" survive an update whose
    // segments are empty.
    const std::string known = tokens.segments;
    tokens = update;
    if (tokens.segments.empty()) tokens.segments = known;
    return true;
}

TokenIdentity::RenewalLock::RenewalLock(TokenIdentity& identity) : m_impl(*identity.m_impl) {
    // The renewal mutex comes first and the token mutex second. Waiting for a renewal while
    // holding the token mutex would block every reader and the logout.
    m_impl.renewalMutex.lock();
    lang::MutexLock lock(m_impl.mutex);
    if (m_impl.renewals++ == 0) m_impl.renewalStart = m_impl.logouts;
}

TokenIdentity::RenewalLock::RenewalLock(TokenIdentity& identity, uint64_t logoutsSeen) : m_impl(*identity.m_impl) {
    m_impl.renewalMutex.lock();
    lang::MutexLock lock(m_impl.mutex);
    // With logoutsSeen 2 and 3 logouts now, the start becomes 2, so the renewal counts as
    // overtaken from the outset.
    if (m_impl.renewals++ == 0) m_impl.renewalStart = std::min(logoutsSeen, m_impl.logouts);
}

TokenIdentity::RenewalLock::~RenewalLock() {
    {
        lang::MutexLock lock(m_impl.mutex);
        // Lowered before the renewal mutex is released, so the next thread finds 0 and notes its
        // own starting count.
        --m_impl.renewals;
    }
    m_impl.renewalMutex.unlock();
}

TokenIdentity::TokenIdentity() : m_impl(std::make_unique<IdentityImpl>()) {}

TokenIdentity::~TokenIdentity() = default;

bool TokenIdentity::renewalOvertaken() {
    lang::MutexLock lock(m_impl->mutex);
    return m_impl->overtaken();
}

void TokenIdentity::logout() {
    lang::MutexLock lock(m_impl->mutex);
    // Counted even when no tokens are held, since a first login may be running.
    ++m_impl->logouts;
    m_impl->tokens.clear();
}

bool TokenIdentity::isLoggedIn() {
    lang::MutexLock lock(m_impl->mutex);
    return !m_impl->tokens.accessToken.empty();
}

std::string TokenIdentity::getAccessToken(int) {
    {
        lang::MutexLock lock(m_impl->mutex);
        if (!m_impl->tokens.isExpired()) return m_impl->tokens.accessToken;
    }
    // Waiting here while another thread renews, then testing again, is what
    // makes one expiry cost one login.
    RenewalLock renewal(*this);
    {
        lang::MutexLock lock(m_impl->mutex);
        if (!m_impl->tokens.isExpired()) return m_impl->tokens.accessToken;
        // Emptied before the login, so that if it throws, the old token is not left behind.
        m_impl->tokens.accessToken.clear();
    }
    login();
    // Read again under the mutex; a logout just after the login yields an empty string here.
    return getCurrentAccessToken();
}

std::string TokenIdentity::getRefreshToken() {
    {
        lang::MutexLock lock(m_impl->mutex);
        if (!m_impl->tokens.isExpired()) return m_impl->tokens.refreshToken;
    }
    RenewalLock renewal(*this);
    // getTokens returns a copy, so the token mutex is free again when login starts its requests.
    if (getTokens().isExpired()) login();
    return getCurrentRefreshToken();
}

std::string TokenIdentity::getSegments() {
    lang::MutexLock lock(m_impl->mutex);
    return m_impl->tokens.segments;
}

std::string TokenIdentity::getCurrentAccessToken() {
    lang::MutexLock lock(m_impl->mutex);
    return m_impl->tokens.accessToken;
}

std::string TokenIdentity::getCurrentRefreshToken() {
    lang::MutexLock lock(m_impl->mutex);
    return m_impl->tokens.refreshToken;
}

void TokenIdentity::clearAccessToken() {
    lang::MutexLock lock(m_impl->mutex);
    m_impl->tokens.accessToken.clear();
}

void TokenIdentity::updateTokens(const Tokens& tokens) {
    // The refusal becomes an exception so that the login fails visibly instead of appearing to
    // succeed without tokens.
    if (!m_impl->updateTokens(tokens)) throw CloudServiceException("Logged out during the login", -1);
}

void TokenIdentity::clearRefreshToken() {
    lang::MutexLock lock(m_impl->mutex);
    m_impl->tokens.refreshToken.clear();
}

uint64_t TokenIdentity::logoutCount() {
    lang::MutexLock lock(m_impl->mutex);
    return m_impl->logouts;
}

Tokens TokenIdentity::getTokens() {
    lang::MutexLock lock(m_impl->mutex);
    return m_impl->tokens;
}

}  // namespace qcs
