// The game's own scripts online when things go wrong, against the local
// cloud on loopback: coins saved before their voucher is consumed (a save
// that fails keeps the voucher), a batch of vouchers in one save, coins kept
// in the cloud's copy for the account's other devices, purchases waiting on
// the cloud shown as waiting, the hint offered only with its video loaded
// and as often as the remote configuration says, script errors in the
// services' callbacks logged with the game going on, a login and a cloud
// save retried while the cloud is away, and a link given at start kept for
// the channel.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "cloud/loginui/SSignInView.h"
#include "cloud/loginui/Window.h"
#include "cloud/shelf/QuilmShelfImpl.h"
#include "engine/framework/Events.h"
#include "engine/pf/RecordingUrlOpener.h"
#include "testing/LogCapture.h"
#include "engine/gr/recording/RecordingContext.h"
#include "engine/lang/MutexLock.h"
#include "engine/pf/video/SimulatedMovie.h"
#include "pemberlock/core/GameApp.h"
#include "pemberlock/online/QuilmShelfLuaObject.h"
#include "testing/cloud/AccountsService.h"
#include "testing/cloud/AdsService.h"
#include "pemberlock/core/tests/OnlineGameTest.h"
#include "pemberlock/core/tests/ProgramRun.h"
#include "testing/cloud/ChannelService.h"
#include "testing/cloud/ContentService.h"
#include "testing/cloud/PlaySetup.h"
#include "testing/cloud/WalletService.h"

