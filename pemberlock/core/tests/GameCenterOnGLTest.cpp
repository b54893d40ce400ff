// Game Center's screens as the player sees them, drawn by the local Game
// Center over the game on the real GL context (offscreen, llvmpipe, read
// back): the leaderboard with the score the player just posted, marked as
// the player's own, and the achievements with the one just reported, in
// the game's language. Done closes them.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "cloud/loginui/Button.h"
#include "cloud/loginui/Label.h"
#include "cloud/loginui/Window.h"
#include "engine/framework/App.h"
#include "engine/framework/TouchEvent.h"
#include "pemberlock/core/tests/OnlineGLGameTest.h"
#include "pemberlock/online/GameCenter.h"
#include "pemberlock/online/GameCenterSimulation.h"
#include "testing/TempDir.h"

namespace {

constexpr int W = 480, H = 320;

const char* const kNetwork = R"({"available": true, "signedIn": true, "player": {"id": "G:1", "alias": "Tess"},
  "leaderboards": {"LB_TOTAL": {"title": "Total score", "scores": [
    {"playerID": "G:2", "alias": "Bo", "score": 1500},
    {"playerID": "G:3", "alias": "Cy", "score": 800}]}},
  "achievements": {
    "ACH_FIRST": {"title": "First shot", "achievedText": "The ball flew"},
    "ACH_LEVELS": {"title": "Four levels", "percentComplete": 40},
    "ACH_SECRET": {"title": "Secret", "hidden": true}}})";

class GameCenterOnGL : public OnlineGLGameTest {
protected:
    void startGLGame() {
        folders.addBuiltBundle();
        folders.addAppDataFile(GameCenterSimulation::FILE_NAME, kNetwork);
        ASSERT_EQ(::chmod((folders.appData() + "/" + GameCenterSimulation::FILE_NAME).c_str(), 0600), 0);
        unsetenv("TESSEL_CLOUD_URL");  // Game Center is the device's, not the cloud's
        gl = std::make_unique<gametest::GLGame>(W, H);
        ASSERT_TRUE(framesUntil("gameCenterEnabled == true and gameCenter.leaderboards.LB_TOTAL ~= nil and "
                                "gameCenter.achievements.loading == false"));
        // From here the game's frame is a plain colour, so that the picture
        // is the same at every run.
        run("setBGColor(32, 64, 96) function update(dt) end");
    }
    qcs::ui::Window& window() { return *gl->app().getKeyWindow(); }
    qcs::ui::Label* label(const std::string& name) {
        return dynamic_cast<qcs::ui::Label*>(window().find(name));
    }
    std::string text(const std::string& name) {
        qcs::ui::Label* l = label(name);
        return l ? l->text() : "(none)";
    }
    // Until the screen shows its content, not its loading line.
    bool shownLoaded(const std::string& loading) {
        return framesUntil([&] { return label("gamecenter.row1") && text("gamecenter.row1") != loading; });
    }
    void closeWithDone() {
        auto* done = dynamic_cast<qcs::ui::Button*>(window().find("gamecenter.done"));
        ASSERT_NE(done, nullptr);
        tapView(gl->app(), *done);
        ASSERT_TRUE(framesUntil([&] { return window().find("gamecenter.screen") == nullptr; }));
        EXPECT_EQ(gl->app().getGameCenter()->shownScreen(), GameCenter::Shown::NONE);
    }
    // The pixel at the right end of a row, past its value: the row's own colour.
    uint32_t rowEnd(const testing_support::Picture& shot, const std::string& row) {
        qcs::ui::View* v = window().find(row);
        const qcs::ui::Point end = v->toWindow({v->frame().width - 3, v->frame().height / 2});
        return shot.at(static_cast<int>(end.x), static_cast<int>(end.y));
    }
    ::testing::AssertionResult golden(const testing_support::Picture& shot, const char* name) {
        return testing_support::matchesGolden(shot, testing_support::sourcePath(std::string("pemberlock/tests/golden/") + name),
                                              24, testing_support::keptFolderFor(kept.path()));
    }

    testing_support::TempDir kept;
};

// 0xAABBGGRR of an opaque 0xAARRGGBB colour of the screens.
uint32_t pixel(uint32_t argb) {
    return 0xFF000000u | (argb & 0xFFu) << 16 | (argb & 0xFF00u) | (argb >> 16 & 0xFFu);
}

