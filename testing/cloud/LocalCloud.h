#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "testing/cloud/CloudAnswer.h"
#include "testing/cloud/CloudContext.h"
#include "testing/cloud/CloudRecord.h"
#include "testing/cloud/CloudService.h"
#include "testing/cloud/Router.h"
#include "testing/cloud/ScriptedAnswer.h"
#include "testing/cloud/Token.h"
#include "testing/cloud/TokenStore.h"

namespace localcloud {

// The local cloud: one HTTP(S) server over cpp-httplib that every cloud
// test and every local run of the game talks to. Tests run it in their own
// process on 127.0.0.1, port 0; the program tessel-cloud runs the same code.
//
//   LocalCloud cloud;                      // with the "dev" and "echo" services
//   cloud.start();
//   std::string token = cloud.tokens().issue("access", "dev1", 0, 3600s).value;
//   cloud.script("GET", "/echo/1.0/*", {ScriptedAnswer::code(401), ScriptedAnswer::service()});
//   ... requests to cloud.address() + "/echo/1.0/x" ...
//   EXPECT_EQ(cloud.journal("/echo/").at(1).status, 200);
//
// A request goes: body read (over maxBodyBytes: 413), journal (unless its
// route is the dev service's), the next scripted answer of the most specific
// script that takes it (scripts are tried before routes, also for paths no
// route has), then the most specific route (none: 404 {"error": "no
// route"}). Handlers of different requests run at once on the server's
// threads; the journal and the scripts are kept under one lock.
class LocalCloud {
public:
    struct Options {
        std::string stateDir;    // empty: state in memory only
        std::string host = "127.0.0.1";
        int port = 0;            // 0: a free port
        std::string tlsCert, tlsKey;  // both set: https
        size_t maxBodyBytes = 16u << 20;  // larger request bodies (after inflating) get 413
        // The journal keeps at most this many records, dropping the oldest
        // (0: all of them; the program keeps 10,000 so a long run stays small).
        size_t journalLimit = 0;
        bool logRequests = false;  // an INFO line per request: method, raw path, status (no query, no headers)
        // The secret callers of the development routes present
        // (DevelopmentRoute.h); empty: a fresh random one.
        std::string devSecret;
        // Where start() writes that secret (mode 0600), for the tools that
        // call the development routes; empty: "dev-secret" in stateDir, or
        // nowhere without one.
        std::string devSecretFile;
    };

    LocalCloud();  // default options
    explicit LocalCloud(Options options);
    ~LocalCloud();  // stop()
    LocalCloud(const LocalCloud&) = delete;
    LocalCloud& operator=(const LocalCloud&) = delete;

    // Adds a service and its routes; before start() only (std::logic_error
    // after). Later cloud issues add their services here, one line each.
    void addService(std::unique_ptr<CloudService> service);
    // The registered service of that type; std::logic_error when none.
    template <class S>
    S& service() {
        for (CloudService* s : services())
            if (auto* found = dynamic_cast<S*>(s)) return *found;
        throw std::logic_error("LocalCloud: no service of that type");
    }
    std::vector<CloudService*> services() const;

    // Loads the state, binds and serves; once per object (a restart is a new
    // LocalCloud on the same stateDir). Throws std::runtime_error when it
    // cannot bind or the state folder cannot be made.
    void start();
    // Stops serving (cutting short every scripted delay and slow answer),
    // waits for the server's threads, saves the state. Safe twice, and before
    // start() (then nothing is saved).
    void stop();

    // "http://127.0.0.1:PORT" ("https://..." with TLS), no trailing "/".
    std::string address() const;
    int port() const;

    // Oldest first.
    std::vector<CloudRecord> journal() const;
    // The records whose raw path starts with the prefix.
    std::vector<CloudRecord> journal(const std::string& pathPrefix) const;
    void clearJournal();
    // Waits until the journal holds at least count records (a record is
    // there from the moment its body has been read); false on time-out.
    bool waitForRequests(size_t count, std::chrono::milliseconds timeout) const;

    // Scripts a route ("GET", "/echo/1.0/*"; patterns as RoutePattern, "*"
    // for any method): each matching request takes the next answer; when
    // they are used up the service answers again. Scripting the same method
    // and pattern again replaces the answers left; an empty list removes the
    // script. Throws std::invalid_argument for a bad pattern.
    void script(const std::string& method, const std::string& pattern, std::vector<ScriptedAnswer> answers);
    void clearScripts();
    // Scripted answers not yet taken, over every script.
    size_t scriptedLeft() const;

    TokenStore& tokens();
    // What the development routes' callers present in X-Dev-Secret.
    const std::string& devSecret() const;
    // The file start() wrote it to; empty when none.
    std::string devSecretFile() const;
    // The wall clock in ms, plus what advanceClock added.
    int64_t now() const;
    void advanceClock(std::chrono::milliseconds by);
    int64_t clockOffset() const;
    void setClockOffset(int64_t ms);

    // Every service's state and the tokens, atomically, to stateDir (nothing
    // without one). Throws std::runtime_error when a file cannot be written.
    void saveState();
    // Forgets the journal, the scripts, the tokens, the clock's offset and
    // every service's state (and saves that).
    void reset();

    const Options& options() const;

private:
    struct Impl;
    std::shared_ptr<Impl> m_impl;
};

}  // namespace localcloud
