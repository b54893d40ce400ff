#pragma once

#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "testing/cloud/CloudService.h"

namespace localcloud {

// The analytics event collector:
//   POST /collector/1.0/events  an EventLog in protobuf encoding, sent with
//        "Content-Type: application/protobuf" and "Content-Encoding: gzip";
//        decoded by the cloud's own reader of the wire format (unknown
//        fields skipped) and kept; 200 {}. 400 {"error"} for a body that is
//        not gzip, of another type, or not a whole EventLog (a required
//        field missing, a record cut short).
//   GET  /collector/dev/logs    every log received, as JSON (a local
//        control, for runs outside the tests), with the access token and
//        the values of parameters named like secrets shown as "[redacted]".
// The upload needs a valid access token (else 401). A log sent twice is
// kept twice: the client may repeat a log whose answer it did not see.
// Its state: {"logs": [log as JSON]}.
class CollectorService : public CloudService {
public:
    struct Event {
        std::string name;
        std::string timestamp;
        std::vector<std::pair<std::string, std::string>> parameters;  // in the order sent
    };
    struct Log {
        std::string accessToken;  // the EventLog's own field
        std::string subject;      // whom the request's access token was issued to
        std::vector<Event> events;
    };

    std::string name() const override;
    void addRoutes(Router& router) override;
    nlohmann::json saveState() const override;
    void loadState(const nlohmann::json& state) override;
    void reset() override;

    std::vector<Log> logs() const;
    // Every event of every log, in the order received.
    std::vector<Event> events() const;

    // The EventLog of the bytes; throws std::invalid_argument for bytes that
    // are not one.
    static Log decode(const std::string& bytes);

private:
    mutable std::mutex m_lock;
    std::vector<Log> m_logs;
};

}  // namespace localcloud
