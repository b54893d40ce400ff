// `tessel cloud call` against the in-process local cloud: the CLI's way of
// trying a route by hand goes through the same spine as the services.
#include <gtest/gtest.h>

#include "testing/Cli.h"
#include "testing/TempDir.h"
#include "testing/cloud/LocalCloud.h"

using namespace std::chrono_literals;
using testing_support::runTessel;

namespace {

// Each test gets its own cloud and an app-data folder of its own, so journal counts start at zero
// and nothing saved by one run can reach the next.
class CloudCallCommand : public ::testing::Test {
protected:
    void SetUp() override {
        if (testing_support::tesselCliPath().empty()) GTEST_SKIP() << "the tessel CLI is not built";
        cloud.start();
        token = cloud.tokens().issue("access", "cli", 0, 3600s).value;
    }
    // Puts the fixed arguments in front, so a test passes only its token, method, route and pairs.
    testing_support::CliRun run(std::vector<std::string> args) {
        args.insert(args.begin(), {"cloud", "call", "--server", cloud.address(), "--appdata", dir.path()});
        return runTessel(args);
    }
    testing_support::TempDir dir;
    localcloud::LocalCloud cloud;
    std::string token;
};

TEST_F(CloudCallCommand, AGetWithATokenReachesTheServiceWithItsQuery) {
    auto r = run({"--token", token, "GET", "echo", "1.0", "items", "a b=x&y", "k="});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, 4), "200\n");
    auto records = cloud.journal("/echo/1.0/items");
    ASSERT_EQ(records.size(), 1u);
    // Names and values are escaped apart: the space becomes %20 and the & inside the value %26,
    // while the = between them stays. "k=" keeps its empty value.
    EXPECT_EQ(records[0].query, "a%20b=x%26y&k=");
    EXPECT_EQ(records[0].header("X-Access-Token"), token);
}

TEST_F(CloudCallCommand, APostSendsItsPairsAsAForm) {
    auto r = run({"--token", token, "POST", "echo", "1.0", "x", "n=1", "n=2"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto records = cloud.journal("/echo/1.0/x");
    ASSERT_EQ(records.size(), 1u);
    // A repeated name is sent twice, in the order given.
    EXPECT_EQ(records[0].body, "n=1&n=2");
}

TEST_F(CloudCallCommand, ARefusedTokenEndsWithTheStatusAndNoSecondTry) {
    auto r = run({"--token", "not-a-token", "GET", "echo", "1.0", "x"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("code 401"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("not-a-token"), std::string::npos) << "the token is never printed";
    EXPECT_EQ(cloud.journal("/echo/").size(), 1u);
}

TEST_F(CloudCallCommand, WithoutACloudItSaysWhatIsMissing) {
    // Calls runTessel directly, because run() would supply the --server this case has to lack.
    auto r = runTessel({"cloud", "call", "--appdata", dir.path(), "GET", "echo", "1.0", "x"},
                       {{"TESSEL_CLOUD_URL", "\x01"}});
    // Status 2 tells a call that lacks its settings from one the cloud refused, which ends with 1.
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--server"), std::string::npos) << r.err;
}

}  // namespace
