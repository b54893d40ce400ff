#include "cloud/analytics/StoredLogsCodec.h"

#include <cstdint>

#include "cloud/analytics/Gzip.h"

namespace qcs::analytics {

namespace {

// A reader of the wire format, for taking a damaged message apart field by
// field: it never reads past its end.
class WireReader {
public:
    WireReader(const char* data, size_t size) : m_p(reinterpret_cast<const uint8_t*>(data)), m_end(m_p + size) {}

    bool atEnd() const { return m_p == m_end; }

    bool varint(uint64_t& value) {
        value = 0;
        for (int shift = 0; shift < 64 && m_p != m_end; shift += 7) {
            uint8_t b = *m_p++;
            value |= static_cast<uint64_t>(b & 0x7F) << shift;
            if ((b & 0x80) == 0) return true;
        }
        return false;
    }

    // The next field: its number, wire type and, for a length-delimited
    // one, its bytes (cut short at the end of the input: whole is false).
    // False when no further field can be read.
    bool field(uint32_t& number, uint32_t& type, std::string& bytes, bool& whole) {
        uint64_t key;
        if (!varint(key)) return false;
        number = static_cast<uint32_t>(key >> 3);
        type = static_cast<uint32_t>(key & 7);
        whole = true;
        uint64_t skip = 0;
        switch (type) {
        case 0: return varint(skip);
        case 1: skip = 8; break;
        case 5: skip = 4; break;
        case 2: {
            uint64_t length;
            if (!varint(length)) return false;
            size_t left = static_cast<size_t>(m_end - m_p);
            if (length > left) {
                whole = false;
                length = left;
            }
            bytes.assign(reinterpret_cast<const char*>(m_p), static_cast<size_t>(length));
            m_p += length;
            return true;
        }
        default: return false;
        }
        if (skip > static_cast<uint64_t>(m_end - m_p)) return false;
        m_p += skip;
        return true;
    }

private:
    const uint8_t* m_p;
    const uint8_t* m_end;
};

// The events of a log that does not parse whole, each one that does.
void salvageLog(const std::string& bytes, StoredLogs& logs) {
    EventLog log;
    WireReader reader(bytes.data(), bytes.size());
    uint32_t number, type;
    std::string field;
    bool whole;
    while (reader.field(number, type, field, whole)) {
        if (type != 2 || !whole) continue;
        if (number == 1) {
            log.set_accesstoken(field);
        } else if (number == 2) {
            Event event;
            if (event.ParsePartialFromString(field)) *log.add_events() = std::move(event);
        }
    }
    if (log.events_size() > 0) *logs.add_logs() = std::move(log);
}

}  // namespace

std::string StoredLogsCodec::serializeCompressed(const google::protobuf::MessageLite& message) {
    return Gzip::compress(message.SerializePartialAsString(), 9);
}

std::string StoredLogsCodec::decode(const std::string& file, StoredLogs& logs, size_t maxInflated) {
    logs.Clear();
    if (file.size() > MAX_FILE_BYTES) return "the file has more than " + std::to_string(MAX_FILE_BYTES) + " bytes";
    Gzip::Inflated inflated = Gzip::inflate(file, maxInflated);
    if (inflated.error.empty() && logs.ParsePartialFromString(inflated.bytes)) return std::string();
    // Take it apart log by log, keeping each that parses and the events
    // that parse of each that does not.
    logs.Clear();
    bool intact = true;
    WireReader reader(inflated.bytes.data(), inflated.bytes.size());
    uint32_t number, type;
    std::string field;
    bool whole;
    while (reader.field(number, type, field, whole)) {
        if (number != 1 || type != 2) continue;
        EventLog log;
        if (whole && log.ParsePartialFromString(field)) {
            *logs.add_logs() = std::move(log);
        } else {
            intact = false;
            salvageLog(field, logs);
        }
    }
    if (!reader.atEnd()) intact = false;
    if (!inflated.error.empty()) return inflated.error;
    return intact ? "the events could not be decoded" : "the events are damaged";
}

void StoredLogsCodec::trim(StoredLogs& logs, float fraction) {
    int64_t total = static_cast<int64_t>(logs.ByteSizeLong());
    const float target = static_cast<float>(total) * fraction;
    int drop = 0;
    while (drop < logs.logs_size()) {
        int64_t size = static_cast<int64_t>(logs.logs(drop).ByteSizeLong());
        if (static_cast<float>(total - size) <= target) break;
        total -= size;
        ++drop;
    }
    if (drop > 0) logs.mutable_logs()->DeleteSubrange(0, drop);
    if (logs.logs_size() == 0) return;
    EventLog* first = logs.mutable_logs(0);
    drop = 0;
    while (drop < first->events_size()) {
        int64_t size = static_cast<int64_t>(first->events(drop).ByteSizeLong());
        if (static_cast<float>(total - size) <= target) break;
        total -= size;
        ++drop;
    }
    if (drop > 0) first->mutable_events()->DeleteSubrange(0, drop);
}

}  // namespace qcs::analytics
