// The asset facade and both asset services against the local cloud: the
// cache, downloads that replace a copy only when whole, progress, refused
// names, and the failures of the metadata request.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "cloud/core/CloudRegistry.h"
#include "cloud/core/CloudServiceException.h"
#include "cloud/core/HttpClient.h"
#include "cloud/storage/Assets.h"
#include "cloud/storage/tests/StorageTestSupport.h"
#include "engine/io/FileSystem.h"
#include "testing/EventPump.h"
#include "testing/TempDir.h"
#include "testing/cloud/CdnService.h"
#include "testing/cloud/Sha1Hex.h"

namespace {

using namespace std::chrono_literals;
using localcloud::CdnService;
using localcloud::ScriptedAnswer;
using qcs::Assets;
using qcs::CloudServiceException;
using testing_support::pumpUntil;
using testing_support::readFile;

// Lets a test compare code and message after the call, and go on to check files and registry,
// instead of handling the exception in place.
struct Failure {
    int code = 0;  // 0: no failure
    std::string message;
};

// Runs the call and turns a CloudServiceException into a value. Other exception types pass through
// and fail the test, so a result with code 0 means that the call returned normally.
template <class Call>
Failure failureOf(Call call) {
    try {
        call();
        return {};
    } catch (const CloudServiceException& e) {
        return {e.getErrorCode(), e.what()};
    }
}

// What the callback forms posted, in order.
struct Posted {
    // Holds copies of the callback's arguments, which arrive as references, so the reports can be
    // compared after the load has ended.
    struct ProgressReport {
        std::map<std::string, std::string> loaded;
        std::vector<std::string> pending;
        double expected, done;
    };
    std::vector<ProgressReport> progress;
    bool success = false, error = false;
    std::map<std::string, std::string> paths;
    std::map<std::string, Assets::AssetInfo> records;
    std::vector<std::string> requested, failed;
    Assets::ErrorCode code = 0;
    std::string message;
    // Set by the progress callback when it runs after success or error was recorded;
    // loadWithCallbacks expects it to stay false.
    bool progressAfterOutcome = false;
    // Set when a callback runs on another thread than the one that called callbacks(), which is
    // the test's own thread.
    bool offMain = false;

    bool done() const { return success || error; }
};

// Ties the local cloud and the temporary app data of CloudFixture to the questions these tests
// ask: how many requests were made, which bytes lie on disk and which hash the registry holds. The
// callback helpers start a call, pump events until its outcome arrives and return what was posted.
class AssetsTest : public ::testing::Test, public storage_test::CloudFixture {
protected:
    CdnService& cdn() { return cloud.service<CdnService>(); }
    // Serves both for counting requests in the journal and for scripting answers. The old
    // service's request for the whole list goes to another path, "/assets/2.0/allassets", which
    // this does not return.
    std::string metadataPath(int implementation) const {
        return implementation == 1 ? "/apdrive/1/apps/app1/assets" : "/assets/2.0/asset";
    }
    // Counts the requests recorded under "/cdn/" since the journal was last cleared, so an
    // unchanged number shows that a load was served from the copies on disk.
    size_t downloads() { return cloud.journal("/cdn/").size(); }
    size_t metadataRequests(int implementation) { return cloud.journal(metadataPath(implementation)).size(); }
    // Reads the file directly instead of asking Assets, so a wrong answer from the cache look-up
    // cannot hide a wrong file.
    std::string copyOf(const std::string& name) { return readFile(appData.file("assets_service/" + name)); }
    // Opens a new CloudRegistry for each look-up; the key is "assets#" followed by the asset's
    // name.
    std::string registryHash(const std::string& name) { return qcs::CloudRegistry().read("assets#" + name); }

    void putChunked(const std::string& name, const std::string& bytes, size_t chunk, int64_t delayMs) {
        CdnService::Asset a;
        a.bytes = bytes;
        a.chunkBytes = chunk;
        a.chunkDelayMs = delayMs;
        cdn().put(name, a);
    }