TEST_F(GameCenterOnGL, TheLeaderboardShowsThePostedScoreAsThePlayersOwn) {
    startGLGame();
    run("postHighscore('LB_TOTAL', 1234.9, false)");
    ASSERT_TRUE(framesUntil("gameCenter.leaderboards.LB_TOTAL.posted == true"));
    run("online.showLeaderboard()");
    ASSERT_TRUE(shownLoaded("Loading..."));
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_EQ(text("gamecenter.title"), "Total score");
    EXPECT_EQ(text("gamecenter.row1"), "1.  Bo");
    EXPECT_EQ(text("gamecenter.row1.value"), "1500");
    EXPECT_EQ(text("gamecenter.row2"), "2.  Tess");
    EXPECT_EQ(text("gamecenter.row2.value"), "1234") << "cut to a whole number";
    EXPECT_EQ(text("gamecenter.row3"), "3.  Cy");
    const testing_support::Picture shot = screen();
    EXPECT_EQ(rowEnd(shot, "gamecenter.row2"), pixel(0xFF5A4A1Eu)) << "the player's own row is marked";
    EXPECT_NE(rowEnd(shot, "gamecenter.row1"), rowEnd(shot, "gamecenter.row2"));
    EXPECT_TRUE(golden(shot, "gamecenter-leaderboard.png"));
    closeWithDone();
}

TEST_F(GameCenterOnGL, TheAchievementsShowTheOneReportedInTheGamesLanguage) {
    startGLGame();
    run("unlockAchievement('ACH_FIRST', '')");
    ASSERT_TRUE(framesUntil("gameCenter.achievements.showPopUpID == 'ACH_FIRST'")) << "the pop-up was not asked for";
    EXPECT_EQ(eval("gameCenter.achievements.ACH_FIRST.completed"), "true");
    run("showAchievements()");
    ASSERT_TRUE(shownLoaded("Loading..."));
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_EQ(text("gamecenter.title"), "Achievements");
    EXPECT_EQ(text("gamecenter.row1"), "First shot");
    EXPECT_EQ(text("gamecenter.row1.value"), "Achieved");
    EXPECT_EQ(text("gamecenter.row2"), "Four levels");
    EXPECT_EQ(text("gamecenter.row2.value"), "40 %");
    EXPECT_EQ(window().find("gamecenter.row3"), nullptr) << "the hidden one stays hidden";
    ASSERT_NE(window().find("gamecenter.row2.bar"), nullptr);
    EXPECT_FLOAT_EQ(window().find("gamecenter.row2.bar")->frame().width,
                    window().find("gamecenter.row2.track")->frame().width * 0.4f);
    EXPECT_TRUE(golden(screen(), "gamecenter-achievements.png"));
    closeWithDone();

    // In German once the player chose it.
    run("setLanguage('de')");
    run("showAchievements()");
    ASSERT_TRUE(shownLoaded("L\xc3\xa4" "dt..."));
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_EQ(text("gamecenter.title"), "Erfolge");
    EXPECT_EQ(text("gamecenter.row1.value"), "Erreicht");
    EXPECT_EQ(dynamic_cast<qcs::ui::Button*>(window().find("gamecenter.done"))->titleLabel().text(), "Fertig");
    EXPECT_TRUE(golden(screen(), "gamecenter-achievements-de.png"));
    closeWithDone();
}

// The game's own achievements as its Game Center describes them (the
// bundle's GameCenter.json), with the parts a test lets fail.
std::string ownAchievements(const std::string& extra = "") {
    return R"({"available": true, "signedIn": true, "player": {"id": "G:1", "alias": "Tess"},)" + extra + R"(
      "leaderboards": {"LB_TOTAL": {"title": "Total score", "scores": []}},
      "achievements": {
        "ACH_FIRST_SHOT": {"title": "First shot"}, "ACH_FIRST_CLEAR": {"title": "First level cleared"},
        "ACH_CLEAN_SWEEP": {"title": "Clean sweep"}, "ACH_THREE_STARS": {"title": "Three stars"},
        "ACH_ALL_LEVELS": {"title": "Every level cleared"}}})";
}

// The game's own scripts at the game's own size, playing: the achievements
// are earned in level 1 through the player's touches.
class AchievementsInPlay : public OnlineGLGameTest {
protected:
    static constexpr int GW = 1136, GH = 640;

