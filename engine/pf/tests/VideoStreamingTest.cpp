// A clip streamed from a loopback server that answers ranges at a limited
// rate: on a link half again as fast as the clip the movie plays without
// running out of pictures (counted by the movie itself, not timed), and a
// connection dropped once midway is asked for again from where it stopped.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/framework/linux/MainLoop.h"
#include "engine/lang/Ptr.h"
#include "engine/pf/tests/MovieFinishWatch.h"
#include "engine/pf/video/FFmpegMovie.h"
#include "testing/LoopbackListener.h"
#include "testing/TempDir.h"
#include "testing/VideoClip.h"

namespace {

using pf::FFmpegMovie;
using pf::MovieBackend;
using testing_support::TempDir;

// Serves one file with ranges, sending at most bytesPerSecond; the first
// answer may be dropped after half its body, and the total it tells may be
// another than the file's.
class ThrottledServer {
public:
    ThrottledServer(std::string file, double bytesPerSecond, bool dropFirst, long long total = -1)
        : m_file(std::move(file)), m_rate(bytesPerSecond), m_dropFirst(dropFirst),
          m_total(total >= 0 ? total : static_cast<long long>(m_file.size())) {
        m_listener = testing_support::listenOnLoopback(m_port);
        if (m_listener < 0) {
            ADD_FAILURE() << "no listening socket";
            return;
        }
        m_accepter = std::thread([this] {
            while (!m_stop) {
                const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd < 0) return;
                std::lock_guard<std::mutex> guard(m_lock);
                m_connections.push_back(fd);
                m_workers.emplace_back([this, fd] { serve(fd); });
            }
        });
    }
    ~ThrottledServer() {
        m_stop = true;
        ::shutdown(m_listener, SHUT_RDWR);
        if (m_accepter.joinable()) m_accepter.join();
        std::lock_guard<std::mutex> guard(m_lock);
        for (int fd : m_connections) ::shutdown(fd, SHUT_RDWR);
        for (std::thread& t : m_workers) t.join();
        for (int fd : m_connections) ::close(fd);
        ::close(m_listener);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/clip.mp4"; }
    // The first byte of every range asked for, in order.
    std::vector<long long> starts() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_starts;
    }

private:
    // Paced over all connections: the link's rate, whoever asks.
    bool send(int fd, const char* data, size_t size) {
        while (size > 0 && !m_stop) {
            const size_t piece = std::min<size_t>(size, 4096);
            {
                std::unique_lock<std::mutex> pace(m_paceLock);
                const auto now = std::chrono::steady_clock::now();
                if (m_next < now) m_next = now;
                const auto wait = m_next - now;
                m_next += std::chrono::microseconds(static_cast<long long>(double(piece) / m_rate * 1e6));
                pace.unlock();
                std::this_thread::sleep_for(wait);
            }
            const ssize_t n = ::send(fd, data, piece, MSG_NOSIGNAL);
            if (n <= 0) return false;
            data += n;
            size -= size_t(n);
        }
        return !m_stop;
    }
    void serve(int fd) {
        std::string head;
        char c;
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 16384 && ::recv(fd, &c, 1, 0) == 1)
            head += c;
        long long from = 0, to = 0;
        const size_t at = head.find("ange: bytes=");
        if (at == std::string::npos || std::sscanf(head.c_str() + at + 12, "%lld-%lld", &from, &to) != 2 || to < from ||
            from >= static_cast<long long>(m_file.size())) {
            const std::string refused = "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            send(fd, refused.data(), refused.size());
            return;
        }
        to = std::min<long long>(to, static_cast<long long>(m_file.size()) - 1);
        bool drop;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_starts.push_back(from);
            drop = m_dropFirst && m_starts.size() == 1;
        }
        const std::string answerHead = "HTTP/1.1 206 Partial Content\r\nContent-Type: video/mp4\r\nContent-Range: bytes " +
                                  std::to_string(from) + "-" + std::to_string(to) + "/" +
                                  std::to_string(m_total) + "\r\nContent-Length: " + std::to_string(to - from + 1) +
                                  "\r\nConnection: close\r\n\r\n";
        const std::string body = m_file.substr(size_t(from), size_t(to - from + 1));
        if (!send(fd, answerHead.data(), answerHead.size())) return;
        send(fd, body.data(), drop ? body.size() / 2 : body.size());
        ::shutdown(fd, SHUT_RDWR);
    }

    const std::string m_file;
    const double m_rate;
    const bool m_dropFirst;
    const long long m_total;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;
    std::vector<int> m_connections;
    std::vector<std::thread> m_workers;
    std::vector<long long> m_starts;
    std::thread m_accepter;
    std::mutex m_paceLock;
    std::chrono::steady_clock::time_point m_next{};
};

