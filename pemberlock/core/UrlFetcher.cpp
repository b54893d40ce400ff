/*
 * Runs HTTP GET requests on one worker thread and keeps the bodies until the owner collects them.
 * start() queues a URL, run() takes it out and calls fetch(), and fetch() stores the body for
 * take(). m_mutex guards the queue, the answers, the CA path and both flags; m_changed signals new
 * work, finished work and stopping alike.
 */
#include "pemberlock/core/UrlFetcher.h"

#include <chrono>
#include <exception>

#include "engine/lang/Log.h"
#include "engine/net/HttpRequest.h"

UrlFetcher::UrlFetcher(int timeoutMs, uint64_t maxBodyBytes) : m_timeoutMs(timeoutMs), m_maxBody(maxBodyBytes) {}

UrlFetcher::~UrlFetcher() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        m_queue.clear();
    }
    m_changed.notify_all();
    // Joined without the lock: the worker needs m_mutex to see m_stopping, in run() or
    // onProgress(), before it can end.
    if (m_worker.joinable()) m_worker.join();
}

void UrlFetcher::start(const std::string& url) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopping) return;
        m_queue.push_back(url);
        // The worker starts with the first fetch, so a game that never fetches has no thread.
        if (!m_worker.joinable()) m_worker = std::thread([this] { run(); });
    }
    m_changed.notify_all();
}

std::map<std::string, std::string> UrlFetcher::take() {
    std::map<std::string, std::string> answers;
    std::lock_guard<std::mutex> lock(m_mutex);
    answers.swap(m_answers);
    return answers;
}

bool UrlFetcher::waitUntilIdle(int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_queue.empty() && !m_busy; });
}

void UrlFetcher::setCaFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_caFile = path;
}

void UrlFetcher::run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_stopping) return;
        const std::string url = m_queue.front();
        m_queue.pop_front();
        // Set under the same lock that takes the URL out, so waitUntilIdle() cannot find an empty
        // queue and no running fetch just before one begins.
        m_busy = true;
        lock.unlock();
        fetch(url);
        lock.lock();
        m_busy = false;
        m_changed.notify_all();
    }
}

bool UrlFetcher::onProgress(double, double, double, double) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_stopping;
}

void UrlFetcher::fetch(const std::string& url) {
    std::string caFile;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        caFile = m_caFile;
    }
    // No lock is held during the request: onProgress() takes m_mutex itself, and start() and
    // take() would stall behind a slow server. Failures are caught here because an exception
    // leaving the thread's function would terminate the process.
    try {
        lang::Ptr<net::HttpRequest> request(new net::HttpRequest());
        request->setTimeout(m_timeoutMs);
        request->setMaxBodySize(m_maxBody);
        request->setProgressFunction(net::HttpRequest::ProgressFunction(this, &UrlFetcher::onProgress));
        if (!caFile.empty()) request->setCaFile(caFile);
        net::HttpResponse response = request->executeGet(url);
        if (response.status != 200) {
            lang::log::write("", __FILE__, "fetchUrl", __LINE__, lang::log::LEVEL_WARNING,
                             "A background download was answered with status %d", response.status);
            return;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_answers[url] = std::move(response.body);
    } catch (const std::exception& e) {
        lang::log::write("", __FILE__, "fetchUrl", __LINE__, lang::log::LEVEL_WARNING,
                         "A background download failed: %s", e.what());
    }
}