    void writeNetwork(const std::string& json) {
        folders.addAppDataFile(GameCenterSimulation::FILE_NAME, json);
        ASSERT_EQ(::chmod((folders.appData() + "/" + GameCenterSimulation::FILE_NAME).c_str(), 0600), 0);
    }
    // A game over the same folders (a first start, or the next one).
    void startGame(const char* ready = "gameCenterEnabled == true and gameCenter.achievements.loading == false") {
        if (gl) endGLGame();
        unsetenv("TESSEL_CLOUD_URL");  // Game Center is the device's, not the cloud's
        gl = std::make_unique<gametest::GLGame>(GW, GH);
        ASSERT_TRUE(framesUntil(ready));
    }
    void touch(void (framework::App::*phase)(const framework::TouchEvent&), float x, float y) {
        framework::TouchEvent t;
        t.id = 3;
        t.x = x;
        t.y = y;
        (gl->app().*phase)(t);
        frame();
    }
    // Level 1 from the menu's button, and its first shot pulled back from
    // the sling and let go, as a player does (the demo's first shot).
    void startLevel1() {
        touch(&framework::App::touchBegan, 223, 300);
        touch(&framework::App::touchEnded, 223, 300);
        ASSERT_EQ(eval("state"), "aim");
    }
    void shoot() {
        // The camera back at rest first: the pull maps through the view at rest.
        ASSERT_TRUE(framesUntil("state == 'aim' and camera.zoom == 1 and camera.left == 0"));
        const std::string shots = eval("game.shots");
        touch(&framework::App::touchBegan, 160, 454);
        for (int i = 1; i <= 20; ++i) touch(&framework::App::touchMoved, 160 - 4.15f * i, 454 + 1.45f * i);
        touch(&framework::App::touchEnded, 77, 483);
        ASSERT_EQ(eval("game.shots"), std::to_string(std::stoi(shots) + 1)) << "the shot was not launched";
    }
    std::string popUp() { return eval("(currentAchievementPopUp() or {}).id"); }
    std::string stateOf(const char* id) { return eval(std::string("settings.achievements.") + id); }

    // Half the size, each pixel the mean of two by two.
    static testing_support::Picture half(const testing_support::Picture& p) {
        testing_support::Picture q;
        q.width = p.width / 2;
        q.height = p.height / 2;
        q.rgba.resize(size_t(q.width) * size_t(q.height) * 4);
        for (int y = 0; y < q.height; ++y)
            for (int x = 0; x < q.width; ++x)
                for (int c = 0; c < 4; ++c) {
                    int sum = 0;
                    for (int j = 0; j < 2; ++j)
                        for (int i = 0; i < 2; ++i)
                            sum += p.rgba[(size_t(y * 2 + j) * size_t(p.width) + size_t(x * 2 + i)) * 4 + size_t(c)];
                    q.rgba[(size_t(y) * size_t(q.width) + size_t(x)) * 4 + size_t(c)] = uint8_t((sum + 2) / 4);
                }
        return q;
    }

    testing_support::TempDir kept;
};

