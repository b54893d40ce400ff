/*
 * Drives a disk cache of downloaded URLs against local HTTP servers. A load queues work, the
 * outcome arrives as a LOADED event while the test pumps, and the test then looks at the path or
 * data handed out, the files in the cache folder and the requests the server saw. The fixture
 * points the process-wide cache root at a temporary folder, so its caches must be gone before the
 * root is put back. Later tests plant symbolic links where the cache reads or writes, and destroy
 * a cache in the middle of a download.
 */
#include <atomic>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <sys/time.h>
#include <utility>
#include <vector>

#include "cloud/core/ContentCache.h"
#include "cloud/core/HttpDataWriter.h"
#include "cloud/core/tests/CloudTestSupport.h"
#include "engine/io/AppFolders.h"
#include "engine/io/OutputStream.h"
#include "engine/lang/event/Events.h"
#include "engine/util/SHA1.h"
#include "testing/EventPump.h"
#include "testing/HttpTestServer.h"
#include "testing/LogCapture.h"
#include "testing/TempDir.h"
#include "testing/cloud/ContentService.h"
#include "testing/cloud/LocalCloud.h"

namespace {

using namespace std::chrono_literals;
using localcloud::ContentService;
using localcloud::LocalCloud;
using localcloud::ScriptedAnswer;
using qcs::ContentCache;
using testing_support::pumpUntil;
namespace fs = std::filesystem;

// The cache's folder below the cache root. make() and cachedFile() both build on it, so the paths
// the tests expect match the ones the cache uses.
const char* const FOLDER = "quilmAdsCache";
constexpr uint32_t MB = 1024 * 1024;

// Calls the static function directly, so no cache or server is needed. "page.html5x" gives nothing
// because "html5x" has six characters, and "a.m-4" because of the hyphen. A query or fragment is
// cut off before the last dot is looked for: "clip.mp4?t=1.5&x=..%2F" gives "mp4", not something
// taken from "1.5" or "..".
TEST(ContentCacheNameTest, TheExtensionIsOneToFourLettersOrDigitsAfterTheLastDot) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"photo.jpeg", "jpeg"},
        {"clip.mp4", "mp4"},
        {"data.json", "json"},
        {"page.html5x", ""},
        {"no-dot", ""},
        {"a.b/c", ""},  // would put a folder into the name
        {"https://cdn.example/clip.MP4", "MP4"},
        {"https://cdn.example/clip", ""},  // the host's dot
        {"https://cdn.example/clip.mp4?t=1.5&x=..%2F", "mp4"},
        {"https://cdn.example/clip.mp4#t=1.5", "mp4"},
        {"https://cdn.example/a.m-4", ""},
        {"trailing.", ""},
        {"a.b c", ""},
    };
    for (const auto& [name, extension] : cases) EXPECT_EQ(ContentCache::fileExtension(name), extension) << name;
}

// An empty second argument takes the extension from the URL, while a given one replaces it. A
// given one that does not qualify leaves the bare hash and does not fall back to the URL: "../x"
// yields no ".mp4", although the URL has one. In the last case the last dot belongs to "..", and
// the "/c" after it is no extension.
TEST(ContentCacheNameTest, AFileNameIsTheHashOfTheUrlAndASafeExtension) {
    const std::string url = "https://cdn.example/ads/clip.mp4?sig=abc";
    const std::string hash = util::sha1Hex(url);
    EXPECT_EQ(hash.size(), 40u);
    EXPECT_EQ(ContentCache::fileName(url, ""), hash + ".mp4");
    EXPECT_EQ(ContentCache::fileName(url, "webm"), hash + ".webm");
    EXPECT_EQ(ContentCache::fileName(url, "../x"), hash);
    EXPECT_EQ(ContentCache::fileName(url, "a/b"), hash);
    EXPECT_EQ(ContentCache::fileName("https://cdn.example/x.b/../../c", ""), util::sha1Hex("https://cdn.example/x.b/../../c"));
}

