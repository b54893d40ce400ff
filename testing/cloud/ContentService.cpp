/*
 * Holds named files in memory and serves them over GET without asking for a token. Tests fill the
 * map with put() and remove(), the route looks a name up in it, and saveState() and loadState()
 * carry it through JSON as base64. Each access to the map takes m_lock, and what is read from it
 * leaves as a copy.
 */
#include "testing/cloud/ContentService.h"

#include <stdexcept>

#include "testing/cloud/Base64.h"
#include "testing/cloud/Router.h"

namespace localcloud {

std::string ContentService::name() const {
    return "content";
}

std::string ContentService::path(const std::string& name) {
    return "/content/" + name;
}

void ContentService::addRoutes(Router& router) {
    router.add("GET", "/content/*", [this](const CloudRecord&, CloudContext& c) {
        std::lock_guard<std::mutex> lock(m_lock);
        // The name is whatever the wildcard matched, slashes included, so "a/b.png" is one key and
        // not a folder with a file.
        auto it = m_files.find(c.param("*"));
        if (it == m_files.end()) return CloudAnswer::error(404, "no such content");
        // The answer is built while the lock is held, since a put() or remove() at the same time
        // could invalidate the entry.
        return CloudAnswer::text(200, it->second.bytes, it->second.contentType);
    });
}

void ContentService::put(const std::string& name, std::string bytes, std::string contentType) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_files[name] = File{std::move(bytes), std::move(contentType)};
}

// Removing a name that is not there does nothing.
void ContentService::remove(const std::string& name) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_files.erase(name);
}

// An empty file gives an empty string and a missing one gives nullopt, so the two can be told
// apart.
std::optional<std::string> ContentService::bytes(const std::string& name) const {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_files.find(name);
    if (it == m_files.end()) return std::nullopt;
    return it->second.bytes;
}

nlohmann::json ContentService::saveState() const {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_files.empty()) return nullptr;
    nlohmann::json files = nlohmann::json::object();
    // Base64 because a file may hold any bytes, while JSON strings have to be valid UTF-8.
    for (const auto& [name, file] : m_files)
        files[name] = {{"type", file.contentType}, {"base64", Base64::encode(file.bytes)}};
    return {{"files", files}};
}

void ContentService::loadState(const nlohmann::json& state) {
    if (!state.is_object() || !state.contains("files") || !state["files"].is_object())
        throw std::invalid_argument("content: no \"files\" object");
    std::map<std::string, File> files;
    for (const auto& [name, file] : state["files"].items()) {
        if (!file.is_object() || !file.contains("type") || !file["type"].is_string() || !file.contains("base64") ||
            !file["base64"].is_string())
            throw std::invalid_argument("content: a file without \"type\" and \"base64\"");
        // A string that does not decode rejects the whole state; the map in use is replaced only
        // after the last file has been read.
        std::optional<std::string> bytes = Base64::decode(file["base64"].get<std::string>());
        if (!bytes) throw std::invalid_argument("content: a file that is not base64");
        files[name] = File{std::move(*bytes), file["type"].get<std::string>()};
    }
    std::lock_guard<std::mutex> lock(m_lock);
    m_files = std::move(files);
}

void ContentService::reset() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_files.clear();
}

}  // namespace localcloud
