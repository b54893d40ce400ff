// The ad web view controller on a scripted page: presentation and dismissal
// on the frame clock, the close button and its delay, load reports, the
// "quilm" bridge and the MRAID container's states and commands (the page's
// "js-call:" requests played by the test, the events sent to the page read
// back from the scripts it ran).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cloud/ads/AdsUtils.h"
#include "cloud/ads/HVTVideoPlayerController.h"
#include "cloud/ads/HVTWebViewController.h"
#include "cloud/loginui/KeyWindow.h"
#include "cloud/loginui/PageView.h"
#include "engine/framework/linux/MainLoop.h"
#include "engine/framework/Events.h"
#include "engine/lang/event/Events.h"
#include "engine/lang/Ptr.h"
#include "engine/pf/webview/ScriptedPageBackend.h"
#include "testing/EventPump.h"
#include "testing/LogCapture.h"

namespace {

using qcs::ads::HVTWebViewController;
using C = HVTWebViewController;
using pf::ScriptedPageBackend;
using testing_support::pumpFrames;

struct Reports : qcs::ads::HVTWebViewControllerDelegate {
    void onWebViewHidden() override { log.push_back("hidden"); }
    void onWebViewExpanded() override { log.push_back("expanded"); }
    void onWebViewCollapsed() override { log.push_back("collapsed"); }
    void onWebViewLinkClicked(const std::string& url) override { log.push_back("link " + url); }
    void onQuilmTrackEvent(const std::string& type, const std::string& id) override {
        log.push_back("track " + type + " " + id);
    }
    void onWebViewPageLoaded(bool ok) override { log.push_back(ok ? "loaded" : "failed"); }
    std::vector<std::string> log;
};

class ControllerTest : public ::testing::Test {
protected:
    ControllerTest() { C::setMainScreenSize(C::Size{480, 320}); }
    ~ControllerTest() override {
        controller = nullptr;
        pumpFrames(60);
        C::setMainScreenSize(std::nullopt);
    }

    // An inline MRAID banner at (10, 20) 320 by 50, loaded and presented.
    void inlineMraid() {
        controller = new C(&reports);
        controller->setRichMediaStandard("mraid");
        controller->setPosition(10, 20, 320, 50);
        controller->loadHTML("<div>ad</div>");
        page()->finishLoad("");
        controller->setUIProperties("{\"animation\": \"none\"}");
        controller->present();
        pumpFrames(2);
        ASSERT_TRUE(controller->isVisible());
        ASSERT_EQ(controller->getMraidState(), C::MRAID_DEFAULT);
        reports.log.clear();
        page()->getScripts();
    }
    ScriptedPageBackend* page() const { return static_cast<ScriptedPageBackend*>(controller->getBackend()); }
    bool command(const std::string& text) { return page()->request("js-call:" + text, pf::WebViewBackend::NAVIGATION_OTHER); }
    // The player's tap on the shown ad, near its bottom left corner (the
    // close area is elsewhere).
    void tapAd() {
        const pf::WebViewBackend::Frame f = controller->getBackend()->getFrame();
        EXPECT_FALSE(controller->tap(f.x + 4, f.y + f.height - 4));
    }
    // The scripts run in the page since the last call, joined by "\n".
    std::string sent() {
        const auto& scripts = page()->getScripts();
        std::string out;
        for (size_t i = m_seen; i < scripts.size(); ++i) out += scripts[i] + "\n";
        m_seen = scripts.size();
        return out;
    }
    static bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

