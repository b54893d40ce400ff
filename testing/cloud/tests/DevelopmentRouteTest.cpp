// The development routes answer only a caller with the cloud's secret, never
// a page: what a page on any origin (or another local program) sends them
// changes nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "testing/TempDir.h"
#include "testing/cloud/CdnService.h"
#include "testing/cloud/CloudServices.h"
#include "testing/cloud/ConfigurationService.h"
#include "testing/cloud/DevelopmentRoute.h"
#include "testing/cloud/LocalCloud.h"
#include "testing/cloud/tests/CloudClient.h"

using localcloud::LocalCloud;
using localcloud_test::call;
using localcloud_test::Reply;
using nlohmann::json;

namespace {

struct Route {
    const char* method;
    const char* path;
    std::string body;
    // What a page can send without asking first, unless the route reads
    // JSON only.
    const char* type = "text/plain";
};

// Every development route, each with a body that would change something.
std::vector<Route> developmentRoutes() {
    // The order matters when the secret is sent: the script and the clock's advance come before
    // /dev/reset, which clears them, while the configuration and the page are planted after it and
    // so are still there at the end. The list is kept by hand, so a new route needs a row here to
    // be covered by both tests.
    return {
        {"GET", "/dev/status", ""},
        {"GET", "/dev/journal", ""},
        {"DELETE", "/dev/journal", ""},
        {"POST", "/dev/script", R"({"path": "/ads/*", "answers": [{"status": 200, "body": "planted"}]})"},
        {"DELETE", "/dev/script", ""},
        {"POST", "/dev/tokens", R"({"subject": "player"})"},
        {"GET", "/dev/clock", ""},
        {"POST", "/dev/clock", R"({"advance": 34560000})"},
        {"POST", "/dev/reset", ""},
        {"POST", "/configuration/dev/config", R"({"config": {"channel.front_url": "http://evil.example/"}})"},
        {"POST", "/cdn/ads/planted.html", "<script>steal()</script>"},
        {"POST", "/ads/dev/placement", R"({"placement": "menu", "ad": {"html": "<script>steal()</script>"}})",
         "application/json"},
        {"POST", "/ads/dev/games", R"({"ttl": 1, "games": [{"name": "g", "scheme": "g:"}]})",
         "application/json"},
        {"POST", "/ads/dev/reward", R"({"id": "r", "voucher": "v"})", "application/json"},
        {"POST", "/channel/dev/lists", R"({"list": "content", "value": {"content": []}})",
         "application/json"},
        {"GET", "/collector/dev/logs", ""},
    };
}

std::string secretHeader(const std::string& value) {
    return std::string(localcloud::kDevSecretHeader) + ": " + value;
}

class DevelopmentRouteTest : public ::testing::Test {
protected:
    void SetUp() override {
        localcloud::addCloudServices(cloud);
        cloud.start();
        // A known value to compare with later: it must survive each refused request, and an
        // accepted one replaces it.
        cloud.service<localcloud::ConfigurationService>().setConfig("",
                                                                    {{"channel.front_url", "http://kept/"}});
    }
    Reply send(const Route& r, std::vector<std::string> headers) {
        // The headers are a copy, so one caller's list can serve for route after route without
        // collecting content types.
        headers.push_back(std::string("Content-Type: ") + r.type);
        return call(r.method, cloud.address() + r.path, r.body, headers);
    }
    LocalCloud cloud;
};

}  // namespace

TEST_F(DevelopmentRouteTest, WithoutTheSecretOrFromAPageNothingChanges) {
    std::string wrong = cloud.devSecret();
    // The last character is swapped for one that surely differs, which gives a secret of the right
    // length that is wrong in a single place.
    wrong.back() = wrong.back() == '0' ? '1' : '0';
    const std::string origin = "Origin: " + cloud.address();
    // The caller that sends the right secret and a wrong one must fail as well, so the check may
    // not settle for the first or the last header that matches.
    const struct Caller {
        const char* what;
        std::vector<std::string> headers;
    } callers[] = {
        {"no secret", {}},
        {"an empty secret", {secretHeader("")}},
        {"a wrong secret", {secretHeader(wrong)}},
        {"a prefix of the secret", {secretHeader(cloud.devSecret().substr(0, 10))}},
        {"the secret and another", {secretHeader(cloud.devSecret()), secretHeader(wrong)}},
        // A page the cloud itself serves, or an opaque one: a browser names
        // the origin; the secret, however it was learnt, does not help it.
        {"the secret from a page of the cloud's own origin", {secretHeader(cloud.devSecret()), origin}},
        {"the secret from an opaque origin", {secretHeader(cloud.devSecret()), "Origin: null"}},
        {"a cross-site page", {"Origin: http://ads.example"}},
    };
    for (const Caller& caller : callers) {
        for (const Route& route : developmentRoutes()) {
            // 8 callers times 16 routes make 128 requests, and each status is checked on its own.
            // The state compared after the loops would not be enough, since a reset that got
            // through could wipe the traces of an earlier request.
            SCOPED_TRACE(std::string(caller.what) + ": " + route.method + " " + route.path);
            Reply r = send(route, caller.headers);
            EXPECT_EQ(r.status, 403) << r.body;
            // A refusal must not carry the answer along with it, such as a minted token or the
            // list of services.
            EXPECT_EQ(r.body.find("accessToken"), std::string::npos);
            EXPECT_EQ(r.body.find("services"), std::string::npos);
        }
    }
    EXPECT_EQ(cloud.clockOffset(), 0);
    EXPECT_EQ(cloud.scriptedLeft(), 0u);
    EXPECT_EQ(cloud.service<localcloud::ConfigurationService>().config("")["channel.front_url"],
              "http://kept/");
    // The page is looked up in process and then fetched as a visitor would, so it must be missing
    // from both views.
    EXPECT_FALSE(cloud.service<localcloud::CdnService>().record("ads/planted.html", cloud.address()));
    EXPECT_EQ(call("GET", cloud.address() + "/cdn/ads/planted.html").status, 404);
}

TEST_F(DevelopmentRouteTest, WithTheSecretEveryRouteAnswers) {
    for (const Route& route : developmentRoutes()) {
        SCOPED_TRACE(std::string(route.method) + " " + route.path);
        Reply r = send(route, {secretHeader(cloud.devSecret())});
        EXPECT_EQ(r.status, 200) << r.body;
    }
    // The reset came after the clock and the script.
    EXPECT_EQ(cloud.clockOffset(), 0);
    EXPECT_EQ(cloud.service<localcloud::ConfigurationService>().config("")["channel.front_url"],
              "http://evil.example/");
    EXPECT_TRUE(cloud.service<localcloud::CdnService>().record("ads/planted.html", cloud.address()));
    // The reset put the clock back to zero, so 60 seconds give exactly 60000 milliseconds, with
    // nothing left of the 34560000 seconds sent before.
    EXPECT_EQ(
        call("POST", cloud.address() + "/dev/clock", R"({"advance": 60})", {secretHeader(cloud.devSecret())})
            .status,
        200);
    EXPECT_EQ(cloud.clockOffset(), 60'000);
}

TEST(DevelopmentSecret, IsWrittenPrivatelyToTheStateFolderAndIsNewAtEachStart) {
    testing_support::TempDir dir;
    LocalCloud::Options options;
    options.stateDir = dir.file("state");
    std::string first;
    {
        // This scope ends the first cloud, so the second start below is a new one on the same
        // state folder.
        LocalCloud cloud(options);
        cloud.start();
        ASSERT_EQ(cloud.devSecretFile(), dir.file("state/dev-secret"));
        first = cloud.devSecret();
        EXPECT_EQ(first.size(), 64u);
        // The file holds the secret and a newline, so whoever reads it for a header has to drop
        // the newline.
        EXPECT_EQ(testing_support::readFile(cloud.devSecretFile()), first + "\n");
        struct stat st;
        ASSERT_EQ(::stat(cloud.devSecretFile().c_str(), &st), 0);
        // The mask 0777 drops the file type bits from st_mode; 0600 lets the owner read and write
        // and gives nobody else access.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    // A planted link at the name is replaced, never written through.
    testing_support::writeFile(dir.file("elsewhere"), "untouched");
    // The secret file is still there after its cloud has ended. It has to go first, because
    // symlink() fails when the name is taken.
    ASSERT_EQ(::unlink(dir.file("state/dev-secret").c_str()), 0);
    ASSERT_EQ(::symlink(dir.file("elsewhere").c_str(), dir.file("state/dev-secret").c_str()), 0);
    LocalCloud again(options);
    again.start();
    EXPECT_NE(again.devSecret(), first);
    // Reading follows links, so this check alone could not tell a replaced link from one written
    // through; the next one can, as it reads the link's target.
    EXPECT_EQ(testing_support::readFile(dir.file("state/dev-secret")), again.devSecret() + "\n");
    EXPECT_EQ(testing_support::readFile(dir.file("elsewhere")), "untouched");
    // The first secret is refused after the restart just like any wrong one, so a caller must read
    // the file again after each start.
    EXPECT_EQ(call("GET", again.address() + "/dev/status", "", {secretHeader(first)}).status, 403);
    EXPECT_EQ(call("GET", again.address() + "/dev/status", "", {secretHeader(again.devSecret())}).status,
              200);
}
