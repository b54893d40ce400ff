// The ads manager keeps the network off the main thread: with ten placements
// fetching from a local cloud that answers after 2 s, sixty frames pass and
// every connection is opened on the manager's worker, none on the thread
// that runs the frames.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cloud/ads/ConversionTracker.h"
#include "cloud/ads/Manager.h"
#include "cloud/ads/tests/AdsTestSupport.h"
#include "cloud/ads/tests/ConnectProbe.h"
#include "testing/EventPump.h"

namespace {

namespace probe = ads_test::connect_probe;
using namespace std::chrono_literals;

class MainThreadSocketTest : public ::testing::Test, public ads_test::AdsFixture {
protected:
    MainThreadSocketTest() { qcs::ads::ConversionTracker::reset(); }
    ~MainThreadSocketTest() override { qcs::ads::ConversionTracker::reset(); }
};

// The probe sees a connection made on the watched thread (so its zero below
// means something).
TEST_F(MainThreadSocketTest, TheProbeCountsAConnectionOfTheWatchedThread) {
    probe::watch(std::this_thread::get_id());
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(cloud.port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    EXPECT_EQ(probe::onWatchedThread(), 1);
    EXPECT_EQ(probe::onOtherThreads(), 0);
}

TEST_F(MainThreadSocketTest, TenSlowPlacementsOpenNoConnectionOnTheMainThread) {
    std::vector<localcloud::ScriptedAnswer> slow(10, localcloud::ScriptedAnswer::slow(2s));
    cloud.script("POST", "/ads/1.0/ad", slow);
    for (int i = 0; i < 10; ++i)
        ads().setPlacement("P" + std::to_string(i), {{"type", "ad"}, {"adType", "banner"}, {"contentType", "image"}});
    probe::watch(std::this_thread::get_id());
    auto manager = std::make_unique<qcs::ads::Manager>(identity);
    for (int i = 0; i < 10; ++i) manager->addPlacement("P" + std::to_string(i));
    // Sixty frames while the first fetch waits for its answer; the game asks
    // to show every placement each frame.
    for (int frame = 0; frame < 60; ++frame) {
        testing_support::pumpFrames(1);
        for (int i = 0; i < 10; ++i) EXPECT_FALSE(manager->show("P" + std::to_string(i)));
        std::this_thread::sleep_for(16ms);
    }
    EXPECT_TRUE(cloud.waitForRequests(1, 20s));
    // Two answers in, the next fetches follow one another on the worker.
    ASSERT_TRUE(testing_support::pumpUntil(
        [&] { return manager->getAd("P1")->requester->getState() == qcs::ads::AdRequester::LOADED; }, 30s));
    EXPECT_EQ(probe::onWatchedThread(), 0);
    EXPECT_GE(probe::onOtherThreads(), 2);
    // The cloud going cuts the other delays short; the manager then waits for
    // its worker without a connection of the main thread either.
    cloud.stop();
    manager.reset();
    EXPECT_EQ(probe::onWatchedThread(), 0);
}

}  // namespace