    ScriptedPageBackend::Scope pages;
    Reports reports;
    lang::Ptr<C> controller;

private:
    size_t m_seen = 0;
};

TEST_F(ControllerTest, FullScreenCloseButtonFollowsTheDelayAndTheProperties) {
    struct Case {
        const char* properties;
        int framesBefore;      // frames after the presentation starts
        bool buttonBefore;
        bool buttonAfter;      // after 6 s more
        float fade;
    };
    const Case cases[] = {
        {"{\"minViewTimeSeconds\": 5}", 60 * 4, false, true, C::CLOSE_FADE_TIME},
        {"{\"minViewTimeSeconds\": 0}", 1, true, true, 0},
        {"{\"minViewTimeSeconds\": -3}", 1, true, true, 0},
        {"{\"minViewTimeSeconds\": 5, \"userClosable\": false}", 60 * 4, false, false, 0},
        // A bad value stops there: the delay before it stays, closable stays true.
        {"{\"minViewTimeSeconds\": 5, \"userClosable\": \"no\"}", 60 * 4, false, true, C::CLOSE_FADE_TIME},
    };
    for (const Case& c : cases) {
        controller = new C(&reports);
        controller->setUIProperties(c.properties);
        controller->loadHTML("<p>x</p>");
        controller->present();
        pumpFrames(c.framesBefore);
        EXPECT_EQ(controller->getCloseButton().inView, c.buttonBefore) << c.properties;
        pumpFrames(60 * 6);
        EXPECT_EQ(controller->getCloseButton().inView, c.buttonAfter) << c.properties;
        if (c.buttonAfter) {
            EXPECT_EQ(controller->getCloseButton().fadeSeconds, c.fade) << c.properties;
            EXPECT_TRUE(controller->getCloseButton().hasImages);
            // Top right of the screen.
            EXPECT_EQ(controller->getCloseButton().frame.x, 480 - C::CLOSE_BUTTON_SIZE);
            EXPECT_EQ(controller->getCloseButton().frame.y, 0);
            EXPECT_TRUE(controller->tap(470, 10));
            pumpFrames(30);
            EXPECT_FALSE(controller->isVisible());
            EXPECT_EQ(reports.log.back(), "hidden");
        }
        controller = nullptr;
        reports.log.clear();
    }
}

// The close button's face lies in the key window over the ad's page (it is
// placed above the page's view in the window's order), inset in the button's
// square as its images are; it goes with the button, and a custom close
// has none.
TEST_F(ControllerTest, TheCloseButtonsFaceLiesOverThePageWhileTheButtonIsShown) {
    auto window = std::make_shared<qcs::ui::Window>(qcs::ui::Rect{0, 0, 480, 320});
    qcs::ui::KeyWindow::set(window);
    const std::string face = qcs::ads::AdsUtils::pathToImage("ads_close");
    struct Case {
        const char* standard;
        const char* customClose;  // an MRAID page's command, or none
        bool drawn;
    };
    const Case cases[] = {{"", nullptr, true}, {"mraid", nullptr, true}, {"mraid", "useCustomClose?useCustomClose=true", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.standard) + " " + (c.customClose ? c.customClose : ""));
        controller = new C(&reports);
        if (*c.standard) controller->setRichMediaStandard(c.standard);
        controller->setUIProperties("{\"minViewTimeSeconds\": 0}");
        controller->loadHTML("<p>x</p>");
        page()->finishLoad("");
        if (c.customClose) command(c.customClose);
        controller->present();
        pumpFrames(30);
        ASSERT_TRUE(controller->getCloseButton().inView);
        qcs::ui::View* view = window->find(face);
        ASSERT_EQ(view != nullptr, c.drawn);
        if (view) {
            const auto& subs = window->subviews();
            auto place = [&subs](const qcs::ui::View* v) {
                return std::find_if(subs.begin(), subs.end(), [v](const auto& s) { return s.get() == v; }) -
                       subs.begin();
            };
            const qcs::ui::View* pageView = qcs::ui::PageView::of(*window, page());
            ASSERT_NE(pageView, nullptr);
            EXPECT_LT(place(pageView), place(view)) << "the face lies over its page";
            EXPECT_FALSE(view->isUserInteractionEnabled()) << "the tap goes to the ad through its page";
            const qcs::ui::Rect f = view->frame();
            EXPECT_EQ(f.x, 480 - C::CLOSE_BUTTON_SIZE + 15);
            EXPECT_EQ(f.y, 15);
            EXPECT_EQ(f.width, C::CLOSE_BUTTON_SIZE - 26);
            EXPECT_EQ(f.height, C::CLOSE_BUTTON_SIZE - 26);
        }
        EXPECT_TRUE(controller->tap(470, 10));
        pumpFrames(30);
        EXPECT_EQ(window->find(face), nullptr) << "closed, the face goes";
        controller = nullptr;
        EXPECT_TRUE(window->subviews().empty());
    }
    qcs::ui::KeyWindow::set(nullptr);
}

