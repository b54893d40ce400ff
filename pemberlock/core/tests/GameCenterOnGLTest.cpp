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

}  // namespace
