// `tessel cloud assets` against the in-process local cloud: the asset
// facade from the command line, with a development token of the cloud.
#include <gtest/gtest.h>

#include "engine/io/FileSystem.h"
#include "testing/Cli.h"
#include "testing/TempDir.h"
#include "testing/cloud/CdnService.h"
#include "testing/cloud/CloudServices.h"
#include "testing/cloud/LocalCloud.h"

using testing_support::runTessel;

namespace {

// Runs the `cloud assets` command through runTessel and checks its exit status, its output and
// error text, the files it leaves under the app data folder and the requests the cloud journaled.
// The fixture starts a cloud that serves two CDN files, and run() puts the server, the folder and
// the secret in front of a test's own arguments. Tests that need one of these absent or wrong
// therefore call runTessel themselves. In these tests status 2 answers missing names, a missing
// server or an unreadable secret file, and status 1 a failure met after that.
class CloudAssetsCommand : public ::testing::Test {
protected:
    void SetUp() override {
        if (testing_support::tesselCliPath().empty()) GTEST_SKIP() << "the tessel CLI is not built";
        localcloud::addCloudServices(cloud);
        cloud.start();
        // The sizes count: 1234 bytes here and the two bytes of "{}" below are the numbers the
        // printed lines must show.
        cloud.service<localcloud::CdnService>().put("a.png", std::string(1234, 'a'));
        cloud.service<localcloud::CdnService>().put("levels/4.json", "{}");
    }
    testing_support::CliRun run(std::vector<std::string> args) {
        // The secret a development cloud writes to its state folder.
        testing_support::writeFile(secretFile.file("dev-secret"), cloud.devSecret() + "\n");
        // Inserted at the front, so a test's own options and names come last, after the value of
        // `--secret-file`.
        args.insert(args.begin(), {"cloud", "assets", "--server", cloud.address(), "--appdata", dir.path(),
                                   "--secret-file", secretFile.file("dev-secret")});
        return runTessel(args);
    }
    // The secret lies in a folder of its own, apart from the app data the command writes its
    // assets to.
    testing_support::TempDir dir, secretFile;
    localcloud::LocalCloud cloud;
};

TEST_F(CloudAssetsCommand, PrintsNameSizeAndPathOfEachAsset) {
    // The empty string means no option. Both passes share one folder and one cloud, so the second
    // finds what the first downloaded.
    for (const char* option : {"", "--new"}) {
        SCOPED_TRACE(option);
        std::vector<std::string> args = {"levels/4.json", "a.png"};
        if (*option) args.insert(args.begin(), option);
        auto r = run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        // The names were given as levels/4.json, a.png; the lines come out the other way round, so
        // the output does not follow the argument order.
        EXPECT_EQ(r.out, "a.png 1234 " + dir.file("assets_service/a.png") + "\nlevels/4.json 2 " +
                             dir.file("assets_service/levels/4.json") + "\n");
        EXPECT_EQ(testing_support::readFile(dir.file("assets_service/levels/4.json")), "{}");
    }
    // Two runs of each service: the files were downloaded once.
    EXPECT_EQ(cloud.journal("/cdn/").size(), 2u);
    // One request on each route over the two passes: `--new` changes which service is asked.
    EXPECT_EQ(cloud.journal("/assets/2.0/asset").size(), 1u);
    EXPECT_EQ(cloud.journal("/apdrive/1/apps/tessel/assets").size(), 1u);
}

TEST_F(CloudAssetsCommand, AFailureIsToldWithItsCode) {
    auto r = run({"--new", "nothing-here"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("One or more of requested assets not found"), std::string::npos) << r.err;
    // A name that climbs out of the asset folder ends in the save error, with the same status as
    // an unknown asset.
    auto bad = run({"../escape"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("Unable to save file to device"), std::string::npos) << bad.err;
}

TEST_F(CloudAssetsCommand, WithoutNamesOrACloudItSaysWhatIsMissing) {
    // run() still supplies server and secret, so the names are all that is missing.
    EXPECT_EQ(run({}).status, 2);
    auto r = runTessel({"cloud", "assets", "--appdata", dir.path(), "a.png"}, {{"TESSEL_CLOUD_URL", "\x01"}});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--server"), std::string::npos) << r.err;
}

}  // namespace

// Its token comes from a development route: without the cloud's secret
// (none, or another cloud's) there is none, and it says why.
TEST_F(CloudAssetsCommand, WithoutTheCloudsSecretThereIsNoToken) {
    // Not through run(), which would supply the secret.
    auto none = runTessel({"cloud", "assets", "--server", cloud.address(), "--appdata", dir.path(), "a.png"},
                          {{"TESSEL_CLOUD_SECRET_FILE", "\x01"}});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("need its secret"), std::string::npos) << none.err;
    // This file can be read but holds a secret that is not the cloud's, so the cloud does the
    // refusing.
    testing_support::writeFile(secretFile.file("other"), std::string(64, 'a') + "\n");
    auto other = runTessel({"cloud", "assets", "--server", cloud.address(), "--appdata", dir.path(),
                            "--secret-file", secretFile.file("other"), "a.png"});
    EXPECT_EQ(other.status, 1);
    EXPECT_NE(other.err.find("refused the development secret"), std::string::npos) << other.err;
    auto missing = runTessel({"cloud", "assets", "--server", cloud.address(), "--appdata", dir.path(),
                              "--secret-file", secretFile.file("nothing"), "a.png"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("cannot read the development secret file"), std::string::npos) << missing.err;
    // Holds for all three attempts: without a token no file was fetched.
    EXPECT_TRUE(cloud.journal("/cdn/").empty());
}