// The inline ad slides down into its place and back up over 0.7 s of the
// key window's frame clock; the visibility reports wait for the deferred
// calls' clock. A delayed close button's face fades in over 0.1 s of the
// window's clock; one shown at once is opaque at once.
TEST_F(ControllerTest, TheSlideAndTheCloseFadeRunOnTheWindowsClock) {
    auto window = std::make_shared<qcs::ui::Window>(qcs::ui::Rect{0, 0, 480, 320});
    qcs::ui::KeyWindow::set(window);
    controller = new C(&reports);
    controller->setPosition(10, 20, 320, 50);
    controller->loadHTML("<p>x</p>");
    page()->finishLoad("");
    reports.log.clear();
    controller->present();
    const auto frame = [&] { return controller->getBackend()->getFrame(); };
    EXPECT_EQ(frame(), (pf::WebViewBackend::Frame{10, -50, 320, 50})) << "above the screen";
    pumpFrames(1);
    EXPECT_EQ(frame().y, -50) << "the deferred calls do not move it";
    window->advance(0.35f);
    EXPECT_NEAR(frame().y, -15, 0.01);
    EXPECT_EQ(frame().x, 10);
    EXPECT_EQ(frame().height, 50);
    window->advance(0.35f);
    EXPECT_EQ(frame(), (pf::WebViewBackend::Frame{10, 20, 320, 50}));
    window->advance(0.5f);
    EXPECT_EQ(frame().y, 20) << "it stays";

    pumpFrames(45);
    ASSERT_TRUE(controller->isVisible());
    controller->dismiss(true);
    EXPECT_EQ(frame().y, 20);
    window->advance(0.35f);
    EXPECT_NEAR(frame().y, -15, 0.01);
    EXPECT_TRUE(controller->getBackend()->isInViewTree());
    EXPECT_TRUE(reports.log.empty());
    pumpFrames(45);
    EXPECT_FALSE(controller->getBackend()->isInViewTree());
    EXPECT_EQ(reports.log, std::vector<std::string>{"hidden"});
    window->advance(0.5f);
    EXPECT_EQ(frame(), (pf::WebViewBackend::Frame{10, 20, 320, 50})) << "its place kept for the next showing";

    const std::string face = qcs::ads::AdsUtils::pathToImage("ads_close");
    for (const char* properties : {"{\"minViewTimeSeconds\": 1}", "{\"minViewTimeSeconds\": 0}"}) {
        SCOPED_TRACE(properties);
        const bool delayed = std::string(properties).find('1') != std::string::npos;
        controller = new C(&reports);
        controller->setUIProperties(properties);
        controller->loadHTML("<p>x</p>");
        controller->present();
        pumpFrames(80);
        ASSERT_TRUE(controller->getCloseButton().inView);
        qcs::ui::View* view = window->find(face);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->alpha(), delayed ? 0.0f : 1.0f);
        window->advance(C::CLOSE_FADE_TIME / 2);
        EXPECT_NEAR(view->alpha(), delayed ? 0.5f : 1.0f, 0.01f);
        window->advance(C::CLOSE_FADE_TIME / 2);
        EXPECT_EQ(view->alpha(), 1.0f);
        controller = nullptr;
    }
    qcs::ui::KeyWindow::set(nullptr);
}

// An end card's page asks for its own close control once it is ready,
// after a close button without delay is already up: the button keeps its
// place as a tap area and loses its face, so one close control shows.
TEST_F(ControllerTest, ACustomCloseAskedForAfterTheButtonIsUpTakesItsFaceAway) {
    auto window = std::make_shared<qcs::ui::Window>(qcs::ui::Rect{0, 0, 480, 320});
    qcs::ui::KeyWindow::set(window);
    const std::string face = qcs::ads::AdsUtils::pathToImage("ads_close");
    controller = new C(&reports);
    controller->setRichMediaStandard("mraid");
    controller->setUIProperties("{\"minViewTimeSeconds\": 0}");
    controller->loadHTML("<p>x</p>");
    page()->finishLoad("");
    controller->present();
    pumpFrames(30);
    ASSERT_TRUE(controller->getCloseButton().inView);
    ASSERT_NE(window->find(face), nullptr);
    command("useCustomClose?useCustomClose=true");
    pumpFrames(2);
    EXPECT_FALSE(controller->getCloseButton().hasImages);
    EXPECT_EQ(window->find(face), nullptr);
    // And back, when the page gives its own control up.
    command("useCustomClose?useCustomClose=false");
    pumpFrames(2);
    EXPECT_NE(window->find(face), nullptr);
    command("useCustomClose?useCustomClose=true");
    pumpFrames(2);
    EXPECT_TRUE(controller->tap(470, 10));
    pumpFrames(30);
    EXPECT_FALSE(controller->isVisible());
    controller = nullptr;
    qcs::ui::KeyWindow::set(nullptr);
}

TEST_F(ControllerTest, AnInlineAdNeverGetsACloseButtonFromTheDelay) {
    controller = new C(&reports);
    controller->setPosition(0, 0, 640, 100);
    controller->setUIProperties("{\"userClosable\": true}");
    controller->loadHTML("<p>x</p>");
    controller->present();
    pumpFrames(120);
    EXPECT_TRUE(controller->isVisible());
    EXPECT_FALSE(controller->getCloseButton().exists);
}

TEST_F(ControllerTest, PresentationAndDismissalFollowTheirAnimations) {
    pages.setScreenScale(2);
    controller = new C(&reports);
    controller->setPosition(11, 21, 320, 50);  // pixels: widened outward to whole points
    EXPECT_EQ(controller->getBackend()->getFrame(), (pf::WebViewBackend::Frame{}));
    controller->setUIProperties("{\"animation\": \"fade-in\"}");
    controller->present();
    EXPECT_EQ(controller->getBackend()->getFrame(), (pf::WebViewBackend::Frame{5, 10, 161, 26}));
    EXPECT_EQ(controller->getBackend()->getLastAlphaAnimation(), C::FADE_TIME);
    pumpFrames(30);
    ASSERT_TRUE(controller->isVisible());
    // "fade-in" leaves at once.
    controller->dismiss(true);
    EXPECT_FALSE(controller->getBackend()->isInViewTree());
    EXPECT_EQ(reports.log, std::vector<std::string>{"hidden"});
    // Not on screen and not presenting: hidden at once.
    controller->dismiss(true);
    EXPECT_EQ(reports.log, (std::vector<std::string>{"hidden", "hidden"}));

    controller->setUIProperties("{\"animation\": \"fade\"}");
    controller->present();
    pumpFrames(30);
    controller->dismiss(true);
    EXPECT_TRUE(controller->getBackend()->isInViewTree());  // fading out
    pumpFrames(30);
    EXPECT_FALSE(controller->getBackend()->isInViewTree());
    EXPECT_EQ(reports.log.size(), 3u);
}

