#pragma once

#include <cstddef>
#include <string>

#include "cloud/analytics/analyticsevents.pb.h"

namespace qcs::analytics {

// The stored-logs file's content: StoredLogs encoded, then gzip at level 9.
// Encoding and parsing are partial (no required-field check), so whatever a
// damaged file still holds can be read and saved again.
class StoredLogsCodec {
public:
    // A file larger than this, or one that inflates to more, is damaged.
    static constexpr size_t MAX_FILE_BYTES = 64u << 20;
    static constexpr size_t MAX_INFLATED_BYTES = 128u << 20;

    // The message encoded and gzip-compressed at level 9.
    static std::string serializeCompressed(const google::protobuf::MessageLite& message);

    // Replaces logs with what the file holds (gzip or zlib framing; empty:
    // nothing stored). Returns "" when the file was whole, else what was
    // wrong with it; logs then holds every event log, and every event of a
    // damaged log, that could still be decoded. Never throws for any bytes.
    static std::string decode(const std::string& file, StoredLogs& logs, size_t maxInflated = MAX_INFLATED_BYTES);

    // Drops the oldest event logs, then the oldest events of the first one
    // left, as long as the encoded size stays above fraction of what it was
    // (so the result stays just above it): one range removal each.
    static void trim(StoredLogs& logs, float fraction);
};

}  // namespace qcs::analytics
