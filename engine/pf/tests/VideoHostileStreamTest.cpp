// Streams that would keep the player reading: a server that never stops
// sending (its body endless, or every range answered with no total) and one
// that stops sending midway. Each ends the movie with its error within a
// bounded time, and the player holds far less than the bytes it reads.
// Plain http goes to loopback and to the cloud's own host only, by the
// rule the pages follow.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/framework/linux/MainLoop.h"
#include "engine/lang/Ptr.h"
#include "engine/pf/tests/MovieFinishWatch.h"
#include "engine/pf/video/FFmpegMovie.h"
#include "engine/pf/webview/NetworkPageLoader.h"
#include "testing/LoopbackListener.h"
#include "testing/ChildUsage.h"
#include "testing/HttpTestServer.h"
#include "testing/TempDir.h"
#include "testing/VideoClip.h"

namespace {

using pf::FFmpegMovie;
using pf::MovieBackend;
using testing_support::HttpAnswer;
using testing_support::HttpRecord;
using testing_support::HttpTestServer;
using testing_support::TempDir;

// A loopback server that answers every request with head, then prefix,
// then filler bytes: for ever (ENDLESS), as many as a range asks for with
// no total (RANGES), or none at all while the connection stays open (STALL).
class HostileServer {
public:
    enum Mode { ENDLESS, RANGES, STALL };

    HostileServer(Mode mode, std::string prefix, char filler)
        : m_mode(mode), m_prefix(std::move(prefix)), m_filler(filler) {
        m_listener = testing_support::listenOnLoopback(m_port);
        if (m_listener < 0) {
            ADD_FAILURE() << "no listening socket";
            return;
        }
        m_accepter = std::thread([this] { accept(); });
    }
    ~HostileServer() {
        m_stop = true;
        ::shutdown(m_listener, SHUT_RDWR);
        if (m_accepter.joinable()) m_accepter.join();
        std::lock_guard<std::mutex> guard(m_lock);
        for (int fd : m_connections) ::shutdown(fd, SHUT_RDWR);
        for (std::thread& t : m_workers) t.join();
        for (int fd : m_connections) ::close(fd);
        ::close(m_listener);
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }
    int requests() const { return m_requests; }

private:
    void accept() {
        while (!m_stop) {
            const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) return;
            std::lock_guard<std::mutex> guard(m_lock);
            m_connections.push_back(fd);
            m_workers.emplace_back([this, fd] { serve(fd); });
        }
    }
    bool send(int fd, const char* data, size_t size) {
        while (size > 0 && !m_stop) {
            const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
            if (n <= 0) return false;
            data += n;
            size -= size_t(n);
        }
        return !m_stop;
    }
    // Bytes [from, from + n) of the stream: the prefix, then filler.
    std::string bytes(long long from, size_t n) const {
        std::string out(n, m_filler);
        for (size_t i = 0; i < n && size_t(from) + i < m_prefix.size(); ++i) out[i] = m_prefix[size_t(from) + i];
        return out;
    }
    void serve(int fd) {
        std::string head;
        char c;
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 16384 && ::recv(fd, &c, 1, 0) == 1)
            head += c;
        ++m_requests;
        if (m_mode == RANGES) {
            long long from = 0, to = 0;
            const size_t at = head.find("ange: bytes=");
            if (at == std::string::npos || std::sscanf(head.c_str() + at + 12, "%lld-%lld", &from, &to) != 2 ||
                to < from)
                return;
            const std::string answer = "HTTP/1.1 206 Partial Content\r\nContent-Type: video/mp4\r\nContent-Range: bytes " +
                                       std::to_string(from) + "-" + std::to_string(to) + "/*\r\nContent-Length: " +
                                       std::to_string(to - from + 1) + "\r\nConnection: close\r\n\r\n" +
                                       bytes(from, size_t(to - from + 1));
            send(fd, answer.data(), answer.size());
            return;
        }
        const std::string answer = std::string("HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\n") +
                                   (m_mode == STALL ? "Content-Length: 4194304\r\n" : "") +
                                   "Connection: close\r\n\r\n" + m_prefix;
        if (!send(fd, answer.data(), answer.size())) return;
        if (m_mode == STALL) {
            while (!m_stop) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return;
        }
        const std::string more(64 * 1024, m_filler);
        while (send(fd, more.data(), more.size())) {
        }
    }

    Mode m_mode;
    std::string m_prefix;
    char m_filler;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_requests{0};
    std::mutex m_lock;
    std::vector<int> m_connections;
    std::vector<std::thread> m_workers;
    std::thread m_accepter;
};