    // Fills in the callbacks whose pointers are not null and returns the record they write to. The
    // lambdas share ownership of that record, so a callback that Assets keeps after the load can
    // still write to it. Call it on the main thread, since the thread that runs it is the one
    // offMain compares with.
    std::shared_ptr<Posted> callbacks(Assets::LoadSuccess* load, Assets::MetadataSuccess* metadata,
                                      Assets::Error* error, Assets::Progress* progress) {
        auto p = std::make_shared<Posted>();
        const std::thread::id main = std::this_thread::get_id();
        auto onMain = [p, main] {
            if (std::this_thread::get_id() != main) p->offMain = true;
        };
        if (load)
            *load = [p, onMain](const std::map<std::string, std::string>& paths) {
                onMain();
                p->success = true;
                p->paths = paths;
            };
        if (metadata)
            *metadata = [p, onMain](const std::map<std::string, Assets::AssetInfo>& records) {
                onMain();
                p->success = true;
                p->records = records;
            };
        if (error)
            *error = [p, onMain](const std::vector<std::string>& requested, const std::vector<std::string>& failed,
                                 Assets::ErrorCode code, const std::string& message) {
                onMain();
                p->error = true;
                p->requested = requested;
                p->failed = failed;
                p->code = code;
                p->message = message;
            };
        if (progress)
            *progress = [p, onMain](const std::map<std::string, std::string>& loaded,
                                    const std::vector<std::string>& pending, double expected, double done) {
                onMain();
                // Checked before the report is stored, so a report arriving after the outcome is
                // still kept and only the flag tells of its lateness.
                if (p->done()) p->progressAfterOutcome = true;
                p->progress.push_back({loaded, pending, expected, done});
            };
        return p;
    }
    std::shared_ptr<Posted> loadWithCallbacks(Assets& assets, const std::vector<std::string>& names,
                                              bool withProgress = true) {
        Assets::LoadSuccess ok;
        Assets::Error error;
        Assets::Progress progress;
        // Without progress, the Progress object keeps its default state and is passed to load as
        // it is.
        auto p = callbacks(&ok, nullptr, &error, withProgress ? &progress : nullptr);
        assets.load(names, ok, error, progress);
        EXPECT_TRUE(pumpUntil([&] { return p->done(); }));
        // The wait ends as soon as the outcome is in; a few more frames give a late progress
        // report the chance to arrive and be caught by the check below.
        testing_support::pumpFrames(3);
        EXPECT_FALSE(p->offMain);
        EXPECT_FALSE(p->progressAfterOutcome);
        return p;
    }
    // A null names pointer selects the overload that asks for the whole list, which is not the
    // same call as passing an empty list.
    std::shared_ptr<Posted> metadataWithCallbacks(Assets& assets, const std::vector<std::string>* names) {
        Assets::MetadataSuccess ok;
        Assets::Error error;
        auto p = callbacks(nullptr, &ok, &error, nullptr);
        if (names)
            assets.loadMetadata(*names, ok, error);
        else
            assets.loadMetadata(ok, error);
        EXPECT_TRUE(pumpUntil([&] { return p->done(); }));
        EXPECT_FALSE(p->offMain);
        return p;
    }

    // Base classes are constructed before members, so the fixture is ready when identity() runs
    // here. This reference keeps the identity alive while tests hand out the raw pointer.
    lang::Ptr<storage_test::AccountIdentity> account = identity("acc1");
};

// The behaviour both services share: 0 the old one, 1 the new one.
class EitherService : public AssetsTest, public ::testing::WithParamInterface<int> {
protected:
    // The test parameter is passed on unchanged as the implementation argument of Assets.
    int impl() const { return GetParam(); }
};

// Gives the instances the suffix Old or New, so a failing run names the service it concerns.
INSTANTIATE_TEST_SUITE_P(Services, EitherService, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) { return info.param == 1 ? "New" : "Old"; });

