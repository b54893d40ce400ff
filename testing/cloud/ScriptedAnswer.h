#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace localcloud {

// A scripted answer for a route, consumed one per matching request, in
// order (LocalCloud::script).
struct ScriptedAnswer {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;
    // Non-empty: the body is sent chunked, one piece per chunk, with
    // chunkDelay before every chunk after the first.
    std::vector<std::string> chunks;
    std::chrono::milliseconds chunkDelay{0};
    // A wait before answering. When the cloud stops during it the request
    // ends at once (503 in the journal; the client mostly sees the
    // connection close), so stop() is never held up by a script.
    std::chrono::milliseconds delay{0};
    // Sends the status line and headers announcing the body's length (at
    // least 64 bytes; filler when the body is shorter), then half of it, then
    // closes the connection: the client sees a transport failure.
    bool cut = false;
    // After the delay, let the service answer as usual (status, body and
    // cut are then unused).
    bool pass = false;

    // A plain answer. (Named "code" since a member cannot share the name of
    // the field `status`.)
    static ScriptedAnswer code(int status, std::string body = "");
    static ScriptedAnswer slow(std::chrono::milliseconds delay);  // pass after a delay
    static ScriptedAnswer cutConnection();
    static ScriptedAnswer service();  // pass at once
};

}  // namespace localcloud
