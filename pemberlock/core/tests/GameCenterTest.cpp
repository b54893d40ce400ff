// Game Center on Linux: the simulation's answers fill the scripts'
// "gameCenter" tables through the bridge, and the scripts' calls reach it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <memory>

#include <map>
#include <string>
#include <vector>

#include "cloud/loginui/Label.h"
#include "cloud/loginui/Window.h"
#include "engine/framework/linux/MainLoop.h"
#include "engine/lua/LuaException.h"
#include "engine/pf/ScriptedAlertPresenter.h"
#include "engine/pf/ScriptedGameCenterPresenter.h"
#include "pemberlock/core/GameApp.h"
#include "pemberlock/core/GameCenterBridge.h"
#include "pemberlock/core/tests/PlatformApiTestSupport.h"
#include "pemberlock/online/GameCenter.h"
#include "pemberlock/online/GameCenterSimulation.h"

namespace {

using gametest::PlatformApiTest;

// Every hook the bridge calls appends its name to gcCalls; the scripts'
// achievement definitions and leaderboard names.
const char* const kHooks = R"(
gcCalls = {}
function enableGameCenter() gcCalls[#gcCalls + 1] = 'enableGameCenter' end
function disableGameCenter() gcCalls[#gcCalls + 1] = 'disableGameCenter' end
function postTotalHighScores() gcCalls[#gcCalls + 1] = 'postTotalHighScores' end
function setIndicatorPositions() gcCalls[#gcCalls + 1] = 'setIndicatorPositions' end
function showAchievementPopUp() gcCalls[#gcCalls + 1] = 'showAchievementPopUp' end
function hideLoadingLeaderboards() gcCalls[#gcCalls + 1] = 'hideLoadingLeaderboards' end
function hideLoadingAchievements() gcCalls[#gcCalls + 1] = 'hideLoadingAchievements' end
function hideLoadingInitGameCenter() gcCalls[#gcCalls + 1] = 'hideLoadingInitGameCenter' end
function signIns()
  local r = {}
  for _, c in _G.ipairs(gcCalls) do
    if c == 'enableGameCenter' or c == 'disableGameCenter' or c == 'hideLoadingInitGameCenter' then r[#r + 1] = c end
  end
  return _G.table.concat(r, ' ')
end
function countCalls(name)
  local n = 0
  for _, c in _G.ipairs(gcCalls) do if c == name then n = n + 1 end end
  return n
end
achievements = { first = { id = 'ACH_FIRST', icon = 'ICON_FIRST' }, other = { id = 'ACH_NONE', icon = 'X' },
                 [1] = { id = 'ACH_SECOND', icon = 'NUMBER_KEY' }, bad = { id = 'ACH_SECOND', icon = 7 } }
leaderboards = { total = 'LB_TOTAL' }
levelOrder_allLevels = {}
)";

// Builds the simulation's JSON for most tests here: Tess signed in, two boards, three
// achievements. The extra text goes in just before the closing brace, so it must be empty or begin
// with a comma. It may repeat a key of the base, such as signedIn or player; the tests count on
// the later one winning.
std::string config(const std::string& extra) {
    // LB_TOTAL lists its scores out of order, 900, 500, 700, so a rank can only come from the
    // values: Tess's 700 is rank 2, not 3. LB_WEEK has no scores at all, and the three
    // achievements start half done, complete and without progress.
    return R"({"available": true, "signedIn": true, "player": {"id": "G:1", "alias": "Tess"},
      "leaderboards": {
        "LB_TOTAL": {"title": "Total", "scores": [
          {"playerID": "G:2", "alias": "Bo", "score": 900},
          {"playerID": "G:3", "alias": "Cy", "score": 500, "formattedValue": "500 pts"},
          {"playerID": "G:1", "alias": "Tess", "score": 700}]},
        "LB_WEEK": {"title": "Week"}},
      "achievements": {
        "ACH_FIRST": {"title": "First", "achievedText": "Done first", "percentComplete": 50},
        "ACH_SECOND": {"title": "Second", "achievedText": "Done second", "percentComplete": 100, "hidden": true},
        "ACH_THIRD": {"title": "Third", "achievedText": "Done third"}})" +
           extra + "}";
}

// Runs a whole game against the simulation file, with the main loop turned by hand so that a test
// can look both before and after the answers arrive. The usual order is writeConfig, start,
// settle, then script calls, each followed by another settle.
class GameCenterTest : public PlatformApiTest {
protected:
    // The presenter is installed before a test starts its game, so a screen opened by the scripts
    // ends up in this object's lists and not in a window. Each test gets a new one, so those lists
    // begin empty.
    void SetUp() override {
        PlatformApiTest::SetUp();
        loop.useManualClock(1000);
        presenter = new pf::ScriptedGameCenterPresenter;
        pf::GameCenterPresenter::set(presenter);
    }
    // Must run before start for the game to see the new settings. Tests that loop over cases call
    // it again for every case, after the previous game has been reset.
    void writeConfig(const std::string& json) {
        folders.addAppDataFile(GameCenterSimulation::FILE_NAME, json);
        // A failed ASSERT leaves only this helper, not the calling test, so the test would run on
        // after reporting the failure here.
        ASSERT_EQ(::chmod((folders.appData() + "/" + GameCenterSimulation::FILE_NAME).c_str(), 0600), 0);
    }
    // The answers arrive in later turns of the main loop, as a network's would.
    void settle() {
        // One turn is not enough, since an answer can lead to a further request: the sign-in leads
        // to the boards' categories, and those to their scores. The number of turns is fixed, so
        // an answer that never comes fails an expectation and does not hang the test.
        for (int i = 0; i < 10; ++i) loop.turn(false);
    }
    // The result is always text, which is why expectations compare with "true", "nil" or "3" and
    // not with C++ values.
    std::string eval(const std::string& e) { return game->eval(e); }
    // Needs kHooks loaded in the running game, because countCalls and the gcCalls list it searches
    // are defined there.
    int count(const std::string& hook) { return std::stoi(eval("countCalls('" + hook + "')")); }

    // Holds the answers not yet delivered. Nothing from the network reaches the scripts until a
    // test turns it.
    framework::MainLoop loop;
    // Shared with the global GameCenterPresenter; kept here as well so that tests can read what
    // was shown and close it as the player would.
    lang::Ptr<pf::ScriptedGameCenterPresenter> presenter;
};

// Follows one successful sign-in from start to filled tables. The first check after start proves
// that the answers are not delivered inside it, and the values are read only after settle.
TEST_F(GameCenterTest, SignedInFillsTheLeaderboardsAndAchievements) {
    writeConfig(config(""));
    start(kHooks);
    EXPECT_EQ(eval("gameCenterSupported"), "true");
    EXPECT_EQ(eval("#gcCalls"), "0");  // nothing arrives inside the start
    settle();
    EXPECT_EQ(eval("gcCalls[1] .. ' ' .. gcCalls[2]"), "enableGameCenter hideLoadingInitGameCenter");
    // This hook follows the loading of the categories, not of the scores: in the error cases
    // further down it is still called when the scores fail, but not when the leaderboards do.
    EXPECT_EQ(count("postTotalHighScores"), 1);
    EXPECT_EQ(count("hideLoadingLeaderboards"), 0);  // the screens' indicators only
    EXPECT_EQ(count("hideLoadingAchievements"), 0);
    EXPECT_EQ(count("disableGameCenter"), 0);
    EXPECT_EQ(eval("gameCenterEnabled"), "true");
    EXPECT_EQ(eval("gameCenter.localPlayerID .. '|' .. gameCenter.localPlayerAlias"), "G:1|Tess");

    // Expressions and the text they must evaluate to. Only the first rank is fetched at sign-in,
    // yet range is 3 and localRank is 2: the answer carries the size of the board and the player's
    // own place beside the rows asked for.
    const std::vector<std::pair<const char*, const char*>> expected = {
        {"gameCenter.leaderboards.loading", "false"},
        {"gameCenter.leaderboards.LB_TOTAL.title", "Total"},
        {"gameCenter.leaderboards.LB_TOTAL.posted", "false"},
        {"gameCenter.leaderboards.LB_TOTAL.loading", "false"},
        {"gameCenter.leaderboards.LB_TOTAL.range", "3"},
        {"gameCenter.leaderboards.LB_TOTAL.localRank", "2"},
        {"gameCenter.leaderboards.LB_TOTAL.localScore", "700"},
        {"gameCenter.leaderboards.LB_TOTAL[1].playerID", "G:2"},
        {"gameCenter.leaderboards.LB_TOTAL[1].rank", "1"},
        {"gameCenter.leaderboards.LB_TOTAL[1].score", "900"},
        // Who, where and how much only: the rest stays empty.
        {"gameCenter.leaderboards.LB_TOTAL[1].alias", ""},
        {"gameCenter.leaderboards.LB_TOTAL[1].formattedValue", ""},
        {"gameCenter.leaderboards.LB_TOTAL[1].category", ""},
        {"gameCenter.leaderboards.LB_TOTAL[2]", "nil"},  // only rank 1 was asked for
        // A board without scores reports nothing: it stays loading.
        {"gameCenter.leaderboards.LB_WEEK.title", "Week"},
        {"gameCenter.leaderboards.LB_WEEK.loading", "true"},
        {"gameCenter.leaderboards.LB_WEEK.range", "nil"},
        {"gameCenter.achievements.loading", "false"},
        {"gameCenter.achievements.ACH_FIRST.title", "First"},
        {"gameCenter.achievements.ACH_FIRST.achievedText", "Done first"},
        {"gameCenter.achievements.ACH_FIRST.icon", "ICON_FIRST"},
        {"gameCenter.achievements.ACH_FIRST.completed", "false"},
        {"gameCenter.achievements.ACH_FIRST.percentComplete", "50"},
        {"gameCenter.achievements.ACH_SECOND.completed", "true"},
        {"gameCenter.achievements.ACH_SECOND.hidden", "true"},
        {"gameCenter.achievements.ACH_SECOND.icon", "nil"},  // a number key and a non-text icon do not count
        {"gameCenter.achievements.ACH_THIRD.completed", "false"},
        {"gameCenter.achievements.ACH_THIRD.percentComplete", "nil"},  // no progress reported
        {"gameCenter.achievements.ACH_THIRD.icon", "nil"},
    };
    for (const auto& [expression, value] : expected) EXPECT_EQ(eval(expression), value) << expression;
}

// Takes one board through a skipped post, an accepted one and a refused second one, then reads it
// back. Each step builds on the state left by the step before, so the order matters.
TEST_F(GameCenterTest, PostingAScoreMarksItPostedAndReloadsTheBoard) {
    writeConfig(config(""));
    start(kHooks);
    settle();
    gametest::LogRecorder log;
    game->run("postHighscore('LB_TOTAL', 950.7, true)");  // skipped: nothing, not even a log line
    settle();
    EXPECT_EQ(eval("gameCenter.leaderboards.LB_TOTAL.posted"), "false");
    // 950.7 is cut to 950, which beats Bo's 900. The player therefore moves from rank 2 to rank 1,
    // and the reload puts G:1 into the first row.
    game->run("postHighscore('LB_TOTAL', 950.7, false)");
    EXPECT_EQ(eval("gameCenter.leaderboards.LB_TOTAL.posted"), "false");  // set by the answer, not the call
    settle();
    EXPECT_EQ(eval("gameCenter.leaderboards.LB_TOTAL.posted"), "true");
    // The scripts' "leaderboards" name the board: its first rank was loaded again.
    EXPECT_EQ(eval("gameCenter.leaderboards.LB_TOTAL[1].playerID"), "G:1");
    EXPECT_EQ(eval("gameCenter.leaderboards.LB_TOTAL[1].score"), "950");  // cut to a whole number
    EXPECT_EQ(eval("gameCenter.leaderboards.LB_TOTAL.localRank"), "1");
    EXPECT_FALSE(log.contains("already posted"));

    // The posted flag is now true, so this higher score is turned away with a warning and the row
    // keeps 950.
    game->run("postHighscore('LB_TOTAL', 2000, false)");
    settle();
    EXPECT_TRUE(log.contains("", lang::log::LEVEL_WARNING,
                             "Not posting score 2000.000000 to leaderboard LB_TOTAL because it has been already posted."));
    EXPECT_EQ(eval("gameCenter.leaderboards.LB_TOTAL[1].score"), "950");

    // A board the service never listed, and a board id the scripts do not have.
    game->run("postHighscore('LB_NONE', 5, false)");
    // A board that was never listed gets no entry from either call, so asking for its scores must
    // not create a half-filled table.
    game->run("getLeaderboardScoresForRange('LB_NONE', 1, 3)");
    settle();
    EXPECT_EQ(eval("gameCenter.leaderboards.LB_NONE"), "nil");

    // Loading turns true within the call and false with the answer. The board now reads 950, 900,
    // 500, so rank 3 is Cy; had the player's old 700 stayed beside the new score, rank 3 would be
    // G:1.
    game->run("getLeaderboardScoresForRange('LB_TOTAL', 1, 3)");
    EXPECT_EQ(eval("gameCenter.leaderboards.LB_TOTAL.loading"), "true");
    settle();
    EXPECT_EQ(eval("gameCenter.leaderboards.LB_TOTAL.loading"), "false");
    EXPECT_EQ(eval("gameCenter.leaderboards.LB_TOTAL[3].playerID"), "G:3");
    EXPECT_EQ(eval("gameCenter.leaderboards.LB_TOTAL[3].score"), "500");

    // The scripts broke their own table: the binding's error reaches them.
    game->run("gameCenter.leaderboards = 5");
    // The table is a number by now, and the error comes out of the script call itself. This stands
    // last because the board's table can no longer be used afterwards.
    EXPECT_THROW(game->run("getLeaderboardScoresForRange('LB_TOTAL', 1, 1)"), lua::LuaException);
}

// Counts calls of the pop-up hook: two reports that go through raise it to 2, and three that must
// not be made leave it there.
TEST_F(GameCenterTest, UnlockingAnAchievementShowsThePopUpOnce) {
    writeConfig(config(""));
    start(kHooks);
    settle();
    // Every report that goes through shows it, whether screens may pop up or not.
    game->run("setGCPopupAllowed(false)");
    // ACH_FIRST was loaded at 50 percent, so it is not complete and the report is made. The switch
    // for pop-ups governs the screens and the alerts, not this hook.
    game->run("unlockAchievement('ACH_FIRST', 'unused')");
    settle();
    EXPECT_EQ(count("showAchievementPopUp"), 1);
    EXPECT_EQ(eval("gameCenter.achievements.showPopUpID"), "ACH_FIRST");
    game->run("setGCPopupAllowed(true)");
    game->run("unlockAchievement('ACH_THIRD', 'unused')");
    settle();
    EXPECT_EQ(count("showAchievementPopUp"), 2);
    EXPECT_EQ(eval("gameCenter.achievements.showPopUpID"), "ACH_THIRD");
    EXPECT_EQ(eval("gameCenter.achievements.ACH_THIRD.completed"), "true");
    // Completed already (by the pop-up, or when loaded): nothing is reported.
    game->run("unlockAchievement('ACH_THIRD', 'unused')");
    // This one was loaded at 100 percent and so counts as completed without any report in this
    // run.
    game->run("unlockAchievement('ACH_SECOND', 'unused')");
    game->run("unlockAchievement('ACH_UNKNOWN', 'unused')");
    settle();
    EXPECT_EQ(count("showAchievementPopUp"), 2);
}

// Checks the gap between asking for a screen and seeing it: right after the call nothing is open,
// and after settle the screen is there, its loading indicator is hidden and the service names it
// as shown.
TEST_F(GameCenterTest, TheScreensOpenOnceTheirCategoriesLoad) {
    writeConfig(config(""));
    start(kHooks);
    settle();
    // The sign-in went through the authentication handler.
    EXPECT_EQ(eval("g_gameCenterPopupShown"), "true");
    // Taken as a baseline so that the check below measures what the screen adds, whatever the
    // sign-in may have called.
    const int hidden = count("hideLoadingLeaderboards");
    game->run("showLeaderboards()");
    // Opened once the categories have loaded, the loading indicator hidden.
    EXPECT_TRUE(presenter->open.empty());
    settle();
    EXPECT_EQ(count("hideLoadingLeaderboards"), hidden + 1);
    ASSERT_EQ(presenter->open.size(), 1u);
    EXPECT_EQ(presenter->open[0]->kind, pf::GameCenterScreen::LEADERBOARD);
    // Borrowed from the running game, so it may be used only while that game exists.
    GameCenter* service = game->app().getGameCenter();
    EXPECT_EQ(service->shownScreen(), GameCenter::Shown::LEADERBOARD);
    // Closing takes the screen off the open list, which is why the achievements screen opened next
    // is again the only entry.
    presenter->close();
    settle();
    EXPECT_EQ(service->shownScreen(), GameCenter::Shown::NONE);
    // The flag is the sign-in's: the screens leave it alone.
    EXPECT_EQ(eval("g_gameCenterPopupShown"), "true");
    game->run("showAchievements()");
    settle();
    ASSERT_EQ(presenter->open.size(), 1u);
    EXPECT_EQ(presenter->open[0]->kind, pf::GameCenterScreen::ACHIEVEMENTS);
    EXPECT_EQ(count("hideLoadingAchievements"), 1);
    EXPECT_EQ(service->shownScreen(), GameCenter::Shown::ACHIEVEMENTS);
}

// With pop-ups off, the request still has to end the loading indicator, or the scripts would go on
// showing it for a screen that never opens.
TEST_F(GameCenterTest, ScreensWithoutPopUpsOnlyHideTheirLoading) {
    writeConfig(config(""));
    start(kHooks);
    settle();
    const int hidden = count("hideLoadingAchievements");
    game->run("setGCPopupAllowed(false) showAchievements()");
    settle();
    EXPECT_EQ(count("hideLoadingAchievements"), hidden + 1);
    EXPECT_TRUE(presenter->presented.empty());
}

// Every case starts a new game whose categories cannot be loaded. They fail twice, after the
// sign-in and again for the screen, but at most one alert is expected, so the failure at sign-in
// raises none.
TEST_F(GameCenterTest, AScreensErrorShowsAnAlertAndNotSupportedTurnsGameCenterOff) {
    lang::Ptr<pf::ScriptedAlertPresenter> alerts = new pf::ScriptedAlertPresenter;
    pf::AlertPresenter::set(alerts);
    // One failure and its outcome. A null title means that no alert is expected, and supported is
    // what gameCenterSupported must read afterwards.
    struct Case {
        const char* extra;
        bool popups;
        size_t alerts;
        const char* title;
        const char* supported;
    };
    // Without a code, or with 3, the description becomes the alert's title. Codes 2 and 7 stay
    // silent and 16 turns Game Center off, but the last case shows that with pop-ups off the
    // screen's error is not examined, so even 16 changes nothing.
    const Case cases[] = {
        {R"(, "fail": ["leaderboards"])", true, 1, "loading the leaderboards failed", "true"},
        {R"(, "fail": ["leaderboards"], "failCode": 3)", true, 1, "loading the leaderboards failed", "true"},
        {R"(, "fail": ["leaderboards"], "failCode": 2)", true, 0, nullptr, "true"},   // cancelled
        {R"(, "fail": ["leaderboards"], "failCode": 7)", true, 0, nullptr, "true"},   // signing in
        {R"(, "fail": ["leaderboards"], "failCode": 16)", true, 0, nullptr, "false"}, // not supported
        {R"(, "fail": ["leaderboards"], "failCode": 16)", false, 0, nullptr, "true"}, // not looked at
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.extra) + (c.popups ? " pop-ups" : " none"));
        // The presenter serves all the cases, so alerts of the previous one would otherwise be
        // counted again.
        alerts->shown.clear();
        writeConfig(config(c.extra));
        start(kHooks);
        settle();
        // The switch is set in the same script run and before the request, so it already holds
        // when the error arrives.
        game->run(std::string("setGCPopupAllowed(") + (c.popups ? "true" : "false") + ") showLeaderboards()");
        settle();
        EXPECT_TRUE(presenter->presented.empty());
        ASSERT_EQ(alerts->shown.size(), c.alerts);
        if (c.title) {
            EXPECT_EQ(alerts->shown[0].title, c.title);
            EXPECT_EQ(alerts->shown[0].buttons, std::vector<std::string>{"OK"});
        }
        EXPECT_EQ(eval("gameCenterSupported"), c.supported);
        // Ends this game before the configuration is rewritten, so the next start reads the new
        // one and begins with empty script tables.
        game.reset();
    }
    // The alert presenter is global and would otherwise stay in place for the tests that follow.
    pf::AlertPresenter::set(nullptr);
}

// No configuration is written, which alone makes Game Center unavailable. The empty gcCalls shows
// that not even disableGameCenter is called then, unlike the case of a player who is not signed
// in.
TEST_F(GameCenterTest, WithoutTheNetworkNothingIsSignedIn) {
    start(kHooks);  // no simulation file: not available
    settle();
    EXPECT_EQ(eval("gameCenterSupported"), "false");
    EXPECT_EQ(eval("#gcCalls"), "0");
    // The scripts sign in anyway: the handler hears the error and logs it;
    // the sign-in's changes are not listened to without Game Center.
    gametest::LogRecorder log;
    game->run("initGameCenter()");
    settle();
    EXPECT_TRUE(log.contains("", lang::log::LEVEL_ERROR, "authenticateLocalPlayer ERROR Game Center is not available"));
    EXPECT_EQ(eval("#gcCalls"), "0");
    // False and not nil: the authentication handler did run and answered with an error. Where no
    // handler is installed, as below 6.0, the flag stays nil.
    EXPECT_EQ(eval("g_gameCenterPopupShown"), "false");
    EXPECT_EQ(eval("gameCenterSupported"), "false");
    // The calls that need a signed-in player do nothing.
    game->run("postHighscore('LB_TOTAL', 1, false) unlockAchievement('A', '') showLeaderboards() showAchievements()");
    settle();
    EXPECT_TRUE(presenter->presented.empty());
    EXPECT_EQ(eval("#gcCalls"), "0");
}

// Lets one request fail per case and checks how far the tables were filled. A failed load leaves
// its loading flag at true, and the other half goes on: failed leaderboards still let the
// achievements load.
TEST_F(GameCenterTest, ErrorsOfTheNetworkLeaveTheTablesConsistent) {
    // Null hooks means that the order of calls is not checked for the case, and a null error that
    // no log line is looked for.
    struct Case {
        const char* extra;
        const char* hooks;  // gcCalls joined
        std::vector<std::pair<const char*, const char*>> values;
        const char* error;  // logged at ERROR with no tag
    };
    // The signedIn and player entries here override those of config. Compare the leaderboards and
    // scores cases: the first leaves no LB_TOTAL at all and never reaches postTotalHighScores, the
    // second has the board's entry and the hook but no range. In the achievements case the
    // descriptions arrive and only the progress is missing.
    const Case cases[] = {
        {R"(, "signedIn": false)", "disableGameCenter hideLoadingInitGameCenter",
         {{"gameCenterEnabled", "false"}, {"localPlayerID", "0"}, {"gameCenter", "nil"}}, nullptr},
        {R"(, "fail": ["authenticate"])", "disableGameCenter hideLoadingInitGameCenter",
         {{"gameCenterEnabled", "false"}, {"gameCenterSupported", "true"}, {"g_gameCenterPopupShown", "false"}},
         "authenticateLocalPlayer ERROR authentication failed"},
        // From 6.0 a not-supported sign-in is only logged.
        {R"(, "fail": ["authenticate"], "failCode": 16)", "disableGameCenter hideLoadingInitGameCenter",
         {{"gameCenterSupported", "true"}}, "authenticateLocalPlayer ERROR error 16: authentication failed"},
        // Signed in without an alias: nothing is reported.
        {R"(, "player": {"id": "G:1"})", "", {{"gameCenterEnabled", "nil"}, {"gameCenter", "nil"}}, nullptr},
        {R"(, "fail": ["leaderboards"])", "enableGameCenter hideLoadingInitGameCenter",
         {{"gameCenter.leaderboards.loading", "true"}, {"gameCenter.leaderboards.LB_TOTAL", "nil"},
          {"gameCenter.achievements.ACH_FIRST.percentComplete", "50"}},
         "Error in loading leaderboardCategories."},
        {R"(, "fail": ["scores"])", "enableGameCenter hideLoadingInitGameCenter postTotalHighScores",
         {{"gameCenter.leaderboards.loading", "false"}, {"gameCenter.leaderboards.LB_TOTAL.loading", "true"},
          {"gameCenter.leaderboards.LB_TOTAL.range", "nil"}},
         nullptr},
        {R"(, "fail": ["descriptions"])", nullptr,
         {{"gameCenter.achievements.loading", "true"}, {"gameCenter.achievements.ACH_FIRST", "nil"},
          {"countCalls('hideLoadingAchievements')", "0"}},
         nullptr},
        {R"(, "fail": ["achievements"])", nullptr,
         {{"gameCenter.achievements.loading", "true"}, {"gameCenter.achievements.ACH_FIRST.title", "First"},
          {"gameCenter.achievements.ACH_FIRST.percentComplete", "nil"}},
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        // Made before the start, because the errors of the sign-in are logged while that sign-in
        // is being settled.
        gametest::LogRecorder log;
        writeConfig(config(c.extra));
        start(kHooks);
        settle();
        if (c.hooks) {
            EXPECT_EQ(eval("_G.table.concat(gcCalls, ' ')"), c.hooks);
        }
        for (const auto& [expression, value] : c.values) EXPECT_EQ(eval(expression), value) << expression;
        if (c.error) {
            EXPECT_TRUE(log.contains("", lang::log::LEVEL_ERROR, c.error));
        }
        game.reset();
    }
}

// Both reports are refused. The score's posted flag must stay false, as it is what blocks a second
// post, and only the score's failure is logged.
TEST_F(GameCenterTest, AFailedPostLeavesTheScoreUnposted) {
    writeConfig(config(R"(, "fail": ["postScore", "unlockAchievement"])"));
    start(kHooks);
    settle();
    gametest::LogRecorder log;
    game->run("setGCPopupAllowed(true) postHighscore('LB_TOTAL', 10, false) unlockAchievement('ACH_FIRST', '')");
    settle();
    EXPECT_EQ(eval("gameCenter.leaderboards.LB_TOTAL.posted"), "false");
    EXPECT_EQ(count("showAchievementPopUp"), 0);
    EXPECT_TRUE(log.contains("", lang::log::LEVEL_ERROR, "reportScoreWithCompletionHandler failed for LB_TOTAL!"));
    EXPECT_FALSE(log.contains("reporting the achievement failed"));  // dropped
}

// A script error raised while an answer is delivered has no script caller to go to, so it must be
// caught and logged under the GameCenter tag. The achievements arriving afterwards show that the
// remaining answers are still handled.
TEST_F(GameCenterTest, AFailingHookIsLoggedAndTheGameGoesOn) {
    writeConfig(config(""));
    // The added definition replaces the one in kHooks because Lua runs it later.
    start(std::string(kHooks) + "function postTotalHighScores() _G.error('no totals') end");
    gametest::LogRecorder log;
    settle();
    EXPECT_TRUE(log.contains("GameCenter", lang::log::LEVEL_ERROR, "no totals"));
    // The achievements' answers were not lost with the leaderboards'.
    EXPECT_EQ(eval("gameCenter.achievements.loading"), "false");
    EXPECT_EQ(eval("1 + 1"), "2");
}

// Scores are 64-bit from the scripts to the network and back: past 2^31
// and 2^32 they stay exact, and a fraction is cut toward zero.
TEST_F(GameCenterTest, ScoresAre64BitAllTheWay) {
    // Each value passes from script number to 64-bit integer to the network and back. 2147483648
    // is 2^31, just past a signed 32-bit integer, and 9007199254740992 is 2^53, up to which a
    // double holds every whole number exactly. For -0.5 the result is 0, where rounding down would
    // give -1.
    const struct {
        const char* posted;
        const char* shown;
    } cases[] = {
        {"1234.9", "1234"},
        {"-0.5", "0"},
        {"2147483648", "2147483648"},
        {"4294967296123", "4294967296123"},
        {"9007199254740992", "9007199254740992"},
    };
    for (const auto& c : cases) {
        // The only rival has -1000, so every posted value, even 0, comes first and can be read
        // from the first row.
        writeConfig(R"({"available": true, "signedIn": true, "player": {"id": "G:1", "alias": "Tess"},
                        "leaderboards": {"LB_TOTAL": {"title": "Total", "scores": [
                          {"playerID": "G:2", "alias": "Bo", "score": -1000}]}}})");
        start(kHooks);
        settle();
        // The number is pasted in as text, so the script's own parser produces it just as it would
        // in the game.
        game->run(std::string("postHighscore('LB_TOTAL', ") + c.posted + ", false)");
        settle();
        // Formatted explicitly because Lua writes a floating number with 14 significant digits by
        // default, which would spoil the 16-digit case.
        EXPECT_EQ(eval("string.format('%.0f', gameCenter.leaderboards.LB_TOTAL[1].score)"), c.shown) << c.posted;
        EXPECT_EQ(eval("string.format('%.0f', gameCenter.leaderboards.LB_TOTAL.localScore)"), c.shown) << c.posted;
        game.reset();
    }
    // A score the board already holds past 2^32 reaches the scripts exactly too.
    writeConfig(R"({"available": true, "signedIn": true, "player": {"id": "G:1", "alias": "Tess"},
                    "leaderboards": {"LB_TOTAL": {"title": "Total", "scores": [
                      {"playerID": "G:2", "alias": "Bo", "score": 5000000000}]}}})");
    // Nothing is posted in this part: the score only travels from the network to the scripts. Cut
    // to 32 bits, 5000000000 would show as 705032704.
    start(kHooks);
    settle();
    game->run("getLeaderboardScoresForRange('LB_TOTAL', 1, 1)");
    settle();
    EXPECT_EQ(eval("gameCenter.leaderboards.LB_TOTAL[1].score"), "5000000000");
}

// Destroys the game between request and answer. The late answer is then delivered by settle and
// must not touch the service that is gone.
TEST_F(GameCenterTest, AnswersAfterTheServiceIsGoneAreDropped) {
    writeConfig(config(""));
    start(kHooks);
    game->destroy();  // the sign-in answer is still waiting in the loop
    settle();
    game.reset();
    // There is no value to compare: the test passes by getting this far.
    SUCCEED();
}

// Calls the bridge directly on the game's Lua state, which allows input the simulation does not
// give, such as two scores of the same rank.
TEST_F(GameCenterTest, ScoresOfUnlistedBoardsAndRepeatedRanks) {
    start(kHooks);
    GameCenterBridge bridge(game->lua());
    // Comes first because the calls below write into the gameCenter table, which the scripts do
    // not have while no player is signed in.
    bridge.enableGameCenter(nullptr, "G:1", "Tess");
    bridge.onLeaderboardsLoaded({{"LB_A", "A"}});
    // Both entries claim rank 1, so they are written to the same row and the second one remains.
    // The alias comes through here, so it is not the bridge that leaves it empty in the sign-in
    // test.
    const std::vector<GameCenterScore> scores = {{"G:2", "Bo", 1, 10, "10", "LB_A"},
                                                 {"G:3", "Cy", 1, 20, "20", "LB_A"}};
    bridge.onLeaderboardScoresLoaded(scores, "LB_B", 2, 0, 0);  // never listed: dropped
    EXPECT_EQ(eval("gameCenter.leaderboards.LB_B"), "nil");
    bridge.onLeaderboardScoresLoaded(scores, "LB_A", 2, 0, 0);
    EXPECT_EQ(eval("gameCenter.leaderboards.LB_A[1].alias"), "Cy");  // the later one of rank 1
    EXPECT_EQ(count("setIndicatorPositions"), 0);
    // The same answer as before now also calls setIndicatorPositions: the scripts have to allow
    // the refresh through this flag.
    game->run("gameCenter.safeToRefresh = true");
    bridge.onLeaderboardScoresLoaded(scores, "LB_A", 2, 0, 0);
    EXPECT_EQ(count("setIndicatorPositions"), 1);

    // Only the exact singular word selects a hook. The two plural names must leave the list of
    // calls as long as it was.
    const int before = std::stoi(eval("#gcCalls"));
    bridge.hideGameCenterLoading("leaderboards");  // plural: not a kind
    bridge.hideGameCenterLoading("achievements");
    EXPECT_EQ(std::stoi(eval("#gcCalls")), before);
    bridge.hideGameCenterLoading("achievement");
    EXPECT_EQ(eval("gcCalls[#gcCalls]"), "hideLoadingAchievements");
    bridge.setAchievementsLoading(true);
    EXPECT_EQ(eval("gameCenter.achievements.loading"), "true");
    bridge.setGameCenterUnsupported();
    EXPECT_EQ(eval("gameCenterSupported"), "false");

    game->run("achievements = nil");
    // Without the scripts' achievement definitions there is nowhere to look up an icon, and the
    // error goes to the caller. The same holds below for the missing gameCenter table.
    EXPECT_THROW(bridge.onAchievementDescriptionsLoaded({{"ACH", "T", "D", false, false, 0}}), lua::LuaException);
    game->run("gameCenter = nil");
    EXPECT_THROW(bridge.setAchievementsLoading(false), lua::LuaException);
}

// The platform's version decides whether Game Center is there at all (from
// 4.1) and how the player signs in: below 6.0 the platform is asked and its
// error shown as an alert, the outcome arriving as a sign-in change; from
// 6.0 the authentication handler is installed once, unless the player is
// signed in already.
TEST_F(GameCenterTest, TheSystemVersionDecidesAvailabilityAndTheSignIn) {
    lang::Ptr<pf::ScriptedAlertPresenter> alerts = new pf::ScriptedAlertPresenter;
    pf::AlertPresenter::set(alerts);
    // Expected results for one system version. A null signInsAgain leaves out the second sign-in,
    // while an empty string demands that it calls nothing.
    struct Case {
        const char* version;
        const char* extra;
        const char* supported;
        const char* signIns;       // after the start
        const char* popupShown;    // the handler's flag
        const char* alert;         // the one alert's title, or none
        const char* signInsAgain;  // after the scripts' initGameCenter
    };
    // Below 6.0 asking again signs in again, so the two hooks appear twice for 4.1. From 6.0 the
    // handler is already in place and the list stays as it was. Version 10.0 behaves like 6.0,
    // which a comparison as text would get wrong, since "10.0" sorts before "4.1".
    const Case cases[] = {
        {"4.0", "", "false", "", "nil", nullptr, ""},
        {"4.1", "", "true", "enableGameCenter hideLoadingInitGameCenter", "nil", nullptr,
         "enableGameCenter hideLoadingInitGameCenter enableGameCenter hideLoadingInitGameCenter"},
        {"5.1.1", R"(, "fail": ["authenticate"])", "true", "disableGameCenter hideLoadingInitGameCenter", "nil",
         "authentication failed", nullptr},
        {"5.1.1", R"(, "fail": ["authenticate"], "failCode": 7)", "true",
         "disableGameCenter hideLoadingInitGameCenter", "nil", nullptr, nullptr},
        // Not supported: off for good; the change after it is not heard.
        {"5.1.1", R"(, "fail": ["authenticate"], "failCode": 16)", "false", "disableGameCenter", "nil", nullptr,
         nullptr},
        {"6.0", "", "true", "enableGameCenter hideLoadingInitGameCenter", "true", nullptr,
         "enableGameCenter hideLoadingInitGameCenter"},
        {"6.0.1", "", "true", "enableGameCenter hideLoadingInitGameCenter", "true", nullptr,
         "enableGameCenter hideLoadingInitGameCenter"},
        {"10.0", "", "true", "enableGameCenter hideLoadingInitGameCenter", "true", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + c.extra);
        alerts->shown.clear();
        gametest::LogRecorder log;
        // Both pieces go into one extra text: for 5.1.1 it reads as a systemVersion entry followed
        // by the fail entry, each with its own leading comma.
        writeConfig(config(std::string(R"(, "systemVersion": ")") + c.version + "\"" + c.extra));
        start(kHooks);
        settle();
        EXPECT_EQ(eval("gameCenterSupported"), c.supported);
        // The helper keeps only the three sign-in hooks, so calls made for scores or achievements
        // do not disturb the comparison.
        EXPECT_EQ(eval("signIns()"), c.signIns);
        EXPECT_EQ(eval("g_gameCenterPopupShown"), c.popupShown);
        // An ASSERT, because the lines below read the first alert and must not do so on an empty
        // list.
        ASSERT_EQ(alerts->shown.size(), c.alert ? 1u : 0u);
        if (c.alert) {
            EXPECT_EQ(alerts->shown[0].title, c.alert);
            EXPECT_TRUE(log.contains("", lang::log::LEVEL_ERROR, "authenticateWithCompletionHandler failed!"));
        }
        if (c.signInsAgain) {
            game->run("initGameCenter()");
            settle();
            EXPECT_EQ(eval("signIns()"), c.signInsAgain);
        }
        game.reset();
    }
    pf::AlertPresenter::set(nullptr);
}

// Below 5.0 a screen is shown turned to the application's orientation;
// each orientation change while it is shown turns it, and closing it after
// an odd number of changes turns it back.
TEST_F(GameCenterTest, ScreensTurnWithTheOrientationBelowFive) {
    // Plays orientation changes before, during and after a screen is shown. With no change, or an
    // even number of them, the final angle is that of the last orientation, or 0 if nothing ever
    // turned the screen; both cases with an odd number end at -pi.
    const float pi = 3.1415927f;
    struct Case {
        const char* version;
        int orientation;      // before the screen opens
        float shown;          // its rotation when shown
        std::vector<int> turns;
        float closed;         // its rotation once closed
    };
    // For 4.3 the screen opens turned, at -1.5 pi for orientation 1 and 1.5 pi for 3. From 5.0 it
    // opens at 0, but later changes still turn it: 6.0 opened at 3 and turned to 1 and back to 3
    // closes at 1.5 pi.
    const Case cases[] = {
        {"4.3", 1, -1.5f * pi, {}, -1.5f * pi},
        {"4.3", 3, 1.5f * pi, {}, 1.5f * pi},
        {"4.3", 1, -1.5f * pi, {3}, -pi},
        // Twice: back where it was, and no turn back on close.
        {"4.3", 1, -1.5f * pi, {3, 1}, -1.5f * pi},
        {"5.0", 1, 0, {}, 0},
        {"6.0", 3, 0, {1}, -pi},
        {"6.0", 3, 0, {1, 3}, 1.5f * pi},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + std::to_string(c.orientation) + " " +
                     std::to_string(c.turns.size()));
        writeConfig(config(std::string(R"(, "systemVersion": ")") + c.version + "\""));
        start(kHooks);
        settle();
        GameCenter* service = game->app().getGameCenter();
        // Set while no screen is shown, so the angle stays 0 and the change is not counted later:
        // orientationChanged is still false once the screen is open.
        service->setOrientation(c.orientation);
        EXPECT_EQ(service->screenRotation(), 0.0f) << "nothing shown, nothing turned";
        game->run("showLeaderboards()");
        settle();
        ASSERT_EQ(service->shownScreen(), GameCenter::Shown::LEADERBOARD);
        EXPECT_FLOAT_EQ(service->screenRotation(), c.shown);
        EXPECT_FALSE(service->orientationChanged());
        for (int o : c.turns) service->setOrientation(o);
        // The flag flips with each change, so two changes cancel out and closing has nothing to
        // turn back.
        EXPECT_EQ(service->orientationChanged(), c.turns.size() % 2 == 1);
        presenter->close();
        settle();
        EXPECT_EQ(service->shownScreen(), GameCenter::Shown::NONE);
        EXPECT_FLOAT_EQ(service->screenRotation(), c.closed);
        // Closed: a change of orientation turns nothing.
        service->setOrientation(c.orientation == 1 ? 3 : 1);
        EXPECT_FLOAT_EQ(service->screenRotation(), c.closed);
        game.reset();
    }
}

// The service over a network of the test's own, answering at once.
class FakeNetwork : public GameCenterBackend {
public:
    bool isAvailable() override { return true; }
    std::string systemVersion() override { return version; }
    bool isAuthenticated() override { return authenticated; }
    Player localPlayer() override { return {"G:1", "Tess"}; }
    // Kept, not called: tests look at whether it is set to learn if the service still listens for
    // sign-in changes.
    void setAuthenticationObserver(std::function<void()> o) override { observer = std::move(o); }
    // Calls back before returning, as the other requests here do, so a test on this network sees
    // the results without turning the loop. An empty text means no error.
    void setAuthenticateHandler(Done handler) override { handler(""); }
    void authenticateWithCompletion(Done done) override { done(""); }
    void loadLeaderboards(TitlesDone done) override { done(titles, ""); }
    // Ignores the range asked for and hands over whatever the test has put into scores.
    void loadScores(const std::string&, int, int, ScoresDone done) override { done(scores, ""); }
    void loadAchievementDescriptions(AchievementsDone done) override { done(descriptions, ""); }
    void loadAchievements(AchievementsDone done) override { done(progress, ""); }
    void reportScore(const std::string&, int64_t, Done done) override { done(""); }
    void reportAchievement(const std::string&, float, Done done) override { done(""); }

    // The newest version by default, so the service takes the sign-in path with the handler.
    std::string version = NEWEST_SYSTEM_VERSION;
    bool authenticated = true;
    std::function<void()> observer;
    // The answers, open to change at any time: the service reads them at its next request, which
    // lets a test empty a list between two screens.
    Titles titles;
    ScoreRange scores;
    std::vector<GameCenterAchievement> descriptions;
    std::vector<GameCenterAchievement> progress;
};

// Stands in for the bridge without any scripts. It records the calls that tell whether Game Center
// is on and which pop-ups were asked for; the rest does nothing, so the list of calls stays short
// enough to compare whole.
class RecordingCallbacks : public GameCenterCallbacks {
public:
    void enableGameCenter(GameCenter*, const std::string&, const std::string&) override { calls.push_back("enable"); }
    void disableGameCenter() override { calls.push_back("disable"); }
    void setGameCenterUnsupported() override { calls.push_back("unsupported"); }
    void setGameCenterPopupShown(bool) override {}
    void onLeaderboardsLoaded(const std::map<std::string, std::string>& t) override { titles = t; }
    void onLeaderboardScoresLoaded(const std::vector<GameCenterScore>&, const std::string&, int, int,
                                   int64_t) override {}
    void onAchievementDescriptionsLoaded(const std::vector<GameCenterAchievement>&) override {}
    void onAchievementsLoaded(const std::vector<GameCenterAchievement>&) override {}
    void showAchievementPopUp(const std::string& id) override { calls.push_back("popUp " + id); }
    void onScorePosted(const std::string&) override {}
    void hideGameCenterLoading(const std::string&) override {}
    void hideLoadingInitGameCenter() override {}
    void setAchievementsLoading(bool) override {}
    std::string gameCenterText(const std::string& key) override {
        const auto found = texts.find(key);
        return found == texts.end() ? key : found->second;  // a missing text answers its key
    }

    std::vector<std::string> calls;
    std::map<std::string, std::string> titles;
    std::map<std::string, std::string> texts;
};

TEST_F(GameCenterTest, VersionsCompareByTheirNumbers) {
    const struct {
        const char* a;
        const char* b;
        int order;
    } cases[] = {
        {"4.0", "4.1", -1}, {"4.1", "4.1", 0},  {"10.0", "4.1", 1}, {"6.0.1", "6.0", 1}, {"5.1.1", "6.0", -1},
        {"6", "6.0", -1},   {"4.10", "4.9", 1}, {"06.0", "6.0", 0}, {"", "4.1", -1},      {"6.0b", "6.0", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GameCenterBackend::compareVersions(c.a, c.b), c.order) << c.a << " " << c.b;
        // The swapped pair must give the opposite sign, which also covers the reverse of each case
        // without listing it.
        EXPECT_EQ(GameCenterBackend::compareVersions(c.b, c.a), -c.order) << c.b << " " << c.a;
    }
}

TEST_F(GameCenterTest, ARepeatedCategoryKeepsItsFirstTitle) {
    RecordingCallbacks callbacks;
    auto network = std::make_unique<FakeNetwork>();
    // A list of pairs and not a map, so the same category can occur twice and the order is kept.
    network->titles = {{"LB_A", "First"}, {"LB_B", "B"}, {"LB_A", "Second"}};
    GameCenter service(nullptr, &callbacks, nullptr, std::move(network));
    service.loadLeaderboards();
    const std::map<std::string, std::string> expected = {{"LB_A", "First"}, {"LB_B", "B"}};
    EXPECT_EQ(callbacks.titles, expected);
}

// Feeds error texts straight into showAlert. A text of the form "error 16: Not here" carries a
// code in front of its description; other texts are shown as they are, except a domain name with
// nothing after its colon, which gets a general sentence.
TEST_F(GameCenterTest, AnErrorsAlertFollowsItsCode) {
    lang::Ptr<pf::ScriptedAlertPresenter> alerts = new pf::ScriptedAlertPresenter;
    pf::AlertPresenter::set(alerts);
    // The allowed flag decides only about the alert. Code 16 is acted on either way, and an error
    // with code 3 but no description shows nothing even when alerts are allowed.
    const struct {
        const char* error;
        bool allowed;
        const char* title;  // none: no alert
        bool unsupported;
    } cases[] = {
        {"error 16: Not here", true, nullptr, true},
        {"error 16: Not here", false, nullptr, true},  // looked at whatever the flag
        {"error 2: Cancelled", true, nullptr, false},
        {"error 7: Signing in", true, nullptr, false},
        {"error 3: Broken", false, nullptr, false},
        {"error 3: Broken", true, "Broken", false},
        {"error 3: ", true, nullptr, false},  // the network's error without a description
        {"Offline", true, "Offline", false},
        {"Offline", false, nullptr, false},
        // Another domain's error without a description.
        {"NSURLErrorDomain:", true, "Error occured, when accessing Game Center.", false},
        {"NSURLErrorDomain:  ", true, "Error occured, when accessing Game Center.", false},
        {"NSURLErrorDomain:", false, nullptr, false},
        {"Offline: no network", true, "Offline: no network", false},
        {":", true, ":", false},
        {"", true, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.error) + (c.allowed ? " allowed" : ""));
        alerts->shown.clear();
        RecordingCallbacks callbacks;
        auto owned = std::make_unique<FakeNetwork>();
        // Taken before ownership moves into the service. It stays valid as long as the service
        // below lives, that is, to the end of this pass of the loop.
        FakeNetwork* network = owned.get();
        GameCenter service(nullptr, &callbacks, nullptr, std::move(owned));
        ASSERT_TRUE(network->observer) << "the sign-in's changes are heard";
        service.showAlert(c.error, c.allowed);
        // The alert is not shown inside showAlert but needs a turn of the loop.
        loop.turn(false);
        ASSERT_EQ(alerts->shown.size(), c.title ? 1u : 0u);
        if (c.title) {
            EXPECT_EQ(alerts->shown[0].title, c.title);
            EXPECT_EQ(alerts->shown[0].buttons, std::vector<std::string>{"OK"});
        }
        EXPECT_EQ(service.isUnsupported(), c.unsupported);
        // Becoming unsupported also removes the observer. The service then answers that nobody is
        // signed in, although the network itself still says so.
        EXPECT_EQ(static_cast<bool>(network->observer), !c.unsupported);
        EXPECT_EQ(service.isAuthenticated(), !c.unsupported);
        EXPECT_EQ(callbacks.calls, c.unsupported ? std::vector<std::string>{"unsupported"}
                                                 : std::vector<std::string>{});
        // Off for good: nothing more is asked.
        service.unlockAchievement("ACH", 100);
        // The network accepts every report at once, so a supported service has its pop-up recorded
        // already. An unsupported one never asks, and its list still holds the single earlier
        // entry.
        EXPECT_EQ(callbacks.calls, std::vector<std::string>{c.unsupported ? "unsupported" : "popUp ACH"});
    }
    pf::AlertPresenter::set(nullptr);
}

// What the screens show, in the game's language: a loading screen at once,
// then the content; the local player's score marked; achievements with
// their progress, hidden ones only once achieved.
TEST_F(GameCenterTest, TheScreensSayWhatTheNetworkHoldsInTheGamesLanguage) {
    // Asks the service for the content of screens without drawing them, and compares rows, values
    // and marks in turn for achievements, an untitled board, a titled board, empty lists and a
    // signed-out player.
    RecordingCallbacks callbacks;
    // Only some texts are translated, so the others must fall back to English. The literal for the
    // loading line is split because a hex escape takes in every hex digit that follows: without
    // the break, the d of "dt" would become part of the escape.
    callbacks.texts = {{"GC_ACHIEVEMENTS", "Erfolge"}, {"GC_DONE", "Fertig"}, {"GC_ACHIEVED", "Erreicht"},
                       {"GC_LOADING", "L\xc3\xa4" "dt..."}};
    auto owned = std::make_unique<FakeNetwork>();
    FakeNetwork* network = owned.get();
    network->titles = {{"LB_TOTAL", "Total"}};
    // Tess's entry has no formatted value, which makes the service write the number itself, "700".
    network->scores.scores = {{"G:2", "Bo", 1, 900, "900", "LB_TOTAL"}, {"G:1", "Tess", 2, 700, "", "LB_TOTAL"}};
    // Joined with the progress below by id. ACH_B has no progress and counts as 0 percent; ACH_C
    // is hidden but completed, so it shows; ACH_D is hidden at 99 percent and is left out. Four
    // descriptions therefore give three rows.
    network->descriptions = {{"ACH_A", "First", "", false, false, 0},
                             {"ACH_B", "", "", false, false, 0},
                             {"ACH_C", "Secret", "", false, true, 0},
                             {"ACH_D", "Open", "", false, true, 0}};
    network->progress = {{"ACH_A", "", "", false, false, 50.5f},
                         {"ACH_C", "", "", true, true, 100},
                         {"ACH_D", "", "", false, true, 99}};
    GameCenter service(nullptr, &callbacks, nullptr, std::move(owned));

    const lang::Ptr<pf::GameCenterScreen> achievementScreen = new pf::GameCenterScreen(pf::GameCenterScreen::ACHIEVEMENTS);
    const lang::Ptr<pf::GameCenterScreen> boardScreen = new pf::GameCenterScreen(pf::GameCenterScreen::LEADERBOARD);
    std::vector<GameCenterScreens::Content> shown;
    // Called twice per request, first with the loading line and then with the content. Since this
    // network answers at once, both are in the list when screenContent returns.
    const auto record = [&](const GameCenterScreens::Content& c) { shown.push_back(c); };
    service.screenContent(*achievementScreen, record);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].title, "Erfolge");
    ASSERT_EQ(shown[0].rows.size(), 1u);
    EXPECT_EQ(shown[0].rows[0].text, "L\xc3\xa4" "dt...");
    // A reference into the list, good only until it is cleared for the next screen.
    const GameCenterScreens::Content& achievements = shown[1];
    EXPECT_EQ(achievements.title, "Erfolge");
    EXPECT_EQ(achievements.done, "Fertig");
    ASSERT_EQ(achievements.rows.size(), 3u);
    EXPECT_EQ(achievements.rows[0].text, "First");
    EXPECT_EQ(achievements.rows[0].value, "50 %");
    // The text drops the fraction of 50.5 percent, but the progress keeps it as 0.505.
    EXPECT_FLOAT_EQ(achievements.rows[0].progress, 0.505f);
    EXPECT_FALSE(achievements.rows[0].marked);
    EXPECT_EQ(achievements.rows[1].text, "ACH_B");  // untitled: its id
    EXPECT_EQ(achievements.rows[1].value, "0 %");
    EXPECT_EQ(achievements.rows[2].text, "Secret");  // hidden, but achieved
    EXPECT_EQ(achievements.rows[2].value, "Erreicht");
    EXPECT_TRUE(achievements.rows[2].marked);

    // A text the game does not have is said in English.
    shown.clear();
    service.screenContent(*boardScreen, record);
    ASSERT_EQ(shown.size(), 2u);
    // The service has not loaded the categories yet, so it cannot name the board and uses the
    // general word.
    EXPECT_EQ(shown[0].title, "Leaderboard");
    service.showLeaderboards();  // learns the boards' titles
    shown.clear();
    service.screenContent(*boardScreen, record);
    ASSERT_EQ(shown.size(), 2u);
    const GameCenterScreens::Content& board = shown[1];
    EXPECT_EQ(board.title, "Total");
    EXPECT_EQ(board.done, "Fertig");
    ASSERT_EQ(board.rows.size(), 2u);
    EXPECT_EQ(board.rows[0].text, "1.  Bo");
    EXPECT_EQ(board.rows[0].value, "900");
    EXPECT_FALSE(board.rows[0].marked);
    EXPECT_EQ(board.rows[1].text, "2.  Tess");
    EXPECT_EQ(board.rows[1].value, "700");  // no formatted value: the number
    EXPECT_TRUE(board.rows[1].marked) << "the local player's own";
    // A negative progress tells that the row has none, as opposed to 0, which is an achievement
    // not yet begun.
    EXPECT_LT(board.rows[1].progress, 0.0f);

    // The service asks the network again for each screen, so the emptied lists show at once.
    network->scores.scores.clear();
    network->descriptions.clear();
    shown.clear();
    service.screenContent(*boardScreen, record);
    service.screenContent(*achievementScreen, record);
    // Two entries per screen: places 0 and 2 are the loading lines, 1 and 3 the contents.
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[1].rows.at(0).text, "No scores yet");
    EXPECT_EQ(shown[3].rows.at(0).text, "No achievements yet");

