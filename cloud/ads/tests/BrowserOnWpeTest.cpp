// The in-app browser on the real web engine, as the game draws it: the key
// window's views under the pages, the pages, then the views over them; a
// page of our own served by the local cloud on loopback, read back from the
// GL context. Its toolbar lies over an ad's page shown underneath, a tap on
// a link of the page goes there, back and forward follow the engine's own
// history, and the close button takes the browser away.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "cloud/ads/HVTBrowserController.h"
#include "cloud/ads/HVTWebViewController.h"
#include "cloud/loginui/Button.h"
#include "cloud/loginui/KeyWindow.h"
#include "cloud/loginui/PageView.h"
#include "cloud/loginui/Window.h"
#include "engine/framework/linux/MainLoop.h"
#include "engine/gr/gles2/GL_Context.h"
#include "engine/gr/gles2/GL_StateCache.h"
#include "cloud/ads/tests/WpeTestLoop.h"
#include "engine/pf/webview/WpePageBackend.h"
#include "testing/EventPump.h"
#include "testing/HeadlessGL.h"
#include "testing/HttpTestServer.h"
#include "testing/ImageCompare.h"
#include "testing/TempDir.h"
#include "testing/cloud/AdsService.h"
#include "testing/cloud/LocalCloud.h"

namespace {

namespace vs = qcs::ads;

// A loopback port nobody listens on: taken from the system, then let go.
int freePort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    const bool ok = bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                    getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) == 0;
    close(s);
    return ok ? ntohs(a.sin_port) : 0;
}
using pf::WebViewBackend;
using pf::WpePageBackend;

constexpr int BROWSER_W = 480, BROWSER_H = 320;

class BrowserOnWpe : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(WpePageBackend::isAvailable(why)) << "the web engine does not start here: " << why;
        cloud.addService(std::make_unique<localcloud::AdsService>());
        cloud.start();
        WebViewBackend::setFactory([] { return lang::Ptr<WebViewBackend>(new WpePageBackend()); });
        vs::HVTWebViewController::setMainScreenSize(vs::HVTWebViewController::Size{BROWSER_W, BROWSER_H});
        qcs::ui::KeyWindow::set(window);
        gr::gles2::GL_StateCache::reset();
        context = gr::gles2::GL_Context::create(BROWSER_W, BROWSER_H, 0, nullptr);
    }
    void TearDown() override {
        browser = nullptr;
        until([] { return false; }, 0.05);
        qcs::ui::KeyWindow::set(nullptr);
        vs::HVTWebViewController::setMainScreenSize(std::nullopt);
        WebViewBackend::setFactory(nullptr);
    }
    bool until(const std::function<bool()>& done, double seconds = 20) { return ads_test::untilOnWpe(loop, done, seconds); }
    void settle() { until([] { return false; }, 0.5); }
    std::string page(const std::string& name) { return cloud.address() + "/ads/creatives/" + name; }
    WpePageBackend* wpe() const { return dynamic_cast<WpePageBackend*>(browser->getBackend()); }
    std::string inPage(const std::string& script) { return wpe()->evaluateScript(script).value_or("<none>"); }
    // The screen as the game draws it.
    testing_support::Picture screen() {
        context->clear(0xFF402010, true, true, false);
        // The pages lie in the key window, in its order.
        window->render(context.get());
        context->flush();
        context->captureScreen(dir.file("screen.png"));
        return testing_support::readPng(dir.file("screen.png"));
    }
    void tapView(const std::string& name) {
        qcs::ui::View* view = browser->findView(name);
        ASSERT_NE(view, nullptr) << name;
        const qcs::ui::Point at = view->toWindow({view->frame().width / 2, view->frame().height / 2});
        window->touchDown(3, at.x, at.y);
        window->touchUp(3, at.x, at.y);
    }
    bool enabled(const std::string& name) {
        auto* b = dynamic_cast<qcs::ui::Button*>(browser->findView(name));
        return b != nullptr && b->isEnabled();
    }
    // Shown, its page loaded and drawn.
    void open(const std::string& url) {
        browser = new vs::HVTBrowserController(nullptr);
        browser->load(url);
        browser->present();
        ASSERT_TRUE(until([&] {
            return browser->isVisible() && !browser->isSpinnerRunning() && wpe()->getFramesReceived() > 0;
        })) << "the page did not load";
        settle();
    }

    framework::MainLoop loop;
    localcloud::LocalCloud cloud;
    testing_support::HeadlessGL gl{BROWSER_W, BROWSER_H};
    lang::Ptr<gr::gles2::GL_Context> context;
    std::shared_ptr<qcs::ui::Window> window = std::make_shared<qcs::ui::Window>(qcs::ui::Rect{0, 0, BROWSER_W, BROWSER_H});
    testing_support::TempDir dir;
    lang::Ptr<vs::HVTBrowserController> browser;
};