TEST_F(ControllerTest, DismissalsDuringAPresentation) {
    // Full screen: a dismissal while the presentation runs does nothing.
    controller = new C(&reports);
    controller->present();
    pumpFrames(5);
    controller->dismiss(true);
    pumpFrames(60);
    EXPECT_TRUE(controller->isVisible());
    EXPECT_TRUE(reports.log.empty());
    // Inline: the view is on screen from the start and leaves from where it is.
    controller = new C(&reports);
    controller->setPosition(0, 0, 320, 50);
    controller->present();  // sliding in
    pumpFrames(5);
    EXPECT_TRUE(controller->isVisible());
    controller->dismiss(true);
    pumpFrames(60);
    EXPECT_FALSE(controller->getBackend()->isInViewTree());
    EXPECT_EQ(reports.log, std::vector<std::string>{"hidden"});
}

TEST_F(ControllerTest, AnEndCardDismissesWithoutAnimation) {
    controller = C::createEndCard(&reports);
    controller->present();
    pumpFrames(30);
    controller->dismiss(true);
    EXPECT_FALSE(controller->getBackend()->isInViewTree());
    EXPECT_EQ(reports.log, std::vector<std::string>{"hidden"});
}

TEST_F(ControllerTest, LoadReportsAndLinks) {
    controller = new C(&reports);
    controller->loadHTML("<p>x</p>");
    page()->failLoad("NSURLErrorDomain", -999);  // cancelled: nothing
    EXPECT_TRUE(reports.log.empty());
    page()->failLoad("NSURLErrorDomain", -1001);
    page()->finishLoad("");
    page()->finishLoad("");  // once per load
    page()->failLoad("NSURLErrorDomain", -1001);  // after the success: nothing
    EXPECT_EQ(reports.log, (std::vector<std::string>{"failed", "loaded"}));
    reports.log.clear();
    // Standard "html": no bindings, and "js-call:" is an ordinary page request.
    EXPECT_TRUE(page()->getScripts().empty());
    EXPECT_TRUE(page()->navigateByScript("js-call:track?type=impression&id=1"));
    EXPECT_TRUE(page()->navigateByScript("http://ads.test/redirect"));
    // A link click goes to the delegate, once the ad is shown.
    EXPECT_FALSE(page()->clickLink("http://ads.test/landing"));
    EXPECT_TRUE(reports.log.empty());
    controller->present();
    pumpFrames(30);
    EXPECT_FALSE(page()->clickLink("http://ads.test/landing"));
    EXPECT_EQ(reports.log, std::vector<std::string>{"link http://ads.test/landing"});
    // A page address of another scheme fails the load in the next turn.
    reports.log.clear();
    controller->load("javascript:alert(1)");
    EXPECT_EQ(page()->getLoads().size(), 1u);  // the HTML only
    pumpFrames(1);
    EXPECT_EQ(reports.log, std::vector<std::string>{"failed"});
}

TEST_F(ControllerTest, TheQuilmBridgeTracksAndHearsVisibility) {
    controller = new C(&reports);
    controller->setRichMediaStandard("quilm");
    controller->loadHTML("<p>x</p>");
    EXPECT_TRUE(has(page()->getLastHTML(), "Quilm.Halvern.Ads.trackImpression"));
    EXPECT_EQ(page()->getLastHTML().rfind("<script>", 0), 0u);  // before the creative's own
    EXPECT_FALSE(command("track?type=impression&id=AD%201"));
    EXPECT_FALSE(command("track?type=click&id=L%zz"));  // malformed: dropped
    EXPECT_FALSE(command("other?x=1"));
    EXPECT_EQ(reports.log, std::vector<std::string>{"track impression AD 1"});
    page()->finishLoad("");
    controller->present();
    pumpFrames(30);
    EXPECT_TRUE(has(sent(), "Quilm.Platform.WebView.onVisibilityChanged(true);}"));
}