TEST_F(AchievementsInPlay, TheFirstShotIsReportedOnceWithItsPopUpAndNotAgainOnAReplay) {
    writeNetwork(ownAchievements());
    folders.addBuiltBundle();
    gametest::LogRecorder log;
    startGame();
    // Nothing earned yet: nothing reported, no pop-up, and the level's
    // aiming text shows where the pop-up would.
    EXPECT_EQ(log.count("game: achievement"), 0);
    EXPECT_EQ(popUp(), "nil");
    startLevel1();
    shoot();
    EXPECT_EQ(stateOf("ACH_FIRST_SHOT"), "earned");
    EXPECT_EQ(log.count("achievement ACH_FIRST_SHOT reported"), 1);
    ASSERT_TRUE(framesUntil("settings.achievements.ACH_FIRST_SHOT == 'unlocked'"));
    EXPECT_EQ(popUp(), "ACH_FIRST_SHOT");
    EXPECT_EQ(eval("gameCenter.achievements.ACH_FIRST_SHOT.completed"), "true");
    EXPECT_EQ(eval("gameCenter.achievements.ACH_FIRST_CLEAR.completed"), "false");
    // The pop-up takes no touches and holds nothing: the level's buttons
    // answer while it shows, and the shot flies on.
    touch(&framework::App::touchBegan, 56, 56);
    touch(&framework::App::touchEnded, 56, 56);
    EXPECT_EQ(eval("paused"), "true");
    touch(&framework::App::touchBegan, GW / 2, GH / 2 - 30);
    touch(&framework::App::touchEnded, GW / 2, GH / 2 - 30);
    EXPECT_EQ(eval("paused"), "false");
    EXPECT_EQ(popUp(), "ACH_FIRST_SHOT");
    shoot();
    // A few seconds, then gone.
    ASSERT_TRUE(framesUntil("currentAchievementPopUp() == nil"));
    EXPECT_EQ(log.count("achievement ACH_FIRST_SHOT reported"), 1) << "reported again in the same run";

    // The level again, and the game started again over the same folders:
    // the local Game Center has forgotten the report, the game has not.
    run("retryLevel()");
    shoot();
    for (int i = 0; i < 120; ++i) frame();
    startGame();
    EXPECT_EQ(stateOf("ACH_FIRST_SHOT"), "unlocked");
    startLevel1();
    shoot();
    for (int i = 0; i < 120; ++i) frame();
    EXPECT_EQ(log.count("achievement ACH_FIRST_SHOT reported"), 1);
    EXPECT_EQ(eval("gameCenter.achievements.ACH_FIRST_SHOT.completed"), "false") << "the replay reported it";
    EXPECT_EQ(popUp(), "nil");
}

TEST_F(AchievementsInPlay, AFailedReportShowsNothingAndGoesAgainLater) {
    writeNetwork(ownAchievements(R"("fail": ["unlockAchievement"],)"));
    folders.addBuiltBundle();
    gametest::LogRecorder log;
    startGame();
    run("ACHIEVEMENT_RETRY_SECONDS = 2");
    startLevel1();
    shoot();
    for (int i = 0; i < 60; ++i) frame();
    EXPECT_EQ(log.count("achievement ACH_FIRST_SHOT reported"), 1);
    EXPECT_EQ(popUp(), "nil") << "a report Game Center refused popped up";
    EXPECT_EQ(eval("gameCenter.achievements.showPopUpID"), "nil");
    EXPECT_EQ(stateOf("ACH_FIRST_SHOT"), "earned");
    // Once the wait is over it goes again (and fails again), and only then.
    for (int i = 0; i < 90; ++i) frame();
    EXPECT_EQ(log.count("achievement ACH_FIRST_SHOT reported"), 2);
    EXPECT_EQ(popUp(), "nil");
}

TEST_F(AchievementsInPlay, WithoutGameCenterTheyAreKeptAndReportedOnceItIsThere) {
    // Nobody signed in: earned and kept, nothing reported, no entry for the screen.
    writeNetwork(R"({"available": true, "signedIn": false})");
    folders.addBuiltBundle();
    gametest::LogRecorder log;
    startGame("frames > 30");
    EXPECT_EQ(eval("gameCenterEnabled"), "false");
    startLevel1();
    shoot();
    for (int i = 0; i < 30; ++i) frame();
    EXPECT_EQ(stateOf("ACH_FIRST_SHOT"), "earned");
    EXPECT_EQ(log.count("reported"), 0);
    EXPECT_EQ(popUp(), "nil");
    run("state = 'account'");
    EXPECT_EQ(eval("accountButtonAt(798, 499)"), "nil") << "the achievements entry shows without Game Center";
    run("openAchievements()");
    EXPECT_TRUE(log.contains("game: achievements not available"));

    // The next start has a player signed in: the shot kept is reported then,
    // with its pop-up, and the account screen offers the achievements.
    writeNetwork(ownAchievements());
    startGame();
    ASSERT_TRUE(framesUntil("settings.achievements.ACH_FIRST_SHOT == 'unlocked'"));
    EXPECT_EQ(popUp(), "ACH_FIRST_SHOT");
    EXPECT_EQ(log.count("achievement ACH_FIRST_SHOT reported"), 1);
    run("state = 'account'");
    EXPECT_EQ(eval("accountButtonAt(798, 499)"), "achievements");
    touch(&framework::App::touchBegan, 798, 499);
    touch(&framework::App::touchEnded, 798, 499);
    EXPECT_TRUE(log.contains("game: achievements opening"));
    ASSERT_TRUE(framesUntil([&] { return gl->app().getKeyWindow()->find("gamecenter.screen") != nullptr; }));
}