// A cache root in a temporary folder, a local cloud with the content
// service, and every LOADED event of the caches made with make().
class ContentCacheTest : public ::testing::Test {
protected:
    // The old root is read in the initializer, before the body replaces it. Read afterwards, it
    // would be the temporary folder, and the destructor would restore that.
    ContentCacheTest() : m_savedRoot(io::getCacheRoot()) {
        io::setCacheRoot(root.path() + "/");
        auto service = std::make_unique<ContentService>();
        // Taken before the move, which leaves the local pointer empty. The cloud owns the service
        // from then on.
        content = service.get();
        cloud.addService(std::move(service));
        cloud.start();
    }
    ~ContentCacheTest() override {
        // The order matters. Destroying a cache does not wait for its running work, so that work
        // is waited for before the cache root changes and the temporary folder is removed.
        caches.clear();
        ContentCache::waitForReleasedCaches();
        io::setCacheRoot(m_savedRoot);
    }

    // Listens before the caller can start a load, so no event is missed. Caches and links are
    // pushed together and share an index, which drop() relies on. The returned reference stays
    // good when the vector grows, because the cache itself lives on the heap.
    ContentCache& make(uint32_t maxBytes = 10 * MB) {
        caches.push_back(std::make_unique<ContentCache>(FOLDER, maxBytes));
        links.push_back(lang::event::listen(caches.back()->LOADED,
                                            [this](const std::string& url, bool ok) { events.emplace_back(url, ok); }));
        return *caches.back();
    }
    // Ends a cache as a restart would.
    void drop(ContentCache& cache) {
        // Found by address, then removed from both vectors at the same index to keep them paired.
        // The caller's reference is dangling afterwards.
        for (size_t i = 0; i < caches.size(); ++i)
            if (caches[i].get() == &cache) {
                caches.erase(caches.begin() + long(i));
                links.erase(links.begin() + long(i));
                return;
            }
    }

