// The ads service of the local cloud from outside, with the engine's HTTP
// client: what it refuses, what it answers, and what survives a restart.
#include <gtest/gtest.h>

#include "testing/TempDir.h"
#include "testing/cloud/AdsService.h"
#include "testing/cloud/CloudPages.h"
#include "testing/cloud/DevelopmentRoute.h"
#include "testing/cloud/LocalCloud.h"
#include "testing/cloud/tests/CloudClient.h"

using namespace std::chrono_literals;
using localcloud::AdsService;
using localcloud::LocalCloud;
using localcloud_test::call;
using nlohmann::json;

namespace {

// Decodes to {"ppi":"160"}, an object whose member is a string, which is the shape the refusal
// cases below hold cs to.
const std::string kCs = "cs=%7B%22ppi%22%3A%22160%22%7D";
// Built from kCs, so it must stay below it: constants in one file are initialized in the order
// they are defined. Its ctx names the Banner placement that the tests set up.
const std::string kAdForm = "did=D&mn=M&sw=640&sh=480&av=video%3D1.2&ia=&" + kCs + "&si=1&ctx=Banner";

// One running cloud with the ads service and a device token ready for use. Giving two of them the
// same state directory, one after the other, stands for a restart.
struct Cloud {
    explicit Cloud(const std::string& stateDir = "") {
        LocalCloud::Options options;
        options.stateDir = stateDir;
        cloud = std::make_unique<LocalCloud>(options);
        cloud->addService(std::make_unique<AdsService>());
        cloud->start();
        token = "X-Access-Token: " + cloud->tokens().issue("access", "dev1", 1, 3600s).value;
    }
    // Client routes take forms and the access token; withToken false leaves the header out to
    // provoke the 401.
    localcloud_test::Reply post(const std::string& path, const std::string& form, bool withToken = true) {
        std::vector<std::string> headers = {"Content-Type: application/x-www-form-urlencoded"};
        if (withToken) headers.push_back(token);
        return call("POST", cloud->address() + "/ads/1.0/" + path, form, headers);
    }
    // Development routes take JSON and are opened by the cloud's own secret header instead of an
    // access token.
    localcloud_test::Reply dev(const std::string& path, const json& body) {
        return call("POST", cloud->address() + "/ads/dev/" + path, body.dump(),
                    {"Content-Type: application/json",
                     std::string(localcloud::kDevSecretHeader) + ": " + cloud->devSecret()});
    }
    // Reaches the service object directly, to set it up or read what it recorded without going
    // through HTTP.
    AdsService& ads() { return cloud->service<AdsService>(); }