TEST_F(AchievementsInPlay, OneGameCenterHoldsAlreadyIsTakenWithoutAReportOrPopUp) {
    // Reported from another device: complete on the network already.
    std::string network = ownAchievements();
    network.replace(network.find(R"({"title": "First shot"})"), 23,
                    R"({"title": "First shot", "percentComplete": 100})");
    writeNetwork(network);
    folders.addBuiltBundle();
    gametest::LogRecorder log;
    startGame();
    startLevel1();
    shoot();
    for (int i = 0; i < 30; ++i) frame();
    EXPECT_EQ(stateOf("ACH_FIRST_SHOT"), "unlocked");
    EXPECT_EQ(log.count("reported"), 0);
    EXPECT_EQ(popUp(), "nil");
}

TEST_F(AchievementsInPlay, SavedStatesThatAreNotOursAreRefused) {
    writeNetwork(ownAchievements());
    folders.addBuiltBundle();
    startGame();
    for (const char* bad : {"5", "{ ACH_FIRST_SHOT = true }", "{ ACH_FIRST_SHOT = 'done' }", "{ [1] = 'earned' }"}) {
        run(std::string("settings.achievements = ") + bad + " checkSavedTables()");
        EXPECT_EQ(eval("settings.achievements"), "nil") << bad;
    }
    run("settings.achievements = { ACH_FIRST_SHOT = 'unlocked', ACH_OTHER = 'earned' } checkSavedTables()");
    EXPECT_EQ(stateOf("ACH_FIRST_SHOT"), "unlocked");
}

TEST_F(AchievementsInPlay, PopUpsComeOneAfterAnotherAndOnceEach) {
    writeNetwork(ownAchievements());
    folders.addBuiltBundle();
    startGame();
    run("earnAchievement('threeStars') earnAchievement('firstClear')");
    ASSERT_TRUE(framesUntil("currentAchievementPopUp() ~= nil"));
    EXPECT_EQ(popUp(), "ACH_THREE_STARS") << "in the order they were earned";
    // The same answer once more (the network told it twice) queues nothing.
    run("gameCenter.achievements.showPopUpID = 'ACH_FIRST_CLEAR' showAchievementPopUp()");
    ASSERT_TRUE(framesUntil("(currentAchievementPopUp() or {}).id ~= 'ACH_THREE_STARS'"));
    EXPECT_EQ(popUp(), "ACH_FIRST_CLEAR");
    int shown = 0;
    while (popUp() == "ACH_FIRST_CLEAR" && shown < 1000) {
        frame();
        ++shown;
    }
    EXPECT_LE(shown, 3.5 * 60 + 1) << "shown twice";
    EXPECT_EQ(popUp(), "nil");
    // An id that is no string, or no achievement of ours, does no harm.
    run("gameCenter.achievements.showPopUpID = 5 showAchievementPopUp()");
    EXPECT_EQ(popUp(), "nil");
    run("gameCenter.achievements.showPopUpID = 'ACH_ELSEWHERE' showAchievementPopUp()");
    EXPECT_EQ(popUp(), "ACH_ELSEWHERE");
    EXPECT_EQ(eval("settings.achievements.ACH_ELSEWHERE"), "nil");
    for (int i = 0; i < 3; ++i) frame();  // drawn with the id for its title
}

// The pop-up over level 1 as the player sees it: the banner at the top
// middle between the round buttons and the score, over the level.
TEST_F(AchievementsInPlay, ThePopUpShowsOverTheLevel) {
    writeNetwork(ownAchievements());
    folders.addBuiltBundle();
    startGame();
    startLevel1();
    run("earnAchievement('firstClear')");
    ASSERT_TRUE(framesUntil("currentAchievementPopUp() ~= nil"));
    EXPECT_EQ(popUp(), "ACH_FIRST_CLEAR");
    // Slid in, the tower settled.
    for (int i = 0; i < 60; ++i) frame();
    EXPECT_EQ(popUp(), "ACH_FIRST_CLEAR");
    EXPECT_TRUE(testing_support::matchesGolden(
        half(screen()), testing_support::sourcePath("pemberlock/tests/golden/achievement-popup-level1.png"), 24,
        testing_support::keptFolderFor(kept.path())));
}

}  // namespace