    std::string url(const std::string& name) const { return cloud.address() + ContentService::path(name); }
    // An empty name gives the folder itself, which the tests use to create or list it.
    std::string cachedFile(const std::string& name) const { return root.file(std::string(FOLDER) + "/" + name); }
    // Counts all events since the last clear, not new ones: a second load after a first one needs
    // waitForEvents(2). Events beyond n do not fail the wait.
    bool waitForEvents(size_t n) {
        return pumpUntil([&] { return events.size() >= n; });
    }
    // Counts what reached the server, which is how the tests tell a download from a file served
    // from disk.
    size_t requests(const std::string& name) const { return cloud.journal(ContentService::path(name)).size(); }
    // The names in the cache's folder, sorted.
    std::vector<std::string> folderNames() const {
        std::vector<std::string> names;
        // A cache that has stored nothing may have no folder yet. Iterating over a missing folder
        // would throw, so that case reads as empty.
        if (!fs::exists(cachedFile(""))) return names;
        for (const auto& e : fs::directory_iterator(cachedFile(""))) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    testing_support::TempDir root;
    LocalCloud cloud;
    // Not owned; it points into the cloud, and the tests use it to add and remove content.
    ContentService* content = nullptr;
    std::vector<std::unique_ptr<ContentCache>> caches;
    std::vector<lang::Ptr<lang::event::Link>> links;
    // URL and success of each event in order of arrival, from all caches made by make(). Tests
    // that loop over cases clear it at the start of a round so that their counts begin at zero.
    std::vector<std::pair<std::string, bool>> events;

private:
    std::string m_savedRoot;
};

// The second half proves that the file comes from disk: the first cache is dropped and the content
// removed from the server, so another request could not bring the bytes back.
TEST_F(ContentCacheTest, AFileIsStoredUnderItsHashAndARestartServesItWithoutARequest) {
    content->put("clip", "video bytes");
    ContentCache& cache = make();
    cache.setHeaders({"X-Ad-Client: tessel"});
    cache.load(url("clip"), "mp4");
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(events[0], std::make_pair(url("clip"), true));

    // The extension passed to load() ends up in the name, since this URL has none of its own.
    const std::string name = util::sha1Hex(url("clip")) + ".mp4";
    EXPECT_EQ(folderNames(), std::vector<std::string>{name});
    EXPECT_EQ(testing_support::readFile(cachedFile(name)), "video bytes");
    EXPECT_EQ(cache.getLocalPath(url("clip")), cachedFile(name));
    ASSERT_EQ(requests("clip"), 1u);
    EXPECT_EQ(cloud.journal(ContentService::path("clip"))[0].header("X-Ad-Client"), "tessel");

    drop(cache);
    content->remove("clip");
    ContentCache& again = make();
    again.load(url("clip"), "mp4");
    // Two, because the first cache's event is still in the list.
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(events[1], std::make_pair(url("clip"), true));
    EXPECT_EQ(again.getLocalPath(url("clip")), cachedFile(name));
    EXPECT_EQ(requests("clip"), 1u);
}

// Users are counted per load, not per URL. The second load joins the running transfer but gets its
// own event and needs its own release, so the path outlives the first release and goes with the
// second.
TEST_F(ContentCacheTest, TwoLoadsOfOneUrlMakeOneTransferAndTwoEventsAndNeedTwoReleases) {
    content->put("a.png", "png bytes");
    // The first transfer is still running when the second load comes.
    cloud.script("GET", ContentService::path("a.png"), {ScriptedAnswer::slow(200ms)});
    ContentCache& cache = make();
    cache.load(url("a.png"), "");
    cache.load(url("a.png"), "");
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(events, (std::vector<std::pair<std::string, bool>>{{url("a.png"), true}, {url("a.png"), true}}));
    EXPECT_EQ(requests("a.png"), 1u);

    const std::string local = cachedFile(util::sha1Hex(url("a.png")) + ".png");
    cache.release(url("a.png"));
    EXPECT_EQ(cache.getLocalPath(url("a.png")), local);
    cache.release(url("a.png"));
    EXPECT_EQ(cache.getLocalPath(url("a.png")), "");
    // Forgotten, not deleted.
    EXPECT_TRUE(fs::exists(local));
}

// Taking the data counts as the release: after the one load is used up, a second take returns an
// empty string.
TEST_F(ContentCacheTest, TakeDataGivesTheWholeFileOnceAndReleases) {
    // Larger than one read of the stream.
    const std::string bytes = cloud_test::randomBytes(3 * MB + 17, 7);
    content->put("creative.html", bytes, "text/html");
    ContentCache& cache = make();
    cache.load(url("creative.html"));
    ASSERT_TRUE(waitForEvents(1));
    ASSERT_TRUE(events[0].second);
    const std::string taken = cache.takeData(url("creative.html"));
    EXPECT_EQ(taken.size(), bytes.size());
    // Compared as a bool, so a failure does not print two strings of three megabytes each.
    EXPECT_TRUE(taken == bytes);
    EXPECT_EQ(cache.takeData(url("creative.html")), "");
}

// Asking for the path before the file is there returns an empty string and also gives up that
// load's use. The download still finishes and reports success, and its file stays on disk, so the
// later load succeeds without a second request.
TEST_F(ContentCacheTest, ALocalPathAskedForDuringTheDownloadDropsTheUserAndALaterLoadRestoresIt) {
    content->put("b.jpg", "jpeg");
    cloud.script("GET", ContentService::path("b.jpg"), {ScriptedAnswer::slow(200ms)});
    ContentCache& cache = make();
    cache.load(url("b.jpg"), "");
    EXPECT_EQ(cache.getLocalPath(url("b.jpg")), "");
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_TRUE(events[0].second);
    // The one user is gone; the finished download does not bring the URL back.
    EXPECT_EQ(cache.getLocalPath(url("b.jpg")), "");

    cache.load(url("b.jpg"), "");
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(cache.getLocalPath(url("b.jpg")), cachedFile(util::sha1Hex(url("b.jpg")) + ".jpg"));
    EXPECT_EQ(requests("b.jpg"), 1u);
}

// Twelve files of 1 MB against a limit of 10 MB mean that two must go. u0 and u1 are in use and u2
// is already asked for, so the oldest files left, u3 and u4, are removed although u0 to u2 are
// older.
TEST_F(ContentCacheTest, ATwelveMegabyteFolderIsTrimmedUnderTheLimitKeepingFilesInUse) {
    // Twelve cached files of 1 MB, u0 the oldest.
    fs::create_directories(cachedFile(""));
    std::vector<std::string> files;
    // Starts 10000 seconds back and steps by 10, so even the last file, at base + 110, is older
    // than anything written during the test, and the age order does not depend on how fast the
    // files were written.
    const time_t base = time(nullptr) - 10000;
    for (int i = 0; i < 12; ++i) {
        const std::string name = ContentCache::fileName(url("u" + std::to_string(i) + ".bin"), "");
        files.push_back(name);
        testing_support::writeFile(cachedFile(name), std::string(MB, char('a' + i)));
        const timeval times[2] = {{base + i * 10, 0}, {base + i * 10, 0}};
        ASSERT_EQ(utimes(cachedFile(name).c_str(), times), 0);
    }
    content->put("new.bin", std::string(MB / 2, 'n'));
    ContentCache& cache = make(10 * MB);
    // u0 and u1 are held; u2's task waits behind the new download, which trims.
    cache.load(url("u0.bin"), "");
    cache.load(url("u1.bin"), "");
    cache.load(url("new.bin"), "");
    cache.load(url("u2.bin"), "");
    ASSERT_TRUE(waitForEvents(4));
    for (const auto& e : events) EXPECT_TRUE(e.second) << e.first;

    // u3 and u4 are the gap between the first three names and the loop that starts at 5.
    std::vector<std::string> expected = {files[0], files[1], files[2]};
    for (int i = 5; i < 12; ++i) expected.push_back(files[size_t(i)]);
    expected.push_back(ContentCache::fileName(url("new.bin"), ""));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folderNames(), expected);
    uint64_t kept = 0;
    // The new file is left out of the sum. The ten old files fill the 10 MB exactly, and its half
    // megabyte comes on top.
    for (const std::string& name : folderNames())
        if (name != ContentCache::fileName(url("new.bin"), "")) kept += fs::file_size(cachedFile(name));
    EXPECT_LE(kept, 10u * MB);
    // Held files came from disk.
    EXPECT_EQ(cloud.journal().size(), 1u);
}

