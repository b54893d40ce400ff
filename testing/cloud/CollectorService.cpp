/*
 * Receives analytics event logs as gzipped protobuf, decodes them with a small wire-format reader
 * and keeps them in memory in order of arrival. The route checks token and headers, and decode()
 * then walks the outer message, passing each nested event to decodeEvent(), which passes each
 * parameter to decodeParameter(). Malformed bytes at any depth throw std::invalid_argument, which
 * the route turns into a 400, so a log is kept whole or not at all. The kept logs are guarded by
 * m_lock and read back as copies, as redacted JSON or as saved state.
 */
#include "testing/cloud/CollectorService.h"

#include <stdexcept>

#include "testing/cloud/CloudRecord.h"
#include "testing/cloud/DevelopmentRoute.h"
#include "testing/cloud/Router.h"

namespace localcloud {

using json = nlohmann::json;

namespace {

// A reader of the protobuf wire format of our own, so that the collector
// does not read the client's messages with the client's code.
class Wire {
public:
    // Keeps a reference and copies nothing, so the string must outlive the reader.
    explicit Wire(const std::string& bytes) : m_bytes(bytes) {}

    bool atEnd() const { return m_at == m_bytes.size(); }

    // Reads seven bits per byte, lowest group first, until a byte has its top bit clear. The bytes
    // AC 02 give 0x2C, then 2 << 7, together 44 + 256 = 300.
    uint64_t varint() {
        uint64_t value = 0;
        // Shifts of 0, 7, ... 63 allow ten bytes, which is what a 64-bit value can take.
        for (int shift = 0; shift < 64; shift += 7) {
            if (atEnd()) throw std::invalid_argument("a varint cut short");
            uint8_t b = static_cast<uint8_t>(m_bytes[m_at++]);
            value |= static_cast<uint64_t>(b & 0x7F) << shift;
            if ((b & 0x80) == 0) return value;
        }
        throw std::invalid_argument("a varint longer than 10 bytes");
    }

    // The next field's number and wire type; a length-delimited field's
    // bytes go to `bytes`, any other field is skipped.
    std::pair<uint64_t, int> field(std::string& bytes) {
        // The low three bits are the wire type and the rest is the field number: key 0x12 is 18,
        // so field 2 of type 2.
        uint64_t key = varint();
        int type = static_cast<int>(key & 7);
        switch (type) {
        case 0: varint(); break;
        case 1: skip(8); break;
        case 5: skip(4); break;
        case 2: {
            uint64_t n = varint();
            // Compared with what is left rather than as m_at + n, which could wrap for a huge
            // length taken from the message. m_at stays at or below the size, so the subtraction
            // cannot wrap.
            if (n > m_bytes.size() - m_at) throw std::invalid_argument("a record cut short");
            bytes = m_bytes.substr(m_at, static_cast<size_t>(n));
            m_at += static_cast<size_t>(n);
            break;
        }
        // Types 3, 4, 6 and 7 end here. Their length is not known to this reader, so it could not
        // find the next field after them.
        default: throw std::invalid_argument("wire type " + std::to_string(type));
        }
        return {key >> 3, type};
    }

private:
    void skip(size_t n) {
        if (n > m_bytes.size() - m_at) throw std::invalid_argument("a field cut short");
        m_at += n;
    }

