/*
 * Checks what a LocalCloud keeps on disk and how it behaves when that state is reloaded, damaged,
 * contested or reset. The tests run several clouds in turn, or at once, on one temporary state
 * folder, and read the JSON files there directly. A small notes service supplies state of its own
 * beside the tokens and the clock offset. Scopes matter: a cloud also saves when it stops or is
 * destroyed, so closing a block is what hands its state to the next cloud.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "testing/LogCapture.h"
#include "testing/TempDir.h"
#include "testing/cloud/DevelopmentRoute.h"
#include "testing/cloud/LocalCloud.h"
#include "testing/cloud/tests/CloudClient.h"
#include "testing/cloud/tests/FunctionService.h"

using namespace std::chrono_literals;
using localcloud::CloudAnswer;
using localcloud::CloudContext;
using localcloud::CloudRecord;
using localcloud::LocalCloud;
using localcloud_test::call;
using localcloud_test::FunctionService;
using nlohmann::json;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

// "notes": POST /notes/{key} keeps the body under the key, GET gives it.
std::unique_ptr<FunctionService> notes() {
    auto service = std::make_unique<FunctionService>("notes");
    // Moving the unique_ptr into the cloud does not move the object itself, so this pointer stays
    // good for the handlers as long as the cloud keeps the service.
    FunctionService* self = service.get();
    service->route("POST", "/notes/{key}", [self](const CloudRecord& r, CloudContext& c) {
        self->set(c.param("key"), r.body);
        // Reports that the kept data differs, so that it is saved with this request and not only
        // at shutdown.
        c.changed();
        return CloudAnswer::json({{"kept", c.param("key")}});
    });
    service->route("GET", "/notes/{key}", [self](const CloudRecord&, CloudContext& c) {
        return CloudAnswer::text(200, self->get(c.param("key")));
    });
    return service;
}

// Points at a subfolder that the test does not create; the cloud makes it when it needs it.
LocalCloud::Options in(const TempDir& dir) {
    LocalCloud::Options options;
    options.stateDir = dir.file("state");
    return options;
}

mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    // Drops the file type bits, so a regular file with mode 0100600 compares equal to 0600.
    return st.st_mode & 07777;
}

}  // namespace

TEST(LocalCloudState, StateAndTokensSurviveARestart) {
    TempDir dir;
    std::string token;
    {
        LocalCloud cloud(in(dir));
        cloud.addService(notes());
        cloud.start();
        token = cloud.tokens().issue("access", "dev1", 0, 3600s).value;
        ASSERT_EQ(call("POST", cloud.address() + "/notes/k1", "first note").status, 200);
        // Saved after the request, while the cloud still runs.
        EXPECT_EQ(json::parse(readFile(dir.file("state/notes.json")))["k1"], "first note");
        // Comes after the last request, so the offset has to reach the disk by the time the block
        // ends.
        cloud.advanceClock(120s);
    }
    EXPECT_EQ(modeOf(dir.file("state/notes.json")), 0600u);
    EXPECT_EQ(modeOf(dir.file("state/tokens.json")), 0600u);
    // The token's value must not appear in the file, yet the restarted cloud below still accepts
    // that token.
    EXPECT_EQ(readFile(dir.file("state/tokens.json")).find(token), std::string::npos);

    LocalCloud again(in(dir));
    again.addService(notes());
    again.start();
    EXPECT_EQ(call("GET", again.address() + "/notes/k1").body, "first note");
    EXPECT_EQ(call("GET", again.address() + "/echo/1.0/x", "", {"X-Access-Token: " + token}).status, 200);
    // The offset is in milliseconds: 120 s gives 120'000. The token had 3600 s to live, so it
    // outlasts the jump.
    EXPECT_EQ(again.clockOffset(), 120'000);
}

TEST(LocalCloudState, BadStateFilesAreSetAsideAndTheCloudStartsAnyway) {
    TempDir dir;
    {
        // The first run leaves good files behind, so each case below damages one file while the
        // others stay readable.
        LocalCloud cloud(in(dir));
        cloud.addService(notes());
        cloud.start();
        call("POST", cloud.address() + "/notes/k", "v");
        cloud.advanceClock(5s);
    }
    struct Case {
        const char* file;
        const char* bytes;
    } cases[] = {
        {"notes", "{\"k\": \"v"},    // cut short
        {"notes", "[1, 2]"},         // JSON, but not what the service keeps
        {"tokens", "not json at all"},
        {"tokens", "{\"tokens\": {}}"},
        {"dev", "{\"clockOffsetMs\": \"soon\"}"},
    };
    for (const Case& c : cases) {
        std::string path = dir.file(std::string("state/") + c.file + ".json");
        writeFile(path, c.bytes);
        testing_support::LogCapture log;
        LocalCloud cloud(in(dir));
        cloud.addService(notes());
        ASSERT_NO_THROW(cloud.start()) << c.file << " " << c.bytes;
        // The damaged bytes are kept unchanged next to the original name, so nothing is lost by
        // starting afresh.
        EXPECT_EQ(readFile(path + ".corrupt"), c.bytes);
        EXPECT_TRUE(log.contains("set aside")) << c.file;
        EXPECT_EQ(call("GET", cloud.address() + "/dev/status", "",
                       {std::string(localcloud::kDevSecretHeader) + ": " + cloud.devSecret()})
                      .status,
                  200);
        cloud.stop();
        // Saved afresh on the way out: the next start finds good files.
        LocalCloud next(in(dir));
        next.addService(notes());
        // Opened after the first start has logged its message, so only what the next start logs
        // counts here.
        testing_support::LogCapture quiet;
        next.start();
        EXPECT_FALSE(quiet.contains("set aside")) << c.file;
    }
}

// Two clouds share one folder, but only the first holds the port. The failed one may have loaded
// the state, and must not write that older view back when it is destroyed.
TEST(LocalCloudState, ACloudThatCouldNotBindNeverOverwritesTheState) {
    TempDir dir;
    LocalCloud running(in(dir));
    running.start();
    running.tokens().issue("access", "a", 0, 3600s);
    running.saveState();
    {
        LocalCloud::Options options = in(dir);
        options.port = running.port();
        LocalCloud second(options);
        EXPECT_THROW(second.start(), std::runtime_error);
        // Issued after the second cloud has failed. If its destructor saved, the file would fall
        // back to one token and the count below would show it.
        running.tokens().issue("access", "b", 0, 3600s);
        running.saveState();
    }  // the second one goes away holding only the first token
    EXPECT_EQ(json::parse(readFile(dir.file("state/tokens.json")))["tokens"].size(), 2u);
}

TEST(LocalCloudState, ResetForgetsEverythingAndSavesThat) {
    TempDir dir;
    LocalCloud cloud(in(dir));
    cloud.addService(notes());
    cloud.start();
    std::string token = cloud.tokens().issue("access", "a", 0, 3600s).value;
    call("POST", cloud.address() + "/notes/k", "v");
    // Never requested, so one scripted answer would be left if reset() did not drop it.
    cloud.script("GET", "/x", {localcloud::ScriptedAnswer::code(500)});
    cloud.advanceClock(10s);
    cloud.reset();
    // Looked at before the GET below, which would itself add a journal record.
    EXPECT_TRUE(cloud.journal().empty());
    EXPECT_EQ(cloud.scriptedLeft(), 0u);
    EXPECT_EQ(cloud.clockOffset(), 0);
    EXPECT_FALSE(cloud.tokens().check(token, "access").has_value());
    EXPECT_EQ(call("GET", cloud.address() + "/notes/k").body, "");
    // Nothing to keep: the old files are gone, so a restart cannot bring them back.
    struct stat st {};
    EXPECT_NE(::stat(dir.file("state/notes.json").c_str(), &st), 0);
    EXPECT_NE(::stat(dir.file("state/dev.json").c_str(), &st), 0);
    // Unlike the other two, the token file stays, with an empty list in it.
    EXPECT_EQ(json::parse(readFile(dir.file("state/tokens.json")))["tokens"].size(), 0u);
}
