/*
 * Exercises the video channel service over HTTP: which requests are let in, what the list,
 * single-video and new-count routes answer, and how lists are set and kept. The fixture's start()
 * brings up a cloud and a token, and the tests then fill a list through the service object or the
 * development route. Calling start() again with the same state directory plays a restart.
 */
#include <chrono>
#include <gtest/gtest.h>

#include "testing/TempDir.h"
#include "testing/cloud/ChannelService.h"
#include "testing/cloud/DevelopmentRoute.h"
#include "testing/cloud/LocalCloud.h"
#include "testing/cloud/TokenStore.h"
#include "testing/cloud/tests/CloudClient.h"

using localcloud::ChannelService;
using localcloud::LocalCloud;
using localcloud_test::call;
using localcloud_test::Reply;
using nlohmann::json;
using namespace std::chrono_literals;

namespace {

// The id with a space tests decoding of the path, and the published times 100 and 300 are what the
// new-count checks are measured against.
const json LIST = {{"content",
                    {{{"id", "a b"}, {"contentUrl", "u1"}, {"published", 100}},
                     {{"id", "v2"}, {"contentUrl", "u2"}, {"published", 300}}}},
                   {"categories", {{{"id", "c1"}}}}};

// Nothing runs until a test calls start(), so each test can choose its own options first.
class ChannelServiceTest : public ::testing::Test {
protected:
    // On a second call the new cloud is built before the assignment destroys the old one, which is
    // why the restart test stops the old one beforehand. The token is replaced as well, so URLs
    // must be made after this call.
    void start(LocalCloud::Options options = {}) {
        cloud = std::make_unique<LocalCloud>(options);
        cloud->addService(std::make_unique<ChannelService>());
        cloud->start();
        token = cloud->tokens().issue("access", "dev1", 0, 3600s).value;
    }
    Reply get(const std::string& pathAndQuery) { return call("GET", cloud->address() + pathAndQuery); }
    // With no query this gives "?&accessToken=...", whose empty first part the service has to
    // tolerate.
    std::string withToken(const std::string& path, const std::string& query = "") {
        return path + "?" + query + "&accessToken=" + token;
    }

    std::unique_ptr<LocalCloud> cloud;
    std::string token;
};

TEST_F(ChannelServiceTest, EveryRouteWantsTheTokenInTheQuery) {
    start();
    for (const char* path : {"/channel/1.2/content/videos", "/channel/1.2/content/videos/new",
                             "/channel/1.2/content/videos/v2", "/channel/1.2/gaming/videos",
                             "/channel/1.2/gaming/videos/v2", "/channel/1.2/analytics/videoPlaybackStarted",
                             "/channel/1.2/analytics/trackingEvent", "/channelfront/1.2/cinemaPanel"}) {
        EXPECT_EQ(get(path).status, 401) << path;
        EXPECT_EQ(get(std::string(path) + "?accessToken=nope").status, 401) << path;
        // A valid token in the header that other services accept is still refused here; this
        // service reads it from the query.
        EXPECT_EQ(call("GET", cloud->address() + path, "", {"X-Access-Token: " + token}).status, 401) << path;
        // No list has been set, so asking for the single video v2 may give 404. Either status
        // shows that the token was let in.
        const int status = get(withToken(path)).status;
        EXPECT_TRUE(status == 200 || status == 404) << path << " " << status;
    }
    EXPECT_EQ(get(withToken("/channelfront/1.2/cinemaPanel")).status, 200);
}

TEST_F(ChannelServiceTest, ListsVideosAndNewCountsAnswerFromTheSetList) {
    start();
    cloud->service<ChannelService>().setList("content", LIST);
    EXPECT_EQ(json::parse(get(withToken("/channel/1.2/content/videos", "on=x")).body), LIST);
    // %20 is decoded before the id is compared. The plain "a" on the next line finds nothing, so
    // an id must match in full.
    EXPECT_EQ(json::parse(get(withToken("/channel/1.2/content/videos/a%20b")).body)["contentUrl"], "u1");
    EXPECT_EQ(get(withToken("/channel/1.2/content/videos/a")).status, 404);
    // The two lists are separate: v2 is in content alone, and the gaming list that was never set
    // reads as empty.
    EXPECT_EQ(get(withToken("/channel/1.2/gaming/videos/v2")).status, 404);
    EXPECT_EQ(json::parse(get(withToken("/channel/1.2/gaming/videos")).body)["content"], json::array());
    // A video counts as new when published strictly later: from 100 leaves just the one at 300,
    // and from 300 leaves none. An empty fromEpoch counts like 0.
    for (const auto& [from, count] : std::vector<std::pair<std::string, int>>{{"0", 2}, {"100", 1}, {"300", 0}, {"", 2}})
        EXPECT_EQ(json::parse(get(withToken("/channel/1.2/content/videos/new", "fromEpoch=" + from)).body)["newItems"],
                  count)
            << from;
}

TEST_F(ChannelServiceTest, TheDevRouteSetsAListThatSurvivesARestart) {
    testing_support::TempDir dir;
    LocalCloud::Options options;
    options.stateDir = dir.path();
    start(options);
    const std::string url = cloud->address() + "/channel/dev/lists";
    // This local name hides the json type for the rest of the test, so the type is written out as
    // nlohmann::json below.
    const std::vector<std::string> json = {
        "Content-Type: application/json",
        std::string(localcloud::kDevSecretHeader) + ": " + cloud->devSecret()};
    // Three refusals: a list name the service does not know, a missing value, and a body that is
    // not an object.
    EXPECT_EQ(call("POST", url, R"({"list": "other", "value": {}})", json).status, 400);
    EXPECT_EQ(call("POST", url, R"({"list": "gaming"})", json).status, 400);
    EXPECT_EQ(call("POST", url, "[]", json).status, 400);
    EXPECT_EQ(call("POST", url, nlohmann::json({{"list", "gaming"}, {"value", LIST}}).dump(), json).status, 200);
    // Ends the first cloud before the second one starts on the same state directory.
    cloud->stop();
    start(options);
    EXPECT_EQ(cloud->service<ChannelService>().list("gaming"), LIST);
    // The direct setter refuses an unknown name as the route does, but by throwing.
    EXPECT_THROW(cloud->service<ChannelService>().setList("x", LIST), std::invalid_argument);
    // A reset clears a list that came from saved state too, back to the empty form.
    cloud->reset();
    EXPECT_EQ(cloud->service<ChannelService>().list("gaming")["content"], nlohmann::json::array());
}

}  // namespace
