#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>

// The scripts' background downloads. One worker fetches the queued URLs in
// turn with the engine's HTTP client (http and https only, certificates
// verified, a time-out and a body limit); each answer with status 200 is
// kept under its URL (a later one replaces it) until the main thread takes
// them. A failure keeps nothing and is logged.
//
// start() never waits for an earlier fetch, and take() hands the answers
// over after the lock is released, so a script that starts a fetch from the
// answer's callback cannot stall the frame or deadlock with the worker.
class UrlFetcher {
public:
    explicit UrlFetcher(int timeoutMs = DEFAULT_TIMEOUT_MS, uint64_t maxBodyBytes = DEFAULT_MAX_BODY);
    // Stops the worker: a running request is aborted, queued ones are dropped.
    ~UrlFetcher();
    UrlFetcher(const UrlFetcher&) = delete;
    UrlFetcher& operator=(const UrlFetcher&) = delete;

    void start(const std::string& url);
    // The answers that arrived since the last call, by URL; empties the store.
    std::map<std::string, std::string> take();
    // For tests: waits until nothing is queued or running (false on time-out).
    bool waitUntilIdle(int timeoutMs);
    // Trusts this PEM file's certificates (for test servers).
    void setCaFile(const std::string& path);

    static constexpr int DEFAULT_TIMEOUT_MS = 20000;
    static constexpr uint64_t DEFAULT_MAX_BODY = uint64_t(4) << 20;

private:
    void run();
    void fetch(const std::string& url);
    bool onProgress(double, double, double, double);

    const int m_timeoutMs;
    const uint64_t m_maxBody;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::string> m_queue;
    std::map<std::string, std::string> m_answers;
    std::string m_caFile;
    bool m_busy = false;
    bool m_stopping = false;
    std::thread m_worker;
};
