// Any bytes as the stored-logs file of the analytics dispatcher, read as
// its reader reads them: gzip or zlib framing, then the stored logs, a
// damaged file taken apart for what it still holds. The first byte picks
// the layer: 'F' the bytes are the file itself, any other the bytes after
// it are the inflated content (gzip-compressed here, so the fuzzer reaches
// the message reader directly). Nothing may crash or throw; what is read
// saves and reads back whole and unchanged; trimming keeps order.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cloud/analytics/Gzip.h"
#include "cloud/analytics/StoredLogsCodec.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string file = data[0] == 'F' ? rest : qcs::analytics::Gzip::compress(rest, 1);

    qcs::analytics::StoredLogs logs;
    // A small cap keeps each run quick; the logic is the same at any cap.
    (void)qcs::analytics::StoredLogsCodec::decode(file, logs, 1u << 22);

    // What was read is saved as it is and reads back whole.
    const std::string saved = qcs::analytics::StoredLogsCodec::serializeCompressed(logs);
    qcs::analytics::StoredLogs again;
    check(qcs::analytics::StoredLogsCodec::decode(saved, again).empty());
    check(again.SerializePartialAsString() == logs.SerializePartialAsString());

    // Trimming only takes from the front.
    const int before = logs.logs_size();
    const int lastEvents = before > 0 ? logs.logs(before - 1).events_size() : 0;
    qcs::analytics::StoredLogsCodec::trim(logs, 0.5f);
    check(logs.logs_size() <= before);
    if (logs.logs_size() > 1) check(logs.logs(logs.logs_size() - 1).events_size() == lastEvents);
    return 0;
}