TEST_F(ControllerTest, MraidReadyStateAndPosition) {
    inlineMraid();
    controller = nullptr;
    controller = new C(&reports);
    controller->setRichMediaStandard("mraid");
    controller->setPosition(10, 20, 320, 50);
    controller->loadHTML("<div>ad</div>");
    EXPECT_TRUE(has(page()->getLastHTML(), "window.mraidbridge"));
    page()->finishLoad("");
    const std::string text = sent();
    EXPECT_TRUE(has(text, "window.mraidbridge.fireChangeEvent({\"state\":\"default\"});\n"
                          "window.mraidbridge.fireChangeEvent({\"screenSize\":{\"width\":480,\"height\":320},"
                          "\"maxSize\":{\"width\":480,\"height\":320},\"support\":{\"inlineVideo\":\"true\"},"
                          "\"placementType\":\"inline\"});\nwindow.mraidbridge.fireReadyEvent();\n"))
        << text;
    controller->setUIProperties("{\"animation\": \"none\"}");
    controller->present();
    pumpFrames(2);
    const std::string shown = sent();
    EXPECT_TRUE(has(shown, "{\"currentPosition\":{\"x\":10,\"y\":20,\"width\":320,\"height\":50}}")) << shown;
    EXPECT_TRUE(has(shown, "{\"viewable\":\"true\"}")) << shown;
}

TEST_F(ControllerTest, MraidCommandsByState) {
    // close in resized: hidden and a dismissal, not back to default.
    inlineMraid();
    EXPECT_FALSE(command("resize?width=300&height=60&offsetX=5&offsetY=6&customClosePosition=bottom-left&allowOffscreen=false"));
    EXPECT_EQ(controller->getMraidState(), C::MRAID_RESIZED);
    EXPECT_EQ(controller->getBackend()->getFrame(), (pf::WebViewBackend::Frame{5, 6, 300, 60}));
    EXPECT_FALSE(controller->getCloseButton().hasImages);  // an invisible tap area
    EXPECT_EQ(controller->getCloseGravity(), 10);
    EXPECT_EQ(controller->getCloseButton().frame.y, 60 - C::CLOSE_BUTTON_SIZE);
    sent();
    command("close");
    EXPECT_TRUE(has(sent(), "{\"state\":\"hidden\"}"));
    EXPECT_EQ(controller->getMraidState(), C::MRAID_HIDDEN);
    EXPECT_EQ(reports.log, std::vector<std::string>{"hidden"});
    EXPECT_FALSE(controller->getBackend()->isInViewTree());

    // Resizes held on screen; bad numbers ignored.
    struct Resize {
        const char* args;
        pf::WebViewBackend::Frame frame;
    };
    const Resize resizes[] = {
        {"width=5000&height=60&offsetX=100&offsetY=0&allowOffscreen=false", {0, 0, 480, 60}},
        {"width=5000&height=60&offsetX=100&offsetY=0&allowOffscreen=true", {0, 0, 480, 60}},
        {"width=0&height=-4&offsetX=-50&offsetY=400", {0, 319, 1, 1}},
        {"width=100&height=100&offsetX=450&offsetY=300", {380, 220, 100, 100}},
        {"width=3x&height=60&offsetX=0&offsetY=0", {10, 20, 320, 50}},
        {"width=99999999999&height=60&offsetX=0&offsetY=0", {10, 20, 320, 50}},
        {"width=100&height=60&offsetX=0", {10, 20, 320, 50}},
    };
    for (const Resize& r : resizes) {
        inlineMraid();
        command(std::string("resize?") + r.args);
        EXPECT_EQ(controller->getBackend()->getFrame(), r.frame) << r.args;
    }

    // Expand from resized keeps the default frame saved before the resize.
    inlineMraid();
    command("resize?width=200&height=100&offsetX=0&offsetY=0&customClosePosition=center&allowOffscreen=false");
    tapAd();  // expand and playVideo act on the player's tap, as open does
    command("expand?url=&width=-1&height=-1&useCustomClose=false");
    EXPECT_EQ(controller->getMraidState(), C::MRAID_EXPANDED);
    EXPECT_EQ(controller->getBackend()->getFrame(), (pf::WebViewBackend::Frame{0, 0, 480, 320}));
    EXPECT_EQ(controller->getBackground(), C::BACKGROUND_DIM);
    EXPECT_EQ(controller->getCloseGravity(), C::DEFAULT_GRAVITY);
    EXPECT_TRUE(controller->getCloseButton().hasImages);
    EXPECT_EQ(reports.log, std::vector<std::string>{"expanded"});
    // Expanded: expand and resize are ignored.
    command("expand?url=");
    command("resize?width=100&height=100&offsetX=0&offsetY=0");
    EXPECT_EQ(controller->getBackend()->getFrame(), (pf::WebViewBackend::Frame{0, 0, 480, 320}));
    command("useCustomClose?useCustomClose=true");
    EXPECT_FALSE(controller->getCloseButton().hasImages);
    sent();
    ASSERT_TRUE(controller->tap(470, 10));  // the close area, top right
    EXPECT_EQ(controller->getBackend()->getFrame(), (pf::WebViewBackend::Frame{10, 20, 320, 50}));
    EXPECT_EQ(controller->getMraidState(), C::MRAID_DEFAULT);
    EXPECT_TRUE(has(sent(), "{\"state\":\"default\"}"));
    EXPECT_FALSE(controller->getCloseButton().exists);
    EXPECT_EQ(controller->getBackground(), C::BACKGROUND_CLEAR);
    EXPECT_EQ(reports.log, (std::vector<std::string>{"expanded", "collapsed"}));

    // open (after the player's tap on the ad), playVideo and unknown commands.
    std::vector<std::string> videos;
    C::setVideoPlayerOpener([&](const std::string& url) { videos.push_back(url); });
    reports.log.clear();
    EXPECT_FALSE(controller->tap(100, 30));  // on the banner, not its close area
    command("open?url=http%3A%2F%2Fads.test%2Fland%3Fa%3D1");
    // The player's touch, as the game's touches reach every shown ad.
    framework::TouchEvent touch;
    touch.x = 100;
    touch.y = 30;
    lang::event::call(framework::TOUCH_ENDED, touch);
    command("open?url=");
    command("open?url=%E0%A4");  // not UTF-8
    command("playVideo?url=http%3A%2F%2Fads.test%2Fv.mp4");
    command("playVideo?url=%2Fetc%2Fpasswd");
    command("launchMissiles");
    EXPECT_EQ(reports.log, std::vector<std::string>{"link http://ads.test/land?a=1"});
    EXPECT_EQ(videos, std::vector<std::string>{"http://ads.test/v.mp4"});
    C::setVideoPlayerOpener(nullptr);

    // A full-screen ad ignores expand and resize; close while presenting does nothing.
    controller = new C(&reports);
    controller->setRichMediaStandard("mraid");
    controller->loadHTML("<p>x</p>");
    page()->finishLoad("");
    controller->present();
    reports.log.clear();
    command("close");
    EXPECT_EQ(controller->getMraidState(), C::MRAID_DEFAULT);
    pumpFrames(30);
    command("expand?url=");
    command("resize?width=100&height=100&offsetX=0&offsetY=0");
    EXPECT_EQ(controller->getMraidState(), C::MRAID_DEFAULT);
    command("close");
    pumpFrames(30);
    EXPECT_EQ(reports.log, std::vector<std::string>{"hidden"});
}