// Plays the address on a loop of its own until the movie ends or the bound
// passes: the finish reason (-1 for none), the error's code and the seconds.
struct HostilePlay {
    int reason = -1;
    int code = 0;
    double seconds = 0;
};
HostilePlay playHostile(const std::string& url, double bound) {
    framework::MainLoop loop;
    pf_test::MovieFinishWatch watch;
    HostilePlay played;
    const auto start = std::chrono::steady_clock::now();
    {
        lang::Ptr<FFmpegMovie> movie(new FFmpegMovie(url));
        movie->setObserver(&watch);
        movie->prepareToPlay();
        while (watch.reason < 0 &&
               std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < bound) {
            loop.turn(false);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        movie->setObserver(nullptr);
    }
    played.reason = watch.reason;
    played.code = watch.error.code;
    played.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return played;
}

struct HostileClip {
    TempDir dir;
    std::string mp4, h264;
    HostileClip() {
        testing_support::VideoClipOptions o;
        o.width = 320;
        o.height = 180;
        o.seconds = 1;
        o.toneHz = 0;
        std::string error;
        mp4 = dir.file("clip.mp4");
        if (!testing_support::makeVideoClip(mp4, o, error)) ADD_FAILURE() << error;
        // The same pictures as a bare H.264 stream, which its parser reads
        // on until the next start code.
        if (testing_support::runProgram({"ffmpeg", "-hide_banner", "-loglevel", "error", "-i", mp4, "-c:v", "copy",
                                         "-bsf:v", "h264_mp4toannexb", "-an", "-f", "h264", "pipe:1"},
                                        "", &h264) != 0 ||
            h264.empty())
            ADD_FAILURE() << "no bare H.264 stream";
    }
};

const HostileClip& hostileClip() {
    static HostileClip c;
    return c;
}

std::string readWhole(const std::string& path) {
    std::string out;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
        std::fclose(f);
    }
    return out;
}

