#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "testing/cloud/Token.h"

namespace localcloud {

// Tokens with an expiry, shared by every service of a cloud and kept across
// restarts. Values are 32 bytes from the kernel's generator; the store keeps
// only their SHA-256, so the state file holds no usable token. Every member
// may be called from any thread.
class TokenStore {
public:
    // clock: the cloud's wall clock in milliseconds.
    explicit TokenStore(std::function<int64_t()> clock);

    // A new token valid for ttl from now; a ttl of 0 never expires. Throws
    // std::invalid_argument for a negative ttl, std::runtime_error when the
    // kernel gives no random bytes.
    Token issue(const std::string& kind, const std::string& subject, int level, std::chrono::seconds ttl,
                const std::string& segments = "");
    // The token of that value and kind (kind "" accepts any), nullopt when
    // it is unknown, revoked, of another kind or expired.
    std::optional<Token> check(const std::string& value, const std::string& kind) const;
    void revoke(const std::string& value);
    // Every token of the subject and kind (kind "" for every kind).
    void revokeSubject(const std::string& subject, const std::string& kind);
    void clear();
    // Tokens held, expired ones included until they are dropped.
    size_t size() const;

    // Counts every change (issue, revoke, clear, load): the cloud saves the
    // store when it moved.
    uint64_t version() const;
    // {"tokens": [{"sha256", "kind", "subject", "level", "segments",
    // "expiresAtMs"}]}, expired tokens left out.
    nlohmann::json saveState() const;
    // Replaces the store with a saved state; throws std::invalid_argument
    // for a state of another shape (and then keeps what it held).
    void loadState(const nlohmann::json& state);

private:
    struct Entry {
        std::string kind;
        std::string subject;
        int level = 0;
        std::string segments;
        int64_t expiresAtMs = 0;
    };
    static std::string digest(const std::string& value);
    bool live(const Entry& entry, int64_t now) const;
    void dropExpired(int64_t now);

    std::function<int64_t()> m_clock;
    mutable std::mutex m_lock;
    std::map<std::string, Entry> m_tokens;  // by digest
    uint64_t m_version = 0;
    uint64_t m_issued = 0;
};

}  // namespace localcloud
