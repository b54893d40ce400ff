/*
 * Gathers log entries from whichever thread logs and posts them to the session service in batches.
 * write() turns an entry into JSON and buffers it; flush(), reached from a full batch or from the
 * timer that schedule() posts, swaps the buffer out, and startUpload() queues it for upload() on
 * the worker. m_uploading allows one batch in flight and must be cleared on every way out of an
 * upload. setLevel() sets all this going, and stop() or the destructor ends it.
 */
#include "cloud/core/ServerLogger.h"

#include <exception>
#include <mutex>
#include <utility>

#include "cloud/core/AuthenticatedHttpClient.h"
#include "cloud/core/CloudServiceException.h"
#include "cloud/core/DeviceTag.h"
#include "cloud/core/HalvernRequest.h"
#include "cloud/core/Identity.h"
#include "cloud/core/JsonBody.h"
#include "engine/lang/Log.h"
#include "engine/lang/MutexLock.h"
#include "engine/lang/event/Events.h"

namespace qcs {

namespace {

const char* const TAG = "ServerLogger";

// How deep this thread is inside the logger's own work (collecting,
// flushing, uploading): what it logs then is never collected, so an upload
// cannot feed itself.
thread_local int t_inside = 0;

// A depth count rather than a flag, because scopes nest: upload() holds one while it calls
// flush(), which makes another. With a flag, leaving flush() would let the rest of upload() be
// collected.
struct Inside {
    Inside() { ++t_inside; }
    ~Inside() { --t_inside; }
    Inside(const Inside&) = delete;
    Inside& operator=(const Inside&) = delete;
};

std::string pathFor(const lang::Ptr<Identity>& identity) {
    if (!identity) return std::string();
    return "apps/" + identity->getClientId() + "/test_devices/" + getDeviceTag() + "/logs";
}

}  // namespace

void ServerLogger::enable(const lang::Ptr<Identity>& identity, const std::string& levelText) {
    if (levelText.empty()) return;
    static std::mutex made;
    // Never destroyed: entries may be written while the process exits.
    static ServerLogger* logger = nullptr;
    // Held over setLevel() too, so threads that enable at the same time make one logger and apply
    // their levels one after the other.
    std::lock_guard<std::mutex> lock(made);
    if (!logger) logger = new ServerLogger(identity);
    logger->setLevel(levelText);
}

void ServerLogger::initialize(const std::string&, const std::string&) {}

void ServerLogger::shutdown() {}

int ServerLogger::levelFromText(const std::string& text) {
    if (text == "ERROR") return 1;
    if (text == "WARN") return 2;
    if (text == "INFO") return 3;
    if (text == "DEBUG") return 4;
    return 0;
}

const char* ServerLogger::levelName(int level) {
    switch (level) {
        case 1:
            return "ERROR";
        case 2:
            return "WARN";
        case 3:
            return "INFO";
        case 4:
            return "DEBUG";
        default:
            return "OFF";
    }
}

ServerLogger::ServerLogger(const lang::Ptr<Identity>& identity)
    : m_path(pathFor(identity)), m_identity(identity), m_owner(std::make_shared<Owner>()) {
    m_owner->logger = this;
}

ServerLogger::~ServerLogger() {
    {
        // A posted flush holds this mutex for its whole run, so this waits for one under way;
        // those that come later find a null logger and do nothing.
        lang::MutexLock lock(m_owner->mutex);
        m_owner->logger = nullptr;
    }
    {
        lang::MutexLock lock(m_entriesMutex);
        m_stopped = true;
        m_enabled = false;
        m_entries.clear();
    }
    // Waits for writers inside write(); none starts a batch any more.
    lang::log::removeListener(this);
    // m_uploader, the last member, waits for the upload in flight.
}

void ServerLogger::setLevel(const std::string& levelText) {
    const int level = levelFromText(levelText);
    // Stored before the checks below, so an unknown text such as "error" in lower case still takes
    // a running logger down to level 0. The listener stays registered then.
    m_level = level;
    if (m_path.empty() || level < 1 || level > 4) return;
    {
        lang::MutexLock lock(m_entriesMutex);
        if (m_stopped || m_enabled) return;
        m_enabled = true;
        // Under the lock, so that a stop cannot come between: a registration
        // never follows it.
        lang::log::addListener(this);
    }
    // Only the call that turned m_enabled on gets here, so there is one chain of timed flushes,
    // however often the level changes.
    schedule();
}

void ServerLogger::write(const lang::log::Entry& entry) {
    // Cheap tests before any JSON is built or lock taken. m_stopped is read again under the lock,
    // since a stop may come in between.
    if (t_inside > 0 || m_stopped) return;
    if (entry.level > m_level) return;
    Inside inside;
    util::JSON object;
    object["level"] = levelName(entry.level);
    object["message"] = entry.message;
    object["tag"] = entry.tag;
    object["time"] = entry.time;
    bool batchReady = false;
    {
        lang::MutexLock lock(m_entriesMutex);
        if (m_stopped || m_entries.size() >= MAX_BUFFERED_ENTRIES) return;
        m_entries.push_back(std::move(object));
        // At least ten, not exactly ten: while a batch is in flight the count runs past it, and
        // flush() leaves the buffer alone until that batch is done.
        batchReady = m_entries.size() >= BATCH_ENTRIES;
    }
    if (batchReady) flush(false);
}

void ServerLogger::flush(bool reschedule) {
    Inside inside;
    std::vector<util::JSON> batch;
    {
        lang::MutexLock lock(m_entriesMutex);
        if (!m_uploading && !m_stopped && !m_entries.empty()) {
            batch.swap(m_entries);
            m_uploading = true;
        }
    }
    // Outside the lock, because startUpload() takes m_entriesMutex itself when the worker cannot
    // be started.
    if (!batch.empty()) startUpload(std::move(batch));
    if (reschedule && m_enabled) schedule();
}

void ServerLogger::schedule() {
    std::shared_ptr<Owner> owner = m_owner;
    lang::event::postDelay(FLUSH_PERIOD_SECONDS, lang::event::CALL_FUNCTION, lang::event::Function([owner] {
                               lang::MutexLock lock(owner->mutex);
                               if (owner->logger) owner->logger->flush(true);
                           }));
}

void ServerLogger::startUpload(std::vector<util::JSON> batch) {
    // Shared, because a task is a copyable std::function: its copies share one batch, and the
    // handler below can still read the size.
    auto shared = std::make_shared<std::vector<util::JSON>>(std::move(batch));
    try {
        m_uploader.enqueue([this, shared] { upload(*shared); });
    } catch (const std::exception& e) {
        {
            lang::MutexLock lock(m_entriesMutex);
            // upload() will not run for this batch, so the flag is cleared here. Left set, it
            // would keep every later flush from sending anything.
            m_uploading = false;
        }
        lang::log::write(TAG, __FILE__, "flush", __LINE__, lang::log::LEVEL_WARNING,
                         "No upload of %zu log entries: %s", shared->size(), e.what());
    }
}

void ServerLogger::upload(const std::vector<util::JSON>& batch) {
    Inside inside;
    try {
        util::JSON body;
        body["logs"] = util::JSON::ArrayType(batch);
        HalvernRequest request("session", "1", m_path);
        request.setBody(JsonBody(body));
        AuthenticatedHttpClient().post(m_identity.get(), request, 0, 1);
    } catch (const CloudServiceException& e) {
        // Runs before the log line, which reads m_stopped for its ending. A code of -1, as for a
        // timeout, is below 400 and keeps the logger going.
        if (e.getErrorCode() >= 400) stop();
        // The code only: the message is the server's answer.
        lang::log::write(TAG, __FILE__, "upload", __LINE__, lang::log::LEVEL_WARNING,
                         "Log upload failed with code %d; %zu entries dropped%s", e.getErrorCode(), batch.size(),
                         m_stopped ? "; the logger stops" : "");
    } catch (const std::exception& e) {
        lang::log::write(TAG, __FILE__, "upload", __LINE__, lang::log::LEVEL_WARNING,
                         "Log upload failed: %s; %zu entries dropped", e.what(), batch.size());
    }
    bool more = false;
    {
        lang::MutexLock lock(m_entriesMutex);
        m_uploading = false;
        more = !m_stopped && m_entries.size() >= BATCH_ENTRIES;
    }
    // What piled up meanwhile goes next, on this worker.
    if (more) flush(false);
}

void ServerLogger::stop() {
    {
        lang::MutexLock lock(m_entriesMutex);
        if (m_stopped) return;
        m_stopped = true;
        m_enabled = false;
        m_entries.clear();
    }
    // Outside the lock: it waits for writers, who take it.
    lang::log::removeListener(this);
}

}  // namespace qcs
