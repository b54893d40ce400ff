// The installed tracked games: the registry cache and its lifetime, the
// game-list fetch from the local cloud, and which schemes count as installed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cloud/ads/InstallTracker.h"
#include "cloud/ads/tests/AdsTestSupport.h"
#include "engine/lang/event/Events.h"
#include "engine/pf/Launcher.h"
#include "engine/pf/RecordingUrlOpener.h"
#include "engine/pf/WallClock.h"
#include "engine/util/RegistryAccessor.h"
#include "testing/EventPump.h"
#include "testing/LogCapture.h"

namespace {

using ads_test::AdsFixture;
using qcs::ads::InstallTracker;

// The raw JSON texts in ABadCacheIsLoggedAndFetchedAgain spell this value out as their ts, so the
// two must change together or those caches no longer count as written this second.
constexpr int64_t kNow = 1800000000;  // seconds since 1970

// Replaces three process-wide things, the program schemes, the URL opener and the wall clock, and
// puts them back in the destructor so that no later test inherits them.
class InstallTrackerTest : public ::testing::Test, public AdsFixture {
protected:
    InstallTrackerTest() : opener(new pf::RecordingUrlOpener()) {
        // Only configured program schemes reach the system.
        pf::Launcher::setProgramSchemes(std::vector<std::string>{"alpha", "beta", "gamma"});
        // "alpha" is configured but not listed here: the opener may be asked about it and says no,
        // which is how a tracked game that is not installed looks.
        opener->schemes = {"beta", "gamma"};
        pf::UrlOpener::set(opener);
        // The quarter second makes the clock fractional, so the check of a stored ts against kNow
        // also shows that whole seconds are written.
        pf::WallClock::setSource([] { return double(kNow) + 0.25; });
        // Updates posted by the fetches of earlier tests (all joined) go first.
        testing_support::pumpFrames(1);
        // Listening starts only after the frame above, which keeps those older updates out of
        // updateCount.
        updates = lang::event::listen(InstallTracker::updated(), [this] { ++updateCount; });
    }
    // The shared tracker goes first, while the clock, the opener and the schemes it was used with
    // are still the test's own.
    ~InstallTrackerTest() override {
        qcs::ads::InstallTracker::resetShared();
        pf::WallClock::setSource(nullptr);
        pf::UrlOpener::set(nullptr);
        pf::Launcher::setProgramSchemes(std::nullopt);
    }
    // Builds the shape that the service's answer and the cache share. list(24, {{"B", "beta"}})
    // gives ttl 24 (hours), gameCount 1 and game_0 with its name and scheme. It sets no ts; a test
    // that stores the list as a cache adds one.
    static util::JSON list(int ttl, const std::vector<std::pair<std::string, std::string>>& games) {
        util::JSON l;
        l["ttl"] = ttl;
        l["gameCount"] = int(games.size());
        for (size_t i = 0; i < games.size(); ++i) {
            util::JSON& g = l["game_" + std::to_string(i)];
            g["name"] = games[i].first;
            g["scheme"] = games[i].second;
        }
        return l;
    }
    // Call this before making a tracker: the tests read the cached text right after construction,
    // without pumping a frame.
    static void storeCache(const util::JSON& cache) {
        util::RegistryAccessor registry;
        registry.getRoot()["ads"]["installTracker"] = cache;
    }
    // Gives a null JSON when either level is absent, so a test can tell "nothing stored" from a
    // stored list with isNull().
    static util::JSON storedCache() {
        util::RegistryAccessor registry;
        const util::JSON& root = registry.getRoot();
        if (!root.hasObject("ads") || !root.get("ads").hasObject("installTracker")) return util::JSON();
        return root.get("ads").get("installTracker");
    }
    size_t gameLists() { return cloud.journal("/ads/1.0/gameList").size(); }

    lang::Ptr<pf::RecordingUrlOpener> opener;
    lang::Ptr<lang::event::Link> updates;
    int updateCount = 0;
};

TEST_F(InstallTrackerTest, InstalledNamesFollowTheSchemesInListOrder) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> games;
        std::string text;
    };
    // In the first case "alpha" is asked about and declined, "delta" is not configured, and only
    // "beta" opens, which leaves "B". The comma stands between installed names only, so a skipped
    // first game leaves none in front.
    const std::vector<Case> cases = {
        {"only the second opens", {{"A", "alpha"}, {"B", "beta"}, {"C", "delta"}}, "B"},
        {"two open, one comma", {{"A", "alpha"}, {"B", "beta"}, {"C", "gamma"}}, "B,C"},
        {"none", {}, ""},
        {"an unconfigured scheme never reaches the system", {{"X", "smb"}}, ""},
        {"a scheme with other characters is refused", {{"X", "beta;rm -rf ~"}, {"Y", "beta/../x"}}, ""},
    };
    for (const Case& c : cases) {
        opener->asked.clear();
        EXPECT_EQ(InstallTracker::installedIn(list(24, c.games)), c.text) << c.name;
        // An empty text looks the same whether a scheme was refused beforehand or the system said
        // no. The list of asked URLs tells them apart: "smb" and the malformed schemes must not
        // appear in it.
        for (const std::string& url : opener->asked)
            EXPECT_TRUE(url == "alpha://open" || url == "beta://open" || url == "gamma://open") << url;
    }
    // A list of another shape is an error, not a guess.
    util::JSON missing = list(24, {{"A", "alpha"}});
    // The count now promises game_1 while only game_0 exists, so the lookup of the second game
    // throws.
    missing["gameCount"] = 2;
    EXPECT_THROW(InstallTracker::installedIn(missing), util::JSON::KeyNotFound);
    EXPECT_THROW(InstallTracker::installedIn(util::JSON()), util::JSON::JSONException);
}