    const std::string& m_bytes;
    size_t m_at = 0;
};

// Fields may come in any order, and when one is repeated the last wins. The flags record presence,
// so an empty key or value is accepted but a missing one is not.
std::pair<std::string, std::string> decodeParameter(const std::string& bytes) {
    Wire w(bytes);
    std::string field;
    bool hasKey = false, hasValue = false;
    std::pair<std::string, std::string> p;
    while (!w.atEnd()) {
        auto [number, type] = w.field(field);
        // Only a type 2 field has filled the buffer; for other types it still holds the bytes of
        // an earlier field. A known number with another wire type is therefore skipped like an
        // unknown field.
        if (type != 2) continue;
        if (number == 1) {
            p.first = field;
            hasKey = true;
        }
        if (number == 2) {
            p.second = field;
            hasValue = true;
        }
    }
    if (!hasKey || !hasValue) throw std::invalid_argument("a parameter without key or value");
    return p;
}

CollectorService::Event decodeEvent(const std::string& bytes) {
    Wire w(bytes);
    std::string field;
    bool hasName = false, hasTimestamp = false;
    CollectorService::Event e;
    while (!w.atEnd()) {
        auto [number, type] = w.field(field);
        if (type != 2) continue;
        if (number == 1) {
            e.name = field;
            hasName = true;
        }
        if (number == 2) {
            e.timestamp = field;
            hasTimestamp = true;
        }
        // A bad parameter throws out of here and through decode(), so it rejects the whole log and
        // not just this event.
        if (number == 3) e.parameters.push_back(decodeParameter(field));
    }
    if (!hasName || !hasTimestamp) throw std::invalid_argument("an event without name or timestamp");
    return e;
}

json toJson(const CollectorService::Log& log) {
    json events = json::array();
    for (const auto& e : log.events) {
        json parameters = json::array();
        // Each parameter becomes a two-element array instead of an object member, which keeps the
        // order sent and repeated names. loadState() reads the pair back by index.
        for (const auto& [k, v] : e.parameters) parameters.push_back({k, v});
        events.push_back({{"name", e.name}, {"timestamp", e.timestamp}, {"parameters", parameters}});
    }
    return {{"accessToken", log.accessToken}, {"subject", log.subject}, {"events", events}};
}

// The log with its access token and the values of parameters named like
// secrets replaced, by the journal's rule (CloudRecord::isSecretName).
CollectorService::Log redacted(CollectorService::Log log) {
    // The log came in by value, so the kept one still has its real token and values.
    log.accessToken = CloudRecord::REDACTED;
    for (auto& event : log.events)
        for (auto& [name, value] : event.parameters)
            if (CloudRecord::isSecretName(name)) value = CloudRecord::REDACTED;
    return log;
}

}  // namespace

// Leaves subject empty, as the message does not carry it; the route fills it in from the request's
// token. A log with a token and no events is valid.
CollectorService::Log CollectorService::decode(const std::string& bytes) {
    Wire w(bytes);
    std::string field;
    bool hasToken = false;
    Log log;
    while (!w.atEnd()) {
        auto [number, type] = w.field(field);
        if (type != 2) continue;
        if (number == 1) {
            log.accessToken = field;
            hasToken = true;
        }
        if (number == 2) log.events.push_back(decodeEvent(field));
    }
    if (!hasToken) throw std::invalid_argument("an event log without accessToken");
    return log;
}

std::string CollectorService::name() const {
    return "collector";
}

void CollectorService::addRoutes(Router& router) {
    router.add("POST", "/collector/1.0/events", [this](const CloudRecord& r, CloudContext& c) {
        std::optional<Token> token = c.access(r);
        if (!token) return CloudContext::unauthorized();
        if (r.header("Content-Type") != "application/protobuf")
            return CloudAnswer::error(400, "Content-Type is not application/protobuf");
        // decode() gets r.body as it is, so the body must already have been decompressed by the
        // time it arrives here.
        if (r.header("Content-Encoding") != "gzip" || !r.inflated) return CloudAnswer::error(400, "the body is not gzip");
        Log log;
        try {
            log = decode(r.body);
        } catch (const std::invalid_argument& e) {
            return CloudAnswer::error(400, std::string("not an event log: ") + e.what());
        }
        log.subject = token->subject;
        {
            // Decoding is done before the lock is taken, so a large upload holds up other readers
            // only for the push.
            std::lock_guard<std::mutex> lock(m_lock);
            m_logs.push_back(std::move(log));
        }
        // Called after the lock scope has closed, because saveState() locks the same non-recursive
        // mutex.
        c.changed();
        return CloudAnswer::json(json::object());
    });
    router.add("GET", "/collector/dev/logs", developmentOnly([this](const CloudRecord&, CloudContext&) {
                   // Any local process may ask: shown as the journal shows requests,
                   // without tokens or other secrets (tests read logs() in-process).
                   json shown = json::array();
                   for (const Log& log : logs()) shown.push_back(toJson(redacted(log)));
                   return CloudAnswer::json(shown);
               }));
}

std::vector<CollectorService::Log> CollectorService::logs() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_logs;
}

// Flattens the logs: one with events a, b followed by one with c gives a, b, c. It takes the lock
// itself and so must not call logs() while holding it.
std::vector<CollectorService::Event> CollectorService::events() const {
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<Event> all;
    for (const Log& log : m_logs) all.insert(all.end(), log.events.begin(), log.events.end());
    return all;
}

json CollectorService::saveState() const {
    std::lock_guard<std::mutex> lock(m_lock);
    // Nothing kept is saved as null, not as an empty array. loadState() refuses null, so this
    // value cannot be passed back to it.
    if (m_logs.empty()) return nullptr;
    json logs = json::array();
    // Not redacted, unlike the development route: a loaded log has to equal the one that was
    // saved.
    for (const Log& log : m_logs) logs.push_back(toJson(log));
    return {{"logs", logs}};
}

void CollectorService::loadState(const json& state) {
    // contains() has to come before the [] here, since [] on a const json requires the key to
    // exist.
    if (!state.is_object() || !state.contains("logs") || !state["logs"].is_array())
        throw std::invalid_argument("collector: no \"logs\" array");
    std::vector<Log> logs;
    try {
        for (const json& l : state["logs"]) {
            Log log;
            log.accessToken = l.at("accessToken").get<std::string>();
            log.subject = l.at("subject").get<std::string>();
            for (const json& e : l.at("events")) {
                Event event;
                event.name = e.at("name").get<std::string>();
                event.timestamp = e.at("timestamp").get<std::string>();
                for (const json& p : e.at("parameters"))
                    event.parameters.emplace_back(p.at(0).get<std::string>(), p.at(1).get<std::string>());
                log.events.push_back(std::move(event));
            }
            logs.push_back(std::move(log));
        }
    } catch (const json::exception& e) {
        // Missing members and wrong types raise the JSON library's own exceptions; they are turned
        // into the same type as the check above, so a caller has one to catch.
        throw std::invalid_argument(std::string("collector: a log of another shape: ") + e.what());
    }
    // Reached only when every log has been read, so a failed load leaves the kept logs as they
    // were.
    std::lock_guard<std::mutex> lock(m_lock);
    m_logs = std::move(logs);
}

void CollectorService::reset() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_logs.clear();
}

}  // namespace localcloud
