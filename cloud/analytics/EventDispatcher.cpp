#include "cloud/analytics/EventDispatcher.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>

#include "cloud/analytics/EventQueue.h"
#include "cloud/analytics/MakeEventMessage.h"
#include "cloud/analytics/StoredLogsCodec.h"
#include "cloud/core/AuthenticatedHttpClient.h"
#include "cloud/core/CloudServiceException.h"
#include "cloud/core/CompressGzip.h"
#include "cloud/core/HalvernRequest.h"
#include "cloud/core/Identity.h"
#include "cloud/core/ProtoBufBody.h"
#include "cloud/core/ServerTimeQuery.h"
#include "cloud/core/Sha1.h"
#include "engine/util/BaseN.h"
#include "engine/io/AppDataInputStream.h"
#include "engine/io/AppDataOutputStream.h"
#include "engine/io/AppFolders.h"
#include "engine/lang/Clock.h"
#include "engine/lang/Functor.h"
#include "engine/lang/Log.h"
#include "engine/lang/Mutex.h"
#include "engine/lang/Signal.h"
#include "engine/lang/Thread.h"
#include "engine/pf/PrivateJSONFile.h"

namespace qcs::analytics {

namespace {

constexpr float kQueueFillThreshold = 0.8f;
constexpr double kTrimTarget = 0.8;
constexpr int32_t kFirstMinuteInterval = 10000;
constexpr uint64_t kFirstMinute = 60000;
constexpr int64_t kClockTolerance = 3600;
constexpr int kDropStatus = 400;
constexpr const char* kReferencePrefix = "account-sha1:";

void warn(const char* function, int line, const char* format, const std::string& what) {
    lang::log::write(EventDispatcher::TAG, __FILE__, function, line, lang::log::LEVEL_WARNING, format, what.c_str());
}

// The file's bytes; a file larger than the codec takes is read only that far
// (and then found damaged).
std::string readFile(const std::string& name) {
    io::AppDataInputStream in(name);
    std::string bytes;
    char buffer[64 * 1024];
    while (bytes.size() <= StoredLogsCodec::MAX_FILE_BYTES) {
        int n = in.read(buffer, sizeof buffer);
        if (n <= 0) break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    return bytes;
}

}  // namespace

// The dispatcher's state and cycles, shared by the worker (which holds it
// while it runs) and the owner's dispatcher.
class EventDispatcher::Core : public lang::Object, public EventQueueListener {
public:
    Core(Identity* identity, EventQueue* queue, int flushIntervalMillis, uint32_t maxStoredBytes);

    // The owner let go: stopped, out of the queue, and the worker told to
    // end. Returns once the worker ended or is on the network.
    void release();
    // The worker's last step.
    void workerEnded();

    void start();
    void stop();
    void onEventQueueChanged(bool removed) override;
    void waitAndProcessPendingEvents();
    void processEvents(float queueFillThreshold, int requestTimeout);
    void persistQueuedEvents();
    void loadPendingLogs(StoredLogs& logs);
    bool keepPendingLogs(StoredLogs& logs);
    void loadStoredLogs(StoredLogs& logs);
    void appendQueuedEvents(StoredLogs& logs, bool askServerTime = true);
    bool findEventLog(StoredLogs& logs, int& index);
    bool findEventLog(StoredLogs& logs, int& index, const std::string& reference);
    void saveStoredLogs(StoredLogs& logs);
    void writeStoredLogs(const std::string& data);
    void clearStoredLogs();
    void sendStoredLogs(StoredLogs& logs, StoredLogs& failedLogs, int requestTimeout);
    bool sendEventLog(EventLog& log, int requestTimeout);
    std::string currentReference();

    // Held by the worker around each of its requests: a release meanwhile
    // does not wait for it.
    class NetworkUse {
    public:
        explicit NetworkUse(Core& core);
        ~NetworkUse();
        NetworkUse(const NetworkUse&) = delete;
        NetworkUse& operator=(const NetworkUse&) = delete;

    private:
        Core& m_core;
    };

    lang::Mutex m_lock;
    lang::Signal m_wake;
    lang::Ptr<Identity> m_identity;
    lang::Ptr<EventQueue> m_queue;
    bool m_threadStarted = false;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_active{false};
    // Set by stop and the release, cleared by start: checked before each
    // upload, so stopping waits for one request at most.
    std::atomic<bool> m_stopRequested{false};
    std::atomic<uint64_t> m_firstIntervalDeadline{0};
    bool m_clockOffsetKnown = false;
    bool m_firstStart = true;
    int32_t m_clockOffset = 0;
    const uint32_t m_maxStoredBytes;
    std::atomic<int32_t> m_waitInterval;
    const int32_t m_flushInterval;
    // What the last failed save was saving; worker only.
    std::optional<StoredLogs> m_unsaved;
    std::atomic<int> m_saveFailures{0};