    network->authenticated = false;
    shown.clear();
    service.screenContent(*achievementScreen, record);
    // Without a player there is nothing to load, so the message comes alone, with no loading line
    // before it.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].rows.at(0).text, "Not signed in");
}

// The screens drawn in a window: one opened over another takes its place
// (the service knows which one shows), and Done closes it.
TEST_F(GameCenterTest, AScreenOpenedOverAnotherTakesItsPlaceAndDoneClosesIt) {
    // Uses the real screens in a window with no game around them. The service asks the presenter
    // to open a screen, and the screen asks the service for its content through the function given
    // to it.
    RecordingCallbacks callbacks;
    auto owned = std::make_unique<FakeNetwork>();
    owned->titles = {{"LB_TOTAL", "Total"}};
    owned->descriptions = {{"ACH_A", "First", "", false, false, 0}};
    GameCenter service(nullptr, &callbacks, nullptr, std::move(owned));
    auto window = std::make_shared<qcs::ui::Window>(qcs::ui::Rect{0, 0, 480, 320});
    // The content function copies this pointer, so the service has to stay alive for as long as a
    // screen may ask for content.
    GameCenter* shown = &service;
    lang::Ptr<GameCenterScreens> screens =
        new GameCenterScreens(window, [shown](const pf::GameCenterScreen& screen, GameCenterScreens::ContentDone done) {
            shown->screenContent(screen, done);
        });
    // Takes the place of the scripted presenter from SetUp. It must be set before the first show
    // call, as that is when the service hands over its screen.
    pf::GameCenterPresenter::set(screens);
    service.showLeaderboards();
    EXPECT_EQ(service.shownScreen(), GameCenter::Shown::LEADERBOARD);
    service.showAchievements();
    EXPECT_EQ(service.shownScreen(), GameCenter::Shown::ACHIEVEMENTS);
    // Exactly one view remains: the leaderboard was removed and does not lie hidden beneath the
    // achievements.
    ASSERT_EQ(window->subviews().size(), 1u);
    auto* title = dynamic_cast<qcs::ui::Label*>(window->find("gamecenter.title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "Achievements");
    auto* row = dynamic_cast<qcs::ui::Label*>(window->find("gamecenter.row1.value"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text(), "0 %");

    qcs::ui::View* done = window->find("gamecenter.done");
    ASSERT_NE(done, nullptr);
    // The middle of the button, converted from the button's own coordinates to the window's, which
    // is what the touch calls take.
    const qcs::ui::Point at = done->toWindow({done->frame().width / 2, done->frame().height / 2});
    window->touchDown(1, at.x, at.y);
    window->touchUp(1, at.x, at.y);
    // The touch only starts the closing; the service is looked at after the loop has turned.
    settle();
    EXPECT_TRUE(window->subviews().empty());
    EXPECT_EQ(service.shownScreen(), GameCenter::Shown::NONE);
    pf::GameCenterPresenter::set(nullptr);
}

}  // namespace
