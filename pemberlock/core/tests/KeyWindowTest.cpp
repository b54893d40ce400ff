// The game's key window: made with the game, the size of the screen, the
// cloud's key window until the game ends; a touch that begins on one of its
// views is the window's to its end, every other touch the game's, and
// clearTouches reaches both.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cloud/loginui/KeyWindow.h"
#include "cloud/loginui/Window.h"
#include "pemberlock/core/GameLua.h"
#include "pemberlock/core/tests/GameTestSupport.h"

namespace {

using framework::TouchEvent;

// A view that notes the touches it is handed.
class NotingView : public qcs::ui::View {
public:
    explicit NotingView(const qcs::ui::Rect& frame) : View(frame) {}
    void touchesBegan(const qcs::ui::Touch& t) override { note("began", t); }
    void touchesMoved(const qcs::ui::Touch& t) override { note("moved", t); }
    void touchesEnded(const qcs::ui::Touch& t) override { note("ended", t); }
    void touchesCancelled(const qcs::ui::Touch& t) override { note("cancelled", t); }
    std::vector<std::string> calls;

private:
    void note(const char* what, const qcs::ui::Touch& t) {
        calls.push_back(what + std::string(" ") + std::to_string(t.id));
    }
};

class KeyWindow : public ::testing::Test {
protected:
    void SetUp() override {
        folders.addStartScripts();
        game = std::make_unique<gametest::Game>();
        window = game->app().getKeyWindow();
        ASSERT_NE(window, nullptr);
    }
    std::shared_ptr<NotingView> addView(const qcs::ui::Rect& frame) {
        auto view = std::make_shared<NotingView>(frame);
        window->addSubview(view);
        return view;
    }
    TouchEvent touch(uint32_t id, float x, float y) {
        TouchEvent t;
        t.id = id;
        t.x = x;
        t.y = y;
        return t;
    }
    size_t gameTouches() { return game->app().getTouches().size(); }

    gametest::GameFolders folders;
    std::unique_ptr<gametest::Game> game;
    qcs::ui::Window* window = nullptr;
};

TEST_F(KeyWindow, TheGameMakesItTheSizeOfTheScreenAndClearsItAtTheEnd) {
    EXPECT_EQ(qcs::ui::KeyWindow::get().get(), window);
    const qcs::ui::Rect f = window->frame();
    EXPECT_EQ(f.x, 0);
    EXPECT_EQ(f.y, 0);
    EXPECT_EQ(f.width, float(game->context().getWidth()));
    EXPECT_EQ(f.height, float(game->context().getHeight()));
    EXPECT_GT(f.width, 0);

    // A new screen size: the window follows, and so do the views as large as it.
    auto overlay = addView(window->bounds());
    auto corner = addView({5, 5, 20, 20});
    game->context().setSize(300, 200);
    game->app().resized();
    EXPECT_EQ(window->frame().width, float(game->context().getWidth()));
    EXPECT_EQ(window->frame().height, float(game->context().getHeight()));
    EXPECT_EQ(overlay->frame().width, window->frame().width);
    EXPECT_EQ(overlay->frame().height, window->frame().height);
    EXPECT_EQ(corner->frame().width, 20) << "a smaller view keeps its frame";

    // The views outlive the window: they are told nothing, hold no dangling parent.
    game.reset();
    EXPECT_EQ(qcs::ui::KeyWindow::get(), nullptr);
    EXPECT_EQ(overlay->superview(), nullptr);
}

// Where a touch begins decides who has it, to its end.
TEST_F(KeyWindow, ATouchGoesToTheWindowOnlyWhenItBeginsOnAViewOfIt) {
    const struct {
        const char* name;
        bool hidden, interactive;
        float x, y;
        bool window;
    } cases[] = {
        {"on the view", false, true, 20, 20, true},
        {"on its edge", false, true, 10, 10, true},
        {"beside it", false, true, 70, 20, false},
        {"on a hidden view", true, true, 20, 20, false},
        {"on a view that takes no touches", false, false, 20, 20, false},
    };
    for (const auto& c : cases) {
        auto view = addView({10, 10, 50, 50});
        view->setHidden(c.hidden);
        view->setUserInteractionEnabled(c.interactive);
        game->app().touchBegan(touch(7, c.x, c.y));
        EXPECT_EQ(gameTouches(), c.window ? 0u : 1u) << c.name;
        // Moved onto or off the view: it stays where it began.
        game->app().touchMoved(touch(7, c.window ? 200 : 20, 20));
        if (!c.window) {
            ASSERT_EQ(gameTouches(), 1u) << c.name;
            EXPECT_EQ(game->app().getTouches()[0].x, 20) << c.name;
        }
        game->app().touchEnded(touch(7, 200, 20));
        EXPECT_EQ(gameTouches(), 0u) << c.name;
        const std::vector<std::string> heard = {"began 7", "moved 7", "ended 7"};
        EXPECT_EQ(view->calls, c.window ? heard : std::vector<std::string>()) << c.name;
        view->removeFromSuperview();
    }
    // An empty window takes nothing, wherever.
    game->app().touchBegan(touch(1, 0, 0));
    EXPECT_EQ(gameTouches(), 1u);
    game->run("touchcount = nil");
    game->app().update(1.0f / 60, &game->context());
    EXPECT_EQ(game->eval("touchcount"), "1") << "the scripts see the game's touch";
}

TEST_F(KeyWindow, ClearTouchesReachesTheGameAndTheWindow) {
    auto view = addView({0, 0, 40, 40});
    game->app().touchBegan(touch(1, 10, 10));   // the window's
    game->app().touchBegan(touch(2, 100, 100)); // the game's
    ASSERT_EQ(gameTouches(), 1u);
    game->app().clearTouches();
    EXPECT_EQ(gameTouches(), 0u);
    EXPECT_EQ(view->calls, (std::vector<std::string>{"began 1", "cancelled 1"}));
    EXPECT_FALSE(window->holdsTouch(1));
    // Their ends come late: nobody hears of them.
    game->app().touchEnded(touch(1, 10, 10));
    game->app().touchEnded(touch(2, 100, 100));
    EXPECT_EQ(view->calls.size(), 2u);
    // Losing activation clears both too.
    game->app().touchBegan(touch(3, 10, 10));
    game->app().touchBegan(touch(4, 100, 100));
    game->app().activate(false);
    EXPECT_EQ(gameTouches(), 0u);
    EXPECT_EQ(view->calls.back(), "cancelled 3");
}

// The host reuses an id whose end it lost: the holder before lets it go.
TEST_F(KeyWindow, AnIdReusedBeforeItsEndLeavesItsOldHolder) {
    auto view = addView({0, 0, 40, 40});
    game->app().touchBegan(touch(5, 100, 100));  // the game's, its end lost
    game->app().touchBegan(touch(5, 10, 10));    // now on the view
    EXPECT_EQ(gameTouches(), 0u);
    EXPECT_EQ(view->calls, std::vector<std::string>{"began 5"});
    game->app().touchBegan(touch(5, 100, 100));  // and back to the game
    EXPECT_EQ(gameTouches(), 1u);
    EXPECT_EQ(view->calls, (std::vector<std::string>{"began 5", "cancelled 5"}));
    game->app().touchEnded(touch(5, 100, 100));
    EXPECT_EQ(gameTouches(), 0u);
    EXPECT_EQ(view->calls.size(), 2u);
}

}  // namespace