// A command is its whole name: one that only starts like a known one does
// nothing, and is logged.
TEST_F(ControllerTest, MraidCommandsAreMatchedByTheirWholeName) {
    std::vector<std::string> videos;
    C::setVideoPlayerOpener([&](const std::string& url) { videos.push_back(url); });
    for (const char* text : {"closeXYZ", "close2", "expandAll?url=", "resizeMe?width=100&height=100&offsetX=0&offsetY=0",
                             "openNow?url=http%3A%2F%2Fads.test%2Fland", "playVideos?url=http%3A%2F%2Fads.test%2Fv.mp4",
                             "useCustomCloseNow?useCustomClose=true"}) {
        SCOPED_TRACE(text);
        inlineMraid();
        testing_support::LogCapture log;
        tapAd();
        command(text);
        pumpFrames(30);
        EXPECT_EQ(controller->getMraidState(), C::MRAID_DEFAULT);
        EXPECT_EQ(controller->getBackend()->getFrame(), (pf::WebViewBackend::Frame{10, 20, 320, 50}));
        EXPECT_TRUE(controller->isVisible());
        EXPECT_FALSE(controller->hasCustomClose());
        EXPECT_TRUE(reports.log.empty()) << reports.log[0];
        EXPECT_TRUE(log.contains("unknown MRAID command"));
    }
    EXPECT_TRUE(videos.empty());
    C::setVideoPlayerOpener(nullptr);
}

// Without an opener set (the game's case), MRAID's playVideo plays the page's
// video in the native player over the screen: made, loading and presented,
// never just logged. A page-given path is still refused.
TEST_F(ControllerTest, PlayVideoPresentsTheNativePlayer) {
    framework::MainLoop loop;
    inlineMraid();
    command("playVideo?url=%2Fetc%2Fpasswd");
    EXPECT_EQ(controller->getVideoPlayer(), nullptr);
    tapAd();  // expand and playVideo act on the player's tap, as open does
    command("playVideo?url=http%3A%2F%2Fads.test%2Fv.mp4");
    qcs::ads::HVTVideoPlayerController* player = controller->getVideoPlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->loadState(), qcs::ads::HVTVideoPlayerController::LOAD_LOADING);
    EXPECT_TRUE(player->isPresented());
    // Its timers run on this loop: it goes with the controller before the loop does.
    controller = nullptr;
}