TEST_P(EitherService, AFirstLoadDownloadsEveryAssetOnceAndASecondLoadNone) {
    // The names cover a plain file, one in a subfolder that has to be created, and one with a
    // space that has to survive both the address and the path on disk.
    const std::map<std::string, std::string> bytes = {
        {"a.png", cloud_test::randomBytes(3000, 1)}, {"levels/4.json", "{\"level\":4}"}, {"b c", cloud_test::randomBytes(70000, 2)}};
    for (const auto& [name, b] : bytes) cdn().put(name, b);
    const std::vector<std::string> names = {"levels/4.json", "a.png", "b c"};
    Assets assets(account.get(), impl());
    const std::map<std::string, std::string> paths = assets.load(names);
    // The result is a map, so its order comes from the names and not from the order of the
    // request.
    EXPECT_EQ(paths, (std::map<std::string, std::string>{{"a.png", "assets_service/a.png"},
                                                         {"b c", "assets_service/b c"},
                                                         {"levels/4.json", "assets_service/levels/4.json"}}));
    // One metadata request covers the three names; the downloads are then one for each asset.
    EXPECT_EQ(metadataRequests(impl()), 1u);
    EXPECT_EQ(downloads(), 3u);
    for (const auto& [name, b] : bytes) {
        EXPECT_EQ(copyOf(name), b) << name;
        EXPECT_EQ(registryHash(name), localcloud::sha1Hex(b)) << name;
        EXPECT_EQ(assets.getCachedPath(name), "assets_service/" + name);
        EXPECT_EQ(assets.getCachedHash(name), localcloud::sha1Hex(b));
    }
    // Downloads carry no token.
    for (const auto& r : cloud.journal("/cdn/")) EXPECT_EQ(r.headerCount("X-Access-Token"), 0u);

    // A second facade (a later run) finds every copy current.
    Assets again(account.get(), impl());
    EXPECT_EQ(again.load(names), paths);
    EXPECT_EQ(metadataRequests(impl()), 2u);
    // Still the three downloads of the first load: the second facade asked for metadata again but
    // fetched no bytes.
    EXPECT_EQ(downloads(), 3u);
}

TEST_P(EitherService, ACopyNotCurrentIsDownloadedAgain) {
    cdn().put("a", "twelve bytes");
    Assets assets(account.get(), impl());
    assets.load({"a"});
    // One byte missing from the copy; then the right length without a registry hash.
    testing_support::writeFile(appData.file("assets_service/a"), "twelve byte");
    // The registry still holds the right hash at this point, so it is the length, 11 bytes against
    // 12 in the record, that gives the damaged copy away.
    assets.load({"a"});
    EXPECT_EQ(copyOf("a"), "twelve bytes");
    // An empty hash counts as none, so the copy is fetched again although its bytes are right.
    qcs::CloudRegistry().write("assets#a", "");
    assets.load({"a"});
    // One download for the first load, one for the short copy and one for the missing hash.
    EXPECT_EQ(downloads(), 3u);
    EXPECT_EQ(registryHash("a"), localcloud::sha1Hex("twelve bytes"));
}

