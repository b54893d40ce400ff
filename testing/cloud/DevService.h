#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "testing/cloud/CloudService.h"
#include "testing/cloud/ScriptedAnswer.h"

namespace localcloud {

class LocalCloud;

// The cloud's own controls under /dev/, for runs out of process (the game's
// end-to-end test, trying routes by hand). Never journaled, never scripted.
//   GET    /dev/status   {"name": "tessel-cloud", "services": [...], "now": ms}
//   GET    /dev/journal  the journal as a JSON array (CloudRecord::redacted,
//                        then toJson: no password, token or receipt);
//                        "?prefix=/echo/" keeps the paths that start so
//   DELETE /dev/journal
//   POST   /dev/script   {"method", "path", "answers": [{"status", "body",
//                        "contentType", "headers", "delayMs", "cut", "pass",
//                        "chunks", "chunkDelayMs"}]}; "method" "*" when left
//                        out; an empty "answers" removes the script
//   DELETE /dev/script
//   POST   /dev/tokens   {"subject", "level", "ttl", "segments"} ->
//                        {"accessToken", "expiresIn"}: an access token for
//                        trying authenticated routes (subject "dev", level 0,
//                        3600 s when left out; ttl 0 never expires)
//   GET    /dev/clock    {"now": ms, "offsetMs": ms}
//   POST   /dev/clock    {"advance": seconds} (may be negative) -> as GET
//   POST   /dev/reset    forgets everything (LocalCloud::reset)
// Bodies are read as JSON whatever their Content-Type (curl -d sends a form
// type); a bad one gets 400 {"error": ...}. Every route answers only a
// caller with the development secret and no Origin (DevelopmentRoute.h;
// 403 otherwise). Its state is the clock's offset.
class DevService : public CloudService {
public:
    explicit DevService(LocalCloud& cloud);

    std::string name() const override;
    void addRoutes(Router& router) override;
    // {"clockOffsetMs": N}; null when the clock is not moved.
    nlohmann::json saveState() const override;
    void loadState(const nlohmann::json& state) override;
    bool journaled() const override;

    // The "answers" of POST /dev/script; throws std::invalid_argument for a
    // member of the wrong type or range.
    static std::vector<ScriptedAnswer> answersFromJson(const nlohmann::json& answers);

private:
    LocalCloud& m_cloud;
};

}  // namespace localcloud