TEST_F(ControllerTest, ATwoPartExpandShowsTheSecondPageAndCollapsesOnItsClose) {
    inlineMraid();
    const ScriptedPageBackend* first = page();
    tapAd();  // expand and playVideo act on the player's tap, as open does
    command("expand?url=http%3A%2F%2Fads.test%2Fpart%202.html&width=-1&height=-1&useCustomClose=false");
    EXPECT_EQ(controller->getMraidState(), C::MRAID_EXPANDED);
    EXPECT_EQ(reports.log, std::vector<std::string>{"expanded"});
    HVTWebViewController* second = controller->getSecondPart();
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->isSecondPart());
    EXPECT_TRUE(second->isFullScreen());
    auto* secondPage = static_cast<ScriptedPageBackend*>(second->getBackend());
    ASSERT_NE(secondPage, first);
    EXPECT_EQ(secondPage->getLoads(), std::vector<std::string>{"load http://ads.test/part 2.html"});
    EXPECT_TRUE(second->getCloseButton().inView);  // at once
    secondPage->finishLoad("");
    std::string text;
    for (const std::string& s : secondPage->getScripts()) text += s + "\n";
    EXPECT_TRUE(has(text, "\"placementType\":\"interstitial\"")) << text;
    EXPECT_TRUE(has(text, "{\"state\":\"expanded\"}")) << text;
    pumpFrames(30);
    EXPECT_TRUE(second->isVisible());
    // The first part stays where it was.
    EXPECT_EQ(first->getFrame(), (pf::WebViewBackend::Frame{10, 20, 320, 50}));
    sent();
    secondPage->request("js-call:close", pf::WebViewBackend::NAVIGATION_OTHER);
    EXPECT_EQ(controller->getSecondPart(), nullptr);
    EXPECT_EQ(controller->getMraidState(), C::MRAID_DEFAULT);
    EXPECT_TRUE(has(sent(), "{\"state\":\"default\"}"));
    EXPECT_EQ(reports.log, (std::vector<std::string>{"expanded", "collapsed"}));
    pumpFrames(30);
    EXPECT_FALSE(secondPage->isInViewTree());

    // A page that is not a web address expands in place instead.
    inlineMraid();
    tapAd();  // expand and playVideo act on the player's tap, as open does
    command("expand?url=file%3A%2F%2F%2Fetc%2Fpasswd");
    EXPECT_EQ(controller->getSecondPart(), nullptr);
    EXPECT_EQ(controller->getBackend()->getFrame(), (pf::WebViewBackend::Frame{0, 0, 480, 320}));
}

TEST_F(ControllerTest, CloseGravityNames) {
    const std::pair<const char*, int> names[] = {{"top-right", 5},    {"top-left", 9},     {"top-center", 17},
                                                 {"center", 48},      {"bottom-right", 6}, {"bottom-left", 10},
                                                 {"bottom-center", 18}, {"Top-Left", 5},   {"", 5}};
    for (const auto& [name, value] : names) EXPECT_EQ(C::closeGravityFromString(name), value) << name;
}

// A page opens links only while its ad is shown, and only after the
// player's tap on it: one tap, one link.
TEST_F(ControllerTest, AnAdOpensOnlyTheLinksThePlayerTappedWhileItIsShown) {
    const std::string open = "open?url=http%3A%2F%2Fads.test%2Fland";
    controller = new C(&reports);
    controller->setRichMediaStandard("mraid");
    controller->setPosition(10, 20, 320, 50);
    controller->loadHTML("<div>ad</div>");
    page()->finishLoad("");
    controller->setUIProperties("{\"animation\": \"none\"}");
    reports.log.clear();
    // Preloaded, not shown: neither the page's open nor a link click goes anywhere.
    EXPECT_FALSE(controller->tap(100, 30));
    command(open);
    EXPECT_FALSE(page()->request("http://ads.test/clicked", pf::WebViewBackend::NAVIGATION_LINK_CLICKED));
    EXPECT_TRUE(reports.log.empty());

    controller->present();
    pumpFrames(2);
    ASSERT_TRUE(controller->isVisible());
    command(open);  // shown, no tap
    controller->tap(5, 30);  // beside the banner
    command(open);
    EXPECT_TRUE(reports.log.empty());
    controller->tap(329, 69);  // its last point
    command(open);
    command(open);  // the same tap again
    EXPECT_EQ(reports.log, std::vector<std::string>{"link http://ads.test/land"});
    // A link the player clicks on the shown page opens.
    reports.log.clear();
    EXPECT_FALSE(page()->request("http://ads.test/clicked", pf::WebViewBackend::NAVIGATION_LINK_CLICKED));
    EXPECT_EQ(reports.log, std::vector<std::string>{"link http://ads.test/clicked"});
    // A tap, then the ad goes: the tap opens nothing later.
    reports.log.clear();
    controller->tap(100, 30);
    controller->dismiss(false);
    pumpFrames(2);
    command(open);
    EXPECT_EQ(reports.log, std::vector<std::string>{"hidden"});
}


