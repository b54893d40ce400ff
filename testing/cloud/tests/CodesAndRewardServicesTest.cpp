/*
 * Starts a local cloud with the code and reward services and checks over HTTP what an account may
 * redeem or claim, and how often. Two Cloud objects built in turn on the same TempDir share one
 * state folder, which is how a test plays a restart. Tokens are issued in process by the running
 * cloud, while redeem() and verify() send real requests and hand back JSON to compare.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "testing/TempDir.h"
#include "testing/cloud/CodesService.h"
#include "testing/cloud/LocalCloud.h"
#include "testing/cloud/RewardService.h"
#include "testing/cloud/tests/CloudClient.h"

using localcloud::LocalCloud;
using localcloud_test::call;
using nlohmann::json;
using testing_support::TempDir;
using namespace std::chrono_literals;

namespace {

const char* const kForm = "Content-type: application/x-www-form-urlencoded";

struct Cloud {
    explicit Cloud(const TempDir& dir) : cloud(options(dir)) {
        cloud.addService(std::make_unique<localcloud::CodesService>());
        cloud.addService(std::make_unique<localcloud::RewardService>());
        cloud.start();
    }
    static LocalCloud::Options options(const TempDir& dir) {
        LocalCloud::Options o;
        o.stateDir = dir.file("state");
        return o;
    }
    std::string token(const std::string& subject) {
        // The header line is built whole, so a test can pass a made-up one such as
        // "X-Access-Token: nope" in its place.
        return "X-Access-Token: " + cloud.tokens().issue("access", subject, 0, 3600s).value;
    }
    json redeem(const std::string& auth, const std::string& body) {
        auto r = call("POST", cloud.address() + "/codes/1.0/redeem", body, {kForm, auth});
        // A reply other than 200 becomes an object such as {"status": 401}, so a test can look at
        // ["status"] without parsing the error body.
        return r.status == 200 ? json::parse(r.body) : json{{"status", r.status}};
    }
    json verify(const std::string& auth, const std::string& query) {
        auto r = call("GET", cloud.address() + "/reward/1.0/verify?" + query, "", {auth});
        return r.status == 200 ? json::parse(r.body) : json{{"status", r.status}};
    }
    LocalCloud cloud;
};

}  // namespace

TEST(CodesAndRewardServices, RedemptionsAndGrantsSurviveARestart) {
    TempDir dir;
    {
        // This scope destroys the first cloud before the second opens the same state folder.
        Cloud c(dir);
        const std::string a = c.token("account1");
        json redeemed = c.redeem(a, "code=WELCOME");
        EXPECT_EQ(redeemed["result"], "OK");
        EXPECT_EQ(redeemed["voucher"]["productId"], "coins100");
        EXPECT_EQ(c.verify(a, "id=daily")["result"], "OK");
    }
    Cloud c(dir);
    const std::string a = c.token("account1");
    EXPECT_EQ(c.redeem(a, "code=WELCOME")["result"], "MAX_REDEEMS_EXCEEDED");
    json again = c.verify(a, "id=daily");
    EXPECT_EQ(again["result"], "LIMIT_EXCEEDED");
    // The bound is loose: 86000 is 400 below the 86400 seconds of a day, which leaves room for the
    // time since the first claim.
    EXPECT_GT(again["nextAvailable"].get<int64_t>(), 86000);
    // Another account has its own share.
    const std::string b = c.token("account2");
    EXPECT_EQ(c.redeem(b, "code=WELCOME")["result"], "OK");
    EXPECT_EQ(c.verify(b, "id=daily")["result"], "OK");
    // One voucher is from before the restart and one is account2's; the refused second redemption
    // added none. ASSERT, because the indexing below needs both.
    ASSERT_EQ(c.cloud.service<localcloud::CodesService>().vouchers().size(), 2u);
    EXPECT_NE(c.cloud.service<localcloud::CodesService>().vouchers()[0].id,
              c.cloud.service<localcloud::CodesService>().vouchers()[1].id);
}

TEST(CodesAndRewardServices, BadRequests) {
    TempDir dir;
    Cloud c(dir);
    const std::string a = c.token("account1");
    EXPECT_EQ(c.redeem("X-Access-Token: nope", "code=WELCOME")["status"], 401);
    EXPECT_EQ(c.redeem(a, "other=1")["status"], 400);
    EXPECT_EQ(c.verify("X-Access-Token: nope", "id=daily")["status"], 401);
    EXPECT_EQ(c.verify(a, "rule=daily")["status"], 400);
    // An empty code is a code that does not exist.
    EXPECT_EQ(c.redeem(a, "code=")["result"], "CODE_NOT_FOUND");
    EXPECT_TRUE(c.cloud.service<localcloud::CodesService>().vouchers().empty());
}
