// `tessel cloud wallet` against the in-process local cloud, with a
// development token of the cloud.
#include <gtest/gtest.h>

#include "testing/Cli.h"
#include "testing/TempDir.h"
#include "testing/cloud/CloudServices.h"
#include "testing/cloud/LocalCloud.h"
#include "testing/cloud/WalletService.h"

using testing_support::runTessel;

namespace {

// Runs the wallet command with the secret of the in-process cloud. Vouchers and balance are
// granted to "tessel-cli", the account whose wallet the command shows when no --account is given.
class CloudWalletCommand : public ::testing::Test {
protected:
    void SetUp() override {
        if (testing_support::tesselCliPath().empty()) GTEST_SKIP() << "the tessel CLI is not built";
        localcloud::addCloudServices(cloud);
        cloud.start();
        auto& ledger = cloud.service<localcloud::WalletService>();
        localcloud::WalletService::Voucher v;
        v.subject = "tessel-cli";
        v.productId = "coins100";
        v.sourceType = "reward";
        v.sourceId = "r1";
        coins = ledger.grant(v);
        // The same object is granted a second time, so what is not set again carries over, here
        // the subject. The empty source id is what the output shows as "-".
        v.productId = "noads";
        v.consumable = false;
        v.sourceType = "codes";
        v.sourceId = "";
        noads = ledger.grant(v);
        ledger.setBalance("tessel-cli", "gold", 2.5);
    }
    // Puts the common options in front of the test's arguments. The secret lies in a folder of its
    // own, apart from the appdata, and ends with a newline that the tool has to cope with.
    testing_support::CliRun run(std::vector<std::string> args) {
        // The secret a development cloud writes to its state folder.
        testing_support::writeFile(secretFile.file("dev-secret"), cloud.devSecret() + "\n");
        args.insert(args.begin(), {"cloud", "wallet", "--server", cloud.address(), "--appdata", dir.path(),
                                   "--secret-file", secretFile.file("dev-secret")});
        return runTessel(args);
    }
    testing_support::TempDir dir, secretFile;
    localcloud::LocalCloud cloud;
    std::string coins, noads;
};

TEST_F(CloudWalletCommand, FetchPrintsTheVouchersBalancesAndLimit) {
    auto r = run({"fetch"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Compares the complete output, so order, spacing and any extra line count.
    EXPECT_EQ(r.out, "voucher " + coins + " coins100 consumable reward r1\nvoucher " + noads +
                         " noads kept codes -\nbalance gold 2.5\nlimit 300\n");
    // The command was given no provider, so iOSStore is what it asks for by default.
    EXPECT_EQ(cloud.journal("/wallet/3.0/state").at(0).query, "provider=iOSStore");
}

TEST_F(CloudWalletCommand, ConsumePrintsWhatIsLeftOrTheFailure) {
    auto r = run({"consume", coins});
    ASSERT_EQ(r.status, 0) << r.err;
    // After the consume the rest of the wallet is printed: the coins are gone, the noads voucher
    // stays.
    EXPECT_EQ(r.out, "consumed " + coins + "\nvoucher " + noads + " noads kept codes -\nbalance gold 2.5\nlimit 300\n");
    // An unknown voucher is a failed operation with status 1, and the message names the id.
    auto bad = run({"consume", "no-such-voucher"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("failed with code 404: no-such-voucher"), std::string::npos) << bad.err;
}

TEST_F(CloudWalletCommand, WithoutAnOperationOrACloudItSaysWhatIsMissing) {
    EXPECT_EQ(run({}).status, 2);
    EXPECT_EQ(run({"consume"}).status, 2);
    EXPECT_EQ(run({"spend", "x"}).status, 2);
    // Bypasses run(), which would supply a server, and empties the variable that could name one.
    auto r = runTessel({"cloud", "wallet", "--appdata", dir.path(), "fetch"}, {{"TESSEL_CLOUD_URL", ""}});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("no cloud"), std::string::npos) << r.err;
}

// The account id `tessel cloud login` prints is the one --account takes: a
// code redeemed by that account shows in its wallet.
TEST_F(CloudWalletCommand, TheIdLoginPrintsNamesTheAccountsWallet) {
    // Login and redeem share this folder, so the code is redeemed by the account whose id was
    // printed.
    const std::string appdata = dir.file("player");
    auto login = runTessel({"cloud", "login", "--server", cloud.address(), "--appdata", appdata});
    ASSERT_EQ(login.status, 0) << login.err;
    const std::string prefix = "account id: ";
    ASSERT_EQ(login.out.rfind(prefix, 0), 0u) << login.out;
    // Takes the rest of the first line: in "account id: abc\n" the prefix has 12 characters and
    // the newline is at 15, which leaves 3 characters, "abc".
    const std::string id = login.out.substr(prefix.size(), login.out.find('\n') - prefix.size());
    ASSERT_FALSE(id.empty());
    auto redeem = runTessel({"cloud", "pay", "--server", cloud.address(), "--appdata", appdata, "redeem", "WELCOME"});
    ASSERT_EQ(redeem.status, 0) << redeem.err << redeem.out;
    // This run uses the fixture's own appdata folder, so --account alone leads it to the player's
    // wallet.
    auto r = run({"--account", id, "fetch"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(" codes "), std::string::npos) << r.out;
    // The development account of the fixture is someone else.
    EXPECT_EQ(r.out.find(coins), std::string::npos) << r.out;
}

}  // namespace