TEST_P(EitherService, AFailedOrShortDownloadKeepsThePreviousCopyAndItsHash) {
    // Both versions are 12 bytes long, so the size check cannot tell them apart and only the hash
    // shows that the copy is out of date.
    const std::string v1 = "version one!", v2 = "version two!";
    cdn().put("a", v1);
    Assets assets(account.get(), impl());
    assets.load({"a"});
    cdn().put("a", v2);
    const std::string url = CdnService::url("a", cloud.address());
    // One way for a download to go wrong. "version six!" is 12 bytes as well, so the tampered
    // answer passes the size check and has to be stopped by the hash. The two services word a cut
    // connection differently, hence the choice in the last row.
    struct Case {
        const char* what;
        ScriptedAnswer answer;
        int code;
        std::string message;  // the start of it
    } cases[] = {
        {"404", ScriptedAnswer::code(404, "no such file"), 404, "Unable to load resource " + url + " : "},
        {"500", ScriptedAnswer::code(500, "oops"), 500, "Unable to load resource " + url + " : "},
        {"short", ScriptedAnswer::code(200, "version"), -1, "Incorrect file size"},
        {"long", ScriptedAnswer::code(200, v2 + std::string(100000, 'x')), -1, "Incorrect file size"},
        {"tampered", ScriptedAnswer::code(200, "version six!"), -1, "Incorrect file hash"},
        {"cut", ScriptedAnswer::cutConnection(), -1, impl() == 1 ? "HTTP Exception: " : "Unable to save file to device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Queues one answer for the one download of this pass; the load after the loop then
        // reaches the real asset.
        cloud.script("GET", "/cdn/a", {c.answer});
        const Failure f = failureOf([&] { assets.load({"a"}); });
        EXPECT_EQ(f.code, c.code);
        EXPECT_EQ(f.message.substr(0, c.message.size()), c.message) << f.message;
        EXPECT_EQ(copyOf("a"), v1);
        // Copy and hash must change together. As v1 and v2 have equal lengths, v2's hash beside
        // v1's bytes would describe a copy that is not there.
        EXPECT_EQ(registryHash("a"), localcloud::sha1Hex(v1));
        // No temporary file is left beside the copy.
        EXPECT_EQ(io::appDataFindFiles("assets_service", "", 1, false).size(), 1u);
    }
    // With the scripted answers used up, an ordinary load replaces the copy, which shows that the
    // failures left nothing behind that blocks a later attempt.
    assets.load({"a"});
    EXPECT_EQ(copyOf("a"), v2);
    EXPECT_EQ(registryHash("a"), localcloud::sha1Hex(v2));
}

TEST_P(EitherService, AFailedFirstDownloadLeavesNoCopy) {
    cdn().put("a", "twelve bytes");
    cloud.script("GET", "/cdn/a", {ScriptedAnswer::code(404, "gone")});
    Assets assets(account.get(), impl());
    EXPECT_EQ(failureOf([&] { assets.load({"a"}); }).code, 404);
    EXPECT_FALSE(io::fileExists(appData.file("assets_service/a")));
    // The look-up and the registry agree with the disk: after a failed first download there is
    // neither a path nor a hash.
    EXPECT_EQ(assets.getCachedPath("a"), "");
    EXPECT_EQ(registryHash("a"), "");
}

TEST_P(EitherService, ProgressOfACachedCopyAndAChunkedDownloadArrivesInOrder) {
    cdn().put("a", cloud_test::randomBytes(100, 3));
    // 50 bytes in chunks of 30 leave as 30 and then 20, with 200 ms between them, so the client
    // has a chance to report part of the download.
    putChunked("b", cloud_test::randomBytes(50, 4), 30, 200);
    Assets assets(account.get(), impl());
    // Stores "a" beforehand, so the load under test meets one current copy and one asset still to
    // be fetched.
    assets.load({"a"});

    auto p = loadWithCallbacks(assets, {"a", "b"});
    ASSERT_TRUE(p->success) << p->message;
    ASSERT_GE(p->progress.size(), 2u);
    const auto& first = p->progress.front();
    // The 100 bytes of the cached copy already count as done, yet this first report still lists
    // both names as pending; "a" appears as loaded from the next report on.
    EXPECT_EQ(first.done, 100);
    EXPECT_TRUE(first.loaded.empty());
    EXPECT_EQ(first.pending, (std::vector<std::string>{"a", "b"}));
    double last = 0;
    for (const auto& r : p->progress) {
        // The total is fixed from the start at 100 + 50 bytes and includes the cached copy.
        EXPECT_EQ(r.expected, 150);
        // Strictly greater, so a repeated report with an unchanged count fails as well.
        EXPECT_GT(r.done, last) << "progress only rises";
        last = r.done;
    }
    EXPECT_EQ(p->progress.back().done, 150);
    for (size_t i = 1; i < p->progress.size(); ++i) {
        // 130 and 150 as the two chunks arrive (or fewer reports when the
        // transport hands both over at once).
        EXPECT_TRUE(p->progress[i].done > 100 && p->progress[i].done <= 150) << p->progress[i].done;
        EXPECT_EQ(p->progress[i].loaded, (std::map<std::string, std::string>{{"a", "assets_service/a"}}));
        // "b" stays pending even in the report of 150 bytes; that it is finished is told by the
        // success callback's paths.
        EXPECT_EQ(p->progress[i].pending, (std::vector<std::string>{"b"}));
    }
    EXPECT_EQ(p->paths.size(), 2u);

    // A later load without a progress callback still reports to the stored one.
    const size_t before = p->progress.size();
    auto later = loadWithCallbacks(assets, {"a", "b"}, false);
    EXPECT_TRUE(later->success);
    EXPECT_GT(p->progress.size(), before);
}

TEST_P(EitherService, NamesThatClimbOutOfTheAssetFolderAreRefused) {
    // Puts the climbing name on the server, so the new service's metadata answer includes it and
    // the refusal has to come from the client. The other bad names are unknown to the server.
    cdn().put("../tessel.registry", "not a registry");
    cdn().put("ok", "fine");
    Assets assets(account.get(), impl());
    for (const std::string& name : {std::string("../tessel.registry"), std::string("/etc/passwd"), std::string("a\\..\\b"),
                                   std::string("x/../../y")}) {
        SCOPED_TRACE(name);
        const Failure f = failureOf([&] { assets.load({name}); });
        if (impl() == 1 && name != "../tessel.registry") {
            // The new service asks first; a name it does not know ends there.
            EXPECT_EQ(f.message, "One or more of requested assets not found");
        } else {
            EXPECT_EQ(f.message, "Unable to save file to device");
            EXPECT_EQ(f.code, -1);
        }
        EXPECT_EQ(assets.getCachedPath(name), "");
        EXPECT_EQ(assets.getCachedHash(name), "");
    }
    // The names are turned down before their bytes are requested, not after a download.
    EXPECT_EQ(downloads(), 0u);
    // Makes sure that the registry file exists on disk, so the look-up below has a real file
    // outside the asset folder that it must not report.
    qcs::CloudRegistry().write("assets#x", "h");
    // The registry exists one level up: the look-up still does not reach it.
    ASSERT_TRUE(io::fileExists(appData.file("tessel.registry")));
    EXPECT_EQ(assets.getCachedPath("../tessel.registry"), "");
    // The same facade still loads a good name after the refusals.
    EXPECT_EQ(assets.load({"ok"}).at("ok"), "assets_service/ok");
}

// Runs each failure through the throwing form and the callback form, which must agree on the
// message although the new service's callbacks use a code of their own.
TEST_P(EitherService, MetadataFailures) {
    cdn().put("a", "bytes");
    // The 401 row queues two answers, so a request repeated after the first is refused again.
    struct Case {
        const char* what;
        std::vector<ScriptedAnswer> answers;
        int code;
    } cases[] = {
        {"503", {ScriptedAnswer::code(503, "down")}, 503},
        {"401 twice", {ScriptedAnswer::code(401), ScriptedAnswer::code(401)}, 401},
        {"cut", {ScriptedAnswer::cutConnection()}, -1},
        {"bad body", {ScriptedAnswer::code(200, "<html>")}, -1},
        {"bad record", {ScriptedAnswer::code(200, R"({"assets":[{"name":"a"}],"failedAssets":[]})")}, -1},
    };
    Assets assets(account.get(), impl());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cloud.script("GET", metadataPath(impl()), c.answers);
        const Failure f = failureOf([&] { assets.load({"a"}); });
        EXPECT_EQ(f.code, c.code) << f.message;
        // The throwing load used up the scripted answers, so they are queued again for the
        // callback form.
        cloud.script("GET", metadataPath(impl()), c.answers);
        auto p = loadWithCallbacks(assets, {"a"});
        ASSERT_TRUE(p->error);
        EXPECT_EQ(p->requested, std::vector<std::string>{"a"});
        // The list of failed names stays empty because the metadata request itself failed and the
        // answer singled out no asset.
        EXPECT_TRUE(p->failed.empty());
        // The new service's callbacks fold these failures into -100, while its throwing form,
        // checked above, keeps the original code. The old service passes the same code through
        // both.
        EXPECT_EQ(p->code, impl() == 1 ? -100 : c.code);
        // A cut connection's text is the transport's; the rest must match exactly.
        if (std::string(c.what) != "cut") {
            EXPECT_EQ(p->message, f.message);
        }
    }
    EXPECT_EQ(downloads(), 0u);
}

