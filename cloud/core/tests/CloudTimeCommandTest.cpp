// `tessel cloud time` against the in-process local cloud.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "testing/Cli.h"
#include "testing/TempDir.h"
#include "testing/cloud/LocalCloud.h"
#include "testing/cloud/TimeService.h"

using namespace std::chrono_literals;
using testing_support::runTessel;

namespace {

// Like the call command's fixture, but with the time service added to the cloud before it starts.
class CloudTimeCommand : public ::testing::Test {
protected:
    void SetUp() override {
        if (testing_support::tesselCliPath().empty()) GTEST_SKIP() << "the tessel CLI is not built";
        cloud.addService(std::make_unique<localcloud::TimeService>());
        cloud.start();
        token = cloud.tokens().issue("access", "cli", 0, 3600s).value;
    }
    testing_support::CliRun run(std::vector<std::string> args) {
        args.insert(args.begin(), {"cloud", "time", "--server", cloud.address(), "--appdata", dir.path()});
        return runTessel(args);
    }
    testing_support::TempDir dir;
    localcloud::LocalCloud cloud;
    std::string token;
};

TEST_F(CloudTimeCommand, PrintsTheCloudsClockAndTheOffsetFromIt) {
    // A cloud a day ahead.
    cloud.setClockOffset(86400 * 1000);
    // Issued anew because the token from SetUp was good for 3600 s only, and the cloud's clock has
    // just moved on by 86400 s.
    token = cloud.tokens().issue("access", "cli", 0, 3600s).value;
    auto r = run({"--token", token});
    ASSERT_EQ(r.status, 0) << r.err;
    // The output has two lines: the cloud's time in seconds, then "offset " and the difference in
    // seconds.
    const size_t newline = r.out.find('\n');
    ASSERT_NE(newline, std::string::npos) << r.out;
    const long long seconds = std::stoll(r.out.substr(0, newline));
    // cloud.now() is in milliseconds, hence the division. The 600 s of slack allow for a slow
    // machine and are still far below the day that a local clock would be off by.
    EXPECT_NEAR(double(seconds), double(cloud.now() / 1000), 600.0);
    const std::string offset = r.out.substr(newline + 1);
    // rfind from position 0 matches only at the very start; the 7 characters of "offset " are
    // skipped below.
    ASSERT_EQ(offset.rfind("offset ", 0), 0u) << offset;
    EXPECT_NEAR(std::stod(offset.substr(7)), 86400.0, 600.0);
}

TEST_F(CloudTimeCommand, FailuresEndWithTheirCodeAndNoTokenIsPrinted) {
    auto refused = run({"--token", "not-a-token"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("code 401"), std::string::npos) << refused.err;
    EXPECT_EQ(refused.err.find("not-a-token"), std::string::npos);

    // The status is a success but the body holds no time, and the command must still fail.
    cloud.script("GET", "/identity/2.0/time", {localcloud::ScriptedAnswer::code(200, "{}")});
    auto unreadable = run({"--token", token});
    EXPECT_EQ(unreadable.status, 1);
    EXPECT_NE(unreadable.err.find("no readable time"), std::string::npos) << unreadable.err;

    // Without a token the status is 2, apart from the 1 of a call that failed.
    EXPECT_EQ(run({}).status, 2);
}

}  // namespace