// Runs each kind of failure twice in a round: for a URL that already has a good copy and for one
// that was never stored. Both must report false, and the folder must end up holding the good copy
// alone, with no partial or temporary file.
TEST_F(ContentCacheTest, AFailedDownloadLeavesNoFileReportsAndKeepsTheEarlierCopy) {
    struct Case {
        const char* name;
        ScriptedAnswer answer;
        std::string logged;
    };
    ScriptedAnswer chunkedCut = ScriptedAnswer::cutConnection();
    const std::vector<Case> cases = {
        {"404", ScriptedAnswer::code(404, "{\"error\": \"gone\"}"), "Download failed: 404 Not Found"},
        {"503", ScriptedAnswer::code(503), "Download failed: 503 Service Unavailable"},
        {"empty", ScriptedAnswer::code(200, ""), "Download failed: Empty response"},
        {"cut", chunkedCut, "Download failed: "},
        {"time-out", ScriptedAnswer::slow(30s), "Download failed: HTTP request did timeout"},
    };
    content->put("good", "the good copy");
    ContentCache& cache = make();
    // Stored as ".dat". The rounds below load the same URL as "bin", which is another file name,
    // so the cache has to go to the network and meets the scripted failure.
    cache.load(url("good"), "dat");
    ASSERT_TRUE(waitForEvents(1));
    const std::string goodPath = cache.getLocalPath(url("good"));
    ASSERT_FALSE(goodPath.empty());

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::LogCapture log;
        // Starts the count again, so that the wait for two events covers this round's two loads.
        events.clear();
        // A short time-out only where the answer is held past it: a loaded
        // machine may take long for the others.
        cache.setTimeout(c.answer.delay.count() > 0 ? 1000 : 0);
        // The same URL under another name fails, and so does a new one.
        cloud.script("GET", ContentService::path("good"), {c.answer});
        cloud.script("GET", ContentService::path("fresh"), {c.answer});
        cache.load(url("good"), "bin");
        cache.load(url("fresh"), "");
        ASSERT_TRUE(waitForEvents(2));
        EXPECT_EQ(events, (std::vector<std::pair<std::string, bool>>{{url("good"), false}, {url("fresh"), false}}));
        EXPECT_TRUE(log.contains("Ads/ContentCache", 1, c.logged));

        EXPECT_EQ(folderNames(), std::vector<std::string>{util::sha1Hex(url("good")) + ".dat"});
        // The failed load under the other name must not replace the path that the URL already had.
        EXPECT_EQ(cache.getLocalPath(url("good")), goodPath);
        EXPECT_EQ(testing_support::readFile(goodPath), "the good copy");
        // One release for each of this round's two loads, before the next round starts.
        cache.release(url("good"));
        cache.release(url("fresh"));
    }
}