TEST_P(EitherService, NoMetadataAnswerInTimeIsCodeMinusOne) {
    // The client gives up after half a second, long before the scripted ten minutes. The instance
    // is shared, so the time-out is put back once the load has returned.
    qcs::HttpClient::instance()->setDefaultTimeout(500);
    cloud.script("GET", metadataPath(impl()), {ScriptedAnswer::slow(10min)});
    Assets assets(account.get(), impl());
    const Failure f = failureOf([&] { assets.load({"a"}); });
    qcs::HttpClient::instance()->setDefaultTimeout(qcs::HttpClient::FALLBACK_TIMEOUT_MS);
    EXPECT_EQ(f.code, -1);
    // rfind with position 0 tries only the start of the string, which makes this a prefix check;
    // the text after it depends on the transport.
    EXPECT_EQ(f.message.rfind("HTTP Exception: ", 0), 0u) << f.message;
}

TEST_P(EitherService, MetadataQueriesTouchNoCache) {
    cdn().put("a", "bytes a");
    cdn().put("b", "bytes b");
    Assets assets(account.get(), impl());
    const std::vector<std::string> names = {"a"};
    auto named = metadataWithCallbacks(assets, &names);
    ASSERT_TRUE(named->success);
    EXPECT_EQ(named->records.size(), 1u);
    // "bytes a" is 7 bytes long; size and hash come from the record alone, as nothing is
    // downloaded.
    EXPECT_EQ(named->records.at("a").size, 7u);
    EXPECT_EQ(named->records.at("a").hash, localcloud::sha1Hex("bytes a"));
    auto all = metadataWithCallbacks(assets, nullptr);
    ASSERT_TRUE(all->success);
    EXPECT_EQ(all->records.size(), 2u);
    EXPECT_EQ(downloads(), 0u);
    // Not even the asset folder is created by a metadata query.
    EXPECT_FALSE(io::fileExists(appData.file("assets_service")));
}

