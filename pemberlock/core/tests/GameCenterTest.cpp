// Game Center on Linux: the simulation's answers fill the scripts'
// "gameCenter" tables through the bridge, and the scripts' calls reach it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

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

std::string config(const std::string& extra) {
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

class GameCenterTest : public PlatformApiTest {
protected:
    void SetUp() override {
        PlatformApiTest::SetUp();
        loop.useManualClock(1000);
        presenter = new pf::ScriptedGameCenterPresenter;
        pf::GameCenterPresenter::set(presenter);
    }
    void writeConfig(const std::string& json) {
        folders.addAppDataFile(GameCenterSimulation::FILE_NAME, json);
        ASSERT_EQ(::chmod((folders.appData() + "/" + GameCenterSimulation::FILE_NAME).c_str(), 0600), 0);
    }
    // The answers arrive in later turns of the main loop, as a network's would.
    void settle() {
        for (int i = 0; i < 10; ++i) loop.turn(false);
    }
    std::string eval(const std::string& e) { return game->eval(e); }
    int count(const std::string& hook) { return std::stoi(eval("countCalls('" + hook + "')")); }

    framework::MainLoop loop;
    lang::Ptr<pf::ScriptedGameCenterPresenter> presenter;
};

TEST_F(GameCenterTest, SignedInFillsTheLeaderboardsAndAchievements) {
    writeConfig(config(""));
    start(kHooks);
    EXPECT_EQ(eval("gameCenterSupported"), "true");
    EXPECT_EQ(eval("#gcCalls"), "0");  // nothing arrives inside the start
    settle();
    EXPECT_EQ(eval("gcCalls[1] .. ' ' .. gcCalls[2]"), "enableGameCenter hideLoadingInitGameCenter");
    EXPECT_EQ(count("postTotalHighScores"), 1);
    EXPECT_EQ(count("hideLoadingLeaderboards"), 2);  // one per leaderboard's first rank
    EXPECT_EQ(count("hideLoadingAchievements"), 1);
    EXPECT_EQ(count("disableGameCenter"), 0);
    EXPECT_EQ(eval("gameCenterEnabled"), "true");
    EXPECT_EQ(eval("gameCenter.localPlayerID .. '|' .. gameCenter.localPlayerAlias"), "G:1|Tess");

    const std::vector<std::pair<const char*, const char*>> expected = {
        {"gameCenter.leaderboards.loading", "false"},
        {"gameCenter.leaderboards.LB_TOTAL.title", "Total"},
        {"gameCenter.leaderboards.LB_TOTAL.posted", "false"},
        {"gameCenter.leaderboards.LB_TOTAL.loading", "false"},
        {"gameCenter.leaderboards.LB_TOTAL.range", "3"},
        {"gameCenter.leaderboards.LB_TOTAL.localRank", "2"},
        {"gameCenter.leaderboards.LB_TOTAL.localScore", "700"},
        {"gameCenter.leaderboards.LB_TOTAL[1].playerID", "G:2"},
        {"gameCenter.leaderboards.LB_TOTAL[1].alias", "Bo"},
        {"gameCenter.leaderboards.LB_TOTAL[1].rank", "1"},
        {"gameCenter.leaderboards.LB_TOTAL[1].score", "900"},
        {"gameCenter.leaderboards.LB_TOTAL[1].formattedValue", "900"},
        {"gameCenter.leaderboards.LB_TOTAL[1].category", "LB_TOTAL"},
        {"gameCenter.leaderboards.LB_TOTAL[2]", "nil"},  // only rank 1 was asked for
        {"gameCenter.leaderboards.LB_WEEK.range", "0"},
        {"gameCenter.leaderboards.LB_WEEK.localRank", "0"},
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

TEST_F(GameCenterTest, PostingAScoreMarksItPostedAndReloadsTheBoard) {
    writeConfig(config(""));
    start(kHooks);
    settle();
    gametest::LogRecorder log;
    game->run("postHighscore('LB_TOTAL', 950.7, true)");  // skipped: nothing, not even a log line
    settle();
    EXPECT_EQ(eval("gameCenter.leaderboards.LB_TOTAL.posted"), "false");
    game->run("postHighscore('LB_TOTAL', 950.7, false)");
    EXPECT_EQ(eval("gameCenter.leaderboards.LB_TOTAL.posted"), "false");  // set by the answer, not the call
    settle();
    EXPECT_EQ(eval("gameCenter.leaderboards.LB_TOTAL.posted"), "true");
    // The scripts' "leaderboards" name the board: its first rank was loaded again.
    EXPECT_EQ(eval("gameCenter.leaderboards.LB_TOTAL[1].alias"), "Tess");
    EXPECT_EQ(eval("gameCenter.leaderboards.LB_TOTAL[1].score"), "950");  // cut to a whole number
    EXPECT_EQ(eval("gameCenter.leaderboards.LB_TOTAL.localRank"), "1");
    EXPECT_FALSE(log.contains("already posted"));

    game->run("postHighscore('LB_TOTAL', 2000, false)");
    settle();
    EXPECT_TRUE(log.contains("", lang::log::LEVEL_WARNING,
                             "Not posting score 2000.000000 to leaderboard LB_TOTAL because it has been already posted."));
    EXPECT_EQ(eval("gameCenter.leaderboards.LB_TOTAL[1].score"), "950");

    // A board the service never listed, and a board id the scripts do not have.
    game->run("postHighscore('LB_NONE', 5, false)");
    game->run("getLeaderboardScoresForRange('LB_NONE', 1, 3)");
    settle();
    EXPECT_EQ(eval("gameCenter.leaderboards.LB_NONE"), "nil");

    game->run("getLeaderboardScoresForRange('LB_TOTAL', 1, 3)");
    EXPECT_EQ(eval("gameCenter.leaderboards.LB_TOTAL.loading"), "true");
    settle();
    EXPECT_EQ(eval("gameCenter.leaderboards.LB_TOTAL.loading"), "false");
    EXPECT_EQ(eval("gameCenter.leaderboards.LB_TOTAL[3].alias"), "Cy");
    EXPECT_EQ(eval("gameCenter.leaderboards.LB_TOTAL[3].formattedValue"), "500 pts");

    // The scripts broke their own table: the binding's error reaches them.
    game->run("gameCenter.leaderboards = 5");
    EXPECT_THROW(game->run("getLeaderboardScoresForRange('LB_TOTAL', 1, 1)"), lua::LuaException);
}

TEST_F(GameCenterTest, UnlockingAnAchievementShowsThePopUpOnce) {
    writeConfig(config(""));
    start(kHooks);
    settle();
    // Every report that goes through shows it, whether screens may pop up or not.
    game->run("setGCPopupAllowed(false)");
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
    game->run("unlockAchievement('ACH_SECOND', 'unused')");
    game->run("unlockAchievement('ACH_UNKNOWN', 'unused')");
    settle();
    EXPECT_EQ(count("showAchievementPopUp"), 2);
}

TEST_F(GameCenterTest, TheScreensSetThePopupShownFlagWhileOpen) {
    writeConfig(config(""));
    start(kHooks);
    settle();
    // The sign-in's own screen counted as shown.
    EXPECT_EQ(eval("g_gameCenterPopupShown"), "true");
    const int hidden = count("hideLoadingLeaderboards");
    game->run("showLeaderboards()");
    // Opened once the categories have loaded, the loading indicator hidden.
    EXPECT_TRUE(presenter->open.empty());
    settle();
    EXPECT_EQ(count("hideLoadingLeaderboards"), hidden + 1);
    ASSERT_EQ(presenter->open.size(), 1u);
    EXPECT_EQ(presenter->open[0]->kind, pf::GameCenterScreen::LEADERBOARD);
    EXPECT_EQ(eval("g_gameCenterPopupShown"), "true");
    presenter->close();
    settle();
    EXPECT_EQ(eval("g_gameCenterPopupShown"), "false");
    game->run("showAchievements()");
    settle();
    ASSERT_EQ(presenter->open.size(), 1u);
    EXPECT_EQ(presenter->open[0]->kind, pf::GameCenterScreen::ACHIEVEMENTS);
}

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

TEST_F(GameCenterTest, AScreensErrorShowsAnAlertAndNotSupportedTurnsGameCenterOff) {
    lang::Ptr<pf::ScriptedAlertPresenter> alerts = new pf::ScriptedAlertPresenter;
    pf::AlertPresenter::set(alerts);
    struct Case {
        const char* extra;
        bool popups;
        size_t alerts;
        const char* title;
        const char* supported;
    };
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
        alerts->shown.clear();
        writeConfig(config(c.extra));
        start(kHooks);
        settle();
        game->run(std::string("setGCPopupAllowed(") + (c.popups ? "true" : "false") + ") showLeaderboards()");
        settle();
        EXPECT_TRUE(presenter->presented.empty());
        ASSERT_EQ(alerts->shown.size(), c.alerts);
        if (c.title) {
            EXPECT_EQ(alerts->shown[0].title, c.title);
            EXPECT_EQ(alerts->shown[0].buttons, std::vector<std::string>{"OK"});
        }
        EXPECT_EQ(eval("gameCenterSupported"), c.supported);
        game.reset();
    }
    pf::AlertPresenter::set(nullptr);
}

TEST_F(GameCenterTest, WithoutTheNetworkNothingIsSignedIn) {
    start(kHooks);  // no simulation file: not available
    settle();
    EXPECT_EQ(eval("gameCenterSupported"), "false");
    EXPECT_EQ(eval("#gcCalls"), "0");
    game->run("initGameCenter()");
    settle();
    EXPECT_EQ(eval("_G.table.concat(gcCalls, ' ')"), "disableGameCenter hideLoadingInitGameCenter");
    EXPECT_EQ(eval("gameCenterSupported"), "false");
    EXPECT_EQ(eval("gameCenterEnabled"), "false");
    EXPECT_EQ(eval("localPlayerID"), "0");
    // The calls that need a signed-in player do nothing.
    game->run("postHighscore('LB_TOTAL', 1, false) unlockAchievement('A', '') showLeaderboards() showAchievements()");
    settle();
    EXPECT_TRUE(presenter->presented.empty());
    EXPECT_EQ(eval("#gcCalls"), "2");
}

TEST_F(GameCenterTest, ErrorsOfTheNetworkLeaveTheTablesConsistent) {
    struct Case {
        const char* extra;
        const char* hooks;  // gcCalls joined
        std::vector<std::pair<const char*, const char*>> values;
        const char* warning;
    };
    const Case cases[] = {
        {R"(, "signedIn": false)", "disableGameCenter hideLoadingInitGameCenter",
         {{"gameCenterEnabled", "false"}, {"localPlayerID", "0"}, {"gameCenter", "nil"}}, nullptr},
        {R"(, "fail": ["authenticate"])", "disableGameCenter hideLoadingInitGameCenter",
         {{"gameCenterEnabled", "false"}, {"gameCenterSupported", "true"}}, "authentication failed"},
        {R"(, "fail": ["leaderboards"])",
         "enableGameCenter hideLoadingInitGameCenter hideLoadingLeaderboards hideLoadingAchievements",
         {{"gameCenter.leaderboards.loading", "true"}, {"gameCenter.leaderboards.LB_TOTAL", "nil"},
          {"gameCenter.achievements.ACH_FIRST.percentComplete", "50"}},
         "loading the leaderboards failed"},
        {R"(, "fail": ["scores"])", nullptr,
         {{"gameCenter.leaderboards.loading", "false"}, {"gameCenter.leaderboards.LB_TOTAL.loading", "true"},
          {"gameCenter.leaderboards.LB_TOTAL.range", "nil"}, {"countCalls('hideLoadingLeaderboards')", "2"}},
         "loading the scores failed"},
        {R"(, "fail": ["descriptions"])", nullptr,
         {{"gameCenter.achievements.loading", "false"}, {"gameCenter.achievements.ACH_FIRST", "nil"},
          {"countCalls('hideLoadingAchievements')", "1"}},
         "loading the achievement descriptions failed"},
        {R"(, "fail": ["achievements"])", nullptr,
         {{"gameCenter.achievements.loading", "false"}, {"gameCenter.achievements.ACH_FIRST.title", "First"},
          {"gameCenter.achievements.ACH_FIRST.percentComplete", "nil"}},
         "loading the achievements failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        gametest::LogRecorder log;
        writeConfig(config(c.extra));
        start(kHooks);
        settle();
        if (c.hooks) {
            EXPECT_EQ(eval("_G.table.concat(gcCalls, ' ')"), c.hooks);
        }
        for (const auto& [expression, value] : c.values) EXPECT_EQ(eval(expression), value) << expression;
        if (c.warning) {
            EXPECT_TRUE(log.contains("GameCenter", lang::log::LEVEL_WARNING, c.warning));
        }
        game.reset();
    }
}

TEST_F(GameCenterTest, AFailedPostLeavesTheScoreUnposted) {
    writeConfig(config(R"(, "fail": ["postScore", "unlockAchievement"])"));
    start(kHooks);
    settle();
    gametest::LogRecorder log;
    game->run("setGCPopupAllowed(true) postHighscore('LB_TOTAL', 10, false) unlockAchievement('ACH_FIRST', '')");
    settle();
    EXPECT_EQ(eval("gameCenter.leaderboards.LB_TOTAL.posted"), "false");
    EXPECT_EQ(count("showAchievementPopUp"), 0);
    EXPECT_TRUE(log.contains("posting the score failed"));
    EXPECT_TRUE(log.contains("reporting the achievement failed"));
}

TEST_F(GameCenterTest, AFailingHookIsLoggedAndTheGameGoesOn) {
    writeConfig(config(""));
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
        writeConfig(R"({"available": true, "signedIn": true, "player": {"id": "G:1", "alias": "Tess"},
                        "leaderboards": {"LB_TOTAL": {"title": "Total", "scores": [
                          {"playerID": "G:2", "alias": "Bo", "score": -1000}]}}})");
        start(kHooks);
        settle();
        game->run(std::string("postHighscore('LB_TOTAL', ") + c.posted + ", false)");
        settle();
        EXPECT_EQ(eval("string.format('%.0f', gameCenter.leaderboards.LB_TOTAL[1].score)"), c.shown) << c.posted;
        EXPECT_EQ(eval("string.format('%.0f', gameCenter.leaderboards.LB_TOTAL.localScore)"), c.shown) << c.posted;
        game.reset();
    }
    // A score the board already holds past 2^32 reaches the scripts exactly too.
    writeConfig(R"({"available": true, "signedIn": true, "player": {"id": "G:1", "alias": "Tess"},
                    "leaderboards": {"LB_TOTAL": {"title": "Total", "scores": [
                      {"playerID": "G:2", "alias": "Bo", "score": 5000000000}]}}})");
    start(kHooks);
    settle();
    game->run("getLeaderboardScoresForRange('LB_TOTAL', 1, 1)");
    settle();
    EXPECT_EQ(eval("gameCenter.leaderboards.LB_TOTAL[1].score"), "5000000000");
}

