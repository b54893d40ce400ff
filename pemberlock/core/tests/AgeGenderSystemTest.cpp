// The scripts' age and gender gate over the account login interface's
// screen, driven through its controls as a player would: one gate at a time,
// the age to "onQueryCompleted", "onQueryCancelled" for a closed one, and a
// gate that counts as open until its callback has returned.
#include <gtest/gtest.h>

#include <memory>

#include "cloud/loginui/AgeGenderQuery.h"
#include "cloud/loginui/KeyWindow.h"
#include "cloud/loginui/SAgeQueryController.h"
#include "cloud/loginui/Window.h"
#include "pemberlock/core/GameApp.h"
#include "pemberlock/core/tests/GameTestSupport.h"
#include "pemberlock/online/AgeGenderSystem.h"

namespace {

class AgeGenderSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_shared<qcs::ui::Window>(qcs::ui::Rect{0, 0, 480, 320});
        qcs::ui::KeyWindow::set(window);
        folders.addStartScripts(
            "gate = {}\n"
            "function gateCallbacks()\n"
            "  native.AgeGenderSystem.onQueryCompleted = function(age, extra)\n"
            "    gate[#gate + 1] = 'completed ' .. type(age) .. ' ' .. tostring(age) .. ' ' .. tostring(extra)\n"
            "    gate[#gate + 1] = 'again ' .. tostring(native.AgeGenderSystem.showAgeGenderQuery('x', true))\n"
            "  end\n"
            "  native.AgeGenderSystem.onQueryCancelled = function(...)\n"
            "    gate[#gate + 1] = 'cancelled ' .. select('#', ...)\n"
            "  end\n"
            "end\n");
        game = std::make_unique<gametest::Game>();
    }
    void TearDown() override {
        game.reset();
        qcs::ui::KeyWindow::set(nullptr);
    }
    AgeGenderSystem& bridge() { return *game->app().getAgeGenderSystem(); }
    // The player enters a date of birth years back and confirms it.
    void confirmYearsBack(int yearsBack) {
        qcs::SAgeQueryController& c = bridge().getQuery()->controller();
        c.didSelectRow(c.dayPicker(), 1);
        c.didSelectRow(c.monthPicker(), 1);
        c.didSelectRow(c.yearPicker(), yearsBack + 1);
        c.doneButtonTapped();
    }

    std::shared_ptr<qcs::ui::Window> window;
    gametest::GameFolders folders;
    std::unique_ptr<gametest::Game> game;
};

TEST_F(AgeGenderSystemTest, OneGateAtATimeAndTheAgeReachesTheScripts) {
    game->run("gateCallbacks()");
    EXPECT_EQ(game->eval("native.AgeGenderSystem.showAgeGenderQuery('How old are you?', true)"), "true");
    ASSERT_NE(bridge().getQuery(), nullptr);
    EXPECT_EQ(game->eval("native.AgeGenderSystem.showAgeGenderQuery('Again?', true)"), "false");
    confirmYearsBack(20);
    // The age as a number, nothing more; a new gate asked for from inside
    // the callback is refused, since this one is still open then.
    EXPECT_EQ(game->eval("gate[1]"), "completed number 20 nil");
    EXPECT_EQ(game->eval("gate[2]"), "again false");
    EXPECT_EQ(bridge().getQuery(), nullptr);
    EXPECT_EQ(game->eval("native.AgeGenderSystem.showAgeGenderQuery('Once more', true)"), "true");
    bridge().getQuery()->controller().closeButtonTapped();
    EXPECT_EQ(game->eval("gate[3]"), "cancelled 0");
    EXPECT_EQ(bridge().getQuery(), nullptr);
}

TEST_F(AgeGenderSystemTest, WithoutCallbacksOrWithAFailingOneTheGateCloses) {
    EXPECT_EQ(game->eval("native.AgeGenderSystem.showAgeGenderQuery('How old?', false)"), "true");
    confirmYearsBack(15);
    EXPECT_EQ(bridge().getQuery(), nullptr);
    game->run("native.AgeGenderSystem.onQueryCompleted = function() error('the script failed') end");
    EXPECT_EQ(game->eval("native.AgeGenderSystem.showAgeGenderQuery('How old?', true)"), "true");
    gametest::LogRecorder log;
    confirmYearsBack(30);
    EXPECT_TRUE(log.contains("the script failed"));
    EXPECT_EQ(bridge().getQuery(), nullptr);
    EXPECT_EQ(game->eval("native.AgeGenderSystem.showAgeGenderQuery('How old?', true)"), "true");
}

TEST_F(AgeGenderSystemTest, ArgumentsOfTheWrongTypeOpenNothing) {
    for (const char* call : {"native.AgeGenderSystem.showAgeGenderQuery(5, true)",
                             "native.AgeGenderSystem.showAgeGenderQuery('t', 'yes')",
                             "native.AgeGenderSystem.showAgeGenderQuery()"}) {
        EXPECT_EQ(game->eval(std::string("(pcall(function() return ") + call + " end))"), "false") << call;
        EXPECT_EQ(bridge().getQuery(), nullptr) << call;
    }
}

}  // namespace