// A file larger than the whole cache could never be kept: its download
// stops at the cache's size, whether the body is long or goes on and on,
// and fails leaving no file.
TEST_F(ContentCacheTest, ADownloadLargerThanTheCacheStopsAtItsSizeAndKeepsNothing) {
    // A plain server of its own, because these answers are whole or piecewise bodies and not
    // content from the service.
    testing_support::HttpTestServer server;
    server.route("GET", "/long.mp4", {testing_support::HttpAnswer::text(std::string(3 * MB, 'l'), "video/mp4")});
    // 64 KiB every 50 ms for ten seconds: without a limit, read to its end and kept.
    server.route("GET", "/endless.mp4",
                 {testing_support::HttpAnswer::pieces(std::vector<std::string>(200, std::string(64 * 1024, 'e')),
                                                      std::chrono::milliseconds(50))});
    server.start();
    // With a limit of 1 MB, the 3 MB body passes it outright. The endless one reaches it exactly
    // with 16 pieces of 64 KiB, so the seventeenth, sent after about 0.8 seconds, goes over, long
    // before the 200 pieces end.
    ContentCache& cache = make(1 * MB);
    for (const char* path : {"/long.mp4", "/endless.mp4"}) {
        SCOPED_TRACE(path);
        testing_support::LogCapture log;
        events.clear();
        cache.load(server.url(path), "");
        ASSERT_TRUE(waitForEvents(1));
        EXPECT_FALSE(events[0].second);
        EXPECT_TRUE(log.contains("Ads/ContentCache", 1, "larger than the cache"));
        EXPECT_EQ(cache.getLocalPath(server.url(path)), "");
        EXPECT_EQ(folderNames(), std::vector<std::string>{});
    }
}

// The count of bytes taken is exact past 4 GiB.
TEST(HttpDataWriterTest, CountsBeyondThirtyTwoBitsAndRefusesWhatPassesItsLimit) {
    // Throws the bytes away, since the test is about counting and not about content.
    struct Sink : io::OutputStream {
        void write(const void*, int) override {}
    };
    qcs::HttpDataWriter writer;
    writer.stream = new Sink();
    // Starts just below the 32-bit limit so that no gigabytes need to be written. Ten under plus
    // 16 bytes gives 2^32 + 6, where a 32-bit counter would wrap round to 6.
    writer.bytesWritten = (uint64_t(1) << 32) - 10;
    EXPECT_EQ(writer.writeFunc("0123456789abcdef", 16), 16u);
    EXPECT_EQ(writer.bytesWritten, (uint64_t(1) << 32) + 6);
    // Four bytes above the current count. The next write of four lands exactly on the limit and is
    // accepted; the two after it are refused as a whole, so the result is 0, the flag is set and
    // the count does not move.
    writer.limit = (uint64_t(1) << 32) + 10;
    EXPECT_EQ(writer.writeFunc("0123", 4), 4u);
    EXPECT_FALSE(writer.tooLarge);
    EXPECT_EQ(writer.writeFunc("01", 2), 0u);
    EXPECT_TRUE(writer.tooLarge);
    EXPECT_EQ(writer.bytesWritten, (uint64_t(1) << 32) + 10);
}

// A download is written under the final name plus ".tmp" first. Opening that name through the link
// would overwrite the file outside, so the test checks that the outside file is unchanged, the
// download still succeeds and the link is gone from the folder.
TEST_F(ContentCacheTest, APlantedLinkAtTheTemporaryNameIsNotWrittenThrough) {
    testing_support::TempDir outside;
    testing_support::writeFile(outside.file("target"), "precious");
    content->put("v.mp4", "video");
    fs::create_directories(cachedFile(""));
    const std::string name = ContentCache::fileName(url("v.mp4"), "");
    fs::create_symlink(outside.file("target"), cachedFile(name + ".tmp"));

    ContentCache& cache = make();
    cache.load(url("v.mp4"), "");
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_TRUE(events[0].second);
    EXPECT_EQ(testing_support::readFile(outside.file("target")), "precious");
    EXPECT_EQ(testing_support::readFile(cachedFile(name)), "video");
    EXPECT_EQ(folderNames(), std::vector<std::string>{name});
}

