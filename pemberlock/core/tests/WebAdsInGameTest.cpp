// Web ads in the game on the real web engine, as a player meets them: the
// local cloud answers the hint's placement with one of its own web creatives,
// the player taps "Level 1" and then the hint button, the ad lies over the
// level (drawn on the real GL context, read back, held to a golden), its
// close control gives the level back, and a tap on an embeddable link opens
// the in-app browser over the game. A link the ad's script clicks by itself
// opens nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "cloud/ads/HVTBrowserController.h"
#include "cloud/ads/HVTWebViewController.h"
#include "cloud/loginui/Window.h"
#include "engine/framework/Events.h"
#include "engine/lang/event/Events.h"
#include "engine/pf/RecordingUrlOpener.h"
#include "engine/pf/UrlOpener.h"
#include "engine/lang/WeakPtr.h"
#include "engine/pf/tests/WpePageDrawn.h"
#include "engine/pf/webview/WpePageBackend.h"
#include "pemberlock/core/tests/OnlineGLGameTest.h"
#include "testing/ImageCompare.h"
#include "testing/TempDir.h"
#include "testing/cloud/AdsService.h"
#include "testing/cloud/CloudPages.h"

namespace {

using namespace std::chrono_literals;

constexpr int AD_GAME_W = 1136, AD_GAME_H = 640;
// Where the player taps, as the level's recorded play does.
constexpr float LEVEL1_X = 223, LEVEL1_Y = 300;
constexpr float HINT_X = 120, HINT_Y = 584;
constexpr int64_t AD_FRAME_MICROS = 16667;

class WebAdsInGame : public OnlineGLGameTest {
protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(pf::WpePageBackend::isAvailable(why)) << "the web engine does not start here: " << why;
        OnlineGLGameTest::SetUp();
        folders.addBuiltBundle();
        pf::WebViewBackend::setFactory([this] {
            lang::Ptr<pf::WpePageBackend> page(new pf::WpePageBackend());
            pages.emplace_back(page);
            return lang::Ptr<pf::WebViewBackend>(page);
        });
        qcs::ads::HVTWebViewController::setMainScreenSize(qcs::ads::HVTWebViewController::Size{AD_GAME_W, AD_GAME_H});
        opener = new pf::RecordingUrlOpener();
        pf::UrlOpener::set(opener);
        setenv("TESSEL_CLOUD_URL", cloud.address().c_str(), 1);
    }
    void TearDown() override {
        endGLGame();
        pf::UrlOpener::set(nullptr);
        qcs::ads::HVTWebViewController::setMainScreenSize(std::nullopt);
        pf::WebViewBackend::setFactory(nullptr);
        OnlineGLGameTest::TearDown();
    }
    std::string creative(const std::string& name) { return cloud.address() + "/ads/creatives/" + name; }
    void answerHint(nlohmann::json ad) {
        cloud.service<localcloud::AdsService>().setPlacement("hint_video", std::move(ad));
    }
    // Frames at the host's pace: the engine's pages take real time.
    bool paced(const std::function<bool()>& done, std::chrono::milliseconds most = 30s) {
        const auto end = std::chrono::steady_clock::now() + most;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= end) return false;
            frame();
            std::this_thread::sleep_for(std::chrono::microseconds(AD_FRAME_MICROS / 4));
        }
        return true;
    }
    // The page made last of those that show (the game may make the next
    // ad's page, hidden, meanwhile).
    pf::WpePageBackend* shownPage() {
        for (auto it = pages.rbegin(); it != pages.rend(); ++it)
            if (pf::WpePageBackend* p = it->get(); p != nullptr && p->isVisible() && !p->isClosed()) return p;
        return nullptr;
    }
    // Until the page on the screen has drawn all it holds, and 90 frames
    // more for the views' appearances, on the frame clock.
    void drawnWhole() {
        pf::WpePageBackend* page = shownPage();
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(pf_test::untilPageDrawnWhole(*page, [&] {
            frame();
            std::this_thread::sleep_for(std::chrono::microseconds(AD_FRAME_MICROS / 4));
        })) << "the page was not drawn whole";
        for (int i = 0; i < 90; ++i) frame();
    }
    // At least that much real time (the engine's drawing) and 90 frames
    // (the views' appearances, on the frame clock), whichever is longer.
    void wait(std::chrono::milliseconds time) {
        const auto end = std::chrono::steady_clock::now() + time;
        int frames = 0;
        paced([&] { return ++frames > 90 && std::chrono::steady_clock::now() >= end; }, 60s);
    }
    // A player's tap: the host's touch to the game, then to whoever follows
    // touches (the ads' views), as the window hands them on.
    void tap(float x, float y) {
        framework::TouchEvent t;
        t.x = x;
        t.y = y;
        t.id = ++touchId;
        gl->app().touchBegan(t);
        lang::event::call(framework::TOUCH_BEGAN, t);
        frame();
        frame();
        gl->app().touchEnded(t);
        lang::event::call(framework::TOUCH_ENDED, t);
        frame();
    }
    qcs::ui::Window& window() { return *gl->app().getKeyWindow(); }
    bool browserShown() {
        qcs::ui::View* chrome = window().find("ads_browser");
        return chrome != nullptr && chrome->isVisible() && qcs::ads::HVTBrowserController::coversScreen();
    }
    // The game in level 1, its hint's ad loaded, the hint button tapped,
    // the ad on the screen and drawn.
    void hintAdShown() {
        gl = std::make_unique<gametest::GLGame>(AD_GAME_W, AD_GAME_H);
        ASSERT_TRUE(paced([&] { return eval("online.services.ads == true") == "true"; })) << "the ads service did not come up";
        // The menu's account line changes with the login: settled first.
        ASSERT_TRUE(paced([&] { return eval("online.loggedIn == true") == "true"; }));
        tap(LEVEL1_X, LEVEL1_Y);
        ASSERT_TRUE(paced([&] { return eval("game ~= nil") == "true"; })) << "the level did not start";
        ASSERT_TRUE(paced([&] { return eval("online.hintAvailable()") == "true"; }))
            << "the hint's ad did not load: " << log();
        // From here the level lies on a plain colour, so that the picture is
        // the same at every run.
        run("NATIVE.background = false setBGColor(32, 64, 96)");
        tap(HINT_X, HINT_Y);
        ASSERT_TRUE(paced([&] { return eval("online.hintShowing") == "true"; })) << "the hint's ad is not shown";
        ASSERT_TRUE(paced([&] {
            return pf::WpePageBackend::getLiveCount() > 0 && (screen().at(AD_GAME_W / 2, AD_GAME_H / 2) & 0xFFFFFF) != 0x604020u;
        })) << "the ad's page is not drawn";
    }
    bool matches(const testing_support::Picture& shot, const std::string& golden) {
        return testing_support::matchesGolden(shot, testing_support::sourcePath("pemberlock/core/tests/golden/" + golden),
                                              24, testing_support::keptFolderFor(kept.path()));
    }
    std::string log() {
        std::string text;
        for (const auto& line : recorder.lines()) text += line.tag + ": " + line.message + "\n";
        return text;
    }

    gametest::LogRecorder recorder;
    lang::Ptr<pf::RecordingUrlOpener> opener;
    testing_support::TempDir kept;
    uint32_t touchId = 0;
    // The pages the factory made, in order.
    std::vector<lang::WeakPtr<pf::WpePageBackend>> pages;
};