    // The worker's progress as the release sees it.
    std::mutex m_workerMutex;
    std::condition_variable m_workerChanged;
    bool m_workerEnded = false;
    // The release returned while the worker ran on.
    bool m_released = false;
    int m_networkUses = 0;
};

namespace {

// Workers of released dispatchers still running (waitForReleasedWorkers).
std::mutex g_workersMutex;
std::condition_variable g_workersChanged;
int g_releasedWorkers = 0;

}  // namespace

EventDispatcher::Core::NetworkUse::NetworkUse(Core& core) : m_core(core) {
    std::lock_guard<std::mutex> lock(m_core.m_workerMutex);
    ++m_core.m_networkUses;
    m_core.m_workerChanged.notify_all();
}

EventDispatcher::Core::NetworkUse::~NetworkUse() {
    std::lock_guard<std::mutex> lock(m_core.m_workerMutex);
    --m_core.m_networkUses;
}

EventDispatcher::Core::Core(Identity* identity, EventQueue* queue, int flushIntervalMillis, uint32_t maxStoredBytes)
    : m_identity(identity),
      m_queue(queue),
      m_maxStoredBytes(maxStoredBytes),
      m_waitInterval(flushIntervalMillis),
      m_flushInterval(flushIntervalMillis) {
    m_queue->addListener(this);
}

void EventDispatcher::Core::release() {
    m_active = false;
    m_stopRequested = true;
    m_queue->removeListener(this);
    if (!m_threadStarted) return;
    m_running = false;
    m_wake.set();
    // The worker writes the queue to the file on its way out: waited for,
    // unless it is on the network, which the owner's thread never waits on.
    std::unique_lock<std::mutex> lock(m_workerMutex);
    m_workerChanged.wait(lock, [this] { return m_workerEnded || m_networkUses > 0; });
    if (m_workerEnded) return;
    m_released = true;
    std::lock_guard<std::mutex> count(g_workersMutex);
    ++g_releasedWorkers;
}

void EventDispatcher::Core::workerEnded() {
    std::lock_guard<std::mutex> lock(m_workerMutex);
    m_workerEnded = true;
    m_workerChanged.notify_all();
    if (!m_released) return;
    std::lock_guard<std::mutex> count(g_workersMutex);
    --g_releasedWorkers;
    g_workersChanged.notify_all();
}

void EventDispatcher::Core::start() {
    m_stopRequested = false;
    m_active = true;
    m_firstIntervalDeadline = lang::currentTimeMillis() + kFirstMinute;
    if (m_firstStart && m_waitInterval > kFirstMinuteInterval) {
        m_waitInterval = kFirstMinuteInterval;
        m_firstStart = false;
    }
    if (!m_threadStarted) {
        m_running = true;
        // Detached and holding the core: after a release during a request
        // the worker ends on its own.
        lang::Ptr<Core> self(this);
        try {
            lang::Ptr<lang::Thread> thread(new lang::Thread(lang::Functor([self] {
                                                                self->waitAndProcessPendingEvents();
                                                                self->workerEnded();
                                                            }),
                                                            false));
        } catch (...) {
            m_running = false;
            throw;
        }
        m_threadStarted = true;
    }
}

void EventDispatcher::Core::stop() {
    m_stopRequested = true;
    m_active = false;
    m_wake.set();
}

void EventDispatcher::Core::onEventQueueChanged(bool removed) {
    if (!removed) m_wake.set();
}

void EventDispatcher::Core::waitAndProcessPendingEvents() {
    while (m_running) {
        if (lang::currentTimeMillis() >= m_firstIntervalDeadline) m_waitInterval = m_flushInterval;
        m_wake.wait(static_cast<uint32_t>(std::max<int32_t>(m_waitInterval, 0)));
        m_wake.reset();
        if (m_active) {
            try {
                processEvents(kQueueFillThreshold, 0);
            } catch (const std::exception& e) {
                warn("waitAndProcessPendingEvents", __LINE__, "Failed to process events: %s", e.what());
            }
        } else {
            persistQueuedEvents();
        }
    }
    persistQueuedEvents();
}

void EventDispatcher::Core::processEvents(float queueFillThreshold, int requestTimeout) {
    std::lock_guard<lang::Mutex> lock(m_lock);
    StoredLogs logs;
    loadPendingLogs(logs);
    float fill = static_cast<float>(m_queue->size()) / static_cast<float>(EventQueue::maxSize());
    if (logs.logs_size() == 0 || fill > queueFillThreshold) appendQueuedEvents(logs);
    if (logs.logs_size() == 0) return;
    // From here on the file holds every event of this cycle, before any
    // network use; when it cannot, memory does and they are sent all the same.
    keepPendingLogs(logs);
    StoredLogs failed;
    sendStoredLogs(logs, failed, requestTimeout);
    keepPendingLogs(failed);
}

void EventDispatcher::Core::persistQueuedEvents() {
    std::lock_guard<lang::Mutex> lock(m_lock);
    // Events a failed save left in memory are saved now too.
    if (m_queue->isEmpty() && !m_unsaved) return;
    StoredLogs logs;
    try {
        loadPendingLogs(logs);
        appendQueuedEvents(logs, false);
    } catch (const std::exception& e) {
        warn("persistQueuedEvents", __LINE__, "Failed to persist events: %s", e.what());
        return;
    }
    keepPendingLogs(logs);
}

void EventDispatcher::Core::loadPendingLogs(StoredLogs& logs) {
    std::lock_guard<lang::Mutex> lock(m_lock);
    // What a failed save left in memory is newer than the file, and holds
    // what the file held.
    if (m_unsaved) {
        logs = *m_unsaved;
        return;
    }
    loadStoredLogs(logs);
}

bool EventDispatcher::Core::keepPendingLogs(StoredLogs& logs) {
    std::lock_guard<lang::Mutex> lock(m_lock);
    try {
        if (logs.logs_size() > 0)
            saveStoredLogs(logs);
        else
            clearStoredLogs();
        m_unsaved.reset();
        return true;
    } catch (const std::exception& e) {
        // A full disk, say: the events stay in memory for the next cycle
        // (and the next save), which reads them in place of the file.
        int events = 0;
        for (const EventLog& log : logs.logs()) events += log.events_size();
        warn("keepPendingLogs", __LINE__, "Failed to save events: %s",
             std::string(e.what()) + " (" + std::to_string(events) + " events kept in memory)");
        m_unsaved = logs;
        ++m_saveFailures;
        return false;
    }
}

void EventDispatcher::Core::loadStoredLogs(StoredLogs& logs) {
    std::lock_guard<lang::Mutex> lock(m_lock);
    logs.Clear();
    std::string bytes;
    try {
        bytes = readFile(FILE_NAME);
    } catch (const std::exception& e) {
        // No file yet is a first start, not a fault: below the terminal's level.
        const std::string path = io::rootPath(io::getAppDataRoot(), FILE_NAME);
        struct stat st;
        const bool missing = ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
        lang::log::write(TAG, __FILE__, "loadStoredLogs", __LINE__,
                         missing ? lang::log::LEVEL_INFO : lang::log::LEVEL_WARNING,
                         "Could not read persisted events: %s", e.what());
        return;
    }
    std::string damage = StoredLogsCodec::decode(bytes, logs);
    const int tokens = dropStoredTokens(logs);
    if (!damage.empty()) {
        // Kept aside, never replaced: what the next save writes is what could
        // be decoded. A file that names logs by their tokens is not kept: the
        // save below replaces it.
        std::string aside;
        if (tokens == 0) aside = pf::setAsideCorruptFile(io::rootPath(io::getAppDataRoot(), FILE_NAME), TAG);
        warn("loadStoredLogs", __LINE__, "Could not read persisted events: %s",
             damage + " (" + std::to_string(logs.logs_size()) + " event logs kept" +
                 (aside.empty() ? std::string(")") : "; the file is set aside as " + aside + ")"));
    }
    if (tokens == 0) return;
    // The tokens leave the disk now, not at the cycle's next save. A save
    // that fails keeps the file as it was until a later one succeeds.
    try {
        saveStoredLogs(logs);
    } catch (const std::exception& e) {
        warn("loadStoredLogs", __LINE__, "Failed to save events: %s", e.what());
    }
}

int EventDispatcher::dropStoredTokens(StoredLogs& logs) {
    // A file of an earlier version names each log by the access token it
    // was collected under (or that token's digest): whose account that was
    // cannot be told any more. The token goes; the events stay, as events of
    // no known account yet, which the first send gives its account.
    int dropped = 0;
    for (EventLog& log : *logs.mutable_logs()) {
        const std::string& field = log.accesstoken();
        if (field.empty() || field.compare(0, std::strlen(kReferencePrefix), kReferencePrefix) == 0) continue;
        log.set_accesstoken(std::string());
        ++dropped;
    }
    return dropped;
}

void EventDispatcher::Core::appendQueuedEvents(StoredLogs& logs, bool askServerTime) {
    std::lock_guard<lang::Mutex> lock(m_lock);
    int index = 0;
    const std::string reference = currentReference();
    bool appended = findEventLog(logs, index, reference);
    if (!m_clockOffsetKnown && askServerTime) {
        try {
            int64_t server = 0;
            {
                NetworkUse network(*this);
                server = ServerTimeQuery(m_identity.get()).fetch();
            }
            // 0 is no usable answer: ask again next time.
            if (server > 0) {
                int64_t device = std::chrono::duration_cast<std::chrono::seconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count();
                m_clockOffset = clockOffsetFor(server, device);
                m_clockOffsetKnown = true;
            }
        } catch (const std::exception&) {
            // Offset 0 this time; the next cycle that moves events asks again.
        }
    }
    EventLog* log = logs.mutable_logs(index);
    while (!m_queue->isEmpty()) *log->add_events() = makeEventMessage(m_queue->pop(), m_clockOffset);
    if (log->events_size() > 0)
        log->set_accesstoken(reference);
    else if (appended)
        logs.mutable_logs()->RemoveLast();
}

bool EventDispatcher::Core::findEventLog(StoredLogs& logs, int& index) {
    return findEventLog(logs, index, currentReference());
}

bool EventDispatcher::Core::findEventLog(StoredLogs& logs, int& index, const std::string& reference) {
    for (int i = 0; i < logs.logs_size(); ++i) {
        if (logs.logs(i).accesstoken() == reference) {
            index = i;
            return false;
        }
    }
    logs.add_logs();
    index = logs.logs_size() - 1;
    return true;
}

void EventDispatcher::Core::saveStoredLogs(StoredLogs& logs) {
    std::lock_guard<lang::Mutex> lock(m_lock);
    std::string data = StoredLogsCodec::serializeCompressed(logs);
    if (data.size() > m_maxStoredBytes) {
        float fraction = static_cast<float>(static_cast<double>(m_maxStoredBytes) * kTrimTarget) /
                         static_cast<float>(data.size());
        StoredLogsCodec::trim(logs, fraction);
        data = StoredLogsCodec::serializeCompressed(logs);
    }
    writeStoredLogs(data);
}

void EventDispatcher::Core::writeStoredLogs(const std::string& data) {
    io::AppDataOutputStream out(FILE_NAME);
    if (!data.empty()) out.write(data.data(), static_cast<int>(data.size()));
    out.close();
}

void EventDispatcher::Core::clearStoredLogs() { writeStoredLogs(std::string()); }

void EventDispatcher::Core::sendStoredLogs(StoredLogs& logs, StoredLogs& failedLogs, int requestTimeout) {
    std::lock_guard<lang::Mutex> lock(m_lock);
    for (int i = 0; i < logs.logs_size(); ++i) {
        EventLog* log = logs.mutable_logs(i);
        // Stopped meanwhile: the rest waits in the file.
        if (m_stopRequested) {
            *failedLogs.add_logs() = *log;
            continue;
        }
        try {
            if (!sendEventLog(*log, requestTimeout)) *failedLogs.add_logs() = *log;
        } catch (const CloudServiceException& e) {
            if (e.getErrorCode() != kDropStatus) *failedLogs.add_logs() = *log;
        }
    }
}

bool EventDispatcher::Core::sendEventLog(EventLog& log, int requestTimeout) {
    std::lock_guard<lang::Mutex> lock(m_lock);
    if (log.events_size() == 0) return true;
    NetworkUse network(*this);
    std::string token;
    try {
        token = m_identity->getAccessToken(1);
    } catch (const CloudServiceException& e) {
        // Not the collector's answer: never a reason to drop the log.
        throw CloudServiceException(e.what(), -1);
    }
    if (token.empty()) throw CloudServiceException("Cannot send analytics events without a valid access token");
    const std::string reference = accountReference(m_identity.get());
    // Events logged before any account was known are this one's.
    if (log.accesstoken().empty()) log.set_accesstoken(reference);
    // Another account's: kept for when that account is back, never sent as
    // this one's. (A file of an older version that named logs by their
    // tokens lost them on loading: dropStoredTokens.)
    if (log.accesstoken() != reference) return false;
    EventLog wire = log;
    wire.set_accesstoken(token);
    HalvernRequest request("collector", "1.0", "events");
    if (requestTimeout > 0) request.setTimeout(requestTimeout);
    ProtoBufBody body(StoredLogsCodec::serializeCompressed(wire));
    CompressGzip gzip(&body);
    request.setBody(gzip);
    AuthenticatedHttpClient().post(m_identity.get(), request, 1, 0);
    return true;
}

int32_t EventDispatcher::clockOffsetFor(int64_t serverSeconds, int64_t deviceSeconds) {
    int64_t d = serverSeconds - deviceSeconds;
    if (std::llabs(d) <= kClockTolerance) return 0;
    if (d > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (d < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(d);
}

std::string EventDispatcher::accountReference(Identity* identity) {
    // A session has its token before its profile: until the account is
    // known its events are nobody's yet (the first send gives them its
    // account), never a reference no later send would match.
    if (identity->getAccountId().empty()) return std::string();
    return kReferencePrefix + util::lowerHex(Sha1::digest(identity->getClientId() + "\n" + identity->getAccountId()));
}

std::string EventDispatcher::Core::currentReference() {
    try {
        // The account is known once a token is: asking for it logs in.
        if (m_identity->getAccessToken(1).empty()) return std::string();
    } catch (const CloudServiceException&) {
        return std::string();
    }
    return accountReference(m_identity.get());
}

// ---- the owner's dispatcher ----

EventDispatcher::EventDispatcher(Identity* identity, EventQueue* queue, int flushIntervalMillis,
                                 uint32_t maxStoredBytes)
    : m_core(new Core(identity, queue, flushIntervalMillis, maxStoredBytes)) {}

EventDispatcher::~EventDispatcher() {
    m_core->release();
}

void EventDispatcher::start() { m_core->start(); }
void EventDispatcher::stop() { m_core->stop(); }
void EventDispatcher::onEventQueueChanged(bool removed) { m_core->onEventQueueChanged(removed); }
void EventDispatcher::waitAndProcessPendingEvents() { m_core->waitAndProcessPendingEvents(); }
void EventDispatcher::processEvents(float queueFillThreshold, int requestTimeout) {
    m_core->processEvents(queueFillThreshold, requestTimeout);
}
void EventDispatcher::persistQueuedEvents() { m_core->persistQueuedEvents(); }
void EventDispatcher::loadPendingLogs(StoredLogs& logs) { m_core->loadPendingLogs(logs); }
bool EventDispatcher::keepPendingLogs(StoredLogs& logs) { return m_core->keepPendingLogs(logs); }
int EventDispatcher::saveFailures() const { return m_core->m_saveFailures.load(); }
bool EventDispatcher::hasUnsavedLogs() const { return m_core->m_unsaved.has_value(); }
void EventDispatcher::loadStoredLogs(StoredLogs& logs) { m_core->loadStoredLogs(logs); }
void EventDispatcher::appendQueuedEvents(StoredLogs& logs, bool askServerTime) {
    m_core->appendQueuedEvents(logs, askServerTime);
}
bool EventDispatcher::findEventLog(StoredLogs& logs, int& index) { return m_core->findEventLog(logs, index); }
bool EventDispatcher::findEventLog(StoredLogs& logs, int& index, const std::string& reference) {
    return m_core->findEventLog(logs, index, reference);
}
void EventDispatcher::saveStoredLogs(StoredLogs& logs) { m_core->saveStoredLogs(logs); }
void EventDispatcher::writeStoredLogs(const std::string& data) { m_core->writeStoredLogs(data); }
void EventDispatcher::clearStoredLogs() { m_core->clearStoredLogs(); }
void EventDispatcher::sendStoredLogs(StoredLogs& logs, StoredLogs& failedLogs, int requestTimeout) {
    m_core->sendStoredLogs(logs, failedLogs, requestTimeout);
}
bool EventDispatcher::sendEventLog(EventLog& log, int requestTimeout) {
    return m_core->sendEventLog(log, requestTimeout);
}
bool EventDispatcher::isClockOffsetKnown() const { return m_core->m_clockOffsetKnown; }
int32_t EventDispatcher::getClockOffset() const { return m_core->m_clockOffset; }

bool EventDispatcher::waitForReleasedWorkers(uint32_t ms) {
    std::unique_lock<std::mutex> lock(g_workersMutex);
    return g_workersChanged.wait_for(lock, std::chrono::milliseconds(ms), [] { return g_releasedWorkers == 0; });
}

}  // namespace qcs::analytics
