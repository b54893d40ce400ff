#include "cloud/identity/TokenIdentity.h"

#include "engine/lang/MutexLock.h"

namespace qcs {

void TokenIdentity::IdentityImpl::updateTokens(const Tokens& update) {
    lang::MutexLock lock(mutex);
    const std::string known = tokens.segments;
    tokens = update;
    if (tokens.segments.empty()) tokens.segments = known;
}

TokenIdentity::TokenIdentity() : m_impl(std::make_unique<IdentityImpl>()) {}

TokenIdentity::~TokenIdentity() = default;

lang::Mutex& TokenIdentity::tokenMutex() {
    return m_impl->mutex;
}

void TokenIdentity::logout() {
    lang::MutexLock lock(m_impl->mutex);
    m_impl->tokens.clear();
}

bool TokenIdentity::isLoggedIn() {
    lang::MutexLock lock(m_impl->mutex);
    return !m_impl->tokens.accessToken.empty();
}

std::string TokenIdentity::getAccessToken(int) {
    // Waiting here while another thread renews, then testing again, is what
    // makes one expiry cost one login.
    lang::MutexLock lock(m_impl->mutex);
    if (m_impl->tokens.isExpired()) {
        m_impl->tokens.accessToken.clear();
        login();
    }
    return m_impl->tokens.accessToken;
}

std::string TokenIdentity::getRefreshToken() {
    lang::MutexLock lock(m_impl->mutex);
    if (m_impl->tokens.isExpired()) login();
    return m_impl->tokens.refreshToken;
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
    m_impl->updateTokens(tokens);
}

void TokenIdentity::clearRefreshToken() {
    lang::MutexLock lock(m_impl->mutex);
    m_impl->tokens.refreshToken.clear();
}

Tokens TokenIdentity::getTokens() {
    lang::MutexLock lock(m_impl->mutex);
    return m_impl->tokens;
}

}  // namespace qcs
