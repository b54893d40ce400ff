#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "cloud/core/Identity.h"
#include "cloud/core/TaskDispatcher.h"
#include "engine/lang/Mutex.h"
#include "engine/lang/Ptr.h"
#include "engine/lang/log/Listener.h"
#include "engine/util/JSON.h"

namespace qcs {

// Sends the log of selected devices to the session service: once enabled
// with a level, every log entry of the process whose level number is at most
// that level ("ERROR" 1, "WARN" 2, "INFO" 3, "DEBUG" 4; the engine's audit
// level 0 always) is collected and uploaded in batches to
// "session/1/apps/<client id>/test_devices/<device tag>/logs" as
// {"logs": [{"level", "message", "tag", "time"}, ...]}. Ten entries go at
// once; fewer go with the flush the main thread runs every 5 seconds.
//
// One uploader sends one batch at a time; entries wait in a buffer of at
// most MAX_BUFFERED_ENTRIES (later ones are dropped until it drains), so a
// log storm costs neither threads nor memory. Nothing logged on the upload
// path (by the HTTP layer, the identity's login, the logger itself) is
// collected again. An upload refused with a status of 400 or above stops the
// logger for good; any other failed upload loses its batch only.
//
// The entries go as they were written: no cloud code writes an access token,
// a password or a secret into a log line, so none can reach an upload.
class ServerLogger : public lang::log::Listener {
public:
    static constexpr size_t BATCH_ENTRIES = 10;
    static constexpr size_t MAX_BUFFERED_ENTRIES = 1000;
    static constexpr float FLUSH_PERIOD_SECONDS = 5.0f;

    // The process-wide logger: nothing for an empty levelText; otherwise the
    // first call makes it (with that call's identity, which later calls do
    // not change) and every call sets its level. It lives until the process
    // ends. identity is the account identity, which the identity subsystem
    // hands in after its login; the client id of the path is that of its
    // device-level identity, which names the same application, so the
    // identity's own getClientId() serves (see the constructor).
    static void enable(const lang::Ptr<Identity>& identity, const std::string& levelText);
    // Called by the game's cloud set-up and the identity; they do nothing.
    static void initialize(const std::string& first, const std::string& second);
    static void shutdown();

    // 1 to 4 for "ERROR", "WARN", "INFO", "DEBUG"; 0 for any other text.
    static int levelFromText(const std::string& text);
    // "ERROR", "WARN", "INFO", "DEBUG"; "OFF" for any other level.
    static const char* levelName(int level);

    // Not enabled, level 0. Without an identity the path stays empty and the
    // logger can never be enabled. The identity is kept by shared ownership
    // for the uploads.
    explicit ServerLogger(const lang::Ptr<Identity>& identity);
    // Unregisters, drops what waits, and waits for the upload in flight.
    ~ServerLogger() override;
    ServerLogger(const ServerLogger&) = delete;
    ServerLogger& operator=(const ServerLogger&) = delete;

    // Stores the level. The first level of 1 to 4, on a logger with a path
    // that was not stopped, registers it as a log listener and schedules the
    // periodic flush; later calls only change the level (to 0 too).
    void setLevel(const std::string& levelText);
    // The listener operation, on whatever thread logged.
    void write(const lang::log::Entry& entry) override;
    // Hands what was collected to the uploader (unless a batch is still on
    // its way: then it goes after that one); with reschedule, and while
    // enabled, flushes again FLUSH_PERIOD_SECONDS later on the main thread.
    void flush(bool reschedule);

    int getLevel() const { return m_level; }
    bool isEnabled() const { return m_enabled; }
    // Refused by the server; for good.
    bool isStopped() const { return m_stopped; }
    const std::string& getPath() const { return m_path; }

private:
    // Lets a posted flush reach a logger that may be gone by then.
    struct Owner {
        lang::Mutex mutex;
        ServerLogger* logger;
    };

    void schedule();
    void startUpload(std::vector<util::JSON> batch);
    // On the uploader.
    void upload(const std::vector<util::JSON>& batch);
    void stop();

    const std::string m_path;
    const lang::Ptr<Identity> m_identity;
    // Guards m_entries and m_uploading.
    lang::Mutex m_entriesMutex;
    std::vector<util::JSON> m_entries;
    // A batch is with the uploader.
    bool m_uploading = false;
    std::atomic<bool> m_enabled{false};
    std::atomic<bool> m_stopped{false};
    std::atomic<int> m_level{0};
    std::shared_ptr<Owner> m_owner;
    // Last: destroyed first, so the upload in flight ends while the rest lives.
    TaskDispatcher m_uploader;
};

}  // namespace qcs