// A link at the cached name must not count as a stored copy, although it leads to a readable file.
// The one request shows that the URL was fetched, and the link is replaced by a regular file while
// its target keeps its content.
TEST_F(ContentCacheTest, APlantedLinkAtTheCachedNameIsNeverServedAndTheUrlIsFetched) {
    testing_support::TempDir outside;
    testing_support::writeFile(outside.file("secret"), "not the content");
    content->put("p.png", "picture");
    fs::create_directories(cachedFile(""));
    const std::string name = ContentCache::fileName(url("p.png"), "");
    fs::create_symlink(outside.file("secret"), cachedFile(name));

    ContentCache& cache = make();
    cache.load(url("p.png"));
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_TRUE(events[0].second);
    EXPECT_EQ(cache.takeData(url("p.png")), "picture");
    EXPECT_EQ(requests("p.png"), 1u);
    EXPECT_FALSE(fs::is_symlink(cachedFile(name)));
    EXPECT_EQ(testing_support::readFile(cachedFile(name)), "picture");
    EXPECT_EQ(testing_support::readFile(outside.file("secret")), "not the content");

    // A link planted after the download: its path is not handed out.
    cache.load(url("p.png"), "");
    ASSERT_TRUE(waitForEvents(2));
    // Swapped after the load has succeeded, so the check must happen when the path is asked for
    // and cannot rest on what the load found.
    fs::remove(cachedFile(name));
    fs::create_symlink(outside.file("secret"), cachedFile(name));
    EXPECT_EQ(cache.getLocalPath(url("p.png")), "");
}

// Covers a link as the last part of the folder's path and as a part above it. In both cases the
// load fails without a request, and the link is left in place and not replaced by a real folder.
TEST_F(ContentCacheTest, ALinkPlantedAsTheFolderOrAFolderAboveItIsRefusedNotFollowed) {
    struct Case {
        const char* name;
        std::string folder;
        std::string planted;  // the folder below the root made a link
    };
    const Case cases[] = {
        {"the cache folder", "linkedCache", "linkedCache"},
        {"a folder above it", "outer/inner", "outer"},
    };
    content->put("p.png", "picture");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempDir outside;
        // Makes "outer/inner" lead to an existing folder through the link, so the second case is
        // refused because of the link and not because something is missing.
        fs::create_directories(outside.file("inner"));
        fs::create_symlink(outside.path(), root.file(c.planted));
        events.clear();
        // Built here and not with make(), which has a fixed folder name.
        auto cache = std::make_unique<ContentCache>(c.folder, 10 * MB);
        auto link = lang::event::listen(cache->LOADED,
                                        [this](const std::string& url, bool ok) { events.emplace_back(url, ok); });
        cache->load(url("p.png"));
        ASSERT_TRUE(waitForEvents(1));
        EXPECT_FALSE(events[0].second);
        EXPECT_EQ(cache->takeData(url("p.png")), "");
        EXPECT_EQ(cache->getLocalPath(url("p.png")), "");
        EXPECT_TRUE(fs::is_symlink(root.file(c.planted)));
        // Nothing was written through the link, and nothing fetched for it.
        size_t written = 0;
        // Counts regular files only; the empty "inner" folder made above is expected to be there.
        for (const auto& e : fs::recursive_directory_iterator(outside.path())) written += e.is_regular_file();
        EXPECT_EQ(written, 0u);
        EXPECT_EQ(requests("p.png"), 0u);
        // The cache is ended and its work waited for before the outside folder is removed at the
        // end of the round.
        cache.reset();
        ContentCache::waitForReleasedCaches();
    }

    // A real folder works as before.
    events.clear();
    ContentCache& cache = make();
    cache.load(url("p.png"));
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_TRUE(events[0].second);
    EXPECT_EQ(cache.takeData(url("p.png")), "picture");
}