    std::unique_ptr<LocalCloud> cloud;
    std::string token;
};

TEST(AdsService, EveryClientRouteNeedsAToken) {
    Cloud c;
    // The form would be incomplete for several of these routes, yet the answer is 401 and not 400,
    // so the token is checked before the fields.
    for (const char* path : {"ad", "track/image", "track/link", "track/video", "track/download", "gameList"})
        EXPECT_EQ(c.post(path, "did=D", false).status, 401) << path;
}

TEST(AdsService, FormsTheClientCouldNotHaveSentAreRefused) {
    Cloud c;
    struct Case {
        std::string path, form, complaint;
    };
    // The complaint is matched as a part of the body. Among the encoded values, %5B%5D is an empty
    // array and %7B%22a%22%3A1%7D is {"a":1}, whose member is a number. The si value 1x shows that
    // a number followed by other text does not pass.
    const std::vector<Case> cases = {
        {"ad", "mn=M&sw=1&sh=1&av=v&si=1&ctx=B", "did missing"},
        {"ad", "did=D&sw=1&sh=1&av=v&si=1", "ctx missing"},
        {"ad", "did=D&ctx=B&sw=1&sh=1&av=v&si=0", "si is not a whole number from 1"},
        {"ad", "did=D&ctx=B&sw=1&sh=1&av=v&si=1x", "si is not a whole number from 1"},
        {"ad", "did=D&ctx=B&sw=1&sh=1&av=v&si=1&sd=-1", "sd is not a whole number from 0"},
        {"ad", "did=D&ctx=B&sw=1&sh=1&av=v&si=1&vw=320", "vw and vh go together"},
        {"ad", "did=D&ctx=B&sw=1&sh=1&av=v&si=1&vw=0&vh=5", "vw is not a whole number from 1"},
        {"ad", "did=D&ctx=B&sw=1&sh=1&av=v&si=1&cs=%5B%5D", "cs is not a JSON object"},
        {"ad", "did=D&ctx=B&sw=1&sh=1&av=v&si=1&cs=%7B%22a%22%3A1%7D", "cs member a is not a string"},
        {"track/image", "ctx=B&did=D&" + kCs, "adId missing"},
        {"track/link", "ctx=B&did=D&adId=A&" + kCs, "linkId missing"},
        {"track/video", "ctx=B&did=D&adId=A", "cs missing"},
        {"track/video", "ctx=B&did=D&adId=A&percentComplete=half&" + kCs, "percentComplete is not a whole number"},
        {"track/download", "cs=%7B%7D", "did missing"},
        {"gameList", "", "did missing"},
    };
    for (const Case& t : cases) {
        auto reply = c.post(t.path, t.form);
        EXPECT_EQ(reply.status, 400) << t.path << " " << t.form;
        EXPECT_NE(reply.body.find(t.complaint), std::string::npos) << reply.body;
    }
    // A refused form must leave no trace, neither a tracked event nor a counted download.
    EXPECT_TRUE(c.ads().tracked().empty());
    EXPECT_TRUE(c.ads().conversions().empty());
}

TEST(AdsService, AdsPassbacksRewardsAndTheGameList) {
    Cloud c;
    // The placement holds a main ad whose passback id is P, and a second ad to serve when that id
    // comes back.
    ASSERT_EQ(c.dev("placement", {{"placement", "Banner"},
                                  {"ad", {{"type", "image"}, {"passback", "P"}}},
                                  {"passback", {{"type", "video"}}}})
                  .status,
              200);
    // Ties ad A7 to voucher V7; the tracking calls below use A1 as the ad without a reward.
    ASSERT_EQ(c.dev("reward", {{"id", "A7"}, {"voucher", "V7"}}).status, 200);
    ASSERT_EQ(c.dev("games", {{"ttl", 12}, {"games", {{{"name", "G"}, {"scheme", "gamma"}}}}}).status, 200);
    // The refused change must not touch the list set just before, which the gameList check below
    // still finds with ttl 12.
    EXPECT_EQ(c.dev("games", {{"ttl", "soon"}}).status, 400);

    // Without pi the main ad is served, and with pi=P the passback ad. A context that has no
    // placement gets a waiting time of 300 seconds instead of an ad.
    EXPECT_EQ(json::parse(c.post("ad", kAdForm).body), json({{"type", "image"}, {"passback", "P"}}));
    EXPECT_EQ(json::parse(c.post("ad", kAdForm + "&pi=P").body), json({{"type", "video"}}));
    EXPECT_EQ(json::parse(c.post("ad", "did=D&sw=1&sh=1&av=v&si=3&ctx=Other").body),
              json({{"nextAvailableSeconds", 300}}));

    // An image view of an unrewarded ad is answered with plain OK, that of a rewarded one with the
    // voucher as JSON.
    EXPECT_EQ(c.post("track/image", "ctx=B&did=D&adId=A1&" + kCs).body, "OK");
    EXPECT_EQ(json::parse(c.post("track/image", "ctx=B&did=D&adId=A7&" + kCs).body),
              json({{"voucher", {{"id", "V7"}}}}));
    // A video earns its voucher at the end, so 50 percent gives OK and 100 percent the voucher.
    EXPECT_EQ(c.post("track/video", "ctx=B&did=D&adId=A7&percentComplete=50&" + kCs).body, "OK");
    EXPECT_EQ(json::parse(c.post("track/video", "ctx=B&did=D&adId=A7&percentComplete=100&" + kCs).body),
              json({{"voucher", {{"id", "V7"}}}}));
    // Two image and two video calls make four events. The assertion also guards the index 3 below,
    // which is the last call, the finished video.
    ASSERT_EQ(c.ads().tracked().size(), 4u);
    EXPECT_EQ(c.ads().tracked()[3].percent, 100);

    // The client gets the games as numbered members beside a count, not as the array that the
    // development route took.
    EXPECT_EQ(json::parse(c.post("gameList", "did=D").body),
              json({{"ttl", 12}, {"gameCount", 1}, {"game_0", {{"name", "G"}, {"scheme", "gamma"}}}}));
    // A download counts with cs left out as well as with an empty object, so device D ends at 2.
    EXPECT_EQ(c.post("track/download", "did=D").status, 200);
    EXPECT_EQ(c.post("track/download", "did=D&cs=%7B%7D").status, 200);
    EXPECT_EQ(c.ads().conversions(), (std::map<std::string, int>{{"D", 2}}));
}

TEST(AdsService, ItsConfigurationAndConversionsSurviveARestart) {
    testing_support::TempDir dir;
    {
        // Configured through the service object this time, with one real download; the block ends
        // this cloud before the next one opens the same directory.
        Cloud c(dir.path());
        c.ads().setPlacement("Banner", {{"type", "image"}});
        c.ads().setGames(6, {{"G", "gamma"}});
        c.ads().setReward("A7", "V7");
        ASSERT_EQ(c.post("track/download", "did=D").status, 200);
    }
    Cloud again(dir.path());
    EXPECT_EQ(json::parse(again.post("ad", kAdForm).body), json({{"type", "image"}}));
    EXPECT_EQ(json::parse(again.post("gameList", "did=D").body).at("ttl"), 6);
    EXPECT_EQ(json::parse(again.post("track/image", "ctx=B&did=D&adId=A7&" + kCs).body).at("voucher").at("id"), "V7");
    // Still one: the restart neither lost the conversion nor counted it twice.
    EXPECT_EQ(again.ads().conversions(), (std::map<std::string, int>{{"D", 1}}));
}

}  // namespace

namespace {

TEST(AdsService, OurCreativesAreServedByNameAndNothingElseOfThePages) {
    Cloud c;
    for (const char* name : {"banner.html", "interstitial.html", "expandable.html", "endcard.html"}) {
        const localcloud_test::Reply r = call("GET", c.cloud->address() + "/ads/creatives/" + name);
        EXPECT_EQ(r.status, 200) << name;
        // Compared with the stored page itself, so the route must serve it unchanged.
        EXPECT_EQ(r.body, std::string(*localcloud::CloudPages::file(std::string("ads/") + name))) << name;
        bool html = false;
        // Headers arrive as whole "Name: value" lines, so this looks for the type anywhere in one;
        // a charset after it does no harm.
        for (const std::string& h : r.headers) html = html || h.find("text/html") != std::string::npos;
        EXPECT_TRUE(html) << name;
    }
    // The encoded names decode to ../channel/index.html and ../channel/channel.js. Both pages
    // exist, so a 404 shows that the route keeps to its own folder rather than that the file is
    // missing.
    for (const char* name : {"nope.html", "..%2Fchannel%2Findex.html", "%2E%2E%2Fchannel%2Fchannel.js", ""})
        EXPECT_EQ(call("GET", c.cloud->address() + "/ads/creatives/" + name).status, 404) << name;
}

}  // namespace