TEST_F(BrowserOnWpe, TheToolbarLiesOverTheServedPageAndItsButtonsFollowTheHistory) {
    // An ad's full-screen page lies underneath, as when a banner's link opens.
    lang::Ptr<WpePageBackend> ad(new WpePageBackend());
    ad->createView({0, 0, BROWSER_W, BROWSER_H}, false);
    ad->setAlpha(1, 0);
    ad->loadHTMLString("<body style='margin:0;background:#ff00ff'></body>", "about:blank");
    ASSERT_TRUE(until([&] { return ad->getFramesReceived() > 0; }));

    open(page("landing.html"));
    EXPECT_EQ(inPage("document.title"), "Stone Garden - Home");
    EXPECT_FALSE(enabled("ads_browser_backward"));
    EXPECT_FALSE(enabled("ads_browser_forward"));
    const testing_support::Picture shot = screen();
    EXPECT_EQ(shot.at(200, 22) & 0xFFFFFF, 0x000000u) << "the toolbar is black, over the ad's page";
    EXPECT_EQ(shot.at(240, 60) & 0xFFFFFF, 0x5c6b0fu) << "the page's header lies under the toolbar";
    testing_support::TempDir kept;
    EXPECT_TRUE(testing_support::matchesGolden(
        shot, testing_support::sourcePath("cloud/ads/tests/golden/wpe-browser.png"), 24,
        testing_support::keptFolderFor(kept.path())));

    // A tap on the page's link goes there through the engine.
    float x = 0, y = 0;
    ASSERT_EQ(std::sscanf(inPage("(function () { var r = document.getElementById('more').getBoundingClientRect();"
                                 " return Math.round(r.left + r.width / 2) + ' ' + Math.round(r.top + r.height / 2);"
                                 " })()")
                              .c_str(),
                          "%f %f", &x, &y),
              2);
    y += vs::HVTBrowserController::TOOLBAR_HEIGHT;
    ASSERT_TRUE(window->takesTouchAt(x, y));
    window->touchDown(1, x, y);
    until([] { return false; }, 0.03);
    window->touchUp(1, x, y);
    ASSERT_TRUE(until([&] { return inPage("document.title") == "Stone Garden - More" && !browser->isSpinnerRunning(); }));
    EXPECT_TRUE(enabled("ads_browser_backward"));
    EXPECT_FALSE(enabled("ads_browser_forward"));

    // Back, then forward, from the toolbar.
    tapView("ads_browser_backward");
    ASSERT_TRUE(until([&] { return inPage("document.title") == "Stone Garden - Home" && !browser->isSpinnerRunning(); }));
    EXPECT_FALSE(enabled("ads_browser_backward"));
    EXPECT_TRUE(enabled("ads_browser_forward"));
    tapView("ads_browser_forward");
    ASSERT_TRUE(until([&] { return inPage("document.title") == "Stone Garden - More" && !browser->isSpinnerRunning(); }));
    EXPECT_EQ(wpe()->getPageURL(), page("landing-more.html"));
    EXPECT_EQ(browser->getURL(), page("landing.html")) << "what is shared is what was opened";

    // Close: the browser's page and views go; the ad's page is what shows.
    tapView("ads_browser_back");
    ASSERT_TRUE(until([&] { return !browser->getBackend()->isInViewTree(); }));
    ASSERT_EQ(window->subviews().size(), 1u) << "the browser's views stay";
    EXPECT_EQ(window->subviews()[0].get(), qcs::ui::PageView::of(*window, ad.get()));
    settle();
    EXPECT_EQ(screen().at(200, 22) & 0xFFFFFF, 0xff00ffu);
}

