// `tessel cloud pay` against the in-process local cloud and the local store.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cloud/payment/tests/StoreTestSupport.h"
#include "testing/Cli.h"
#include "testing/TempDir.h"
#include "testing/cloud/CloudServices.h"
#include "testing/cloud/CodesService.h"
#include "testing/cloud/LocalCloud.h"
#include "testing/cloud/PaymentBrokerService.h"

namespace {

using testing_support::runTessel;

// Runs the command line tool against a cloud that lives inside the test, so a test can check both
// the printed text and what reached the cloud.
class CloudPayCommand : public ::testing::Test {
protected:
    // GTEST_SKIP leaves SetUp at once and keeps the test body from running, so no cloud is started
    // without the tool. The store file lists noads as restorable, which the restore test relies
    // on.
    void SetUp() override {
        if (testing_support::tesselCliPath().empty()) GTEST_SKIP() << "the tessel CLI is not built";
        localcloud::addCloudServices(cloud);
        cloud.start();
        testing_support::writeFile(dir.file("store.json"),
                                   store_test::storeConfiguration("", R"(, "restorable": ["app.tessel.noads"])"));
    }
    // The common options come first and the test's own arguments last. Runs within one test share
    // the appdata folder and the store file.
    testing_support::CliRun run(std::vector<std::string> args) {
        std::vector<std::string> all{"cloud", "pay", "--server", cloud.address(), "--appdata", dir.file("appdata"),
                                     "--store", dir.file("store.json")};
        all.insert(all.end(), args.begin(), args.end());
        return runTessel(all);
    }
    // Matches a whole line: the newline put in front lets the first line match too, and the line
    // must also end with one. So "bought coins100" is not found in "bought coins1000\n".
    static bool has(const std::string& out, const std::string& line) {
        return ("\n" + out).find("\n" + line + "\n") != std::string::npos;
    }

    testing_support::TempDir dir;
    localcloud::LocalCloud cloud;
};

TEST_F(CloudPayCommand, InitSelectsTheStore) {
    auto r = run({"init"});
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_TRUE(has(r.out, "selected iOSStore")) << r.out;
    EXPECT_EQ(cloud.journal("/wallet/3.0/state").size(), 1u);
}

TEST_F(CloudPayCommand, BuyPrintsTheStatusAndThePurchase) {
    auto r = run({"buy", "coins100"});
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_TRUE(has(r.out, "status 0 coins100")) << r.out;
    EXPECT_TRUE(has(r.out, "bought coins100")) << r.out;
    // Compares positions in the output: the status line has to come before the purchase line.
    EXPECT_LT(r.out.find("status 0 coins100"), r.out.find("bought coins100"));
    EXPECT_EQ(cloud.service<localcloud::PaymentBrokerService>().vouchers().size(), 1u);

    auto missing = run({"buy", "nothing"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("no product \"nothing\""), std::string::npos) << missing.err;
}

TEST_F(CloudPayCommand, RestoreBringsBackWhatTheStoreKept) {
    auto r = run({"restore"});
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_TRUE(has(r.out, "status 5 noads")) << r.out;
    EXPECT_TRUE(has(r.out, "restored iOSStore")) << r.out;
}

TEST_F(CloudPayCommand, RedeemPrintsTheVoucherOrTheRefusal) {
    auto r = run({"redeem", "WELCOME"});
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    // Stops here without a voucher, because the next check reads the first one.
    ASSERT_EQ(cloud.service<localcloud::CodesService>().vouchers().size(), 1u);
    EXPECT_TRUE(has(r.out, "redeemed WELCOME " + cloud.service<localcloud::CodesService>().vouchers()[0].id)) << r.out;

    // A refusal is printed to standard output and ends with status 1, unlike the unknown product
    // of buy, whose message goes to the error stream.
    auto refused = run({"redeem", "NOSUCH"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(has(refused.out, "refused -31 NOSUCH (CODE_NOT_FOUND: no such code)")) << refused.out;
    // Every refusal says why, also one the cloud gave no verdict for.
    auto again = run({"redeem", "WELCOME"});
    EXPECT_EQ(again.status, 1);
    EXPECT_TRUE(has(again.out,
                    "refused -33 WELCOME (MAX_REDEEMS_EXCEEDED: this account redeemed the code as often as it may)"))
        << again.out;
    // A 500 carries no result to translate, so the general code -30 is expected instead of one of
    // the server's own refusals.
    cloud.script("POST", "/codes/1.0/redeem", {localcloud::ScriptedAnswer::code(500, "down")});
    auto failed = run({"redeem", "OTHER"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_TRUE(has(failed.out, "refused -30 OTHER (no verdict: the request failed or the answer was not understood)"))
        << failed.out;
}

TEST_F(CloudPayCommand, UsageAndMissingCloud) {
    // Status 2 stands for wrong usage, apart from status 1 for an operation that was tried and
    // failed.
    EXPECT_EQ(run({}).status, 2);
    EXPECT_EQ(run({"buy"}).status, 2);
    EXPECT_EQ(run({"init", "extra"}).status, 2);
    EXPECT_EQ(run({"fly"}).status, 2);
    // Calls the tool directly because run() adds --server. The empty variable keeps a cloud
    // address set on the test machine from standing in for it.
    auto r = runTessel({"cloud", "pay", "--appdata", dir.path(), "init"}, {{"TESSEL_CLOUD_URL", ""}});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--server"), std::string::npos) << r.err;
}

}  // namespace
