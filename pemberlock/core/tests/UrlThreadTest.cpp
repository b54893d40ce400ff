// The scripts' background downloads against a server on loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "pemberlock/core/UrlFetcher.h"
#include "pemberlock/core/tests/PlatformApiTestSupport.h"
#include "testing/HttpTestServer.h"

namespace {

using testing_support::HttpAnswer;
using testing_support::HttpRecord;
using testing_support::HttpTestServer;

class UrlThread : public gametest::PlatformApiTest {
protected:
    void SetUp() override {
        PlatformApiTest::SetUp();
        server.route("GET", "/a", {HttpAnswer::text("alpha")});
        server.route("GET", "/b", {HttpAnswer::text("beta")});
        server.route("GET", "/missing", {HttpAnswer::code(404, "gone")});
        server.start();
        start("answers = {}\n"
              "function nativecallback_urlResponse(url, answer) answers[#answers + 1] = url .. '=' .. answer\n"
              "  if again and url == again then again = nil native_startURLThread(next) end\n"
              "end\n");
    }
    std::string quoted(const std::string& path) { return "'" + server.url(path) + "'"; }
    // Runs frames until the scripts hold count answers; -1 when a minute
    // (a deadline for a stuck download, far beyond a loaded machine's
    // slowness) passes first.
    int framesUntil(int count) {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        for (int frame = 0; std::chrono::steady_clock::now() < deadline; ++frame) {
            game->lua().update(0.01f);
            if (std::stoi(game->eval("#answers")) >= count) return frame;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }
    static constexpr std::chrono::seconds kPatience{60};
    HttpTestServer server;
};

TEST_F(UrlThread, TwoUrlsGiveTwoCallbacksAndFailuresGiveNone) {
    gametest::LogRecorder log;
    // The failures first: one worker fetches in order, so they are over when the answers are in.
    game->run("native_startURLThread(" + quoted("/missing") + ")");
    game->run("native_startURLThread('http://127.0.0.1:1/closed')");
    game->run("native_startURLThread('file:///etc/passwd')");
    game->run("native_startURLThread(" + quoted("/a") + ")");
    game->run("native_startURLThread(" + quoted("/b") + ")");
    ASSERT_GE(framesUntil(2), 0);
    for (int i = 0; i < 5; ++i) game->lua().update(0.01f);
    EXPECT_EQ(game->eval("#answers"), "2");
    EXPECT_EQ(game->eval("answers[1]"), server.url("/a") + "=alpha");
    EXPECT_EQ(game->eval("answers[2]"), server.url("/b") + "=beta");
    EXPECT_TRUE(log.contains("A background download was answered with status 404"));
    EXPECT_TRUE(log.contains("A background download failed"));
}

TEST_F(UrlThread, ACallbackThatStartsAnotherFetchDoesNotDeadlock) {
    game->run("again = " + quoted("/a") + " next = " + quoted("/b"));
    game->run("native_startURLThread(" + quoted("/a") + ")");
    ASSERT_GE(framesUntil(2), 0);
    EXPECT_EQ(game->eval("answers[2]"), server.url("/b") + "=beta");
}

TEST_F(UrlThread, StartingAFetchDoesNotWaitForTheOneBefore) {
    // The first answer is held back until the test lets it go.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    server.route("GET", "/slow", [released](const HttpRecord&) {
        released.wait();
        return HttpAnswer::text("late");
    });
    game->run("native_startURLThread(" + quoted("/slow") + ")");
    ASSERT_TRUE(server.waitForRequests(1, kPatience));
    // Returning at all while the first fetch is held shows the frame does
    // not wait for it (were it to, this would hang).
    game->run("native_startURLThread(" + quoted("/a") + ")");
    release.set_value();
    ASSERT_GE(framesUntil(2), 0);
    const std::string both = game->eval("answers[1] .. ' ' .. answers[2]");
    EXPECT_NE(both.find(server.url("/slow") + "=late"), std::string::npos) << both;
}

TEST_F(UrlThread, AnAnswerBeyondTheBodyLimitIsDropped) {
    server.route("GET", "/big", {HttpAnswer::text(std::string(5000, 'x'))});
    UrlFetcher fetcher(5000, 4096);
    fetcher.start(server.url("/big"));
    fetcher.start(server.url("/a"));
    ASSERT_TRUE(fetcher.waitUntilIdle(60000));
    const auto answers = fetcher.take();
    EXPECT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers.count(server.url("/a")), 1u);
    EXPECT_TRUE(fetcher.take().empty());
}

TEST_F(UrlThread, TheSameUrlTwiceKeepsTheNewestAnswer) {
    int calls = 0;
    server.route("GET", "/count", [&calls](const HttpRecord&) { return HttpAnswer::text(std::to_string(++calls)); });
    UrlFetcher fetcher;
    fetcher.start(server.url("/count"));
    fetcher.start(server.url("/count"));
    ASSERT_TRUE(fetcher.waitUntilIdle(60000));
    const auto answers = fetcher.take();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers.begin()->second, "2");
}

}  // namespace
