/*
 * Runs the tessel-cloud program as a child process and judges it from outside, by its first output
 * line, its HTTP replies, its log and its exit code. CloudProcess starts it and gives the address,
 * while a TempDir holds the state and the captured error output. Most tests read the secret the
 * program wrote, mint a token with it at /dev/tokens and use that token on the ordinary routes.
 * The secret can therefore be read only after the start, and a process is terminated before the
 * next one opens the same state folder.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

#include "testing/TempDir.h"
#include "testing/cloud/CloudProcess.h"
#include "testing/cloud/tests/CloudClient.h"

using localcloud::CloudProcess;
using localcloud_test::call;
using localcloud_test::Reply;
using nlohmann::json;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

const std::string kProgram = TESSEL_CLOUD_PROGRAM;

// The development secret header of a program run over that state folder.
std::string devSecret(const std::string& stateDir) {
    // Read from disk at each call, and only while a program is running or has run, since it is the
    // program that creates the file.
    std::string secret = readFile(stateDir + "/dev-secret");
    // The file ends in a newline, which must not end up inside the header line.
    if (!secret.empty() && secret.back() == '\n') secret.pop_back();
    return "X-Dev-Secret: " + secret;
}

// Tells whether a running program accepts a token: 200 if it does, 401 if it doesn't know it.
int echoStatus(const std::string& address, const std::string& token) {
    return call("GET", address + "/echo/1.0/x", "", {"X-Access-Token: " + token}).status;
}

}  // namespace

TEST(TesselCloudProgram, ServesKeepsItsStateAcrossARestartAndStopsOnSigterm) {
    TempDir dir;
    // Port 0 lets each run take a free port, so the address has to be asked of each process and
    // never carried over from the last.
    std::vector<std::string> args = {"--port", "0", "--state", dir.file("state")};
    std::string token;
    {
        CloudProcess cloud(kProgram, args, dir.file("err.log"));
        // The expression has to match the whole line, so anything printed besides the address
        // fails here too.
        EXPECT_THAT(cloud.address(), testing::MatchesRegex("http://127\\.0\\.0\\.1:[0-9]+"));
        Reply minted = call("POST", cloud.address() + "/dev/tokens", R"({"subject": "hand", "ttl": 600})",
                            {"Content-Type: application/json", devSecret(dir.file("state"))});
        ASSERT_EQ(minted.status, 200) << minted.body << minted.failure;
        token = json::parse(minted.body)["accessToken"];
        Reply echoed = call("GET", cloud.address() + "/echo/1.0/x", "", {"X-Access-Token: " + token});
        ASSERT_EQ(echoed.status, 200) << echoed.body;
        EXPECT_EQ(json::parse(echoed.body)["subject"], "hand");
        // The state is saved during this orderly stop, and the second run depends on it.
        EXPECT_EQ(cloud.terminate(SIGTERM), 0);
    }
    {
        CloudProcess cloud(kProgram, args, dir.file("err.log"));
        // This process never issued the token, so it can know it only from the state folder.
        EXPECT_EQ(echoStatus(cloud.address(), token), 200);
        // The second stop uses the other signal the program waits for; both must end in exit code
        // 0.
        EXPECT_EQ(cloud.terminate(SIGINT), 0);
    }
    // Both runs made this request with the same result, so the check holds whether the second run
    // extends the log or starts it anew.
    EXPECT_THAT(readFile(dir.file("err.log")), testing::HasSubstr("GET /echo/1.0/x -> 200"));
    // Requests are logged by path and status, and the token travelled in a header, so it must not
    // show up in the log.
    EXPECT_THAT(readFile(dir.file("err.log")), testing::Not(testing::HasSubstr(token)));
}

TEST(TesselCloudProgram, ACorruptStateFileIsSetAsideAndTheProgramStillStarts) {
    TempDir dir;
    std::vector<std::string> args = {"--port", "0", "--state", dir.file("state")};
    std::string token;
    {
        CloudProcess cloud(kProgram, args);
        token = json::parse(call("POST", cloud.address() + "/dev/tokens", "", {devSecret(dir.file("state"))}).body)
            ["accessToken"];
        // Only after a finished stop is tokens.json complete; the test cuts that text in half
        // below.
        ASSERT_EQ(cloud.terminate(), 0);
    }
    std::string kept = readFile(dir.file("state/tokens.json"));
    // Half of a JSON object lacks its closing brace, so the file can't be parsed at the next
    // start.
    writeFile(dir.file("state/tokens.json"), kept.substr(0, kept.size() / 2));
    CloudProcess cloud(kProgram, args, dir.file("err.log"));
    // The secret lives in its own file, so damage to tokens.json doesn't close the development
    // routes.
    EXPECT_EQ(call("GET", cloud.address() + "/dev/status", "", {devSecret(dir.file("state"))}).status, 200);
    EXPECT_EQ(echoStatus(cloud.address(), token), 401);  // its token went with the file
    // The damaged text is kept unchanged under another name, so it can still be examined by hand.
    EXPECT_EQ(readFile(dir.file("state/tokens.json.corrupt")), kept.substr(0, kept.size() / 2));
    EXPECT_THAT(readFile(dir.file("err.log")), testing::HasSubstr("set aside as"));
    EXPECT_EQ(cloud.terminate(), 0);
}

TEST(TesselCloudProgram, HelpAndBadArguments) {
    // CloudProcess takes the first output line as the address, which for --help is the first line
    // of the usage text.
    CloudProcess help(kProgram, {"--help"});
    EXPECT_THAT(help.address(), testing::StartsWith("usage: tessel-cloud"));
    // Waits without sending a signal, because the program has to end by itself here.
    EXPECT_EQ(help.waitForExit(), 0);
    // In turn: a port above 65535, a port that is no number, an unknown option, and an option
    // without its value.
    for (std::vector<std::string> bad : {std::vector<std::string>{"--port", "70000"}, {"--port", "x"}, {"--what"},
                                         {"--state"}}) {
        TempDir dir;
        // The program exits before it prints an address, and the constructor reports that by
        // throwing. Its message is still in the log afterwards.
        EXPECT_THROW(CloudProcess(kProgram, bad, dir.file("err.log")), std::runtime_error) << bad[0];
        EXPECT_THAT(readFile(dir.file("err.log")), testing::HasSubstr("tessel-cloud"));
    }
}

// A fresh program serves the channel at its own address, the files it is
// given and the game's hint video, with no set-up by hand; a restart on the
// same state points the channel at the new address.
TEST(TesselCloudProgram, StartsReadyForTheGameAndTheCli) {
    TempDir dir;
    std::filesystem::create_directories(dir.file("files"));
    writeFile(dir.file("files/remote_configuration_server.zip"), "packed tables");
    writeFile(dir.file("files/channel_levels.mp4"), "a clip");
    writeFile(dir.file("files/channel_levels.png"), "its picture");
    writeFile(dir.file("files/.hidden"), "not served");
    writeFile(dir.file("outside.txt"), "not served either");
    // The target exists, so the 404 expected for the link below comes from the refusal to follow
    // it out of the folder, not from a dangling link.
    std::filesystem::create_symlink(dir.file("outside.txt"), dir.file("files/link.txt"));
    const std::vector<std::string> args = {"--port", "0", "--state", dir.file("state"), "--files", dir.file("files")};
    // Run 0 begins with no state and run 1 with what run 0 saved, including addresses on the old
    // port. Both must meet the same expectations.
    for (int run = 0; run < 2; ++run) {
        CloudProcess cloud(kProgram, args, dir.file("err.log"));
        const std::string token =
            json::parse(call("POST", cloud.address() + "/dev/tokens", R"({"subject": "dev"})",
                             {"Content-Type: application/json", devSecret(dir.file("state"))})
                            .body)["accessToken"];
        Reply config =
            call("GET", cloud.address() + "/configuration/1.0/sessions/my", "", {"X-Access-Token: " + token});
        ASSERT_EQ(config.status, 200) << config.body;
        const json c = json::parse(config.body)["config"];
        EXPECT_EQ(c["channel.base_url"], cloud.address() + "/channel/1.2/") << run;
        EXPECT_EQ(c["channel.front_url"], cloud.address() + "/channelfront/1.2/cinemaPanel") << run;
        EXPECT_EQ(c["channel.sharing_url"], cloud.address() + "/channel/1.2/social/metadata/") << run;
        EXPECT_EQ(call("GET", cloud.address() + "/cdn/remote_configuration_server.zip").body, "packed tables");
        // This file was not put in the folder above; the program supplies it, so only the status
        // is compared.
        EXPECT_EQ(call("GET", cloud.address() + "/cdn/hint_video.mp4").status, 200);
        // The channel lists the clip the build made, at this run's address.
        Reply list = call("GET", cloud.address() + "/channel/1.2/content/videos?accessToken=" + token);
        ASSERT_EQ(list.status, 200) << list.body;
        const json videos = json::parse(list.body)["content"];
        // Still one entry in the second run: starting again on a saved list must not add the clip
        // twice.
        ASSERT_EQ(videos.size(), 1u) << list.body;
        EXPECT_EQ(videos[0]["id"], "levels-1");
        EXPECT_EQ(videos[0]["contentUrl"], cloud.address() + "/cdn/channel_levels.mp4");
        EXPECT_EQ(videos[0]["thumbnailUrl"], cloud.address() + "/cdn/channel_levels.png");
        EXPECT_EQ(call("GET", videos[0]["contentUrl"].get<std::string>()).body, "a clip");
        EXPECT_EQ(call("GET", cloud.address() + "/cdn/.hidden").status, 404);
        EXPECT_EQ(call("GET", cloud.address() + "/cdn/link.txt").status, 404);
        EXPECT_EQ(cloud.terminate(), 0);
    }
    // A list of other videos, set by hand, is kept at the next start.
    {
        CloudProcess cloud(kProgram, args, dir.file("err.log"));
        // The value is the whole document the videos route returns, with its own "content" array,
        // and not just the array.
        ASSERT_EQ(call("POST", cloud.address() + "/channel/dev/lists",
                       R"({"list": "content", "value": {"content": [{"id": "mine", "contentUrl": "http://v.test/m"}]}})",
                       {"Content-Type: application/json", devSecret(dir.file("state"))})
                      .status,
                  200);
        EXPECT_EQ(cloud.terminate(), 0);
    }
    {
        CloudProcess cloud(kProgram, args, dir.file("err.log"));
        const std::string token =
            json::parse(call("POST", cloud.address() + "/dev/tokens", R"({"subject": "dev"})",
                             {"Content-Type: application/json", devSecret(dir.file("state"))})
                            .body)["accessToken"];
        Reply list = call("GET", cloud.address() + "/channel/1.2/content/videos?accessToken=" + token);
        // The clip is still in the files folder, so a start that rebuilt the list regardless would
        // show levels-1 here.
        EXPECT_EQ(json::parse(list.body)["content"][0]["id"], "mine") << list.body;
        EXPECT_EQ(cloud.terminate(), 0);
    }
    // A folder that is not there is an error, not an empty cloud.
    EXPECT_THROW(CloudProcess(kProgram, {"--files", dir.file("nothing")}, dir.file("err2.log")), std::runtime_error);
    EXPECT_THAT(readFile(dir.file("err2.log")), testing::HasSubstr("no folder"));
}

// The program tells its development secret only through the file it writes
// (the state folder's, or --secret-file's); with neither, the development
// routes are closed to every caller and it says so.
TEST(TesselCloudProgram, TheDevelopmentSecretIsInTheFileItWrites) {
    TempDir dir;
    {
        CloudProcess cloud(kProgram, {"--port", "0", "--secret-file", dir.file("secret")},
                           dir.file("err.log"));
        std::string value = readFile(dir.file("secret"));
        // 64 characters and the newline that is removed next.
        ASSERT_EQ(value.size(), 65u);
        value.pop_back();
        // Without the header the route answers 403, where the ordinary routes answer 401 for a
        // token they don't accept.
        EXPECT_EQ(call("POST", cloud.address() + "/dev/tokens").status, 403);
        EXPECT_EQ(call("POST", cloud.address() + "/dev/tokens", "", {"X-Dev-Secret: " + value}).status, 200);
        EXPECT_EQ(cloud.terminate(), 0);
    }
    {
        CloudProcess cloud(kProgram, {"--port", "0"}, dir.file("err2.log"));
        EXPECT_EQ(call("GET", cloud.address() + "/dev/status").status, 403);
        EXPECT_EQ(cloud.terminate(), 0);
    }
    // Both logs are read after their programs have ended. The warning belongs to the run without a
    // secret file and must be absent from the other.
    EXPECT_THAT(readFile(dir.file("err2.log")), testing::HasSubstr("development routes are closed"));
    EXPECT_THAT(readFile(dir.file("err.log")), testing::Not(testing::HasSubstr("closed")));
}