// With the player's own limits (256 MiB read at most): each stream ends
// with its error well within the bound of time, the child that played it
// grows by far less than that.
TEST(VideoHostileStream, EndlessAndStalledStreamsEndWithTheirErrorInBoundedTimeAndMemory) {
#if defined(__SANITIZE_THREAD__)
    // Each case plays in a forked child, and the thread sanitizer cannot
    // start the player's threads after a fork of a threaded process.
    GTEST_SKIP() << "the thread sanitizer starts no threads in a forked child";
#endif
    const std::string mp4 = readWhole(hostileClip().mp4);
    ASSERT_FALSE(mp4.empty());
    struct Case {
        const char* name;
        HostileServer::Mode mode;
        std::string prefix;
        char filler;
        int timeoutMs;
        int code;
        double seconds;
    } cases[] = {
        // The clip, then zeros for ever: the range ignored, the body never ends.
        // The size refused is the stream's fault, not the network's.
        {"endless body", HostileServer::ENDLESS, mp4, '\0', 10000, FFmpegMovie::ERROR_NOT_PLAYABLE, 10},
        // Every range answered, no total: a bare stream whose last frame never ends.
        {"endless ranges", HostileServer::RANGES, hostileClip().h264, '\xFF', 10000, FFmpegMovie::ERROR_NOT_PLAYABLE, 15},
        // The header's first bytes, then silence on an open connection.
        {"stalled", HostileServer::STALL, mp4.substr(0, 2048), '\0', 2000, MovieBackend::ERROR_NOT_CONNECTED, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostileServer server(c.mode, c.prefix, c.filler);
        const testing_support::ChildUsage usage = testing_support::runInChild([&](std::string& message) {
            pf::VideoSource::HttpOptions& options = pf::VideoSource::defaultHttpOptions();
            options = pf::VideoSource::HttpOptions();
            options.timeoutMs = c.timeoutMs;
            const HostilePlay played = playHostile(server.url("/clip.mp4"), 60);
            message = "reason " + std::to_string(played.reason) + " code " + std::to_string(played.code) + " after " +
                      std::to_string(played.seconds) + " s";
            return played.reason == MovieBackend::FINISH_PLAYBACK_ERROR && played.code == c.code &&
                           played.seconds < c.seconds
                       ? 0
                       : 1;
        });
        ASSERT_TRUE(usage.exited) << usage.message;
        EXPECT_EQ(usage.result, 0) << usage.message;
        // Far below the 256 MiB the player would read. AddressSanitizer keeps
        // freed blocks (up to 256 MiB) before reusing them, so there the peak
        // says nothing about what the player holds.
#if !defined(__SANITIZE_ADDRESS__)
        EXPECT_LT(usage.peakRiseKiB, 80 * 1024) << usage.message;
#endif
        EXPECT_GE(server.requests(), 1);
        std::printf("%s: %s, peak rise %ld KiB\n", c.name, usage.message.c_str(), usage.peakRiseKiB);
    }
}

// Plain http reaches loopback and the host the pages may reach (the cloud's,
// as the game installs it), no other: a proxy on loopback stands in for the
// named hosts, so an address that is let through shows in its journal.
TEST(VideoHostileStream, PlainHttpGoesToTheCloudsHostOnly) {
    const std::string mp4 = readWhole(hostileClip().mp4);
    HttpTestServer proxy;
    proxy.route("GET", "*", {HttpAnswer::pieces({mp4})});
    proxy.start();
    const char* saved = std::getenv("http_proxy");
    const std::string savedProxy = saved ? saved : "";
    setenv("http_proxy", proxy.url("").c_str(), 1);
    unsetenv("no_proxy");
    unsetenv("NO_PROXY");
    struct Case {
        const char* url;
        std::vector<std::string> cloudHosts;
        bool plays;
    } cases[] = {
        {"http://cloud.test/clip.mp4", {"cloud.test"}, true},
        {"http://CLOUD.test/clip.mp4", {"cloud.test"}, true},
        {"http://other.test/clip.mp4", {"cloud.test"}, false},
        {"http://cloud.test.other.test/clip.mp4", {"cloud.test"}, false},
        {"http://cloud.test/clip.mp4", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        proxy.clearJournal();
        pf::NetworkPageLoader::Options pages;
        pages.plainHttpHosts = c.cloudHosts;
        pf::NetworkPageLoader::install(pages);
        const HostilePlay played = playHostile(c.url, 30);
        pf::NetworkPageLoader::uninstall();
        if (c.plays) {
            EXPECT_EQ(played.reason, MovieBackend::FINISH_PLAYBACK_ENDED);
            ASSERT_FALSE(proxy.journal().empty());
            std::string path = proxy.journal().front().path;
            for (char& ch : path) ch = char(std::tolower(static_cast<unsigned char>(ch)));
            EXPECT_NE(path.find("cloud.test/clip.mp4"), std::string::npos) << path;
        } else {
            EXPECT_EQ(played.reason, MovieBackend::FINISH_PLAYBACK_ERROR);
            EXPECT_EQ(played.code, MovieBackend::ERROR_NOT_CONNECTED);
            EXPECT_TRUE(proxy.journal().empty()) << "refused before any connection";
        }
    }
    if (saved)
        setenv("http_proxy", savedProxy.c_str(), 1);
    else
        unsetenv("http_proxy");
}

}  // namespace