struct Played {
    int reason = -1;
    int code = 0;
    int stalls = -1;
};

Played play(const std::string& url) {
    framework::MainLoop loop;
    pf_test::MovieFinishWatch watch;
    Played played;
    lang::Ptr<FFmpegMovie> movie(new FFmpegMovie(url));
    movie->setObserver(&watch);
    movie->prepareToPlay();
    // A bound only against a hang.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (watch.reason < 0 && std::chrono::steady_clock::now() < end) {
        loop.turn(false);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    movie->setObserver(nullptr);
    played.reason = watch.reason;
    played.code = watch.error.code;
    played.stalls = movie->stallCount();
    return played;
}

struct Clip {
    TempDir dir;
    std::string bytes;
    double seconds;
    explicit Clip(double length) : seconds(length) {
        testing_support::VideoClipOptions o;
        o.width = 160;
        o.height = 90;
        o.seconds = seconds;
        std::string error;
        if (!testing_support::makeVideoClip(dir.file("clip.mp4"), o, error)) ADD_FAILURE() << error;
        bytes = testing_support::readFile(dir.file("clip.mp4"));
    }
};

struct StreamingFixture : ::testing::Test {
    pf::VideoSource::HttpOptions saved = pf::VideoSource::defaultHttpOptions();
    void SetUp() override {
        // Ranges far shorter than the clip, each taking longer than the pictures the decoder keeps ahead.
        pf::VideoSource::defaultHttpOptions().chunkBytes = 32 * 1024;
    }
    void TearDown() override { pf::VideoSource::defaultHttpOptions() = saved; }
};

TEST_F(StreamingFixture, ALinkHalfAgainAsFastAsTheClipPlaysItWithoutRunningOutOfPictures) {
    Clip clip(8);
    ASSERT_FALSE(clip.bytes.empty());
    const double rate = double(clip.bytes.size()) / clip.seconds;
    ThrottledServer server(clip.bytes, rate * 1.5, false);
    const Played played = play(server.url());
    EXPECT_EQ(played.reason, MovieBackend::FINISH_PLAYBACK_ENDED) << "error " << played.code;
    EXPECT_EQ(played.stalls, 0);
    std::printf("%.0f bytes/s on a link of %.0f: %d stalls, %zu ranges\n", rate, rate * 1.5, played.stalls,
                server.starts().size());
}

TEST_F(StreamingFixture, AConnectionDroppedOnceIsAskedForAgainFromWhereItStopped) {
    Clip clip(3);
    ASSERT_FALSE(clip.bytes.empty());
    ThrottledServer server(clip.bytes, 1e7, true);
    const Played played = play(server.url());
    EXPECT_EQ(played.reason, MovieBackend::FINISH_PLAYBACK_ENDED) << "error " << played.code;
    const std::vector<long long> starts = server.starts();
    ASSERT_GE(starts.size(), 2u);
    EXPECT_EQ(starts[0], starts[1]);
}

// A stream cut short never counts as played to its end: half the clip
// served as if it were all of it ends with the bytes' error, half served
// while the server's total says there is more with the network's.
TEST_F(StreamingFixture, AStreamCutShortEndsWithAnErrorNotAtItsEnd) {
    Clip clip(3);
    ASSERT_FALSE(clip.bytes.empty());
    const std::string half = clip.bytes.substr(0, clip.bytes.size() / 2);
    struct Case {
        const char* name;
        long long total;
        int code;
    } cases[] = {{"half, told as all", -1, FFmpegMovie::ERROR_NOT_PLAYABLE},
                 {"half, told as more", static_cast<long long>(clip.bytes.size()), MovieBackend::ERROR_NOT_CONNECTED}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThrottledServer server(half, 1e7, false, c.total);
        const Played played = play(server.url());
        EXPECT_EQ(played.reason, MovieBackend::FINISH_PLAYBACK_ERROR);
        EXPECT_EQ(played.code, c.code);
    }
}

}  // namespace
