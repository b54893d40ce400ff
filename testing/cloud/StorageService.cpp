/*
 * Keeps string values by account and key, and guards them with a hash that changes on each write:
 * a client sends the hash it last saw, and an outdated one is refused unless the write is forced.
 * The POST route and write() both end in store, which relies on its caller holding m_lock. The GET
 * route reads through entry, which takes the lock itself. The revision counter is saved with the
 * entries, so the hashes after a load carry on from the earlier ones.
 */
#include "testing/cloud/StorageService.h"

#include <stdexcept>

#include "testing/cloud/Base64.h"
#include "testing/cloud/Router.h"
#include "testing/cloud/Sha1Hex.h"

namespace localcloud {

using json = nlohmann::json;

std::string StorageService::name() const {
    return "storage";
}

std::string StorageService::store(const std::string& account, const std::string& key, const std::string& value,
                                  const std::string& encoding) {
    // Indexing creates the account and the key when missing, so a first write and an overwrite
    // take the same path.
    Entry& e = m_accounts[account][key];
    e.value = value;
    e.encoding = encoding;
    // The counter is part of the hashed text, so storing the same value twice, at revisions 1 and
    // 2, hashes different texts. A client with the earlier hash is thus refused even though the
    // value looks unchanged.
    e.hash = sha1Hex(std::to_string(++m_revision) + "\n" + account + "\n" + key + "\n" + value);
    return e.hash;
}

std::string StorageService::write(const std::string& account, const std::string& key, const std::string& value,
                                  const std::string& encoding) {
    std::lock_guard<std::mutex> lock(m_lock);
    return store(account, key, value, encoding);
}

// Gives a copy, which the caller can use after the lock is released.
std::optional<StorageService::Entry> StorageService::entry(const std::string& account, const std::string& key) const {
    std::lock_guard<std::mutex> lock(m_lock);
    auto a = m_accounts.find(account);
    if (a == m_accounts.end()) return std::nullopt;
    auto e = a->second.find(key);
    if (e == a->second.end()) return std::nullopt;
    return e->second;
}

void StorageService::addRoutes(Router& router) {
    router.add("GET", "/storage/1.0/state", [this](const CloudRecord& r, CloudContext& c) {
        std::optional<Token> token = c.access(r);
        if (!token) return CloudContext::unauthorized();
        if (r.queryParams("key").empty()) return CloudAnswer::error(400, "no key");
        // entry locks m_lock, which is not recursive, so this handler must not hold it here.
        std::optional<Entry> e = entry(token->subject, r.queryParam("key"));
        if (!e) return CloudAnswer::error(404, "no such key");
        json element = {{"hash", e->hash}, {"value", e->value}};
        if (!e->encoding.empty()) element["encoding"] = e->encoding;
        return CloudAnswer::json(json::array({element}));
    });
    router.add("POST", "/storage/1.0/state", [this](const CloudRecord& r, CloudContext& c) {
        std::optional<Token> token = c.access(r);
        if (!token) return CloudContext::unauthorized();
        const std::string key = r.formParam("key"), value = r.formParam("value");
        if (key.empty() || value.empty()) return CloudAnswer::error(400, "a key and a value are needed");
        // One lock spans the comparison and the store. Of two clients sending the same current
        // hash, the first renews it and the second gets 409. For this reason store is called and
        // not write, which would lock again.
        std::lock_guard<std::mutex> lock(m_lock);
        auto& keys = m_accounts[token->subject];
        auto current = keys.find(key);
        if (current != keys.end() && current->second.hash != r.formParam("hash") && r.formParam("force") != "true")
            return CloudAnswer::error(409, "the hash is not the current one");
        std::string hash = store(token->subject, key, value, r.formParam("encoding"));
        c.changed();
        return CloudAnswer::json(json::array({{{"hash", hash}}}));
    });
}

json StorageService::saveState() const {
    std::lock_guard<std::mutex> lock(m_lock);
    // Null stands for no accounts; loadState needs an object and throws on a null.
    if (m_accounts.empty()) return nullptr;
    json accounts = json::object();
    for (const auto& [account, keys] : m_accounts)
        for (const auto& [key, e] : keys)
            // Base64, so that a value of any bytes survives the JSON file.
            accounts[account][key] = {{"valueBase64", Base64::encode(e.value)}, {"encoding", e.encoding}, {"hash", e.hash}};
    return {{"revision", m_revision}, {"accounts", accounts}};
}

void StorageService::loadState(const json& state) {
    // Filled aside and moved in at the end, so a state that fails halfway leaves the present
    // entries and counter untouched.
    std::map<std::string, std::map<std::string, Entry>> accounts;
    try {
        for (const auto& [account, keys] : state.at("accounts").items())
            for (const auto& [key, e] : keys.items()) {
                std::optional<std::string> value = Base64::decode(e.at("valueBase64").get<std::string>());
                // This is not a json::exception, so it passes the handler below as it is.
                if (!value) throw std::invalid_argument("storage state: a value is not base64");
                accounts[account][key] = {*value, e.at("encoding").get<std::string>(), e.at("hash").get<std::string>()};
            }
        const uint64_t revision = state.at("revision").get<uint64_t>();
        std::lock_guard<std::mutex> lock(m_lock);
        m_accounts = std::move(accounts);
        m_revision = revision;
    } catch (const json::exception& e) {
        // Missing fields and wrong types become the same exception type as bad base64, so a caller
        // has one to catch.
        throw std::invalid_argument(std::string("storage state: ") + e.what());
    }
}

void StorageService::reset() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_accounts.clear();
    // With the counter back at 0, the same writes in the same order give the same hashes again.
    m_revision = 0;
}

}  // namespace localcloud