// The new service downloads with the client's time-out (the old one with the
// HTTP layer's minute, too long for a test).
TEST_F(AssetsTest, ANewDownloadWithNoAnswerInTimeKeepsThePreviousCopy) {
    cdn().put("a", "version one!");
    Assets assets(account.get(), 1);
    assets.load({"a"});
    cdn().put("a", "version two!");
    // Set only after the first load, so that "version one!" is stored under the normal time-out.
    qcs::HttpClient::instance()->setDefaultTimeout(500);
    cloud.script("GET", "/cdn/a", {ScriptedAnswer::slow(10min)});
    const Failure f = failureOf([&] { assets.load({"a"}); });
    qcs::HttpClient::instance()->setDefaultTimeout(qcs::HttpClient::FALLBACK_TIMEOUT_MS);
    EXPECT_EQ(f.code, -1);
    EXPECT_EQ(f.message.rfind("HTTP Exception: ", 0), 0u) << f.message;
    EXPECT_EQ(copyOf("a"), "version one!");
    EXPECT_EQ(registryHash("a"), localcloud::sha1Hex("version one!"));
    // The single file found is the old copy; the abandoned download left no partial file beside
    // it.
    EXPECT_EQ(io::appDataFindFiles("assets_service", "", 1, false).size(), 1u);
}

TEST_F(AssetsTest, TheNewServiceStopsAtFailedAssetsBeforeAnyDownload) {
    cdn().put("a", "bytes a");
    Assets assets(account.get(), 1);
    // "a" could be loaded, but one failed name stops the whole call, so the journal shows no
    // download at the end.
    const Failure f = failureOf([&] { assets.load({"a", "missing"}); });
    EXPECT_EQ(f.code, -1);
    EXPECT_EQ(f.message, "One or more of requested assets not found");

    auto p = loadWithCallbacks(assets, {"a", "missing"});
    ASSERT_TRUE(p->error);
    EXPECT_EQ(p->requested, (std::vector<std::string>{"a", "missing"}));
    EXPECT_EQ(p->failed, std::vector<std::string>{"missing"});
    EXPECT_EQ(p->code, -1);
    // The callback form words this failure differently from the exception above, and its code is
    // -1, not the -100 given for a failed metadata request.
    EXPECT_EQ(p->message, "Assets not found");

    const std::vector<std::string> names = {"missing"};
    auto m = metadataWithCallbacks(assets, &names);
    ASSERT_TRUE(m->error);
    EXPECT_EQ(m->failed, std::vector<std::string>{"missing"});
    EXPECT_EQ(m->code, -1);
    EXPECT_EQ(downloads(), 0u);
    // The 404 of the metadata answer was read, not failed on.
    for (const auto& r : cloud.journal("/apdrive/")) EXPECT_EQ(r.status, 404);
}