TEST_F(InstallTrackerTest, AFreshCacheIsUsedWithoutARequest) {
    util::JSON cache = list(24, {{"B", "beta"}, {"C", "gamma"}});
    // One hour old with a lifetime of 24 hours, so 23 hours are left.
    cache["ts"] = kNow - 3600;
    storeCache(cache);
    lang::Ptr<InstallTracker> tracker(new InstallTracker(identity));
    EXPECT_EQ(tracker->getInstalledApps(), "B,C");
    // Gives a request or a posted update the chance to show up before the two zero checks.
    testing_support::pumpFrames(3);
    EXPECT_EQ(gameLists(), 0u);
    EXPECT_EQ(updateCount, 0);
}

TEST_F(InstallTrackerTest, AStaleCacheServesUntilTheFetchReplacesIt) {
    util::JSON cache = list(24, {{"B", "beta"}});
    // 25 hours old with a lifetime of 24, so it ran out an hour ago but is still readable.
    cache["ts"] = kNow - 25 * 3600;
    storeCache(cache);
    ads().setGames(48, {{"A", "alpha"}, {"C", "gamma"}});
    // The answer waits until the cache's text has been seen.
    cloud.script("POST", "/ads/1.0/gameList", {localcloud::ScriptedAnswer::slow(std::chrono::milliseconds(300))});
    lang::Ptr<InstallTracker> tracker(new InstallTracker(identity));
    EXPECT_EQ(tracker->getInstalledApps(), "B");
    ASSERT_TRUE(testing_support::pumpUntil([&] { return updateCount == 1; }));
    // The new list also names A, but the opener declines "alpha", so only C is left.
    EXPECT_EQ(tracker->getInstalledApps(), "C");
    auto requests = cloud.journal("/ads/1.0/gameList");
    ASSERT_EQ(requests.size(), 1u);
    // The device field is the whole form: nothing about the installed games goes along with the
    // list request.
    EXPECT_EQ(ads_test::names(requests[0].form), std::vector<std::string>{"did"});
    const util::JSON stored = storedCache();
    EXPECT_EQ(stored.getInt64("ts"), kNow);
    EXPECT_EQ(stored.getInt("ttl"), 48);
    // The cache keeps the list as the service sent it, with the games that are not installed, so C
    // is still game_1.
    EXPECT_EQ(stored.get("game_1").getString("name"), "C");
}

