/*
 * Keeps a bounded journal of log entries for each pair of application and device tag, filled by
 * the POST route and read back through logs(). Requests and saved states go through the same
 * parser, so both need the same entry shape and both are taken whole or not at all. m_lock guards
 * the journals, since handlers on several threads may append while a test reads.
 */
#include "testing/cloud/SessionService.h"

#include <optional>
#include <stdexcept>

#include "testing/cloud/Router.h"

namespace localcloud {

using json = nlohmann::json;

namespace {

// Gives nothing when a member is absent or of another type; a time of 1.5 is refused, as only
// integers pass. Further members are ignored and so are lost on the way.
std::optional<SessionService::LogEntry> entryFrom(const json& value) {
    if (!value.is_object()) return std::nullopt;
    for (const char* name : {"level", "message", "tag"})
        if (!value.contains(name) || !value[name].is_string()) return std::nullopt;
    if (!value.contains("time") || !value["time"].is_number_integer()) return std::nullopt;
    SessionService::LogEntry e;
    e.level = value["level"].get<std::string>();
    e.message = value["message"].get<std::string>();
    e.tag = value["tag"].get<std::string>();
    e.time = value["time"].get<int64_t>();
    return e;
}

// One bad entry refuses the whole list, so callers never have to undo a partly stored one. An
// empty array is valid and gives an empty list.
std::optional<std::vector<SessionService::LogEntry>> entriesFrom(const json& logs) {
    if (!logs.is_array()) return std::nullopt;
    std::vector<SessionService::LogEntry> entries;
    for (const json& value : logs) {
        std::optional<SessionService::LogEntry> e = entryFrom(value);
        if (!e) return std::nullopt;
        entries.push_back(std::move(*e));
    }
    return entries;
}

json toJson(const SessionService::LogEntry& e) {
    return {{"level", e.level}, {"message", e.message}, {"tag", e.tag}, {"time", e.time}};
}

}  // namespace

std::string SessionService::name() const {
    return "session";
}

void SessionService::addRoutes(Router& router) {
    router.add("POST", "/session/1/apps/{client}/test_devices/{tag}/logs",
               [this](const CloudRecord& r, CloudContext& c) {
                   if (!c.access(r)) return CloudContext::unauthorized();
                   // Stays empty for a body without JSON, without "logs" or with a bad entry, so
                   // all these cases share the one 400 below.
                   std::optional<std::vector<LogEntry>> entries;
                   if (r.hasJson && r.json.is_object() && r.json.contains("logs"))
                       entries = entriesFrom(r.json["logs"]);
                   if (!entries)
                       return CloudAnswer::error(400, "expected {\"logs\": [{\"level\", \"message\", \"tag\", \"time\"}]}");
                   {
                       std::lock_guard<std::mutex> lock(m_lock);
                       // The first request of a device creates its journal here, even when its
                       // list is empty.
                       std::deque<LogEntry>& journal = m_devices[c.param("client") + "/" + c.param("tag")];
                       // Trimming follows the appending: 9999 kept entries and 3 new ones make
                       // 10002, and the oldest 2 are dropped.
                       for (LogEntry& e : *entries) journal.push_back(std::move(e));
                       while (journal.size() > MAX_ENTRIES) journal.pop_front();
                   }
                   c.changed();
                   return CloudAnswer::json(json::object());
               });
}

std::vector<SessionService::LogEntry> SessionService::logs(const std::string& client, const std::string& tag) const {
    std::lock_guard<std::mutex> lock(m_lock);
    // A find, not operator[], so that asking for an unknown device adds no empty journal.
    auto it = m_devices.find(client + "/" + tag);
    if (it == m_devices.end()) return {};
    return std::vector<LogEntry>(it->second.begin(), it->second.end());
}

json SessionService::saveState() const {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_devices.empty()) return nullptr;
    json devices = json::object();
    for (const auto& [device, journal] : m_devices) {
        json entries = json::array();
        for (const LogEntry& e : journal) entries.push_back(toJson(e));
        devices[device] = entries;
    }
    return {{"devices", devices}};
}

void SessionService::loadState(const json& state) {
    if (!state.is_object() || !state.contains("devices") || !state["devices"].is_object())
        throw std::invalid_argument("session: no \"devices\" object");
    // Built aside and moved in only at the end: a bad journal throws before m_devices is touched,
    // and the lock is held just for the exchange.
    std::map<std::string, std::deque<LogEntry>> devices;
    for (const auto& [device, logs] : state["devices"].items()) {
        std::optional<std::vector<LogEntry>> entries = entriesFrom(logs);
        if (!entries) throw std::invalid_argument("session: a device journal of another shape");
        std::deque<LogEntry>& journal = devices[device];
        for (LogEntry& e : *entries) journal.push_back(std::move(e));
        while (journal.size() > MAX_ENTRIES) journal.pop_front();
    }
    std::lock_guard<std::mutex> lock(m_lock);
    m_devices = std::move(devices);
}

void SessionService::reset() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_devices.clear();
}

}  // namespace localcloud
