// `tessel cloud ad` against the in-process local cloud with every service.
#include <gtest/gtest.h>

#include "engine/io/AppFolders.h"
#include "engine/util/RegistryAccessor.h"
#include "testing/Cli.h"
#include "testing/TempDir.h"
#include "testing/cloud/AdsService.h"
#include "testing/cloud/CloudServices.h"
#include "testing/cloud/LocalCloud.h"

using namespace std::chrono_literals;
using testing_support::runTessel;

namespace {

// Every test gets a fresh cloud and a fresh app data folder, so journals, tokens and registry
// contents don't carry over. The command runs through runTessel against the cloud's address, and
// the tests judge it by exit status, printed text and the requests in the cloud's journal.
class CloudAdCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp and keeps the test body from running, so no test talks to
        // a cloud that was not started.
        if (testing_support::tesselCliPath().empty()) GTEST_SKIP() << "the tessel CLI is not built";
        localcloud::addCloudServices(cloud);
        cloud.start();
        // The first description answers a plain request for Banner, the second a request that
        // hands the passback value P2 back.
        cloud.service<localcloud::AdsService>().setPlacement(
            "Banner", {{"type", "image"}, {"width", 320}, {"uiProperties", {{"close", true}}}, {"passback", "P2"}},
            {{"type", "video"}, {"adId", "back"}});
    }
    // The fixed arguments go in front, so a test lists just its own options and the placement. The
    // address is read at the call, after SetUp has started the cloud.
    testing_support::CliRun run(std::vector<std::string> args) {
        args.insert(args.begin(), {"cloud", "ad", "--server", cloud.address(), "--appdata", dir.path()});
        return runTessel(args);
    }
    testing_support::TempDir dir;
    localcloud::LocalCloud cloud;
};

TEST_F(CloudAdCommand, PrintsTheFlattenedDescriptionAfterADeviceLogin) {
    // No --token here, so the command has to log in by itself. The size 320x50 is split into
    // vw=320 and vh=50 in the form.
    auto r = run({"--size", "320x50", "Banner"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The keys come out sorted by name, and a nested object stays on one line as compact JSON.
    EXPECT_EQ(r.out, "state: LOADED\npassback=P2\ntype=image\nuiProperties={\"close\":true}\nwidth=320\n");
    auto records = cloud.journal("/ads/1.0/ad");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].formParam("ctx"), "Banner");
    EXPECT_EQ(records[0].formParam("vw"), "320");
    EXPECT_EQ(records[0].formParam("vh"), "50");
}

TEST_F(CloudAdCommand, APassbackAndAPlacementWithoutAnAd) {
    const std::string token = cloud.tokens().issue("access", "cli", 1, 3600s).value;
    // P2 is not on the command line: it is the passback value of the Banner ad from SetUp, and the
    // last request in the journal carries it as pi.
    auto back = run({"--token", token, "--passback", "Banner"});
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(back.out, "state: LOADED\nadId=back\ntype=video\n");
    EXPECT_EQ(cloud.journal("/ads/1.0/ad").back().formParam("pi"), "P2");

    // A placement without an ad says what the service answered and fails.
    auto none = run({"--token", token, "Nowhere"});
    EXPECT_EQ(none.status, 1) << none.err;
    EXPECT_EQ(none.out, "state: FAILED\nnextAvailableSeconds=300\n");
}

TEST_F(CloudAdCommand, FailuresAndUsage) {
    cloud.script("POST", "/ads/1.0/ad", {localcloud::ScriptedAnswer::code(503, "busy")});
    const std::string token = cloud.tokens().issue("access", "cli", 1, 3600s).value;
    auto failed = run({"--token", token, "Banner"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err.find("the ad request for Banner failed"), std::string::npos) << failed.err;
    // The token given on the command line must not show up in the printed output.
    EXPECT_EQ(failed.out.find(token), std::string::npos);

    // No placement, a size that is not numbers, and two placements are usage errors with status 2,
    // apart from the 1 of a request that failed.
    for (const auto& args : std::vector<std::vector<std::string>>{{}, {"--size", "wide", "Banner"}, {"A", "B"}})
        EXPECT_EQ(run(args).status, 2);
    // This call bypasses run(), which would add --server. The variable holds a single control
    // byte, which is no usable address, so the message has to point to --server.
    auto nowhere = runTessel({"cloud", "ad", "--appdata", dir.path(), "Banner"}, {{"TESSEL_CLOUD_URL", "\x01"}});
    EXPECT_EQ(nowhere.status, 2);
    EXPECT_NE(nowhere.err.find("--server"), std::string::npos) << nowhere.err;
}

TEST_F(CloudAdCommand, AGameListStillArrivingAtTheEndIsKeptInTheAppDataRegistry) {
    cloud.service<localcloud::AdsService>().setGames(24, {{"G", "gamma"}});
    // The list takes 1.5 seconds, so it is still on its way when the ad's answer has been printed.
    cloud.script("POST", "/ads/1.0/gameList", {localcloud::ScriptedAnswer::slow(1500ms)});
    const std::string token = cloud.tokens().issue("access", "cli", 1, 3600s).value;
    auto r = run({"--token", token, "Banner"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The command ended while the list was on its way: the process waited
    // for it at exit and wrote it where the registry lives.
    const std::string saved = io::getAppDataRoot();
    // The app data root is a process-wide setting: it points to the command's folder just for this
    // check and is put back afterwards. The inner block closes the registry before that.
    io::setAppDataRoot(dir.path() + "/");
    bool cached = false;
    {
        util::RegistryAccessor registry;
        const util::JSON& root = registry.getRoot();
        // Each section is looked for before it is read, so a registry without it gives false. The
        // count is 1 because setGames was given one game.
        cached = root.hasObject("ads") && root.get("ads").hasObject("installTracker") &&
                 root.get("ads").get("installTracker").getInt("gameCount") == 1;
    }
    io::setAppDataRoot(saved);
    EXPECT_TRUE(cached);
}

}  // namespace
