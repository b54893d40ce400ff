/*
 * Issues opaque tokens and later recognises them by hash. issue() hands the random value to the
 * caller once and files the rest under its SHA-256, so check() and revoke() hash the value they
 * are given and look that up. m_lock guards the map and both counters, while hashing and clock
 * reads happen before it is taken. Changes to the map raise m_version, which tells the owner that
 * saveState() would now give something new.
 */
#include "testing/cloud/TokenStore.h"

#include <openssl/evp.h>
#include <stdexcept>

#include "testing/cloud/Base64.h"
#include "testing/cloud/Bytes.h"

namespace localcloud {

TokenStore::TokenStore(std::function<int64_t()> clock) : m_clock(std::move(clock)) {}

// Gives 64 lower-case hex characters, the map key and the "sha256" of the saved state; loadState()
// checks for that length.
std::string TokenStore::digest(const std::string& value) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(value.data(), value.size(), md, &length, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("TokenStore: SHA-256 failed");
    return lowerHex(md, length);
}

// The expiry instant itself is already too late: a token issued at 1000 ms for 2 s has expiresAtMs
// 3000, is live at 2999 and dead at 3000.
bool TokenStore::live(const Entry& entry, int64_t now) const {
    return entry.expiresAtMs == 0 || now < entry.expiresAtMs;
}

// The caller holds m_lock. m_version needs no step for this, because saveState() leaves expired
// tokens out anyway.
void TokenStore::dropExpired(int64_t now) {
    for (auto it = m_tokens.begin(); it != m_tokens.end();)
        it = live(it->second, now) ? std::next(it) : m_tokens.erase(it);
}

Token TokenStore::issue(const std::string& kind, const std::string& subject, int level, std::chrono::seconds ttl,
                        const std::string& segments) {
    if (ttl.count() < 0) throw std::invalid_argument("TokenStore: negative ttl");
    Token token;
    // 32 bytes are 256 bits, which at 6 bits a character make the 43 characters of the value.
    token.value = Base64::encode(randomBytes(32), true);
    token.kind = kind;
    token.subject = subject;
    token.level = level;
    token.segments = segments;
    int64_t now = m_clock();
    // 0 is kept as the mark for no expiry, so it must not be added to the clock.
    token.expiresAtMs = ttl.count() == 0 ? 0 : now + ttl.count() * 1000;
    std::string key = digest(token.value);
    std::lock_guard<std::mutex> lock(m_lock);
    // Expired tokens are dropped now and then so that a long run stays small.
    if (++m_issued % 1024 == 0) dropExpired(now);
    m_tokens[key] = Entry{kind, subject, level, segments, token.expiresAtMs};
    ++m_version;
    return token;
}

// The returned Token carries the caller's own value, since the entry holds none. The kind is
// compared only after the entry proves live, and all failures look the same to the caller.
std::optional<Token> TokenStore::check(const std::string& value, const std::string& kind) const {
    if (value.empty()) return std::nullopt;
    std::string key = digest(value);
    int64_t now = m_clock();
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_tokens.find(key);
    if (it == m_tokens.end() || !live(it->second, now)) return std::nullopt;
    if (!kind.empty() && it->second.kind != kind) return std::nullopt;
    const Entry& e = it->second;
    return Token{value, e.kind, e.subject, e.level, e.segments, e.expiresAtMs};
}

void TokenStore::revoke(const std::string& value) {
    std::string key = digest(value);
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_tokens.erase(key) > 0) ++m_version;
}

// Steps m_version once for each token erased, so a call that matches nothing causes no save.
void TokenStore::revokeSubject(const std::string& subject, const std::string& kind) {
    std::lock_guard<std::mutex> lock(m_lock);
    for (auto it = m_tokens.begin(); it != m_tokens.end();) {
        if (it->second.subject == subject && (kind.empty() || it->second.kind == kind)) {
            it = m_tokens.erase(it);
            ++m_version;
        } else {
            ++it;
        }
    }
}

void TokenStore::clear() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_tokens.clear();
    ++m_version;
}

size_t TokenStore::size() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_tokens.size();
}

uint64_t TokenStore::version() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_version;
}

nlohmann::json TokenStore::saveState() const {
    int64_t now = m_clock();
    nlohmann::json tokens = nlohmann::json::array();
    std::lock_guard<std::mutex> lock(m_lock);
    for (const auto& [key, e] : m_tokens) {
        if (!live(e, now)) continue;
        tokens.push_back({{"sha256", key},
                          {"kind", e.kind},
                          {"subject", e.subject},
                          {"level", e.level},
                          {"segments", e.segments},
                          {"expiresAtMs", e.expiresAtMs}});
    }
    return {{"tokens", tokens}};
}

// Builds the whole map before taking the lock, so a bad entry throws with the held tokens
// untouched. JSON errors are turned into std::invalid_argument; the ones thrown here directly pass
// the catch unchanged. Of two entries with the same digest the later wins.
void TokenStore::loadState(const nlohmann::json& state) {
    std::map<std::string, Entry> loaded;
    try {
        if (!state.at("tokens").is_array()) throw std::invalid_argument("TokenStore: bad state: no token list");
        for (const auto& t : state.at("tokens")) {
            Entry e{t.at("kind").get<std::string>(), t.at("subject").get<std::string>(), t.at("level").get<int>(),
                    t.at("segments").get<std::string>(), t.at("expiresAtMs").get<int64_t>()};
            std::string key = t.at("sha256").get<std::string>();
            if (key.size() != 64) throw std::invalid_argument("TokenStore: bad state: a digest of " + key);
            loaded[key] = std::move(e);
        }
    } catch (const nlohmann::json::exception& e) {
        throw std::invalid_argument(std::string("TokenStore: bad state: ") + e.what());
    }
    std::lock_guard<std::mutex> lock(m_lock);
    m_tokens = std::move(loaded);
    ++m_version;
}

}  // namespace localcloud