TEST_F(AssetsTest, TheNewServiceReadsA404LikeA200AndNeedsFailedAssets) {
    Assets assets(account.get(), 1);
    // One answer for each of the three loads below: a 404 whose body is not JSON, a 200 without
    // "failedAssets", and a 404 with both arrays.
    cloud.script("GET", "/apdrive/1/apps/app1/assets",
                 {ScriptedAnswer::code(404, "not json"), ScriptedAnswer::code(200, R"({"assets":[]})"),
                  ScriptedAnswer::code(404, R"({"assets":[],"failedAssets":[]})")});
    // The complaint is about the body and not the status, so a 404 does go through the parser.
    EXPECT_EQ(failureOf([&] { assets.load({"a"}); }).message, "Could not parse Asset info response from server");
    EXPECT_EQ(failureOf([&] { assets.load({"a"}); }).message,
              "Could not parse failed Asset info response from server");
    // "a" is in neither array, and the new service takes that as nothing to load and not as an
    // error; the old service refuses such a gap.
    EXPECT_TRUE(assets.load({"a"}).empty());
}

TEST_F(AssetsTest, TheNewServiceLoadsWhatTheAnswerHoldsAndAnEmptyListAsksForAll) {
    cdn().put("a", "bytes a");
    cdn().put("b", "bytes b");
    Assets assets(account.get(), 1);
    const auto paths = assets.load({});
    EXPECT_EQ(paths.size(), 2u);
    auto requests = cloud.journal("/apdrive/");
    ASSERT_EQ(requests.size(), 1u);
    // An empty list sends no name filter at all, and the server answers with both assets.
    EXPECT_EQ(requests[0].query, "");
    EXPECT_EQ(copyOf("b"), "bytes b");
}

TEST_F(AssetsTest, TheOldServiceRefusesANameTheAnswerLeftOut) {
    cdn().put("a", "bytes a");
    Assets assets(account.get(), 0);
    const Failure f = failureOf([&] { assets.load({"a", "missing"}); });
    // The gap shows only when the turn of "missing" comes, and it gives the same message as a
    // refused name.
    EXPECT_EQ(f.message, "Unable to save file to device");
    EXPECT_EQ(copyOf("a"), "bytes a") << "the assets before it are done";
    EXPECT_EQ(downloads(), 1u);
    auto requests = cloud.journal("/assets/2.0/asset");
    ASSERT_EQ(requests.size(), 1u);
    // Each name is a parameter of its own under the repeated key assetNames, in the order of the
    // call.
    EXPECT_EQ(requests[0].query, "assetNames=a&assetNames=missing");
}

TEST_F(AssetsTest, TheOldServicesCallbacksCarryTheFailuresOwnCode) {
    cdn().put("a", "bytes a");
    Assets assets(account.get(), 0);
    cloud.script("GET", "/cdn/a", {ScriptedAnswer::code(404, "")});
    auto p = loadWithCallbacks(assets, {"a"});
    ASSERT_TRUE(p->error);
    EXPECT_EQ(p->code, 404);
    // With no names, the old service uses a separate path, so the failure is scripted there.
    cloud.script("GET", "/assets/2.0/allassets", {ScriptedAnswer::code(503, "down")});
    auto all = metadataWithCallbacks(assets, nullptr);
    ASSERT_TRUE(all->error);
    EXPECT_TRUE(all->requested.empty());
    EXPECT_TRUE(all->failed.empty());
    EXPECT_EQ(all->code, 503);
    // The message is the body of the failed answer, handed on unchanged.
    EXPECT_EQ(all->message, "down");
}