TEST_F(WebAdsInGame, AnMraidInterstitialForTheHintLiesOverTheLevelAndItsCloseGivesTheLevelBack) {
    answerHint({{"type", "ad"},
                {"adType", "interstitial"},
                {"contentType", "inline-rich-media"},
                {"richMediaStandard", "mraid"},
                {"adId", "A-mraid"},
                {"content", std::string(*localcloud::CloudPages::file("ads/interstitial.html"))}});
    hintAdShown();
    drawnWhole();
    const testing_support::Picture shot = screen();
    EXPECT_TRUE(matches(shot, "webad-mraid-interstitial.png"));
    // The creative's own close control, top right.
    tap(AD_GAME_W - 32, 32);
    ASSERT_TRUE(paced([&] { return eval("online.hintShowing") == "false"; })) << "the close control did not close it";
    EXPECT_TRUE(recorder.contains("game: ad hint_video hidden")) << log();
    EXPECT_EQ(eval("game ~= nil and paused == false"), "true") << "the level goes on";
    EXPECT_TRUE(opener->opened.empty());
    // The level takes the player's touches again.
    gl->app().clearTouches();
    framework::TouchEvent t;
    t.x = AD_GAME_W / 2;
    t.y = AD_GAME_H / 2;
    t.id = 99;
    gl->app().touchBegan(t);
    EXPECT_EQ(gl->app().getTouches().size(), 1u) << "the game has the touch";
    gl->app().touchEnded(t);
}

