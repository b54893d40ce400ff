// Catalogs delivered to the shelf, their sheets and fonts fetched over https
// from the local cloud into the app-data folder, and the cache's rules.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cloud/shelf/DiskCache.h"
#include "cloud/shelf/tests/ShelfTestSupport.h"
#include "testing/TestCertificate.h"
#include "testing/cloud/ContentService.h"
#include "testing/cloud/LocalCloud.h"

namespace quilmshelf::testing {
namespace {

using namespace std::chrono_literals;

// Drives a real shelf against a TLS server started for each test, and judges the result from
// outside: files on disk, the server's request journal, analytics events and the log. A test calls
// start(), hands over a catalog with deliver(), which returns once loading has finished, and then
// runs frames so that the shelf takes up the outcome. The catalogs point at base(), so their
// addresses lead back to the files that SetUp() put on the cloud. Clearing the journal between two
// deliveries makes gets() count only the later one's requests. The two DiskCache tests at the end
// need neither shelf nor server.
class ShelfLoadTest : public ShelfTest {
protected:
    // Runs once for the whole suite: one certificate serves every test, while the cloud that
    // presents it is new each time. The folder comes first because the certificate files are
    // written into it.
    static void SetUpTestSuite() {
        certDir = new testing_support::TempDir();
        cert = new testing_support::TestCertificate(testing_support::TestCertificate::make(certDir->path()));
    }
    static void TearDownTestSuite() {
        // Reverse order of creation, so the folder outlives the certificate whose files it holds.
        delete cert;
        delete certDir;
    }

    void SetUp() override {
        ShelfTest::SetUp();
        localcloud::LocalCloud::Options o;
        o.tlsCert = cert->certFile;
        o.tlsKey = cert->keyFile;
        cloud = std::make_unique<localcloud::LocalCloud>(o);
        cloud->addService(std::make_unique<localcloud::ContentService>());
        cloud->start();
        // Three games' worth of files, matching the catalog(base(), 3) that the tests start from.
        // A test that names any further address has to put its file first.
        for (const auto& [name, bytes] : fixture::files(3)) content().put(name, bytes);
    }
    void TearDown() override {
        // The shelf's side is torn down while the server still runs; stopping the cloud first
        // would take it away from under a load in progress.
        ShelfTest::TearDown();
        cloud->stop();
    }

    localcloud::ContentService& content() { return cloud->service<localcloud::ContentService>(); }
    std::string base() const { return cloud->address() + "/content/"; }

    QuilmShelf::Options options() {
        QuilmShelf::Options o = ShelfTest::options();
        // The same certificate the cloud presents is given as the authority, without which the
        // https fetches from it would fail verification.
        o.caFile = cert->certFile;
        // Bounds the wait in the time-out case: the server there holds its answer for 20 s, so the
        // download gives up after about 4 s.
        o.downloadTimeoutMs = 4000;
        return o;
    }
    void start() { makeShelf(options()); }
    void deliver(const std::string& text) {
        // Enters where an ad arrives, with the catalog as its JSON body, so parsing, fetching and
        // saving all run as they do for a real delivery.
        impl().onRenderableReady("MainMenuPromo", Renderable{"application/json", text});
        waitForLoads();
    }
    // Tests that compare the kept file byte for byte use the string overload, or dump() the same
    // object, since the cache holds the delivered text itself.
    void deliver(const nlohmann::json& catalog) { deliver(catalog.dump()); }
    // Lets the shelf build what was handed over, and learn which games are installed.
    void show() {
        shelf->setAllowed(true);
        frame();
        frame();
    }