// The folder is checked, then swapped for a link to another folder while
// the download runs, that folder offering files under the cached file's
// names: the cache goes on in the folder it checked (opened, not named
// again), never through the link, and hands out no path through it.
TEST_F(ContentCacheTest, AFolderSwappedForALinkDuringTheDownloadIsNeverFollowed) {
    testing_support::TempDir outside;
    testing_support::HttpTestServer server;
    // Set on the server's thread and read on the test's.
    std::atomic<bool> swapped{false};
    // Runs when the request arrives, so the swap falls between the cache's check of the folder and
    // the writing of the file. The real folder lives on as "moved", and its old name now leads
    // outside.
    server.route("GET", "/clip.mp4", [&](const testing_support::HttpRecord&) {
        std::error_code error;
        fs::rename(root.file(FOLDER), root.file("moved"), error);
        if (!error) fs::create_symlink(outside.path(), root.file(FOLDER), error);
        swapped = !error;
        if (error) ADD_FAILURE() << error.message();
        return testing_support::HttpAnswer::text("the real content");
    });
    server.start();
    const std::string clip = server.url("/clip.mp4");
    const std::string name = ContentCache::fileName(clip, "");
    // Both the final and the temporary name exist outside, so a write or read by path would show
    // up as changed or wrong content.
    testing_support::writeFile(outside.file(name), "planted");
    testing_support::writeFile(outside.file(name + ".tmp"), "planted too");

    ContentCache& cache = make();
    cache.load(clip);
    ASSERT_TRUE(waitForEvents(1));
    ASSERT_TRUE(swapped);
    EXPECT_TRUE(events[0].second);
    EXPECT_EQ(cache.takeData(clip), "the real content");
    // The finished file is in the renamed folder, which shows that the cache kept working in the
    // folder it had opened.
    EXPECT_EQ(testing_support::readFile(root.file("moved/" + name)), "the real content");
    EXPECT_EQ(testing_support::readFile(outside.file(name)), "planted");
    EXPECT_EQ(testing_support::readFile(outside.file(name + ".tmp")), "planted too");

    // Later loads find the link and refuse it.
    cache.load(clip, "");
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_FALSE(events[1].second);
    EXPECT_EQ(cache.getLocalPath(clip), "");
    EXPECT_EQ(testing_support::readFile(outside.file(name)), "planted");
}

TEST_F(ContentCacheTest, DestroyingTheCacheReturnsAtOnceAbortsItsDownloadAndStartsNoMore) {
    struct Held {
        std::mutex mutex;
        std::condition_variable changed;
        bool arrived = false, released = false, gaveUp = false;
    };
    // Shared with the server's handler, which keeps its own reference and so can use the state for
    // as long as it runs.
    auto held = std::make_shared<Held>();
    testing_support::HttpTestServer server;
    // The later route wins where both match.
    server.route("GET", "/*", {testing_support::HttpAnswer::text("quick")});
    server.route("GET", "/slow.txt", [held](const testing_support::HttpRecord&) {
        std::unique_lock<std::mutex> lock(held->mutex);
        held->arrived = true;
        held->changed.notify_all();
        // The answer is held until the test releases it, for 15 seconds at most. gaveUp records
        // that the time ran out, which would mean that the test was held up.
        if (!held->changed.wait_for(lock, 15s, [&] { return held->released; })) held->gaveUp = true;
        return testing_support::HttpAnswer::text("late");
    });
    server.start();

    ContentCache& cache = make();
    // The slow one goes first, so the other two are still queued behind it when the cache is
    // destroyed.
    cache.load(server.url("/slow.txt"));
    cache.load(server.url("/a.txt"));
    cache.load(server.url("/b.txt"));
    {
        std::unique_lock<std::mutex> lock(held->mutex);
        // Waits until the request has reached the server, so that the cache is destroyed in the
        // middle of a download and not before it.
        ASSERT_TRUE(held->changed.wait_for(lock, 15s, [&] { return held->arrived; }));
    }
    caches.clear();
    {
        // Still held by the server: the destructor did not wait for it.
        std::lock_guard<std::mutex> lock(held->mutex);
        // Had the destructor waited for the answer, the handler would have run out its 15 seconds
        // by now.
        EXPECT_FALSE(held->gaveUp);
        held->released = true;
        held->changed.notify_all();
    }
    ContentCache::waitForReleasedCaches();
    // Gives a late event the chance to be delivered; without pumping, an empty list would prove
    // nothing.
    testing_support::pumpFrames(2);
    EXPECT_TRUE(events.empty());
    // The one request is the slow one: the queued loads were dropped without being sent.
    EXPECT_EQ(server.requestCount(), 1u);
    EXPECT_TRUE(folderNames().empty());
}

}  // namespace