// A cache is stale from ts + ttl * 3600 on, that second included. With ttl 24, a ts of kNow -
// 86400 gives kNow and fetches; one second later gives kNow + 1 and does not.
TEST_F(InstallTrackerTest, CacheLifetimeEdges) {
    struct Case {
        const char* name;
        int64_t ts;
        int ttl;
        bool fetches;
    };
    const std::vector<Case> cases = {
        {"one second left", kNow - 24 * 3600 + 1, 24, false},
        {"exactly expired", kNow - 24 * 3600, 24, true},
        {"no lifetime", kNow, 0, true},
        {"a negative lifetime", kNow, -5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cloud.clearJournal();
        util::JSON cache = list(c.ttl, {});
        cache["ts"] = c.ts;
        storeCache(cache);
        lang::Ptr<InstallTracker> tracker(new InstallTracker(identity));
        if (c.fetches) {
            // Waits until the request has arrived before the tracker is let go; a case without a
            // fetch has nothing to wait for.
            ASSERT_TRUE(testing_support::pumpUntil([&] { return gameLists() == 1; }));
        }
        tracker = nullptr;  // joins its fetch
        EXPECT_EQ(gameLists(), c.fetches ? 1u : 0u);
    }
    // One hour added to INT64_MAX - 1 would overflow, so the sum stops at the limit, and likewise
    // at the lower end for a negative ttl.
    EXPECT_EQ(InstallTracker::staleAt(INT64_MAX - 1, 1), INT64_MAX);
    EXPECT_EQ(InstallTracker::staleAt(INT64_MIN + 1, -1), INT64_MIN);
}

TEST_F(InstallTrackerTest, ABadCacheIsLoggedAndFetchedAgain) {
    // The third text lacks the game's name and the fourth has words for a ts. Where ts is
    // 1800000000 the cache would be fresh, so the fetch there comes from the unreadable content
    // and not from age.
    const std::vector<std::string> caches = {
        R"({"ts": 1, "gameCount": 0})",                       // no ttl
        R"({"ts": 1800000000, "ttl": 24, "gameCount": 1})",   // game_0 missing
        R"({"ts": 1800000000, "ttl": 24, "gameCount": 1, "game_0": {"scheme": "beta"}})",
        R"({"ts": "soon", "ttl": 24, "gameCount": 0})",
    };
    ads().setGames(24, {{"B", "beta"}});
    for (const std::string& text : caches) {
        SCOPED_TRACE(text);
        cloud.clearJournal();
        util::JSON cache;
        cache.parse(text);
        storeCache(cache);
        updateCount = 0;
        testing_support::LogCapture log;
        lang::Ptr<InstallTracker> tracker(new InstallTracker(identity));
        // Checked before any frame is pumped, so the cache must be read, and the complaint logged,
        // within the constructor.
        EXPECT_TRUE(log.contains("Ads/InstallTracker", 2, "Failed to read tracked apps: "));
        ASSERT_TRUE(testing_support::pumpUntil([&] { return updateCount == 1; }));
        EXPECT_EQ(tracker->getInstalledApps(), "B");
    }
}

TEST_F(InstallTrackerTest, FailedFetchesKeepTheTextAndPostNothing) {
    // The shared list covers the common failures; the three added here arrive with status 200 and
    // fail only when the body is read.
    auto failures = cloud_test::scriptedFailures();
    failures.push_back({"no JSON", {localcloud::ScriptedAnswer::code(200, "<html>")}, 0});
    failures.push_back({"no object", {localcloud::ScriptedAnswer::code(200, "[1]")}, 0});
    failures.push_back({"a game missing", {localcloud::ScriptedAnswer::code(200, R"({"ttl":1,"gameCount":2})")}, 0});
    for (const auto& f : failures) {
        SCOPED_TRACE(f.name);
        util::JSON cache = list(24, {{"B", "beta"}});
        // Six hours past its lifetime, so every case starts a fetch, and the odd ts shows later
        // whether the cache was overwritten.
        cache["ts"] = kNow - 30 * 3600;
        storeCache(cache);
        testing_support::LogCapture log;
        // Scripted before the tracker exists, because its constructor already starts the fetch.
        cloud.script("POST", "/ads/1.0/gameList", f.answers);
        cloud_test::TimeoutFor timeout(f.answers);
        lang::Ptr<InstallTracker> tracker(new InstallTracker(identity));
        tracker = nullptr;  // joins the fetch
        testing_support::pumpFrames(3);
        EXPECT_EQ(log.count("Failed to fetch tracked apps: "), 1);
        EXPECT_EQ(updateCount, 0);
        // The bad answer did not replace the cache.
        EXPECT_EQ(storedCache().getInt64("ts"), kNow - 30 * 3600);
        // Empties the script so that an answer this case did not use cannot be served to the next
        // one.
        cloud.script("POST", "/ads/1.0/gameList", {});
    }
}

TEST_F(InstallTrackerTest, AnUnreachableServiceWithoutCacheLeavesTheTextEmpty) {
    lang::Ptr<localcloud::TestIdentity> nowhere(
        new localcloud::TestIdentity("http://127.0.0.1:1", "app1", [] { return std::string("token"); }));
    testing_support::LogCapture log;
    lang::Ptr<InstallTracker> tracker(new InstallTracker(nowhere));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return log.count("Failed to fetch tracked apps: ") == 1; }));
    // With neither a cache nor an answer there is no list to judge, and the text is empty instead
    // of an error.
    EXPECT_EQ(tracker->getInstalledApps(), "");
    tracker = nullptr;
    testing_support::pumpFrames(3);
    EXPECT_EQ(updateCount, 0);
    EXPECT_TRUE(storedCache().isNull());
}

TEST_F(InstallTrackerTest, TheConfigurationSendsTheTrackersTextAsIa) {
    ads().setGames(24, {{"A", "alpha"}, {"G", "gamma"}});
    ads().setPlacement("Banner", {{"type", "image"}});
    lang::Ptr<qcs::ads::Config> config(new qcs::ads::Config(identity));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return updateCount == 1; }));
    // A second configuration shares the process's tracker.
    lang::Ptr<qcs::ads::Config> second(new qcs::ads::Config(identity));
    // Three frames in which a second tracker, had there been one, could have sent its own request.
    testing_support::pumpFrames(3);
    EXPECT_EQ(gameLists(), 1u);
    for (const auto& [name, value] : second->getParameters("Banner"))
        if (name == "ia") {
            EXPECT_EQ(value, "G");
        }
}

}  // namespace