TEST_F(GameCenterTest, AnswersAfterTheServiceIsGoneAreDropped) {
    writeConfig(config(""));
    start(kHooks);
    game->destroy();  // the sign-in answer is still waiting in the loop
    settle();
    game.reset();
    SUCCEED();
}

TEST_F(GameCenterTest, ScoresOfUnlistedBoardsAndRepeatedRanks) {
    start(kHooks);
    GameCenterBridge bridge(game->lua());
    bridge.enableGameCenter(nullptr, "G:1", "Tess");
    bridge.onLeaderboardsLoaded({{"LB_A", "A"}});
    const std::vector<GameCenterScore> scores = {{"G:2", "Bo", 1, 10, "10", "LB_A"},
                                                 {"G:3", "Cy", 1, 20, "20", "LB_A"}};
    bridge.onLeaderboardScoresLoaded(scores, "LB_B", 2, 0, 0);  // never listed: dropped
    EXPECT_EQ(eval("gameCenter.leaderboards.LB_B"), "nil");
    bridge.onLeaderboardScoresLoaded(scores, "LB_A", 2, 0, 0);
    EXPECT_EQ(eval("gameCenter.leaderboards.LB_A[1].alias"), "Cy");  // the later one of rank 1
    EXPECT_EQ(count("setIndicatorPositions"), 0);
    game->run("gameCenter.safeToRefresh = true");
    bridge.onLeaderboardScoresLoaded(scores, "LB_A", 2, 0, 0);
    EXPECT_EQ(count("setIndicatorPositions"), 1);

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
    EXPECT_THROW(bridge.onAchievementDescriptionsLoaded({{"ACH", "T", "D", false, false, 0}}), lua::LuaException);
    game->run("gameCenter = nil");
    EXPECT_THROW(bridge.setAchievementsLoading(false), lua::LuaException);
}

}  // namespace