TEST_F(AssetsTest, TheFacadeChoosesItsServiceAndRefusesANullIdentity) {
    const Failure none = failureOf([] { Assets assets(nullptr, 0); });
    EXPECT_EQ(none.code, -1);
    EXPECT_EQ(none.message, "Assets::Assets: Invalid 'identity' parameter.");
    cdn().put("a", "bytes a");
    // Only 1 selects the new service; 0 and the unknown values 2 and -1 fall to the old one.
    for (int implementation : {0, 1, 2, -1}) {
        // Limits the count below to this pass. The passes after the first find "a" already stored
        // but still make one metadata request.
        cloud.clearJournal();
        Assets assets(account.get(), implementation);
        assets.load({"a"});
        EXPECT_EQ(cloud.journal(implementation == 1 ? "/apdrive/" : "/assets/").size(), 1u) << implementation;
    }
}

TEST_F(AssetsTest, TheCachedHashNeedsTheCopy) {
    Assets assets(account.get(), 0);
    // A registry entry without a file on disk must not be reported as a cached hash.
    qcs::CloudRegistry().write("assets#gone", "h");
    EXPECT_EQ(assets.getCachedHash("gone"), "");
    // No load has run in this test, so the folder has to be made before a file can be written into
    // it.
    io::createDirectory(appData.file("assets_service"), false);
    testing_support::writeFile(appData.file("assets_service/gone"), "x");
    // "h" is not the hash of "x": the look-up returns the registry's entry once the file exists
    // and does not check the bytes.
    EXPECT_EQ(assets.getCachedHash("gone"), "h");
}


// Assets that must come whole from the service may not travel over plain
// http, except from this machine; others may.
TEST_F(AssetsTest, PlainHttpToAnotherHostIsRefusedWhenTheFacadeSaysSo) {
    cdn().put("a", "bytes a");
    const std::string hash = localcloud::sha1Hex("bytes a");
    // The .invalid domain is reserved and never resolves, so the first row's message shows that
    // the address itself was refused, not that a connection failed. The next two rows keep the ban
    // but name this machine, by number and by name; the last one lifts it.
    const struct {
        std::string url;
        bool plainHttpAllowed;
        const char* failure;  // "" when the copy is made
    } cases[] = {
        {"http://assets.example.invalid/a", false, "Insecure asset address"},
        {"http://127.0.0.1:" + std::to_string(cloud.port()) + "/cdn/a", false, ""},
        {"http://localhost:" + std::to_string(cloud.port()) + "/cdn/a", false, ""},
        {"http://127.0.0.1:" + std::to_string(cloud.port()) + "/cdn/a", true, ""},
    };
    for (const auto& c : cases) {
        // Takes away the copy of the row before, so each row has to fetch the asset itself;
        // removing a file that does not exist is no error.
        std::filesystem::remove(appData.file("assets_service/a"));
        const nlohmann::json listing = {
            {"assets", {{{"name", "a"}, {"hash", hash}, {"url", c.url}, {"size", 7}}}}};
        // Replaces the service's own listing, so the address under test is the row's; the hash and
        // the size of 7 match the real asset and let the permitted rows finish.
        cloud.script("GET", "/assets/2.0/asset", {ScriptedAnswer::code(200, listing.dump())});
        const size_t before = downloads();
        Assets assets(account.get(), 0);
        // Set before load, on a facade made for this row alone, so the setting does not carry over
        // to the next row.
        assets.setPlainHttpAllowed(c.plainHttpAllowed);
        const Failure f = failureOf([&] { assets.load({"a"}); });
        EXPECT_EQ(f.message, c.failure) << c.url;
        // Looks at the first character, so an empty text selects the branch that expects a
        // finished copy.
        if (*c.failure) {
            EXPECT_EQ(downloads(), before) << c.url;
            EXPECT_FALSE(std::filesystem::exists(appData.file("assets_service/a")));
        } else {
            EXPECT_EQ(copyOf("a"), "bytes a") << c.url;
        }
    }
}

}  // namespace