// The game's touches reach every ad that is in the window; an ad takes only
// those on its own view while that is shown and uncovered: a touch beside it
// (on the game's views or another page) neither closes it through its close
// area nor lets its page open a link.
TEST_F(ControllerTest, AnAdTakesOnlyTheTouchesOnItsOwnShownView) {
    auto touchAt = [](float x, float y) {
        framework::TouchEvent touch;
        touch.x = x;
        touch.y = y;
        lang::event::call(framework::TOUCH_ENDED, touch);
    };
    const std::string open = "open?url=http%3A%2F%2Fads.test%2Fland";

    // Resized to 300 x 30 at (5, 6): its invisible 50-point close area at
    // the top right reaches 20 points below the view.
    inlineMraid();
    command("resize?width=300&height=30&offsetX=5&offsetY=6&customClosePosition=top-right&allowOffscreen=false");
    ASSERT_EQ(controller->getBackend()->getFrame(), (pf::WebViewBackend::Frame{5, 6, 300, 30}));
    ASSERT_TRUE(controller->getCloseButton().inView);
    struct Case {
        float x, y;
        bool takes;
    };
    const Case cases[] = {
        {280, 45, false},  // the close area, below the view
        {2, 20, false},    // left of it
        {100, 36, false},  // just below
        {5, 6, true},      // its first point
        {304, 35, true},   // its last point
    };
    for (const Case& c : cases)
        EXPECT_EQ(controller->takesTouchAt(c.x, c.y), c.takes) << c.x << "," << c.y;
    touchAt(280, 45);
    touchAt(100, 40);
    command(open);
    EXPECT_EQ(controller->getMraidState(), C::MRAID_RESIZED);
    EXPECT_TRUE(reports.log.empty());
    touchAt(280, 30);  // the close area on the view
    EXPECT_EQ(reports.log, std::vector<std::string>{"hidden"});

    // Under its second part, the first part takes nothing: a touch on the
    // second page over the first's close area leaves the ad expanded.
    inlineMraid();
    tapAd();  // expand and playVideo act on the player's tap, as open does
    command("expand?url=http%3A%2F%2Fads.test%2Fpart2.html&width=-1&height=-1&useCustomClose=false");
    HVTWebViewController* second = controller->getSecondPart();
    ASSERT_NE(second, nullptr);
    static_cast<ScriptedPageBackend*>(second->getBackend())->finishLoad("");
    pumpFrames(30);
    ASSERT_TRUE(second->isVisible());
    reports.log.clear();
    EXPECT_FALSE(controller->takesTouchAt(320, 30));
    touchAt(320, 30);
    command(open);
    EXPECT_EQ(controller->getMraidState(), C::MRAID_EXPANDED);
    EXPECT_EQ(controller->getSecondPart(), second);
    EXPECT_TRUE(reports.log.empty());

    // Loaded but never shown: nothing.
    controller = new C(&reports);
    controller->setRichMediaStandard("mraid");
    controller->setPosition(10, 20, 320, 50);
    controller->loadHTML("<div>ad</div>");
    page()->finishLoad("");
    EXPECT_FALSE(controller->takesTouchAt(100, 30));
}

// Where the ad's page lies in the key window, a view shown over it there
// has the touches on it: they are not the ad's (its close area included);
// beside that view, and once it is gone, they are.
TEST_F(ControllerTest, AViewOverTheAdsPageInTheKeyWindowHasTheTouchesOnIt) {
    auto window = std::make_shared<qcs::ui::Window>(qcs::ui::Rect{0, 0, 480, 320});
    qcs::ui::KeyWindow::set(window);
    controller = new C(&reports);
    controller->setUIProperties("{\"minViewTimeSeconds\": 0}");
    controller->loadHTML("<p>x</p>");
    page()->finishLoad("");
    controller->present();
    pumpFrames(30);
    ASSERT_TRUE(controller->isVisible());
    ASSERT_TRUE(controller->getCloseButton().inView);
    EXPECT_TRUE(controller->takesTouchAt(240, 160));
    EXPECT_TRUE(controller->takesTouchAt(470, 10));
    // A card over the right half, shown after the ad.
    auto card = std::make_shared<qcs::ui::View>(qcs::ui::Rect{240, 0, 240, 320});
    window->addSubview(card);
    EXPECT_FALSE(controller->takesTouchAt(300, 160)) << "the card's touch went to the ad under it";
    EXPECT_FALSE(controller->takesTouchAt(470, 10)) << "the close area under the card took its touch";
    EXPECT_TRUE(controller->takesTouchAt(100, 160)) << "beside the card the ad has its touches";
    reports.log.clear();
    framework::TouchEvent touch;
    touch.id = 1;
    touch.x = 470;
    touch.y = 10;
    lang::event::call(framework::TOUCH_ENDED, touch);
    EXPECT_TRUE(controller->isVisible()) << "a tap on the card closed the ad under it";
    card->removeFromSuperview();
    EXPECT_TRUE(controller->takesTouchAt(300, 160));
    EXPECT_TRUE(controller->tap(470, 10));
    pumpFrames(30);
    EXPECT_FALSE(controller->isVisible());
    controller = nullptr;
    pumpFrames(30);
    qcs::ui::KeyWindow::set(nullptr);
}

}  // namespace
