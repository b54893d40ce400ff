// `tessel cloud login` against the in-process local cloud.
#include <gtest/gtest.h>

#include "testing/Cli.h"
#include "testing/TempDir.h"
#include "testing/cloud/IdentityService.h"
#include "testing/cloud/LocalCloud.h"
#include "testing/cloud/SessionLoginService.h"

namespace {

using testing_support::runTessel;

// Runs the command line tool against a local cloud and compares its exit status, its output and
// the session requests the cloud recorded.
class CloudLoginCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip here also keeps the test body from running, so the cloud is never used without
        // its services.
        if (testing_support::tesselCliPath().empty()) GTEST_SKIP() << "the tessel CLI is not built";
        cloud.addService(std::make_unique<localcloud::IdentityService>());
        cloud.addService(std::make_unique<localcloud::SessionLoginService>());
        cloud.start();
        cloud.service<localcloud::SessionLoginService>().setSegments({4, 9});
    }
    // Both runs of a test get the same app data folder, which is how the second finds the refresh
    // token the first one stored.
    testing_support::CliRun run() {
        return runTessel({"cloud", "login", "--server", cloud.address(), "--appdata", dir.path()});
    }
    std::vector<localcloud::CloudRecord> sessions() { return cloud.journal("/session/1/apps/tessel/sessions"); }

    testing_support::TempDir dir;
    localcloud::LocalCloud cloud;
};

TEST_F(CloudLoginCommand, FirstRunUsesTheDeviceAndTheSecondTheStoredRefreshToken) {
    auto first = run();
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, "account id: account-1\naccount type: 0\nnick: Guest 1\nsegments: 4, 9\n");
    auto records = sessions();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(records[0].json["refresh"]["token"].is_null());

    auto second = run();
    ASSERT_EQ(second.status, 0) << second.err;
    // The same output means the token led back to the same guest account and not to a new one.
    EXPECT_EQ(second.out, first.out);
    records = sessions();
    // The journal keeps the first run's request, so index 1 is the second run's.
    ASSERT_EQ(records.size(), 2u);
    ASSERT_TRUE(records[1].json["refresh"]["token"].is_string());
    EXPECT_FALSE(records[1].json["refresh"]["token"].get<std::string>().empty());
    // The token is the command's secret: never printed.
    EXPECT_EQ(second.out.find(records[1].json["refresh"]["token"].get<std::string>()), std::string::npos);
}

TEST_F(CloudLoginCommand, ARefusedSessionEndsWithItsCode) {
    cloud.script("POST", "/session/1/apps/tessel/sessions", {localcloud::ScriptedAnswer::code(403, "banned")});
    auto r = run();
    // The server's 403 appears in the error text, while the exit status is plainly 1.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("code 403"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("banned"), std::string::npos) << r.err;
}

}  // namespace
