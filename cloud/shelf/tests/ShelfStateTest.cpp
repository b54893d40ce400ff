// The shelf's facade, states, events, ads link and building of assets.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "cloud/shelf/tests/ShelfTestSupport.h"
#include "engine/lang/MutexLock.h"

namespace quilmshelf::testing {
namespace {

// Ten updates run with assets waiting, yet the ads service is not asked, nothing is built and
// render records nothing. The second half does the same to a shelf already shown, to prove that
// losing permission hides it at the next frame.
TEST_F(ShelfTest, WhileNotAllowedUpdateOnlyRemembersItAndRenderDrawsNothing) {
    int asked = 0;
    QuilmShelf::Options o = options();
    // The comma expression counts the call and still answers true, so even a single question asked
    // while the shelf is not allowed would show up in the count.
    o.adsAvailable = [&](qcs::Identity*) { return ++asked, true; };
    makeShelf(o);
    // Cleared here so that the check for empty records covers just the ten frames below.
    context->clearRecords();
    handOver(3);
    frames(10);
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(impl().pendingAssets);  // not built
    EXPECT_FALSE(impl().assets);
    EXPECT_FALSE(impl().wasAllowed);
    EXPECT_TRUE(context->records().empty());

    shelf->setAllowed(true);
    // Sixty frames of 1/60 s give the handle one second to slide in. The rest of the test means
    // nothing unless the shelf got there, hence the ASSERT.
    frames(60);
    ASSERT_EQ(impl().state, QuilmShelf::STATE_CLOSED);
    shelf->setAllowed(false);
    context->clearRecords();
    frame();
    EXPECT_TRUE(context->records().empty());  // not even the handle
    EXPECT_FALSE(impl().wasAllowed);
}

// Each row sets a state and the capturing flag on a shelf that has its assets, so the answer
// depends on those two alone. The last part keeps both favourable and takes the assets away
// instead.
TEST_F(ShelfTest, CapturingInputNeedsCapturingOnAndAMovingOrOpenPanel) {
    closedShelf();
    struct Case {
        QuilmShelf::State state;
        bool capturing;
        bool expected;
    } cases[] = {
        {QuilmShelf::STATE_NONE, true, false},     {QuilmShelf::STATE_APPEARING, true, false},
        {QuilmShelf::STATE_DRAGGING, true, true},  {QuilmShelf::STATE_CLOSING, true, true},
        {QuilmShelf::STATE_CLOSED, true, false},   {QuilmShelf::STATE_OPENING, true, true},
        {QuilmShelf::STATE_OPEN, true, true},      {QuilmShelf::STATE_OPEN, false, false},
        {QuilmShelf::STATE_DRAGGING, false, false},
    };
    for (const Case& c : cases) {
        // Written straight into the implementation, and no frame runs before the check, so no
        // update can move the state on.
        impl().state = c.state;
        shelf->setInputCapturing(c.capturing);
        EXPECT_EQ(shelf->isCapturingInput(), c.expected) << c.state << " " << c.capturing;
    }
    // Nothing shown, nothing captured: a failed build while open.
    impl().state = QuilmShelf::STATE_OPEN;
    // The last row of the table left capturing off. It must be on again, or the false expected
    // below would come from the flag and not from the missing assets.
    shelf->setInputCapturing(true);
    impl().pendingAssets = new RawAssetsData();  // no sheets: the build fails
    frame();
    EXPECT_FALSE(impl().assets);
    // An open state with capturing on answered true in the table, so what turns the answer to
    // false here is the lack of assets.
    EXPECT_EQ(impl().state, QuilmShelf::STATE_OPEN);
    EXPECT_FALSE(shelf->isCapturingInput());
}

// An opener whose answers wait while it is held, as a slow system's would.
class GatedOpener : public pf::RecordingUrlOpener {
public:
    // The wait gives up the mutex while it sleeps, which lets hold and release get in. Once
    // through, the lock is kept during the base call, so answers are recorded by one thread at a
    // time.
    bool canOpen(const std::string& url) override {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return !held; });
        return pf::RecordingUrlOpener::canOpen(url);
    }
    // Affects the questions that reach the wait afterwards, so it has to be called before the
    // update that asks them.
    void hold() {
        std::lock_guard<std::mutex> lock(mutex);
        held = true;
    }
    void release() {
        {
            // The inner scope unlocks the mutex before the notification, so a woken thread need
            // not block again on a lock still held here.
            std::lock_guard<std::mutex> lock(mutex);
            held = false;
        }
        changed.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    // Read and written under the mutex.
    bool held = false;
};

// Three things log the event in turn: the shelf first shown, the shelf allowed again after a
// pause, and a newer catalog arriving while the handle is out. The count therefore goes 1, 2, 3.
TEST_F(ShelfTest, VisibilityIsLoggedWhenAllowedAndWhenNewAssetsArrive) {
    opener->schemes = {"https", "game0-v2", "game1-v2"};
    makeShelf();
    handOver(3);
    shelf->setAllowed(true);
    frames(30);
    ASSERT_EQ(analytics.count("QuilmShelfVisible"), 1u);
    // at() throws when the parameter is missing, so a lost parameter fails the test as a wrong one
    // does.
    EXPECT_EQ(analytics.events("QuilmShelfVisible")[0].parameters.at("Notification count"), "1");

    shelf->setAllowed(false);
    frames(3);
    shelf->setAllowed(true);
    frames(30);
    EXPECT_EQ(analytics.count("QuilmShelfVisible"), 2u);

    // The player installed the third game elsewhere and came back.
    lang::Ptr<GatedOpener> system(new GatedOpener());
    // From here on the third game opens too, so the newer catalog has an answer to wait for that
    // differs from the first one.
    system->schemes = {"https", "game0-v2", "game1-v2", "game2-v2"};
    opener = system;
    pf::UrlOpener::set(system);
    // Coming back to the game makes the kept installed states be asked again. Without it the old
    // answers could serve and the held opener would have nothing to delay.
    lang::event::call(framework::ACTIVATE, true);
    handOver(3);  // a newer catalog while the handle is shown: the state stays
    // The system answers only after the frame that asked it (a worker asks
    // it, and may as well be that slow): that frame logs nothing.
    system->hold();
    // Called directly, because frame() waits for the probes and these cannot finish while the
    // opener is held.
    shelf->update(1.0f / 60);
    EXPECT_EQ(analytics.count("QuilmShelfVisible"), 2u) << "logged before the states it counts were known";
    // Must come before waitForProbes, which would otherwise wait for answers that cannot arrive.
    system->release();
    waitForProbes();
    // Completes the frame whose update ran above. The update inside the next frame() then finds
    // the answers, and the event is logged.
    shelf->render();
    frame();
    EXPECT_EQ(analytics.count("QuilmShelfVisible"), 3u);
    EXPECT_EQ(impl().state, QuilmShelf::STATE_CLOSED);
}

// Which threads asked the system whether a program opens.
class ThreadNotingOpener : public pf::RecordingUrlOpener {
public:
    // The lock covers the base call as well, since that call adds to the list askedCount reads
    // from the test's thread.
    bool canOpen(const std::string& url) override {
        std::lock_guard<std::mutex> lock(mutex);
        threads.insert(std::this_thread::get_id());
        return pf::RecordingUrlOpener::canOpen(url);
    }
    size_t askedCount() {
        std::lock_guard<std::mutex> lock(mutex);
        return asked.size();
    }
    // The test reads the thread set without this lock and changes the schemes too. It does so
    // between frames, when frame() has already waited for the running probes.
    std::mutex mutex;
    std::set<std::thread::id> threads;
};

// Follows one game from not installed (0) to its latest version (2), and another to some version
// (1), while counting the questions the system gets. The count shows when kept answers are used
// and when they are asked for again.
TEST_F(ShelfTest, InstalledStatesAreAskedOffTheFrameAndKeptUntilThePlayerComesBack) {
    lang::Ptr<ThreadNotingOpener> system(new ThreadNotingOpener());
    system->schemes = {"https"};
    opener = system;
    pf::UrlOpener::set(system);
    openShelf();
    EXPECT_EQ(impl().assets->items[0].installState, 0);
    const size_t asked = system->askedCount();
    // Neither question of a game is answered with yes at first, so both are asked: 3 games times 2
    // is 6.
    EXPECT_EQ(asked, 6u);  // the latest version, then any, of three games
    EXPECT_EQ(system->threads.count(std::this_thread::get_id()), 0u) << "the system was asked on the main thread";

    // Installed meanwhile: the five-second refreshes take the kept answers.
    system->schemes = {"https", "game0-v2"};
    // Starts a new refresh period here, so that the frame counts below can be read as seconds
    // since this line.
    impl().itemRefreshTimer = 0;
    // Twelve seconds hold two five-second refreshes, and the count of questions must not move in
    // either.
    frames(12 * 60);
    EXPECT_EQ(impl().assets->items[0].installState, 0);
    EXPECT_EQ(system->askedCount(), asked);

    // Back from elsewhere (the store): the next refresh asks again.
    lang::event::call(framework::ACTIVATE, false);
    lang::event::call(framework::ACTIVATE, true);
    impl().itemRefreshTimer = 0;
    // Four seconds fall short of the five-second refresh, so the old state still stands. The two
    // seconds after them cross it.
    frames(4 * 60);
    EXPECT_EQ(impl().assets->items[0].installState, 0);
    frames(2 * 60);
    EXPECT_EQ(impl().assets->items[0].installState, 2);
    EXPECT_EQ(impl().assets->items[1].installState, 0);
    // The second round costs one question for game0 and two for each of the others, 5 in all, so
    // the total is 6 + 5 = 11.
    EXPECT_EQ(system->askedCount(), 2 * asked - 1);  // game0's latest version answers at once

    // Kept answers grow old: a minute on they are asked again.
    system->schemes = {"https", "game0-v2", "game1"};
    // Ages the answers by moving the clock alone, with no ACTIVATE event. The six seconds of
    // frames that follow are there to reach a refresh.
    clockMs += InstalledGames::KEEP_MS;
    frames(6 * 60);
    // "game1" opens but "game1-v2" does not, so the second question is the one that succeeds,
    // which gives 1 and not 2.
    EXPECT_EQ(impl().assets->items[1].installState, 1);
    EXPECT_EQ(system->threads.count(std::this_thread::get_id()), 0u);
}

// Blocks the first probe on a mutex to make the order certain: one request running, a second
// replaced before it starts, a third that is answered.
TEST(InstalledGames, TheNewestRequestAnswersAndAFailingProbeCountsAsNotInstalled) {
    std::mutex gate;
    // Taken before the first request, so the "slow" probe is sure to block until the test unlocks
    // it.
    std::unique_lock<std::mutex> held(gate);
    std::atomic<int> probes{0};
    lang::Ptr<InstalledGames> games(new InstalledGames([&](const std::string& scheme, const std::string& variant) {
        ++probes;
        // The guard lives just for this statement: the probe waits for the gate and lets it go at
        // once.
        if (scheme == "slow") std::lock_guard<std::mutex> wait(gate);
        if (scheme == "broken") throw std::runtime_error("no answer");
        return scheme == "a" && variant.empty();
    }));
    InstalledGames::States states;
    games->request({{"slow", "v1"}}, 0);
    // The counter rises before the probe blocks, so a count of 1 means that the first request is
    // running and the next two arrive during it.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return probes.load() == 1; }));
    // Asked for twice while the first probe runs: only the newest is answered.
    games->request({{"b", "v1"}}, 0);
    games->request({{"a", "v2"}, {"broken", "v1"}, {"a", "v2"}}, 0);
    EXPECT_FALSE(games->take(states));
    held.unlock();
    ASSERT_TRUE(testing_support::pumpUntil([] { return InstalledGames::probesRunning() == 0; }));
    ASSERT_TRUE(games->take(states));
    EXPECT_EQ(states, (InstalledGames::States{{{"a", "v2"}, 1}, {{"broken", "v1"}, 0}}));
    // "slow" is asked twice, for its version and then for any, and so are "a" and "broken", a
    // throw counting as a no: 2 + 4 = 6.
    EXPECT_EQ(probes.load(), 2 + 4);  // "b" never asked; the second "a" answered by the first
    // An answer is handed out once.
    EXPECT_FALSE(games->take(states));
}

// Checks re-entry: the listener enters another state while the change to OPENING is still being
// announced, and the inner change has to win.
TEST_F(ShelfTest, AStateChangedListenerThatEntersAppearingResetsThePanel) {
    closedShelf();
    bool once = false;
    auto link = lang::event::listen(QuilmShelf::STATE_CHANGED, [&](QuilmShelf::State s) {
        // The flag limits the reset to the first opening, so the listener does not interfere
        // again.
        if (s == QuilmShelf::STATE_OPENING && !once) {
            once = true;
            impl().enterState(QuilmShelf::STATE_APPEARING);
        }
    });
    // x = 196 is four pixels from the right edge of the 200 wide context, on the handle, as in
    // openShelf.
    tap(196, 20);
    EXPECT_EQ(impl().state, QuilmShelf::STATE_APPEARING);
    EXPECT_EQ(impl().panelX, 8);  // the handle's width: fully hidden
}

TEST_F(ShelfTest, TheAdsManagerIsMadeWhenTheServiceIsAvailableAndRetriedOnlyWhenMakingItFailed) {
    int available = 0, made = 0;
    bool failMaking = true;
    lang::Ptr<RecordingAdsManager> ads(new RecordingAdsManager());
    QuilmShelf::Options o = options();
    // The first two questions are answered with no and the third with yes, so the third frame is
    // the first that may make a manager.
    o.adsAvailable = [&](qcs::Identity*) { return ++available > 2; };
    o.createAdsManager = [&](qcs::Identity*) -> lang::Ptr<ShelfAdsManager> {
        ++made;
        if (failMaking) {
            // Cleared before the throw, so that the attempt in the next frame succeeds.
            failMaking = false;
            throw std::runtime_error("not yet");
        }
        return ads.get();
    };
    makeShelf(o);
    shelf->setAllowed(true);
    frames(2);  // not available
    EXPECT_EQ(made, 0);
    frame();  // available, making fails
    EXPECT_EQ(made, 1);
    EXPECT_FALSE(impl().adsManager);
    frame();
    EXPECT_EQ(made, 2);
    EXPECT_EQ(impl().adsManager.get(), ads.get());
    EXPECT_EQ(ads->calls, std::vector<std::string>{"addPlacement MainMenuPromo"});
    frames(3);
    EXPECT_EQ(made, 2);

    // A placement that cannot be added keeps the manager, without retries.
    lang::Ptr<RecordingAdsManager> second(new RecordingAdsManager());
    // The placement call is recorded and then throws. Unlike a throw while making the manager,
    // this must not lead to a second attempt.
    second->failPlacement = true;
    int madeSecond = 0;
    QuilmShelf::Options p = options();
    p.adsAvailable = [](qcs::Identity*) { return true; };
    p.createAdsManager = [&](qcs::Identity*) { return ++madeSecond, lang::Ptr<ShelfAdsManager>(second.get()); };
    shelf = nullptr;
    makeShelf(p);
    shelf->setAllowed(true);
    frames(3);
    EXPECT_EQ(madeSecond, 1);
    EXPECT_EQ(impl().adsManager.get(), second.get());
}

// Content arrives through the renderer the shelf registered with its ads manager. Later the same
// call is made on a shelf without a manager, where the load must still run.
TEST_F(ShelfTest, DeliveredContentIsShownAndHiddenThenLoadedAlsoWithoutAManager) {
    lang::Ptr<RecordingAdsManager> ads(new RecordingAdsManager());
    makeShelf(withAds(ads));
    shelf->setAllowed(true);
    frame();
    ASSERT_TRUE(ads->renderer);
    EXPECT_TRUE(ads->renderer->onRenderableReady("MainMenuPromo", Renderable{"application/json", "{}"}));
    waitForLoads();
    // The ad counts as ready only once the call returned: shown at the next
    // update, while the shelf is allowed.
    EXPECT_EQ(ads->calls, (std::vector<std::string>{"addPlacement MainMenuPromo"}));
    // One frame without permission must leave the ready ad waiting, so the list of calls stays at
    // one entry.
    shelf->setAllowed(false);
    frame();
    EXPECT_EQ(ads->calls.size(), 1u);
    shelf->setAllowed(true);
    frame();
    frame();
    EXPECT_EQ(ads->calls, (std::vector<std::string>{"addPlacement MainMenuPromo", "show MainMenuPromo",
                                                    "hide MainMenuPromo"}));
    EXPECT_EQ(analytics.count("QuilmShelfError"), 1u);  // "{}" has no "common"

    shelf = nullptr;
    // The plain options name no ads service, so this shelf has no manager. The error count goes on
    // from 1 because the capture belongs to the fixture.
    makeShelf();
    EXPECT_TRUE(impl().onRenderableReady("MainMenuPromo", Renderable{"application/json", "[]"}));
    waitForLoads();
    EXPECT_EQ(analytics.count("QuilmShelfError"), 2u);
}

// Destroys the shelf while two loads wait for the run mutex, then checks which thread destroyed
// the ads manager. A worker dropping the last count would run that destructor off the main thread.
TEST_F(ShelfTest, LoadsRunOneAfterAnotherAndTheLastReleaseHappensOnTheMainThread) {
    std::thread::id destroyedOn;
    lang::Ptr<RecordingAdsManager> ads(new RecordingAdsManager());
    ads->destroyedOn = &destroyedOn;
    makeShelf(withAds(ads));
    shelf->setAllowed(true);
    frame();
    ads = nullptr;  // the shelf holds the only count

    // Copied because the shelf, and with it the way to impl(), is given up below while the lock is
    // still held.
    lang::Mutex run = impl().runMutex;
    {
        lang::MutexLock held(run);  // a load in progress
        impl().onRenderableReady("MainMenuPromo", Renderable{"application/json", "[]"});
        impl().onRenderableReady("MainMenuPromo", Renderable{"application/json", "[]"});
        EXPECT_EQ(QuilmShelf::Impl::loadsRunning(), 2);
        shelf = nullptr;  // the facade goes while its loads wait
        // Gives the waiting loads time to drop a reference too early. The default thread id then
        // shows that the destructor has not run.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(destroyedOn, std::thread::id());
    }
    // Also processes the event queue on this thread, which is where the loads' last references go.
    waitForLoads();
    EXPECT_EQ(destroyedOn, std::this_thread::get_id());
    EXPECT_EQ(analytics.count("QuilmShelfError"), 2u);
}

// Each row spoils one key of an otherwise good common part, so the logged message can come from
// that key alone.
TEST_F(ShelfTest, BuildingChecksTheCommonSpritesTheFontAndEachIcon) {
    struct Case {
        const char* what;
        const char* key;
        nlohmann::json value;
        const char* message;
    } cases[] = {
        {"a missing background", "background", "nope", "Unable to create assets: Missing common UI element"},
        {"a missing page dot", "pageDotSelected", "nope", "Unable to create assets: Missing common UI element"},
        {"a font not downloaded", "overlayNotificationFont", "other", "Unable to create assets: Missing font: other"},
        {"an empty background", "background", "", "Unable to create assets: Missing common UI element"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        makeShelf();
        shelf->setAllowed(true);
        nlohmann::json common = fixture::common();
        common[c.key] = c.value;
        handOver(3, common);
        frame();
        EXPECT_FALSE(impl().assets);
        // A failed build uses up the pending assets, so later frames do not try it again.
        EXPECT_FALSE(impl().pendingAssets);
        EXPECT_EQ(impl().state, QuilmShelf::STATE_NONE);
        EXPECT_TRUE(log.contains("QuilmShelf", lang::log::LEVEL_WARNING, c.message)) << ::testing::PrintToString(log.messages());
        EXPECT_EQ(analytics.events("QuilmShelfError").back().parameters.at("Reason"), "Unable to create assets");
        // Each row gets a fresh context and opener. TearDown has to come first, because it
        // restores the app-data root that SetUp then saves; the framework's own pair around the
        // test keeps the calls balanced.
        TearDown();
        SetUp();
    }
}

// Contrasts two kinds of damage: an unreadable sheet fails the whole build, while a missing icon
// costs just its item, even when that leaves no items.
TEST_F(ShelfTest, ABadSheetFailsTheBuildAndItemsWithoutAnIconAreDropped) {
    makeShelf();
    shelf->setAllowed(true);
    lang::Ptr<RawAssetsData> raw = fixture::raw(3);
    // The JSON breaks off after the colon, so it cannot be parsed.
    raw->sheets[1].first = fixture::stream("{\"frames\": ");
    impl().pendingAssets = raw;
    frame();
    EXPECT_FALSE(impl().assets);
    EXPECT_TRUE(log.contains("Unable to create assets: "));

    raw = fixture::raw(3);
    // One of three items loses its icon, which leaves two. The failed build before it does not
    // stop this one.
    raw->items[1].icon = "ghost";
    impl().pendingAssets = raw;
    frame();
    ASSERT_TRUE(impl().assets);
    EXPECT_EQ(impl().assets->items.size(), 2u);
    EXPECT_TRUE(log.contains("QuilmShelf", lang::log::LEVEL_WARNING, "Missing icon for 'Game 1': ghost"));
    EXPECT_TRUE(log.contains("QuilmShelf", lang::log::LEVEL_ERROR, "Can not find sprite ghost"));

    raw = fixture::raw(2);
    for (Item& item : raw->items) item.icon = "ghost";
    impl().pendingAssets = raw;
    frame();
    // Assets exist although the list is empty: dropping the last item is not a failed build.
    ASSERT_TRUE(impl().assets);
    EXPECT_TRUE(impl().assets->items.empty());
    context->clearRecords();
    frame();
    EXPECT_TRUE(context->records().empty());  // no items: nothing shown
}

// The same tap is made twice, with the store page shown and after it closed, so the difference in
// state comes from the page alone.
TEST_F(ShelfTest, AShownStorePageVeilsTheScreenAndStopsInput) {
    openShelf();
    impl().onStoreShown();
    context->clearRecords();
    frame();
    ASSERT_FALSE(context->records().empty());
    // The last thing drawn lies on top of the rest, so the veil has to be the final record.
    const auto& last = context->records().back();
    EXPECT_EQ(last.op, "fillRect");
    EXPECT_EQ(last.values[0], float(0x7FFFFFFFu));  // white at alpha 127
    tap(100, 30);  // outside: would close
    EXPECT_EQ(impl().state, QuilmShelf::STATE_OPEN);
    impl().onStoreClosed();
    tap(100, 30);
    EXPECT_EQ(impl().state, QuilmShelf::STATE_CLOSING);
}

}  // namespace
}  // namespace quilmshelf::testing