namespace {

using localcloud::ScriptedAnswer;

const char* const kPurchaseRoute = "/wallet/3.0/paymentBroker/purchase";

class GameOnline : public OnlineScriptsTest {
protected:
    void TearDown() override {
        OnlineScriptsTest::TearDown();
        pf::SimulatedMovie::reset();
    }
    // The game as startGame makes it, with what fails tried again a tenth
    // of a second later (and twice as long each time), not seconds.
    void start(bool online = true) {
        startGame(online);
        game->run("RETRY_FIRST_SECONDS = 0.1");
    }
    // Every save of the settings fails while blocked (a folder holds the
    // file's place, so the atomic save cannot rename over it), as on a
    // disk that cannot be written.
    void blockSettings(bool blocked) {
        const std::filesystem::path place = folders.appData() + "/settings.lua";
        std::filesystem::remove_all(place);
        if (!blocked) return;
        std::filesystem::create_directories(place);
        std::ofstream(place / "keep") << "x";
    }
    // Online with the store's provider selected, on a disk where saves of
    // the settings fail from the game's first frame (a folder in the file's
    // place at the start would be a file that does not read: set aside).
    void blockedStart() {
        start();
        blockSettings(true);
        ASSERT_TRUE(until("online.loggedIn"));
        ASSERT_TRUE(until("online.storeReady()"));
    }
    // Online with the store's provider selected.
    void startWithStore() {
        start();
        ASSERT_TRUE(until("online.loggedIn"));
        ASSERT_TRUE(until("online.storeReady()"));
    }
    // A voucher of 100 coins for the account the game's wallet requests are made for.
    localcloud::WalletService::Voucher coinsVoucher(const std::string& sourceId) {
        localcloud::WalletService::Voucher v;
        v.subject = subject();
        v.provider = "iOSStore";
        v.productId = "coins100";
        v.consumable = true;
        v.sourceType = "purchase";
        v.sourceId = sourceId;
        return v;
    }
    int unconsumed() {
        int count = 0;
        for (const auto& v : cloud.service<localcloud::WalletService>().vouchers())
            if (!v.consumed) ++count;
        return count;
    }
    // The cloud copies the game stored so far.
    int cloudSaves() { return answered("POST", "/storage/1.0/state"); }
    // Frames until the cloud has stored more copies than before and the game is not syncing.
    bool untilSavedAfter(int before) {
        return untilTrue([&] {
            return cloudSaves() > before && game->eval("QuilmAccount.native_isCloudSyncInProgress()") == "false";
        });
    }
    // The cloud as tools/play readies it: the remote configuration the build
    // packs (two hints a level), the hint's video, the channel's addresses.
    void readyForPlay() { EXPECT_TRUE(localcloud::setUpForPlay(cloud, gametest::binFolder() + "/cloud-files").empty()); }
    bool hintOffered() {
        return game->eval("(function() for _, b in ipairs(levelButtons()) do if b.id == 'hint' then return true end"
                          " end return false end)()") == "true";
    }
};

// --- coins -------------------------------------------------------------------

TEST_F(GameOnline, CoinsThatCannotBeSavedKeepTheirVoucherForTheNextStart) {
    {
        gametest::LogRecorder log;
        blockedStart();
        game->run("online.buyCoins()");
        ASSERT_TRUE(until("settings.coins == 100")) << game->eval("online.store.message");
        for (int i = 0; i < 30; ++i) frame();
        EXPECT_TRUE(log.contains("game: coins not saved: 1 vouchers kept until they are"));
        EXPECT_FALSE(log.contains("voucher credited"));
        EXPECT_EQ(consumed(), 0);
        EXPECT_EQ(unconsumed(), 1);
    }
    endGame();

    // The next start, on the same full disk: credited again, still kept.
    {
        blockedStart();
        ASSERT_TRUE(until("settings.coins == 100"));
        for (int i = 0; i < 30; ++i) frame();
        EXPECT_EQ(consumed(), 0);
        // The disk frees: the save is tried again (a wait of seconds of
        // frames), then the voucher goes.
        gametest::LogRecorder log;
        blockSettings(false);
        ASSERT_TRUE(untilTrue([&] { return consumed() == 1; }));
        EXPECT_TRUE(log.contains("game: voucher credited 100 coins, now 100"));
        EXPECT_EQ(unconsumed(), 0);
    }
    endGame();
    start(false);
    frame();
    EXPECT_EQ(game->eval("settings.coins"), "100");
}

TEST_F(GameOnline, ABatchOfVouchersIsCreditedWithOneSaveAndEachConsumedOnce) {
    startWithStore();
    ASSERT_TRUE(untilTrue([&] { return !subject().empty(); }));
    // Granted all at once: the game's own fetches at its start (several)
    // may still be out, and each must see the whole batch or none of it.
    constexpr int kVouchers = 40;
    std::vector<localcloud::WalletService::Voucher> batch;
    for (int i = 0; i < kVouchers; ++i) batch.push_back(coinsVoucher("receipt-" + std::to_string(i)));
    cloud.service<localcloud::WalletService>().grant(batch);
    gametest::LogRecorder log;
    // Each save keeps its frame and outcome, for the message should there
    // be more than one (a save the disk refused is tried again).
    game->run("saves = 0 saveTraces = {} local save = saveLuaFile"
              " saveLuaFile = function(name, ...) if name ~= 'settings.lua' then return save(name, ...) end"
              " saves = saves + 1 local ok, err = pcall(save, name, ...)"
              " saveTraces[#saveTraces + 1] = 'frame ' .. frames .. (ok and ' saved' or ' failed: ' .. tostring(err))"
              " if not ok then error(err, 0) end return err end Wallet.fetchWallet()");
    ASSERT_TRUE(until("settings.coins == " + std::to_string(kVouchers * 100)));
    ASSERT_TRUE(untilTrue([&] { return consumed() == kVouchers; }));
    EXPECT_EQ(game->eval("saves"), "1") << game->eval("table.concat(saveTraces, '\\n')");
    EXPECT_TRUE(log.contains("game: 40 vouchers credited, 4000 coins, now 4000"));
    EXPECT_EQ(unconsumed(), 0);
    // Fetched again meanwhile, none is credited twice.
    game->run("Wallet.fetchWallet()");
    for (int i = 0; i < 30; ++i) frame();
    EXPECT_EQ(game->eval("settings.coins"), "4000");
    EXPECT_NE(folders.readSave("settings.lua").find("coins = 4000"), std::string::npos);
}

// A second device of the account: the same guest (the registry stays), no
// settings of its own.
TEST_F(GameOnline, CoinsFollowTheAccountToItsOtherDeviceAndBack) {
    startWithStore();
    ASSERT_TRUE(until("online.cloudLoaded"));
    int saves = cloudSaves();
    game->run("online.buyCoins()");
    ASSERT_TRUE(until("settings.coins == 100"));
    ASSERT_TRUE(untilSavedAfter(saves));
    endGame();
    const std::string deviceOne = folders.readAppDataFile("settings.lua");
    std::filesystem::remove(folders.appData() + "/settings.lua");

    {
        gametest::LogRecorder log;
        startWithStore();
        ASSERT_TRUE(until("settings.coins == 100"));
        EXPECT_TRUE(log.contains("game: cloud restored 1 vouchers, 100 coins, now 100"));
        // The voucher was consumed on the first device: only the cloud's copy gives it.
        saves = cloudSaves();
        game->run("online.buyCoins()");
        ASSERT_TRUE(until("settings.coins == 200"));
        ASSERT_TRUE(untilTrue([&] { return consumed() == 2; }));
        ASSERT_TRUE(untilSavedAfter(saves));
        EXPECT_EQ(game->eval("settings.coins"), "200");
    }
    endGame();

    // Back on the first device: its own voucher and the other's.
    folders.addAppDataFile("settings.lua", deviceOne);
    start();
    ASSERT_TRUE(until("settings.coins == 200"));
    for (int i = 0; i < 30; ++i) frame();
    EXPECT_EQ(game->eval("settings.coins"), "200");
}

TEST_F(GameOnline, ACloudCopysVouchersAreMergedByIdAndBadOnesLeftOut) {
    start();
    ASSERT_TRUE(until("online.cloudLoaded"));
    game->run("settings.vouchers = { mine = 100, old = true } updateCoins()");
    struct Case {
        const char* what;
        const char* vouchers;  // the copy's, as Lua
        const char* coins;     // the coins after it
    };
    const Case cases[] = {
        {"one of another device", "{ theirs = 100 }", "300"},
        {"the same again, and this device's", "{ theirs = 100, mine = 100, old = 100 }", "300"},
        {"bad coins and ids", "{ neg = -5, frac = 1.5, big = 1e9, text = '7', [7] = 100, [''] = 100 }", "300"},
        // The copy is written with the player's own token: a voucher of a
        // value no product of the catalog gives is held, not credited.
        {"a value the catalog does not give", "{ odd = 250, huge = 100000 }", "300"},
        {"not a table", "'lots'", "300"},
        {"another", "{ more = 100 }", "400"},
    };
    for (const Case& c : cases) {
        game->run(std::string("onlineHandlers.EID_SYNC_LOAD_SUCCESS({ loadedSettings = { vouchers = ") + c.vouchers +
                  " } })");
        EXPECT_EQ(game->eval("settings.coins"), c.coins) << c.what;
    }
    EXPECT_EQ(game->eval("settings.vouchers.theirs"), "100");
    EXPECT_EQ(game->eval("settings.vouchers.neg"), "nil");
    EXPECT_EQ(game->eval("tostring(settings.vouchers.odd) .. ' ' .. online.heldVouchers.odd"), "nil 250");
    // A save that met another device's copy takes its vouchers too.
    game->run("onlineHandlers.EID_SYNC_SAVE_FAILURE({ error = 'ERROR_CONFLICT',"
              " remoteSettings = { vouchers = { conflicted = 100 } } })");
    EXPECT_EQ(game->eval("settings.coins"), "500");
    // The copy this device sends holds them all, the old one as a pack, and
    // the held ones as they were: a fresh device takes them from the cloud.
    const int saves = cloudSaves();
    game->run("online.saveToCloud()");
    ASSERT_TRUE(untilSavedAfter(saves));
    endGame();
    std::filesystem::remove(folders.appData() + "/settings.lua");
    start();
    ASSERT_TRUE(until("online.cloudLoaded"));
    EXPECT_EQ(game->eval("settings.coins"), "500");
    EXPECT_EQ(game->eval("settings.vouchers.old .. ' ' .. settings.vouchers.conflicted"), "100 100");
    EXPECT_EQ(game->eval("online.heldVouchers.odd .. ' ' .. online.heldVouchers.huge"), "250 100000");
}

// Coins come only with their vouchers: whatever a saved file says, the
// coins are the sum of the vouchers that read back, so the cloud's merge
// (which gives back any voucher that did not) ends at the right count.
TEST_F(GameOnline, CoinsAndTheirVouchersNeverDisagreeWhateverTheSavedFileSays) {
    struct Case {
        const char* what;
        const char* saved;        // settings.lua's coins and vouchers
        const char* coins;        // the coins at the start
        const char* afterMerge;   // and after the cloud's copy of a and b
        bool refused;             // the file read back with bad values
    };
    const Case cases[] = {
        {"as written", "coins = 200\nvouchers = { a = 100, b = true }\n", "200", "200", false},
        {"one bad voucher entry", "coins = 200\nvouchers = { a = 100, b = 100, c = 'x' }\n", "200", "200", true},
        {"coins below zero", "coins = -5\nvouchers = { a = 100, b = 100 }\n", "200", "200", true},
        {"coins not whole", "coins = 200.5\nvouchers = { a = 100, b = 100 }\n", "200", "200", true},
        {"coins the vouchers do not give", "coins = 900\nvouchers = { a = 100 }\n", "100", "200", true},
        {"vouchers not a table", "coins = 200\nvouchers = 'lots'\n", "0", "200", true},
        {"coins without vouchers", "coins = 300\n", "0", "200", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(folders.appData() + "/settings.lua");
        folders.addSave("settings.lua", std::string("launches = 3\n") + c.saved);
        gametest::LogRecorder log;
        start(false);
        EXPECT_EQ(game->eval("settings.coins"), c.coins);
        EXPECT_EQ(log.contains("settings.lua read back with bad values"), c.refused);
        game->run("onlineHandlers.EID_SYNC_LOAD_SUCCESS({ loadedSettings = { vouchers = { a = 100, b = 100 } } })");
        EXPECT_EQ(game->eval("settings.coins"), c.afterMerge);
        // What is saved reads back the same.
        endGame();
        start(false);
        EXPECT_EQ(game->eval("settings.coins"), c.afterMerge);
        endGame();
    }
}

// A saved file that is there and does not read (here a folder holds its
// place: the tests run as root, for whom a file of mode 000 still reads) is
// not taken as a new player's: it is set aside whole, the log says so
// without its content, and the player is told.
TEST_F(GameOnline, ASettingsFileThatCannotBeReadIsSetAsideAndThePlayerTold) {
    const std::filesystem::path place = folders.appData() + "/settings.lua";
    std::filesystem::create_directories(place);
    std::ofstream(place / "coins") << "the player's";
    gametest::LogRecorder log;
    start(false);
    frame();
    EXPECT_TRUE(log.contains("The saved table settings.lua cannot be read; it was set aside as settings.lua.corrupt"));
    EXPECT_TRUE(log.contains("game: saved data not read: settings.lua"));
    EXPECT_EQ(game->eval("note and note.key"), "SAVE_UNREADABLE");
    std::ifstream kept(folders.appData() + "/settings.lua.corrupt/coins");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "the player's");
    // The game goes on and saves its own.
    EXPECT_TRUE(std::filesystem::is_regular_file(place));
    EXPECT_EQ(game->eval("_G.next(pendingSaves)"), "nil");
    endGame();
    // A file that is not there is a new player's: nothing to tell.
    std::filesystem::remove(place);
    gametest::LogRecorder fresh;
    start(false);
    frame();
    EXPECT_FALSE(fresh.contains("saved data not read"));
    EXPECT_EQ(game->eval("note"), "nil");
}

// The cloud's copy is written with the player's own token: it gives only
// vouchers of the catalog's values and no more than a player ever holds,
// and high scores no level gives are no records. The settings that follow
// save and read back.
TEST_F(GameOnline, ACloudCopyGivesOnlyVouchersOfTheCatalogAndSoManyOfThem) {
    start(false);
    game->run("copy = { vouchers = {}, highscores = { level1 = { score = 1e300, stars = 3 },"
              " level2 = { score = 4000, stars = 1 } } }"
              " for i = 1, 270000 do copy.vouchers['v' .. i] = (i % 2 == 0) and 100000 or 100 end"
              " onlineHandlers.EID_SYNC_LOAD_SUCCESS({ loadedSettings = copy })");
    const std::string held = game->eval("countVouchers(online.heldVouchers)");
    EXPECT_EQ(game->eval("countVouchers(settings.vouchers)"), game->eval("MAX_VOUCHERS"));
    EXPECT_EQ(game->eval("settings.coins"), game->eval("MAX_VOUCHERS * 100"));
    EXPECT_EQ(held, game->eval("MAX_VOUCHERS"));
    EXPECT_EQ(game->eval("highscores.level1"), "nil");
    EXPECT_EQ(game->eval("highscores.level2.score"), "4000");
    // The scores restored earn their achievements at once.
    EXPECT_EQ(game->eval("settings.achievements.ACH_FIRST_CLEAR"), "earned");
    const std::string coins = game->eval("settings.coins");
    endGame();
    gametest::LogRecorder log;
    start(false);
    EXPECT_EQ(game->eval("settings.coins"), coins);
    EXPECT_FALSE(log.contains("set aside"));
}

// Coins belong to the account that got them: a guest's pack stays the
// guest's when the player signs in to another account, whose own coins show.
TEST_F(GameOnline, SigningInToAnotherAccountShowsThatAccountsCoins) {
    cloud.service<localcloud::AccountsService>().addAccount("player@example.org", "secret-1");
    startWithStore();
    ASSERT_TRUE(until("online.cloudLoaded"));
    const std::string guest = game->eval("online.profileId");
    int saves = cloudSaves();
    game->run("online.buyCoins()");
    ASSERT_TRUE(until("settings.coins == 100"));
    ASSERT_TRUE(untilTrue([&] { return consumed() == 1; }));
    ASSERT_TRUE(untilSavedAfter(saves));

    game->run("online.openLoginScreens('signin')");
    ASSERT_TRUE(untilTrue([&] {
        qcs::SSignInView* v = findView<qcs::SSignInView>(*game->app().getKeyWindow());
        return v && !v->isHidden();
    }));
    qcs::SSignInView* signIn = findView<qcs::SSignInView>(*game->app().getKeyWindow());
    signIn->emailTextField->setText("player@example.org");
    signIn->passwordTextField->setText("secret-1");
    saves = cloudSaves();
    tapView(game->app(), *signIn->signInButton);
    ASSERT_TRUE(until("online.profileId ~= '" + guest + "' and online.cloudLoaded"));
    for (int i = 0; i < 30; ++i) frame();
    EXPECT_EQ(game->eval("settings.coins"), "0");
    EXPECT_EQ(game->eval("settings.otherWallets['" + guest + "'] ~= nil"), "true");
    // Its own purchase is its own.
    saves = cloudSaves();
    game->run("online.buyCoins()");
    ASSERT_TRUE(until("settings.coins == 100"));
    ASSERT_TRUE(untilTrue([&] { return consumed() == 2; }));
    ASSERT_TRUE(untilSavedAfter(saves));
    endGame();
    // The next start on this device shows the account signed in last; the
    // guest's coins are kept for the guest.
    start(false);
    EXPECT_EQ(game->eval("settings.coins"), "100");
    EXPECT_EQ(game->eval("voucherCoins(select(2, next(settings.otherWallets['" + guest + "'])))"), "100");
    endGame();
    // A second device of the account gets the account's coins from its
    // cloud copy, none of the guest's.
    std::filesystem::remove(folders.appData() + "/settings.lua");
    gametest::LogRecorder log;
    start();
    ASSERT_TRUE(until("online.cloudLoaded and online.profileId ~= '" + guest + "'"));
    for (int i = 0; i < 30; ++i) frame();
    EXPECT_EQ(game->eval("settings.coins"), "100");
    EXPECT_TRUE(log.contains("game: cloud restored 1 vouchers, 100 coins, now 100"));
}

TEST_F(GameOnline, APurchaseTheCloudHasNotJudgedYetIsShownAsWaitingAndArrivesLater) {
    startWithStore();
    cloud.script("POST", kPurchaseRoute, {ScriptedAnswer::code(503, "busy")});
    game->run("online.buyCoins()");
    ASSERT_TRUE(untilTrue([&] { return answered("POST", kPurchaseRoute, 503) == 1; }));
    ASSERT_TRUE(until("online.store.message ~= 'STORE_BUYING'"));
    EXPECT_EQ(game->eval("online.store.message"), "STORE_BUY_PENDING");
    EXPECT_EQ(game->eval("online.store.detail"), "nil");
    // The queue asks again and the coins come.
    ASSERT_TRUE(until("settings.coins == 100"));
    EXPECT_EQ(game->eval("online.store.message"), "STORE_BOUGHT");
}

// --- the hint ----------------------------------------------------------------

TEST_F(GameOnline, TheHintIsOfferedOnlyWithItsVideoLoadedAndAsOftenAsTheConfigurationSays) {
    pf::SimulatedMovie::Script movie;
    movie.loadSeconds = 0.05;
    movie.duration = 0.2;
    pf::SimulatedMovie::setDefaultScript(movie);
    readyForPlay();
    // The ads' server does not answer: no video, no hint.
    cloud.script("POST", "/ads/1.0/ad", std::vector<ScriptedAnswer>(100, ScriptedAnswer::code(503, "busy")));
    start();
    ASSERT_TRUE(until("online.services.ads == true"));
    game->run("startLevel(1)");
    ASSERT_TRUE(untilTrue([&] { return answered("POST", "/ads/1.0/ad", 503) >= 1; }));
    for (int i = 0; i < 30; ++i) frame();
    EXPECT_EQ(game->eval("state .. ' ' .. game.hintsLeft"), "aim 1");
    EXPECT_FALSE(hintOffered()) << "a video that cannot load";
    endGame();

    // It answers: the remote configuration's two hints, each showing a
    // video, the next one offered once a new video has loaded.
    cloud.clearScripts();
    gametest::LogRecorder log;
    start();
    // The remote configuration is asked for as the game becomes active.
    game->app().activate(true);
    ASSERT_TRUE(until("HINTS_PER_LEVEL == 2"));
    game->run("startLevel(1)");
    for (int left = 1; left >= 0; --left) {
        SCOPED_TRACE(left);
        ASSERT_TRUE(untilTrue([&] { return hintOffered(); })) << [&] {
            std::string t;
            for (const auto& l : log.lines()) t += l.message + "\n";
            return t;
        }();
        game->run("online.showHintVideo()");
        EXPECT_FALSE(hintOffered()) << "while it shows";
        ASSERT_TRUE(until("game.hintsLeft == " + std::to_string(left) + " and online.hintShowing == false"));
    }
    for (int i = 0; i < 60; ++i) frame();
    EXPECT_FALSE(hintOffered()) << "the level's hints are used";
    // The next level has its own.
    game->run("leaveLevel() startLevel(1)");
    ASSERT_TRUE(untilTrue([&] { return hintOffered(); }));
}

// --- the services' callbacks ----------------------------------------------------

TEST_F(GameOnline, AScriptErrorInAServiceCallbackIsLoggedWithItsNameAndTheGameGoesOn) {
    readyForPlay();
    gametest::LogRecorder log;
    start();
    // Before the first frame: each handler does its work, then fails.
    game->run(R"(
        failed = {}
        local function failing(name, real)
            return function(...)
                if real then real(...) end
                failed[name] = true
                error('broken ' .. name)
            end
        end
        for _, name in ipairs({ 'EID_SERVICE_AVAILABILITY_CHANGED', 'EID_QUILM_ID_LOGIN_SUCCESS', 'EID_SYNC_FIRST_TIME',
                                'EID_SYNC_SAVE_SUCCESS', 'EID_CLOUD_ASSET_CONFIGURATION_LOADED' }) do
            onlineHandlers[name] = failing(name, onlineHandlers[name])
        end
        QuilmAds.adStateChanged = failing('adStateChanged', QuilmAds.adStateChanged)
        onServerTimeFetched = failing('onServerTimeFetched', onServerTimeFetched)
        function allFailed()
            for _, name in ipairs({ 'EID_SERVICE_AVAILABILITY_CHANGED', 'EID_QUILM_ID_LOGIN_SUCCESS',
                                    'EID_SYNC_FIRST_TIME', 'EID_SYNC_SAVE_SUCCESS',
                                    'EID_CLOUD_ASSET_CONFIGURATION_LOADED', 'adStateChanged', 'onServerTimeFetched' }) do
                if not failed[name] then return false end
            end
            return true
        end
    )");
    game->app().activate(true);
    ASSERT_TRUE(until("allFailed()")) << game->eval("(function() local t = {} for k in pairs(failed) do"
                                                    " t[#t + 1] = k end return table.concat(t, ' ') end)()");
    for (const char* line : {"notifyEventManager EID_QUILM_ID_LOGIN_SUCCESS failed:", "broken EID_QUILM_ID_LOGIN_SUCCESS",
                             "notifyEventManager EID_SYNC_FIRST_TIME failed:", "QuilmAds.adStateChanged failed:",
                             "ServerTime: the server time's callback failed:", "broken onServerTimeFetched",
                             "notifyEventManager EID_CLOUD_ASSET_CONFIGURATION_LOADED failed:"})
        EXPECT_TRUE(log.contains(line)) << line;
    // The game went on: the store opens and sells.
    ASSERT_TRUE(until("online.storeReady()"));
    game->run("online.buyCoins()");
    ASSERT_TRUE(until("settings.coins == 100"));
}

// --- the cloud away -------------------------------------------------------------

TEST_F(GameOnline, ALoginThatFailedIsTriedAgainAndTheStoreSaysItIsConnecting) {
    // The cloud refuses every login for now.
    cloud.script("POST", "/session/1/apps/{client}/sessions",
                 std::vector<ScriptedAnswer>(100, ScriptedAnswer::code(503, "away")));
    gametest::LogRecorder log;
    start();
    ASSERT_TRUE(until("online.retries.login ~= nil"));
    EXPECT_TRUE(log.contains("game: login failed"));
    // Coming to the store logs in at once, and says so.
    game->run("online.openFromMenu('store')");
    EXPECT_EQ(game->eval("online.store.message"), "STORE_CONNECTING");
    frame();
    EXPECT_EQ(game->eval("online.store.message"), "STORE_CONNECTING");
    // That one fails too: not available, until a later try logs in.
    ASSERT_TRUE(until("online.store.message == 'STORE_NOT_AVAILABLE'"));
    EXPECT_EQ(game->eval("online.loggedIn"), "false");
    cloud.clearScripts();
    ASSERT_TRUE(until("online.loggedIn"));
    ASSERT_TRUE(until("online.storeReady()"));
    EXPECT_EQ(game->eval("online.store.message"), "STORE_OPEN");
}

TEST_F(GameOnline, ACloudCopyThatDidNotLoadOrSaveIsTriedAgain) {
    cloud.script("GET", "/storage/1.0/state", {ScriptedAnswer::code(503, "away")});
    start();
    ASSERT_TRUE(until("online.retries.load ~= nil"));
    EXPECT_EQ(game->eval("online.cloudLoaded"), "false");
    // The load again, then this device's first copy.
    ASSERT_TRUE(until("online.cloudLoaded"));
    ASSERT_TRUE(untilTrue([&] { return cloudSaves() == 1; }));
    // A save while the cloud is away goes again later, by itself.
    cloud.script("POST", "/storage/1.0/state", {ScriptedAnswer::cutConnection(), ScriptedAnswer::code(503, "away")});
    game->run("highscores.level1 = { score = 900, stars = 1 } online.saveToCloud()");
    ASSERT_TRUE(until("online.retries.save ~= nil"));
    ASSERT_TRUE(until("online.retries.save == nil"));
    int posts = 0;
    for (const auto& r : cloud.journal("/storage/1.0/state")) posts += r.method == "POST";
    EXPECT_EQ(posts, 4) << "the first copy, the cut one, the refused one, the one that went";
}

// --- the account's screens ---------------------------------------------------------

// A sign-in whose profile cannot be fetched fails; the interface's close
// after it is reported as a cancel of the same login. Neither ends the
// guest's session: no log-out, no second login.
TEST_F(GameOnline, ASignInThatFailsAndIsThenClosedKeepsThePlayerSignedIn) {
    cloud.service<localcloud::AccountsService>().addAccount("player@example.org", "secret-1");
    gametest::LogRecorder log;
    start();
    ASSERT_TRUE(until("online.loggedIn and online.accountAvailable()"));
    ASSERT_TRUE(until("not QuilmAccount.native_isCloudSyncInProgress()"));
    const size_t sessionLogins = cloud.journal("/identity/2.0/guest/login").size();
    game->run("online.openLoginScreens('signin')");
    ASSERT_TRUE(untilTrue([&] {
        qcs::SSignInView* v = findView<qcs::SSignInView>(*game->app().getKeyWindow());
        return v && !v->isHidden();
    }));
    qcs::SSignInView* signIn = findView<qcs::SSignInView>(*game->app().getKeyWindow());
    cloud.script("GET", "/identity/3.0/profile/own", {ScriptedAnswer::code(404, "{}")});
    signIn->emailTextField->setText("player@example.org");
    signIn->passwordTextField->setText("secret-1");
    tapView(game->app(), *signIn->signInButton);
    ASSERT_TRUE(untilTrue([&] { return log.contains("account screens: signin ended"); }));
    EXPECT_EQ(game->eval("online.accountMessage"), "ACCOUNT_FAILED");
    // The interface's close after that failure comes as a cancel of the
    // same login, as the account tells it to the scripts (code 1).
    {
        lua::LuaTable details(game->lua().getScriptObject().getState());
        details.set("errorCode", 1.0f);
        details.set("error", "ERROR_USER_CANCELLED_LOGIN");
        details.set("message", "User cancelled login");
        game->lua().notifyEventManager("EID_QUILM_ID_LOGIN_FAILURE", details);
    }
    ASSERT_TRUE(untilTrue([&] { return log.contains("closed after a failure: ERROR_USER_CANCELLED_LOGIN"); }));
    for (int i = 0; i < 30; ++i) frame();
    EXPECT_EQ(game->eval("online.loggedIn"), "true");
    EXPECT_EQ(game->eval("online.retries.login == nil"), "true");
    EXPECT_EQ(game->eval("online.accountMessage"), "ACCOUNT_CANCELLED");
    EXPECT_FALSE(log.contains("game: login failed"));
    EXPECT_EQ(cloud.journal("/identity/2.0/guest/login").size(), sessionLogins);
    // The screens open again afterwards, and close.
    game->run("online.openLoginScreens('signin')");
    EXPECT_EQ(game->eval("online.screensLogin"), "signin");
    ASSERT_TRUE(untilTrue([&] {
        qcs::SSignInView* v = findView<qcs::SSignInView>(*game->app().getKeyWindow());
        return v && !v->isHidden();
    }));
    tapView(game->app(), *findView<qcs::SSignInView>(*game->app().getKeyWindow())->closeButton);
    ASSERT_TRUE(untilTrue([&] { return game->eval("online.screensLogin == nil") == "true"; }));
    EXPECT_EQ(game->eval("online.loggedIn"), "true");
}

// --- the shelf --------------------------------------------------------------------

// On the menu the game's scripts make the shelf, which asks the cloud's ads
// service for its placement, downloads the catalog it names and the sheets
// and font the catalog names (plain http, this machine), counts its
// impression and is drawn; a tap on its handle opens it, a tap on a game
// opens that game's store page.
TEST_F(GameOnline, TheMenuShowsTheCloudsShelfWithItsPicturesAndItsLaunch) {
    using quilmshelf::QuilmShelf;
    testing_support::LogCapture log;
    readyForPlay();
    lang::Ptr<pf::RecordingUrlOpener> system(new pf::RecordingUrlOpener());
    pf::UrlOpener::set(system);
    start();
    QuilmShelfLuaObject* bridge = game->app().getShelf();
    ASSERT_NE(bridge, nullptr);
    ASSERT_TRUE(until("state == 'menu'"));
    auto tracked = [&](const std::string& path, const std::string& id) {
        for (const auto& t : cloud.service<localcloud::AdsService>().tracked())
            if (t.path == path && t.id == id) return true;
        return false;
    };
    ASSERT_TRUE(untilTrue([&] {
        return bridge->getShelf() != nullptr && bridge->getShelf()->getImpl()->state == QuilmShelf::STATE_CLOSED &&
               tracked("track/image", "shelf-catalog-1");
    })) << "the menu's shelf never showed the cloud's catalog, or its impression was not counted: state "
        << (bridge->getShelf() ? int(bridge->getShelf()->getImpl()->state) : -1) << ", "
        << cloud.journal("/content/shelf").size() << " catalog files asked, "
        << cloud.journal("/ads/1.0/track/image").size() << " impressions; "
        << ::testing::PrintToString(log.messages());
    for (const char* name : {"shelf.json", "shelf_panel.png", "shelf_icons.png", "shelf_digits.dat"}) {
        ASSERT_FALSE(cloud.journal(std::string("/content/") + name).empty()) << name;
        EXPECT_EQ(cloud.journal(std::string("/content/") + name).front().status, 200) << name;
    }
    QuilmShelf::Impl& impl = *bridge->getShelf()->getImpl();
    // The games' icons are the ones the build drew with their names.
    std::ifstream drawn(gametest::binFolder() + "/cloud-files/shelf_icons.png", std::ios::binary);
    const std::string drawnIcons((std::istreambuf_iterator<char>(drawn)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(drawnIcons.empty());
    EXPECT_EQ(cloud.service<localcloud::ContentService>().bytes("shelf_icons.png").value_or(""), drawnIcons);
    const auto storePage = cloud.service<localcloud::ContentService>().bytes("store_brickfall.html");
    ASSERT_TRUE(storePage.has_value());
    EXPECT_NE(storePage->find("<h1>Brickfall</h1>"), std::string::npos);
    EXPECT_TRUE(impl.allowed);
    EXPECT_TRUE(impl.inputCapturing);
    EXPECT_EQ(impl.assets->items.size(), 8u);
    EXPECT_EQ(game->eval("online.shelfShown"), "true");

    game->context().clearRecords();
    frame();
    // The handle (24 x 60, its pivot at its top right) at the screen's right edge.
    int handles = 0;
    for (const auto& r : game->context().records())
        if (r.op == "draw" && r.values.size() >= 2 && r.values[0] == -24 && r.values[1] == 0) ++handles;
    EXPECT_EQ(handles, 1) << "the menu did not draw the shelf";

    // A player's tap, held over two frames, as the window hands touches on.
    auto tapAt = [&](float x, float y) {
        const framework::TouchEvent touch{x, y, 9};
        game->app().touchBegan(touch);
        lang::event::call(framework::TOUCH_BEGAN, touch);
        frame();
        frame();
        game->app().touchEnded(touch);
        lang::event::call(framework::TOUCH_ENDED, touch);
        frame();
    };
    // The handle opens the panel; the first game (not installed here) opens its store page.
    const float w = float(game->context().getWidth());
    tapAt(w - 4 * impl.scale, impl.panelY + 30 * impl.scale);
    ASSERT_TRUE(untilTrue([&] { return impl.state == QuilmShelf::STATE_OPEN; }));
    EXPECT_EQ(game->eval("state"), "menu") << "the shelf's tap reached the menu";
    const auto& first = impl.assets->items[0];
    tapAt(w + (impl.panelX + first.x) * impl.scale, impl.panelY + first.y * impl.scale);
    ASSERT_TRUE(untilTrue([&] { return !system->opened.empty(); }));
    const std::string page = cloud.address() + localcloud::ContentService::path("store_brickfall.html");
    EXPECT_EQ(system->opened, (std::vector<std::string>{page}));
    EXPECT_TRUE(untilTrue([&] { return tracked("track/link", "shelf-brickfall"); }));
    // The player sees that the page opens outside the game, or that it
    // cannot open here; the page is the cloud's.
    EXPECT_EQ(game->eval("note and note.key"), "SHELF_OPENED");
    system->openResult = false;
    tapAt(w + (impl.panelX + first.x) * impl.scale, impl.panelY + first.y * impl.scale);
    ASSERT_TRUE(untilTrue([&] { return system->opened.size() == 2; }));
    EXPECT_EQ(game->eval("note and note.key"), "SHELF_NOT_OPENED");
    EXPECT_EQ(impl.state, QuilmShelf::STATE_OPEN);

    // In a level the shelf is neither drawn nor asked for touches.
    game->run("startLevel(1)");
    ASSERT_EQ(game->eval("state"), "aim");
    frame();
    EXPECT_FALSE(impl.allowed);
    EXPECT_EQ(game->eval("online.shelfShown"), "false");
    pf::UrlOpener::set(nullptr);
}

// --- a link given at the start ----------------------------------------------------

TEST_F(GameOnline, ALinkGivenAtTheStartOpensTheChannelOnceItsServiceIsThere) {
    pf::SimulatedMovie::Script movie;
    movie.duration = 600;
    pf::SimulatedMovie::setDefaultScript(movie);
    readyForPlay();
    cloud.service<localcloud::ChannelService>().setList(
        "content", {{"content", {{{"id", "known"}, {"contentUrl", "http://v.test/known.mp4"}, {"title", "Known"}}}}});
    gametest::LogRecorder log;
    start();
    // As the host hands it over: after the launch, before the first frame.
    game->app().openURL("p://zuruzov/video/known");
    ASSERT_TRUE(untilTrue([&] { return log.contains("game: channel shown"); }));
    EXPECT_EQ(game->eval("QuilmChannel.channelScreen().video"), "Known");
    game->run("online.closeChannel()");
    ASSERT_TRUE(untilTrue([&] { return log.contains("game: channel closed"); }));
}

}  // namespace
