// Pages of the real web engine in the key window's order, read back from
// the GL context: a page lies over the views shown before it and under the
// views shown after it, the top-most of them takes a touch there, and a
// page brought to the front goes over them all.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "cloud/loginui/KeyWindow.h"
#include "cloud/loginui/PageView.h"
#include "cloud/loginui/Window.h"
#include "engine/framework/linux/MainLoop.h"
#include "engine/gr/gles2/GL_Context.h"
#include "engine/gr/gles2/GL_StateCache.h"
#include "engine/pf/webview/WpePageBackend.h"
#include "testing/EventPump.h"
#include "testing/HeadlessGL.h"
#include "testing/ImageCompare.h"
#include "testing/TempDir.h"

namespace page_order {

using pf::WebViewBackend;
using pf::WpePageBackend;

constexpr int W = 320, H = 240;
// As the picture reads them back (0xBBGGRR).
constexpr uint32_t RED = 0x0000FFu, GREEN = 0x00FF00u, BLUE = 0xFF0000u;

// A view that fills its frame with one colour and counts the touches it
// was handed.
class Patch : public qcs::ui::View {
public:
    explicit Patch(uint32_t argb) { setBackgroundColor(argb); }
    void touchesBegan(const qcs::ui::Touch&) override { ++began; }
    void touchesEnded(const qcs::ui::Touch&) override { ++ended; }
    int began = 0, ended = 0;
};

class PageOrderOnWpe : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(WpePageBackend::isAvailable(why)) << "the web engine does not start here: " << why;
        WebViewBackend::setFactory([] { return lang::Ptr<WebViewBackend>(new WpePageBackend()); });
        qcs::ui::KeyWindow::set(window);
        gr::gles2::GL_StateCache::reset();
        context = gr::gles2::GL_Context::create(W, H, 0, nullptr);
    }
    void TearDown() override {
        page = nullptr;
        until([] { return false; }, 0.05);
        qcs::ui::KeyWindow::set(nullptr);
        WebViewBackend::setFactory(nullptr);
    }
    bool until(const std::function<bool()>& done, double seconds = 20) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() >= end) return false;
            loop.turn(false);
            WpePageBackend::pump();
            testing_support::pumpFrames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    testing_support::Picture screen() {
        context->clear(0xFF000000, true, true, false);
        window->render(context.get());
        context->flush();
        context->captureScreen(dir.file("screen.png"));
        return testing_support::readPng(dir.file("screen.png"));
    }
    std::string inPage(const std::string& script) { return page->evaluateScript(script).value_or("<none>"); }
    // A green page over the whole window that counts the touches it gets.
    void showPage() {
        page = new WpePageBackend();
        page->createView({0, 0, W, H}, false);
        page->setAlpha(1, 0);
        page->loadHTMLString("<html><body style='margin:0;background:#00ff00;width:320px;height:240px'>"
                             "<script>var touched = 0; document.addEventListener('touchstart', function () {"
                             " ++touched; });</script></body></html>",
                             "about:blank");
        ASSERT_TRUE(until([&] {
            return page->getFramesReceived() > 0 && (screen().at(W - 20, H - 20) & 0xFFFFFF) == GREEN;
        })) << "the page never showed";
    }
    void tap(float x, float y) {
        window->touchDown(4, x, y);
        until([] { return false; }, 0.03);
        window->touchUp(4, x, y);
    }

    framework::MainLoop loop;
    testing_support::HeadlessGL gl{W, H};
    lang::Ptr<gr::gles2::GL_Context> context;
    std::shared_ptr<qcs::ui::Window> window = std::make_shared<qcs::ui::Window>(qcs::ui::Rect{0, 0, W, H});
    testing_support::TempDir dir;
    lang::Ptr<WpePageBackend> page;
};

TEST_F(PageOrderOnWpe, AViewAboveAPageCoversItAndTakesItsTouchesAViewBelowDoesNot) {
    auto below = std::make_shared<Patch>(0xFFFF0000u);  // red, the whole window
    below->setFrame({0, 0, W, H});
    window->addSubview(below);
    showPage();
    auto above = std::make_shared<Patch>(0xFF0000FFu);  // blue, the top-left corner
    above->setFrame({0, 0, 100, 80});
    window->addSubview(above);

    const testing_support::Picture shot = screen();
    EXPECT_EQ(shot.at(50, 40) & 0xFFFFFF, BLUE) << "the view shown after the page lies over it";
    EXPECT_EQ(shot.at(200, 160) & 0xFFFFFF, GREEN) << "the page lies over the view shown before it";

    // A touch on the view above is its own: the page hears nothing.
    tap(50, 40);
    EXPECT_EQ(above->began, 1);
    EXPECT_EQ(above->ended, 1);
    until([] { return false; }, 0.2);
    EXPECT_EQ(inPage("String(touched)"), "0") << "the page under the view got its touch";
    // Beside it the page has the touch, not the view under the page.
    tap(200, 160);
    ASSERT_TRUE(until([&] { return inPage("String(touched)") == "1"; })) << "the page never got its touch";
    EXPECT_EQ(below->began, 0) << "a view under the page took its touch";

    // Brought to the front the page goes over both.
    page->bringToFront();
    EXPECT_EQ(screen().at(50, 40) & 0xFFFFFF, GREEN) << "the page came to the front";
    tap(50, 40);
    ASSERT_TRUE(until([&] { return inPage("String(touched)") == "2"; }));
    EXPECT_EQ(above->began, 1);

    // Out of the view tree it draws and takes nothing: the views show again.
    page->removeFromSuperview();
    EXPECT_EQ(qcs::ui::PageView::of(*window, page.get()), nullptr);
    const testing_support::Picture after = screen();
    EXPECT_EQ(after.at(50, 40) & 0xFFFFFF, BLUE);
    EXPECT_EQ(after.at(200, 160) & 0xFFFFFF, RED);
    tap(200, 160);
    EXPECT_EQ(below->began, 1);
}

TEST_F(PageOrderOnWpe, APageThatGoesLeavesNoViewBehind) {
    showPage();
    ASSERT_NE(qcs::ui::PageView::of(*window, page.get()), nullptr);
    std::weak_ptr<qcs::ui::View> view = qcs::ui::PageView::of(*window, page.get())->shared_from_this();
    page = nullptr;  // released while in the view tree
    EXPECT_TRUE(view.expired()) << "the page's view stayed in the window";
    EXPECT_EQ(screen().at(160, 120) & 0xFFFFFF, 0x000000u);
    EXPECT_FALSE(window->takesTouchAt(160, 120));
}

}  // namespace page_order