    std::string cacheFolder() const { return appData.path() + "/DiskCache/CrossPromotion"; }
    std::set<std::string> cacheFiles() const {
        std::set<std::string> out;
        // The folder need not exist before the first save, and directory_iterator would throw on a
        // missing one; no folder counts as an empty cache.
        if (!std::filesystem::exists(cacheFolder())) return out;
        for (const auto& entry : std::filesystem::directory_iterator(cacheFolder()))
            out.insert(entry.path().filename().string());
        return out;
    }
    // Asks DiskCache for the name, so the tests depend on which address a file belongs to and not
    // on how the name is formed.
    std::string cached(const std::string& address) const {
        return DiskCache::fileNameFor(io::URI(address));
    }
    // Without a name the path is just the content root, and the tests read the result as the
    // number of all file requests.
    size_t gets(const std::string& name = "") const { return cloud->journal("/content/" + name).size(); }
    std::string errorReason() const {
        // Looks at the latest error only; an empty string means that none was reported.
        auto events = analytics.events("QuilmShelfError");
        return events.empty() ? "" : events.back().parameters.at("Reason");
    }

    static testing_support::TempDir* certDir;
    static testing_support::TestCertificate* cert;
    std::unique_ptr<localcloud::LocalCloud> cloud;
};

testing_support::TempDir* ShelfLoadTest::certDir = nullptr;
testing_support::TestCertificate* ShelfLoadTest::cert = nullptr;

TEST_F(ShelfLoadTest, WithNothingKeptAndNothingDeliveredNothingIsShown) {
    start();
    show();
    frames(5);
    EXPECT_EQ(impl().state, QuilmShelf::STATE_NONE);
    EXPECT_FALSE(impl().assets);
    EXPECT_TRUE(cacheFiles().empty());
    EXPECT_EQ(gets(), 0u);
    EXPECT_EQ(analytics.count("QuilmShelfError"), 0u);
}

TEST_F(ShelfLoadTest, ADeliveredCatalogIsKeptWithItsFilesAndShown) {
    start();
    const std::string text = fixture::catalog(base(), 3).dump();
    deliver(text);
    show();
    ASSERT_TRUE(impl().assets) << ::testing::PrintToString(log.messages());
    EXPECT_EQ(impl().assets->items.size(), 3u);
    EXPECT_EQ(impl().assets->sheets.size(), 2u);
    EXPECT_EQ(impl().state, QuilmShelf::STATE_APPEARING);
    // Two sheets with a description and an image each, plus one font with a data file and an
    // image: 2 * 2 + 2 = 6.
    EXPECT_EQ(gets(), 6u);

    std::set<std::string> expected{"catalog.json"};
    for (const char* name : {"ui.json", "ui.png", "icons.json", "icons.png", "digits.dat", "digits.png"})
        expected.insert(cached(base() + name));
    EXPECT_EQ(cacheFiles(), expected);
    // The text is kept exactly as delivered, not parsed and written out again.
    EXPECT_EQ(testing_support::readFile(cacheFolder() + "/catalog.json"), text);
    struct stat st {};
    ASSERT_EQ(::stat((cacheFolder() + "/catalog.json").c_str(), &st), 0);
    // The mask drops the file-type bits from st_mode; what remains must be read and write for the
    // owner and nothing for anyone else.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(analytics.count("QuilmShelfVisible"), 1u);
}

TEST_F(ShelfLoadTest, ASecondStartShowsTheKeptCatalogAndDownloadsNothing) {
    start();
    deliver(fixture::catalog(base(), 3));
    // Ends the first run. Its app-data folder stays, so the shelf made below finds the cache as a
    // restarted game would.
    shelf = nullptr;
    waitForLoads();
    // Forgets the six requests of the first run, so that the zero below speaks for the second run
    // alone.
    cloud->clearJournal();

    start();  // no ad delivered yet
    show();
    ASSERT_TRUE(impl().assets);
    EXPECT_EQ(impl().assets->items.size(), 3u);
    EXPECT_EQ(impl().state, QuilmShelf::STATE_APPEARING);
    EXPECT_EQ(gets(), 0u);
}

TEST_F(ShelfLoadTest, AnEqualCatalogIsNotRewrittenAndNothingIsFetchedAgain) {
    start();
    const std::string text = fixture::catalog(base(), 3).dump();
    deliver(text);
    struct stat before {};
    ASSERT_EQ(::stat((cacheFolder() + "/catalog.json").c_str(), &before), 0);
    cloud->clearJournal();
    // Files behind unchanged addresses are not asked for again, even when
    // the server's bytes changed.
    content().put("ui.png", "changed");

    deliver(text);
    show();
    struct stat after {};
    ASSERT_EQ(::stat((cacheFolder() + "/catalog.json").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);  // a save would have renamed a new file over it
    EXPECT_EQ(gets(), 0u);
    EXPECT_TRUE(impl().assets);
}

TEST_F(ShelfLoadTest, ADifferentCatalogReplacesTheKeptOneAndFilesNoLongerNamedGo) {
    start();
    deliver(fixture::catalog(base(), 3));
    // No catalog ever named this file, so the cleanup has to go by what the new catalog names;
    // removing just the old catalog's files would leave it behind.
    testing_support::writeFile(cacheFolder() + "/stray.bin", "left by someone");
    content().put("digits-2.png", fixture::fontPng());
    nlohmann::json second = fixture::catalog(base(), 2);
    second["assets"]["fonts"]["digits"]["img"] = base() + "digits-2.png";
    cloud->clearJournal();

    deliver(second);
    show();
    EXPECT_EQ(testing_support::readFile(cacheFolder() + "/catalog.json"), second.dump());
    EXPECT_EQ(gets(), 1u);  // only the new address
    const std::set<std::string> files = cacheFiles();
    EXPECT_TRUE(files.count(cached(base() + "digits-2.png")));
    EXPECT_FALSE(files.count(cached(base() + "digits.png")));
    EXPECT_FALSE(files.count("stray.bin"));
    // catalog.json, the four sheet files, digits.dat and digits-2.png: 1 + 4 + 2 = 7.
    EXPECT_EQ(files.size(), 7u);
    ASSERT_TRUE(impl().assets);
    EXPECT_EQ(impl().assets->items.size(), 2u);
}

TEST_F(ShelfLoadTest, AnAddressNamedTwiceIsFetchedOnceAndEqualFileNamesStayApart) {
    // Two sheets whose descriptions end in the same file name, and one font
    // file named by two fonts.
    const auto f = fixture::files(3);
    // The two files differ in content: a's describes the interface sprites, b's the icons. A cache
    // keyed by the last part of the path would mix them up, and one sheet would get the other's
    // description.
    content().put("a/sheet.json", f.at("ui.json"));
    content().put("b/sheet.json", f.at("icons.json"));
    nlohmann::json catalog = fixture::catalog(base(), 3);
    catalog["assets"]["images"][0]["desc"] = base() + "a/sheet.json";
    catalog["assets"]["images"][1]["desc"] = base() + "b/sheet.json";
    // A second font with the same two addresses, so both fonts have to be built from a single
    // download of each file.
    catalog["assets"]["fonts"]["copy"] = catalog["assets"]["fonts"]["digits"];
    start();
    deliver(catalog);
    show();
    ASSERT_TRUE(impl().assets) << ::testing::PrintToString(log.messages());
    EXPECT_EQ(impl().assets->items.size(), 3u);  // the icons come from b's own file
    EXPECT_EQ(impl().assets->fonts.size(), 2u);
    EXPECT_EQ(gets("a/sheet.json"), 1u);
    EXPECT_EQ(gets("b/sheet.json"), 1u);
    EXPECT_EQ(gets("digits.dat"), 1u);
    EXPECT_EQ(gets("digits.png"), 1u);
    EXPECT_NE(cached(base() + "a/sheet.json"), cached(base() + "b/sheet.json"));
}

TEST_F(ShelfLoadTest, ACatalogWithoutACommonKeyFailsAndNeverReplacesTheKeptOne) {
    start();
    const std::string good = fixture::catalog(base(), 3).dump();
    deliver(good);
    show();
    ASSERT_TRUE(impl().assets);
    // Later checks compare this pointer, so even a reload with equal content would count as a
    // change.
    lang::Ptr<Assets> shown = impl().assets;

    const nlohmann::json common = fixture::common();
    size_t failures = 0;
    for (const auto& [key, value] : common.items()) {
        SCOPED_TRACE(key);
        // Starts from a complete catalog each round, so exactly one key is missing at a time and
        // each key is proved to be required by itself.
        nlohmann::json bad = fixture::catalog(base(), 3);
        bad["common"].erase(key);
        deliver(bad);
        frame();
        // One error per bad delivery: a silent failure and a doubled report both break the count.
        EXPECT_EQ(analytics.count("QuilmShelfError"), ++failures);
        EXPECT_EQ(errorReason(), "Unable to download data");
        EXPECT_EQ(impl().assets, shown);  // what is shown stays
    }
    EXPECT_TRUE(log.contains("QuilmShelf", lang::log::LEVEL_WARNING, "Unable to download assets: "));
    EXPECT_EQ(testing_support::readFile(cacheFolder() + "/catalog.json"), good);
    // The explicit std::string is needed: a bare literal converts to both std::string and json,
    // which makes the call ambiguous.
    deliver(std::string("not json at all"));
    EXPECT_EQ(testing_support::readFile(cacheFolder() + "/catalog.json"), good);
}

TEST_F(ShelfLoadTest, DownloadFailuresFailTheLoadAndKeepWhatIsShown) {
    start();
    deliver(fixture::catalog(base(), 3));
    show();
    ASSERT_TRUE(impl().assets);
    lang::Ptr<Assets> shown = impl().assets;
    const QuilmShelf::State state = impl().state;

    // Each case spoils only the font image's address or answer. The refused flag separates
    // addresses turned down before any connection, which log "Refusing", from those that are tried
    // and then fail. Plain http to this machine is of the second kind: it is attempted and fails
    // at the port. A host name that merely begins with the loopback address is of the first, so
    // the host must match as a whole.
    struct Case {
        const char* what;
        std::vector<localcloud::ScriptedAnswer> answers;  // for the new font image
        std::string address;                              // "" : the new font image on the cloud
        bool refused = false;                             // never connected to
    } cases[] = {
        {"503", {localcloud::ScriptedAnswer::code(503)}, ""},
        {"404", {localcloud::ScriptedAnswer::code(404)}, ""},
        {"a cut connection", {localcloud::ScriptedAnswer::cutConnection()}, ""},
        {"an answer past the time-out", {localcloud::ScriptedAnswer::slow(20s)}, ""},
        {"plain http from this machine, refused", {}, "http://127.0.0.1:1/digits-3.png"},
        {"plain http from another machine", {}, "http://shelf.example/digits-3.png", true},
        {"plain http from a host named like this machine", {}, "http://127.0.0.1.shelf.example/digits-3.png", true},
        {"a local file", {}, "file:///etc/passwd", true},
        {"no host", {}, "https:///digits-3.png", true},
        {"a relative address", {}, "digits-3.png", true},
    };
    // A valid picture is in place throughout, so a cloud case can fail only through its scripted
    // answer.
    content().put("digits-3.png", fixture::fontPng());
    size_t failures = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The log keeps growing over the cases, so a refusal shows as a rise above this count and
        // not as a nonzero total.
        const int refusals = log.count("Refusing");
        // Scripts would otherwise carry over into the next case and fail it for the wrong reason.
        cloud->clearScripts();
        if (!c.answers.empty()) cloud->script("GET", "/content/digits-3.png", c.answers);
        nlohmann::json next = fixture::catalog(base(), 3);
        next["assets"]["fonts"]["digits"]["img"] = c.address.empty() ? base() + "digits-3.png" : c.address;
        deliver(next);
        frame();
        EXPECT_EQ(analytics.count("QuilmShelfError"), ++failures);
        EXPECT_EQ(errorReason(), "Unable to download data");
        EXPECT_EQ(impl().assets, shown);
        EXPECT_EQ(impl().state, state);
        EXPECT_EQ(log.count("Refusing") > refusals, c.refused);
        // A failed download must leave nothing under the final name, or a later load would take it
        // for a kept file and not ask again.
        EXPECT_FALSE(std::filesystem::exists(cacheFolder() + "/" + cached(next["assets"]["fonts"]["digits"]["img"])));
    }
    // Served again: the same catalog loads.
    cloud->clearScripts();
    nlohmann::json next = fixture::catalog(base(), 3);
    next["assets"]["fonts"]["digits"]["img"] = base() + "digits-3.png";
    deliver(next);
    frame();
    // Earlier failures of this very address are not held against it: a new Assets object replaces
    // the one shown, with no further error.
    EXPECT_NE(impl().assets, shown);
    EXPECT_EQ(analytics.count("QuilmShelfError"), failures);
}

TEST(DiskCache, ComparesStreamsInChunksUpTo10240Bytes) {
    // A stream that records the sizes asked of it.
    struct Counting : io::ByteArrayInputStream {
        using io::ByteArrayInputStream::ByteArrayInputStream;
        int read(void* buffer, int length) override {
            // Records the size requested, not the size returned, since the limit under test
            // concerns the buffer the comparison uses.
            asked.push_back(length);
            return io::ByteArrayInputStream::read(buffer, length);
        }
        std::vector<int> asked;
    };
    // Longer than two full chunks: 10240 + 10240 + 4520 = 25000.
    const std::string big(25000, 'x');
    std::string other = big;
    // The last byte differs, so the first two chunks are equal and only a comparison that reads to
    // the end notices. Likewise big.substr(1) is 24999 equal letters, where length alone tells the
    // streams apart.
    other[24999] = 'y';
    struct Case {
        std::string a, b;
        bool equal;
    } cases[] = {
        {big, big, true}, {big, other, false}, {big, big.substr(1), false}, {"", "", true}, {"ab", "ac", false},
    };
    for (const Case& c : cases) {
        lang::Ptr<Counting> a(new Counting(c.a.data(), int(c.a.size())));
        lang::Ptr<Counting> b(new Counting(c.b.data(), int(c.b.size())));
        EXPECT_EQ(DiskCache::streamsEqual(*a, *b), c.equal) << c.a.size() << " " << c.b.size();
        for (int n : a->asked) EXPECT_LE(n, 10240);
    }
}

// An extension is kept only when it is short, plain and in the last path segment. So "ui.png"
// gives 40 + 4 = 44 characters, while "x.b/c" has its dot in a folder, "a.toolong" is too long and
// "a.j$n" holds an odd character, which leaves 40 each.
TEST(DiskCache, FileNamesAreHashesOfTheWholeAddress) {
    struct Case {
        const char* address;
        const char* extension;
    } cases[] = {
        {"https://h/a/ui.png", ".png"},
        {"https://h/a/..", ""},
        {"https://h/a/x.b/c", ""},
        {"https://h/%2F..%2Fetc", ""},
        {"https://h/", ""},
        {"https://h/a.toolong", ""},
        {"https://h/a.p/n", ""},
        {"https://h/a.j$n", ""},
    };
    std::set<std::string> names;
    for (const Case& c : cases) {
        const std::string name = DiskCache::fileNameFor(io::URI(c.address));
        EXPECT_EQ(name.size(), 40u + std::string(c.extension).size()) << c.address;
        EXPECT_EQ(name.substr(40), c.extension) << c.address;
        // A slash in the name, for instance from a decoded %2F, would let an address reach outside
        // the cache folder.
        EXPECT_EQ(name.find('/'), std::string::npos);
        names.insert(name);
    }
    // The set drops duplicates, so a full count means that no two of the addresses share a name.
    EXPECT_EQ(names.size(), std::size(cases));
    EXPECT_NE(DiskCache::fileNameFor(io::URI("https://h/a/ui.png")), DiskCache::fileNameFor(io::URI("https://h/b/ui.png")));
}

}  // namespace
}  // namespace quilmshelf::testing
