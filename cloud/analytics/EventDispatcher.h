#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "cloud/analytics/EventQueueListener.h"
#include "cloud/analytics/analyticsevents.pb.h"
#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"

namespace qcs {
class Identity;
}

namespace qcs::analytics {

class EventQueue;

// Moves analytics events from the queue to the collector
// ("collector/1.0/events") on one worker thread, keeping every event that
// has not been accepted in the stored-logs file "qcs_analog.pb" of the
// app-data folder (StoredLogs, gzip). A cycle comes every wait interval
// (10 s in the first minute after the first start, then the flush
// interval), after every 30th push, and at stop.
//
// The file never holds an access token: each event log names the account
// its events belong to ("account-sha1:" and the SHA-1 of client id and
// account id) and goes out only while that account is signed
// in, under its current token; the others wait in the file. A log of no
// account yet ("": logged before any account was known, or read from a file
// of an older version that named logs by their tokens) goes out under the
// first account that sends. A save that
// fails (a full disk) keeps what it was saving in memory, in place of the
// file, until a later save succeeds; the cycle uploads all the same.
//
// The cycle operations run on the worker thread only (or in a test before
// the first start); construction, start, stop and destruction on the
// owner's thread.
//
// The state lives in a core that the worker shares. The destructor never
// waits on the network: it stops the dispatcher and waits for the worker to
// write the queue to the file and end, unless the worker is on the network
// (an upload, a token for it, the server time); that worker then ends on its
// own, with the core, once its request is over (uploading nothing more).
class EventDispatcher : public lang::Object, public EventQueueListener {
public:
    static constexpr const char* FILE_NAME = "qcs_analog.pb";
    static constexpr const char* TAG = "Analytics::EventDispatcher";

    // Registers with the queue. identity and queue are shared (counted).
    EventDispatcher(Identity* identity, EventQueue* queue, int flushIntervalMillis, uint32_t maxStoredBytes);
    // Stops and leaves the queue; the worker writes the queued events to the
    // file and ends. Waits for that, but never for a request under way.
    ~EventDispatcher() override;

    // Cycles upload from now on; the first start makes the worker.
    void start();
    // Cycles only write the queue to the file; wakes the worker to do so.
    // An upload under way finishes (bounded by its time-out); the logs not
    // sent yet stay in the file.
    void stop();

    void onEventQueueChanged(bool removed) override;

    // The worker's body.
    void waitAndProcessPendingEvents();
    // One active cycle: load the file, take the queue when nothing is
    // stored or it is more than queueFillThreshold full, save, upload, keep
    // what failed. Throws what ended it.
    void processEvents(float queueFillThreshold, int requestTimeout);
    // One inactive cycle: the queue into the file, nothing sent; failures
    // are logged.
    void persistQueuedEvents();
    // What a failed save kept in memory, else the file (loadStoredLogs).
    void loadPendingLogs(StoredLogs& logs);
    // Saves logs (an empty file when there are none); when that fails,
    // logs the failure and keeps logs in memory instead. False on failure.
    bool keepPendingLogs(StoredLogs& logs);
    // How many saves have failed so far.
    int saveFailures() const;
    bool hasUnsavedLogs() const;

    // The file into logs; a missing or damaged file is logged (a damaged one
    // also set aside as "qcs_analog.pb.corrupt") and logs keeps what could
    // be decoded. A file of an older version, whose logs are named by their
    // access tokens, loses the tokens, not the events (dropStoredTokens),
    // and is saved again at once without them (a damaged one is then not
    // set aside).
    void loadStoredLogs(StoredLogs& logs);
    // Every log not named by an account reference (nor "") is made a log of
    // no known account yet: its events go out under the first account that
    // sends. Returns how many logs lost a token.
    static int dropStoredTokens(StoredLogs& logs);
    // The queue into the log of the current account. askServerTime: learn
    // the clock offset first when it is not known yet (the inactive cycle
    // does not, so that stopping makes no network call).
    void appendQueuedEvents(StoredLogs& logs, bool askServerTime = true);
    // The log of the current account (a new one at the end when none);
    // true when it was appended.
    bool findEventLog(StoredLogs& logs, int& index);
    bool findEventLog(StoredLogs& logs, int& index, const std::string& reference);
    // Trims to the limit when needed, then writes the file atomically.
    void saveStoredLogs(StoredLogs& logs);
    void writeStoredLogs(const std::string& data);
    void clearStoredLogs();
    // 400 drops a log; any other failure keeps a copy in failedLogs, as do
    // the logs not tried because the dispatcher was stopped meanwhile and
    // the logs of another account.
    void sendStoredLogs(StoredLogs& logs, StoredLogs& failedLogs, int requestTimeout);
    // False when the log is another account's, which is not sent.
    bool sendEventLog(EventLog& log, int requestTimeout);

    // The offset to add to device times: 0 within an hour of the server,
    // else the difference, held in 32 bits.
    static int32_t clockOffsetFor(int64_t serverSeconds, int64_t deviceSeconds);
    bool isClockOffsetKnown() const;
    int32_t getClockOffset() const;

    // What the file holds in place of a token: the identity's account.
    static std::string accountReference(Identity* identity);

    // Waits up to ms for the workers of released dispatchers that were still
    // on the network to end; true when none runs any more (tests, shutdown).
    static bool waitForReleasedWorkers(uint32_t ms = 60000);

private:
    class Core;
    const lang::Ptr<Core> m_core;
};

}  // namespace qcs::analytics
