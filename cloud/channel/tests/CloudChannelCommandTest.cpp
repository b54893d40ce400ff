// `tessel cloud channel` against the in-process local cloud with every
// service: the channel opens headless and says what the scripts would hear.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include <filesystem>

#include "testing/Cli.h"
#include "testing/TempDir.h"
#include "testing/cloud/ChannelService.h"
#include "testing/cloud/CloudProcess.h"
#include "testing/cloud/CloudServices.h"
#include "testing/cloud/ConfigurationService.h"
#include "testing/cloud/LocalCloud.h"

namespace {

using testing_support::runTessel;

// Runs the CLI against a cloud that lives in the test itself, so a test can set answers beforehand
// and read the request journal afterwards. The output is compared whole, which also fixes the
// order of the events.
class CloudChannelCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running.
        if (testing_support::tesselCliPath().empty()) GTEST_SKIP() << "the tessel CLI is not built";
        // Services are added before the start, and the configuration is set after it because its
        // URLs contain the cloud's address.
        localcloud::addCloudServices(cloud);
        cloud.start();
        cloud.service<localcloud::ConfigurationService>().setConfig(
            "", {{"channel.base_url", cloud.address() + "/channel/1.2/"},
                 {"channel.front_url", cloud.address() + "/channelfront/1.2/cinemaPanel"}});
        // The id v1 is the one the link test opens and later finds as watched.
        cloud.service<localcloud::ChannelService>().setList(
            "content",
            {{"content", {{{"id", "v1"}, {"contentUrl", "http://v.test/v1.mp4"}, {"title", "One"}}}}});
    }
    testing_support::CliRun run(std::vector<std::string> args) {
        // The common arguments go in front of the test's own. Each run in a test shares one
        // app-data folder, which is how a later run sees what an earlier one saved.
        args.insert(args.begin(), {"cloud", "channel", "--server", cloud.address(), "--appdata", dir.path()});
        // The offscreen video driver lets the program run without a display.
        return runTessel(args, {{"SDL_VIDEODRIVER", "offscreen"}});
    }
    testing_support::TempDir dir;
    localcloud::LocalCloud cloud;
};

TEST_F(CloudChannelCommand, OpensTheFrontAndClosesItAsThePageAsks) {
    auto r = run({"--close"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "onChannelShown\nonNewChannelContentUpdated 0\nonChannelClosed\nreleased\n");
    // One journal entry means that the front page was fetched exactly once.
    EXPECT_EQ(cloud.journal("/channelfront/1.2/cinemaPanel").size(), 1u);
    EXPECT_EQ(r.err.find("watch state"), std::string::npos) << r.err;
    // The watch state went to the app-data folder; the next run reads it back.
    auto again = run({});
    ASSERT_EQ(again.status, 0) << again.err;
    // Without --close the output ends after the content update, with neither onChannelClosed nor
    // released.
    EXPECT_EQ(again.out, "onChannelShown\nonNewChannelContentUpdated 0\n");
    EXPECT_EQ(again.err.find("watch state"), std::string::npos) << again.err;
}

TEST_F(CloudChannelCommand, AVideoLinkPlaysAndAFailingCloudSaysSo) {
    // The video plays to its end, which closes the channel, and is
    // remembered as watched by the next run.
    auto r = run({"--link", "p://zuruzov/video/v1", "--close"});
    ASSERT_EQ(r.status, 0) << r.err;
    // No content update is expected when the channel opens on a video link.
    EXPECT_EQ(r.out, "onChannelShown\nonChannelClosed\nreleased\n");
    auto next = run({"--watched"});
    ASSERT_EQ(next.status, 0) << next.err;
    // The watched line comes from state the first run saved, as this run plays nothing.
    EXPECT_EQ(next.out, "onChannelShown\nonNewChannelContentUpdated 0\nwatched v1\n");

    // Every configuration fetch fails (the list request's worker fetches too).
    cloud.script("GET", "/configuration/*",
                 std::vector<localcloud::ScriptedAnswer>(4, localcloud::ScriptedAnswer::code(503)));
    // Four 503 answers are queued, so repeated fetches fail as well and the run ends with status
    // 1.
    auto failed = run({});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.out, "onChannelLoadingFailed\n");

    // Wrong usage exits with 2, apart from the 1 of a failing cloud: here a size with zero width,
    // then a video and a link given together.
    EXPECT_EQ(run({"--size", "0x5"}).status, 2);
    EXPECT_EQ(run({"--video", "a", "--link", "b"}).status, 2);
}

TEST_F(CloudChannelCommand, ItsHelpShowsTheDeepLinkForms) {
    auto r = runTessel({"cloud", "channel", "--help"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The forms are searched as substrings, so the layout of the help text may change freely.
    for (const char* form : {"--link URL", "SCHEME://zuruzov/video/ID[/group/GROUP]",
                             "SCHEME://zuruzov/channels/.../ID", "SCHEME://zuruzov/group/GROUP/channel/CHANNEL",
                             "/channels/.../ID", "/channel/.../ID"})
        EXPECT_NE(r.out.find(form), std::string::npos) << form << "\n" << r.out;
}

// The program as tools/play starts it, fresh: the channel opens at once.
TEST(CloudChannelOnTheProgram, AFreshLocalCloudServesTheChannel) {
    const std::string cli = testing_support::tesselCliPath();
    if (cli.empty()) GTEST_SKIP() << "the tessel CLI is not built";
    // The cloud program is expected in the same folder as the CLI.
    const std::string program = (std::filesystem::path(cli).parent_path() / "tessel-cloud").string();
    if (!std::filesystem::exists(program)) GTEST_SKIP() << "tessel-cloud is not built";
    testing_support::TempDir dir;
    // Port 0 asks the system for a free port, so the address is read from the process afterwards.
    // The state folder lies in a new temporary directory, which makes this a first start.
    localcloud::CloudProcess cloud(program, {"--port", "0", "--state", dir.file("state")}, dir.file("cloud.log"));
    auto r = runTessel({"cloud", "channel", "--server", cloud.address(), "--appdata", dir.file("appdata"), "--close"},
                       {{"SDL_VIDEODRIVER", "offscreen"}});
    EXPECT_EQ(r.status, 0) << r.err;
    // The test configures nothing here, so the same output as above has to come from the program's
    // own defaults.
    EXPECT_EQ(r.out, "onChannelShown\nonNewChannelContentUpdated 0\nonChannelClosed\nreleased\n") << r.err;
    // The cloud must also end with status 0 when it is told to stop.
    EXPECT_EQ(cloud.terminate(), 0);
}

}  // namespace
