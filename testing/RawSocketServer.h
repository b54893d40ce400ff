#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

// A TCP server on 127.0.0.1 that answers every connection with the same raw
// bytes and closes it: for answers no proper HTTP server would send (no
// status line, no header fields, a cut-off body).
class RawSocketServer {
public:
    // Starts listening on a free port at once.
    explicit RawSocketServer(std::string reply);
    ~RawSocketServer();
    RawSocketServer(const RawSocketServer&) = delete;
    RawSocketServer& operator=(const RawSocketServer&) = delete;

    int port() const { return m_port; }
    // "http://127.0.0.1:PORT" + path
    std::string url(const std::string& path = "/") const;
    // The request heads received so far, one per connection.
    std::vector<std::string> received() const;

private:
    void serve();

    std::string m_reply;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::vector<std::string> m_received;
    std::thread m_thread;
};

}  // namespace testing_support