TEST_F(WebAdsInGame, ATapOnARichMediaAdsEmbeddableLinkOpensTheInAppBrowserOverTheGame) {
    answerHint({{"type", "ad"},
                {"adType", "interstitial"},
                {"contentType", "rich-media"},
                {"richMediaStandard", "html"},
                {"linkEmbeddable", "true"},
                {"adId", "A-offer"},
                {"content", creative("offer.html")}});
    hintAdShown();
    drawnWhole();
    EXPECT_TRUE(matches(screen(), "webad-rich-media.png"));
    EXPECT_FALSE(browserShown());

    // The player taps the ad's link (the creative holds it in the middle,
    // 62 per cent down).
    const float x = AD_GAME_W / 2.0f, y = AD_GAME_H * 0.62f;
    tap(x, y);
    ASSERT_TRUE(paced([&] { return browserShown(); })) << "no browser: " << log();
    EXPECT_EQ(eval("online.hintShowing"), "false") << "the interstitial went with its tap";
    ASSERT_TRUE(paced([&] {
        return (screen().at(AD_GAME_W / 2, 70) & 0xFFFFFF) == 0x5c6b0fu;  // the landing page's header
    })) << "the landing page is not drawn";
    drawnWhole();
    const testing_support::Picture shot = screen();
    EXPECT_EQ(shot.at(AD_GAME_W / 2 - 100, 22) & 0xFFFFFF, 0u) << "the toolbar is black";
    EXPECT_TRUE(matches(shot, "webad-browser.png"));
    EXPECT_TRUE(opener->opened.empty()) << "the link stays inside the game";

    // The browser's touches are its own; its close gives the level back.
    const size_t touchesBefore = gl->app().getTouches().size();
    framework::TouchEvent t;
    t.x = AD_GAME_W / 2;
    t.y = AD_GAME_H / 2;
    t.id = 98;
    gl->app().touchBegan(t);
    EXPECT_EQ(gl->app().getTouches().size(), touchesBefore) << "the game has no touch of the browser's";
    gl->app().touchEnded(t);
    tap(15 + 15, 7 + 15);
    ASSERT_TRUE(paced([&] { return !browserShown() && window().find("ads_browser") == nullptr; }));
    EXPECT_EQ(eval("game ~= nil and paused == false"), "true") << "the level goes on";
}

TEST_F(WebAdsInGame, ALinkTheAdsScriptClicksByItselfOpensNothing) {
    const std::string page = "<body style='margin:0;background:#0f6b5c'><a id='go' href='" +
                             creative("landing.html") +
                             "' style='display:block;height:100px'>go</a>"
                             "<script>setTimeout(function () { document.getElementById('go').click(); }, 300);"
                             "</script></body>";
    answerHint({{"type", "ad"},
                {"adType", "interstitial"},
                {"contentType", "inline-rich-media"},
                {"richMediaStandard", "html"},
                {"linkEmbeddable", "true"},
                {"adId", "A-sneaky"},
                {"content", page}});
    hintAdShown();
    wait(2200ms);
    EXPECT_FALSE(browserShown()) << "the ad opened a link nobody tapped";
    EXPECT_TRUE(opener->opened.empty());
    EXPECT_EQ(eval("online.hintShowing"), "true");
}

}  // namespace
