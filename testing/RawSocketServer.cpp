/*
 * Answers clients one at a time on a background thread: accept, read a request head, record it,
 * send the fixed reply, close. The constructor opens the listener before it starts the thread, so
 * the port is known once it returns. The thread and its owner share the atomic stop flag and,
 * under the mutex, the list of heads.
 */
#include "testing/RawSocketServer.h"

#include "testing/LoopbackListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace testing_support {

RawSocketServer::RawSocketServer(std::string reply) : m_reply(std::move(reply)) {
    m_listener = listenOnLoopback(m_port);
    if (m_listener < 0) throw std::runtime_error("RawSocketServer: cannot listen on 127.0.0.1");
    m_thread = std::thread([this] { serve(); });
}

RawSocketServer::~RawSocketServer() {
    // The flag has to be set before the join, because serve() runs until it sees it. The listener
    // is closed last, when no thread polls it.
    m_stop = true;
    m_thread.join();
    ::close(m_listener);
}

std::string RawSocketServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

std::vector<std::string> RawSocketServer::received() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
}

void RawSocketServer::serve() {
    while (!m_stop) {
        pollfd p{m_listener, POLLIN, 0};
        // The 20 ms limit brings the loop back to m_stop when no client comes.
        if (::poll(&p, 1, 20) <= 0) continue;
        int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        // Read the request head (bounded in size and time), then answer.
        std::string head;
        char buffer[4096];
        // Only idle polls count, so a silent client gets about 100 x 20 ms = 2 seconds in total.
        for (int waited = 0;
             head.find("\r\n\r\n") == std::string::npos && head.size() < 65536 && waited < 100;) {
            pollfd c{client, POLLIN, 0};
            if (::poll(&c, 1, 20) <= 0) {
                ++waited;
                if (m_stop) break;
                continue;
            }
            ssize_t n = ::read(client, buffer, sizeof buffer);
            if (n <= 0) break;
            head.append(buffer, static_cast<size_t>(n));
        }
        {
            // Recorded before the reply is sent, so a client holding its answer finds its head in
            // received().
            std::lock_guard<std::mutex> lock(m_mutex);
            m_received.push_back(head);
        }
        size_t sent = 0;
        while (sent < m_reply.size()) {
            ssize_t n = ::send(client, m_reply.data() + sent, m_reply.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
        ::shutdown(client, SHUT_WR);
        ::close(client);
    }
}

}  // namespace testing_support