TEST_F(BrowserOnWpe, APageThatIsNotThereShowsTheErrorAlertOverIt) {
    browser = new vs::HVTBrowserController(nullptr);
    browser->load(page("no-such-page.html"));
    browser->present();
    // The cloud answers 404 with a page: a page, not a failure.
    ASSERT_TRUE(until([&] { return browser->isVisible() && !browser->isSpinnerRunning(); }));
    EXPECT_FALSE(browser->getErrorAlert());
    // Nobody at that port (one just free; the engine refuses the well-known
    // low ones by itself): the load fails, and the alert says so.
    browser->load("http://127.0.0.1:" + std::to_string(freePort()) + "/");
    ASSERT_TRUE(until([&] { return browser->getErrorAlert().has_value(); })) << "no alert";
    EXPECT_EQ(*browser->getErrorAlert(), "Could not connect to the server.");
    qcs::ui::View* alert = browser->findView("ads_browser_alert");
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->isVisible());
    settle();
    testing_support::TempDir kept;
    EXPECT_TRUE(testing_support::matchesGolden(
        screen(), testing_support::sourcePath("cloud/ads/tests/golden/wpe-browser-alert.png"), 24,
        testing_support::keptFolderFor(kept.path())));
    // The alert takes every touch: the close button waits.
    tapView("ads_browser_back");
    EXPECT_TRUE(browser->isVisible());
    tapView("ads_browser_alert_ok");
    EXPECT_FALSE(browser->getErrorAlert());
    EXPECT_EQ(browser->findView("ads_browser_alert"), nullptr);
}

// A landing page that sends itself to another program every tenth of a
// second opens nothing: only the player's tap on its link does, once; and
// once the browser has closed, its page runs no more.
TEST_F(BrowserOnWpe, APageOpensOtherProgramsOnlyOnATapAndStopsWithTheBrowser) {
    testing_support::HttpTestServer server;
    server.route("GET", "/tick", {testing_support::HttpAnswer::text("", "text/plain")});
    server.route("GET", "/hostile.html",
                 {testing_support::HttpAnswer::text(
                     "<title>hostile</title><body style='margin:0'>"
                     "<a id='mail' href='mailto:player@example.com' "
                     "style='display:block;width:200px;height:120px;background:#f00'>mail</a><script>"
                     "setInterval(function () { fetch('/tick'); location.href = 'mailto:flood@example.com'; }, 100);"
                     "</script></body>",
                     "text/html")});
    server.start();
    std::vector<std::string> opened;
    vs::HVTBrowserController::setSystemOpener([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    open(server.url("/hostile.html"));
    ASSERT_TRUE(until([&] { return server.requestCount() > 10; }));
    EXPECT_TRUE(opened.empty()) << opened.size() << " opened without a tap, the first " << opened[0];
    EXPECT_TRUE(browser->isVisible());

    const float y = vs::HVTBrowserController::TOOLBAR_HEIGHT + 60;
    // Through the key window, where the page's view lies.
    window->touchDown(1, 100, y);
    until([] { return false; }, 0.03);
    window->touchUp(1, 100, y);
    ASSERT_TRUE(until([&] { return !opened.empty(); })) << "the tap opened nothing";
    ASSERT_TRUE(until([&] { return !browser->getBackend()->isInViewTree() && !browser->isVisible(); }));
    settle();
    EXPECT_EQ(opened, std::vector<std::string>{"mailto:player@example.com"});
    const size_t ticks = server.requestCount();
    until([] { return false; }, 1.0);
    EXPECT_EQ(server.requestCount(), ticks) << "the closed browser's page still runs";
    vs::HVTBrowserController::setSystemOpener(nullptr);
}

}  // namespace
