// The in-app browser on scripted pages: where its loads go, which requests
// stay inside and which leave through the launcher, the busy indicator over
// overlapping loads, the error alert, the share sheet and the dismissal asked
// for while it appears; and the one browser the manager's links reuse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cloud/ads/EmbeddedBrowser.h"
#include "cloud/ads/HVTBrowserController.h"
#include "cloud/ads/HVTWebViewController.h"
#include "engine/lang/Ptr.h"
#include "engine/pf/RecordingUrlOpener.h"
#include "engine/pf/UrlOpener.h"
#include "engine/pf/webview/ScriptedPageBackend.h"
#include "testing/EventPump.h"

namespace {

using qcs::ads::HVTBrowserController;
using pf::ScriptedPageBackend;
using testing_support::pumpFrames;
using Nav = pf::WebViewBackend::NavigationType;

class BrowserTest : public ::testing::Test {
protected:
    BrowserTest() {
        qcs::ads::HVTWebViewController::setMainScreenSize(qcs::ads::HVTWebViewController::Size{480, 320});
        HVTBrowserController::setClipboard([this](const std::string& text) { copied.push_back(text); });
        opener = new pf::RecordingUrlOpener();
        pf::UrlOpener::set(opener);
        browser = new HVTBrowserController([this] { ++hidden; });
    }
    ~BrowserTest() override {
        browser = nullptr;
        pumpFrames(60);
        pf::UrlOpener::set(nullptr);
        HVTBrowserController::setClipboard(nullptr);
        qcs::ads::HVTWebViewController::setMainScreenSize(std::nullopt);
    }
    ScriptedPageBackend* page() const { return static_cast<ScriptedPageBackend*>(browser->getBackend()); }

    ScriptedPageBackend::Scope pages;
    lang::Ptr<pf::RecordingUrlOpener> opener;
    lang::Ptr<HVTBrowserController> browser;
    std::vector<std::string> copied;
    int hidden = 0;
};

TEST_F(BrowserTest, WebPagesStayInsideOtherSchemesLeaveThroughTheLauncher) {
    browser->load("example.test/page?x=1");
    EXPECT_EQ(page()->getLoads(), std::vector<std::string>{"load http://example.test/page?x=1"});
    browser->present();
    pumpFrames(30);
    ASSERT_TRUE(browser->isVisible());
    struct Case {
        const char* url;
        bool loads;       // the page loads it
        bool leaves;      // handed to the system, the browser closes
    };
    const Case cases[] = {
        {"https://example.test/next", true, false},
        {"HTTP://example.test/upper", true, false},
        // Not opened by the system, and never loaded.
        {"javascript:alert(1)", false, false},
        {"file:///etc/passwd", false, false},
        {"data:text/html,<b>x</b>", false, false},
        {"about:blank", false, false},
        {"mailto:someone@example.test", false, true},
    };
    for (const Case& c : cases) {
        opener->opened.clear();
        EXPECT_EQ(page()->request(c.url, Nav::NAVIGATION_LINK_CLICKED), c.loads) << c.url;
        EXPECT_EQ(opener->opened, c.leaves ? std::vector<std::string>{c.url} : std::vector<std::string>{}) << c.url;
    }
    pumpFrames(30);
    EXPECT_FALSE(browser->isVisible());
    EXPECT_EQ(hidden, 1);
}

TEST_F(BrowserTest, OnlyWebPagesAreLoaded) {
    for (const char* url : {"javascript:alert(document.cookie)", "file:///etc/passwd", "data:text/html,x",
                            "JavaScript:alert(1)"}) {
        browser->load(url);
        EXPECT_TRUE(page()->getLoads().empty()) << url;
        EXPECT_EQ(browser->getPendingLoads(), 0) << url;
    }
    browser->load("example.test/ok");
    EXPECT_EQ(page()->getLoads(), std::vector<std::string>{"load http://example.test/ok"});
}

TEST_F(BrowserTest, TheBusyIndicatorRunsWhileAnyLoadIsPending) {
    browser->load("https://example.test/a");
    EXPECT_TRUE(browser->isSpinnerRunning());
    EXPECT_TRUE(page()->navigateByScript("https://example.test/frame"));
    EXPECT_EQ(browser->getPendingLoads(), 2);
    page()->finishLoad("");
    EXPECT_TRUE(browser->isSpinnerRunning());
    page()->failLoad("NSURLErrorDomain", -999);
    EXPECT_FALSE(browser->isSpinnerRunning());
    page()->finishLoad("");  // never below 0
    EXPECT_EQ(browser->getPendingLoads(), 0);
    EXPECT_FALSE(browser->getErrorAlert());  // a cancelled load shows nothing
}

TEST_F(BrowserTest, LoadErrorsShowOneAlertAtATime) {
    browser->load("https://example.test/a");
    page()->failLoad("WebKitErrorDomain", 102);
    EXPECT_FALSE(browser->getErrorAlert());
    page()->failLoad("NSURLErrorDomain", -1003);
    ASSERT_TRUE(browser->getErrorAlert());
    const std::string first = *browser->getErrorAlert();
    page()->failLoad("NSURLErrorDomain", -1009);
    EXPECT_EQ(*browser->getErrorAlert(), first);
    browser->closeErrorAlert();
    page()->failLoad("NSURLErrorDomain", -1009);
    EXPECT_NE(*browser->getErrorAlert(), first);
}

TEST_F(BrowserTest, TheShareSheetSharesTheTextGivenToLoad) {
    browser->load("example.test/deal");
    page()->setPageURL("http://example.test/elsewhere");
    browser->actionTapped();
    ASSERT_TRUE(browser->isShareSheetShown());
    browser->shareSheetDismissed(1);
    EXPECT_EQ(copied, std::vector<std::string>{"example.test/deal"});
    EXPECT_FALSE(browser->isShareSheetShown());
    browser->actionTapped();
    browser->shareSheetDismissed(-1);  // a tap outside
    EXPECT_TRUE(opener->opened.empty());
    browser->load("https://example.test/deal");
    browser->actionTapped();
    browser->shareSheetDismissed(0);
    EXPECT_EQ(opener->opened, std::vector<std::string>{"https://example.test/deal"});
}

TEST_F(BrowserTest, CloseWhileAppearingDismissesRightAfterAndTheLayout) {
    browser->present();
    pumpFrames(5);
    browser->closeTapped();
    EXPECT_EQ(hidden, 0);
    pumpFrames(60);
    EXPECT_FALSE(browser->isVisible());
    EXPECT_FALSE(page()->isInViewTree());
    EXPECT_EQ(hidden, 1);

    const HVTBrowserController::Layout l = browser->doLayout();
    EXPECT_EQ(l.toolbar, (pf::WebViewBackend::Frame{0, 0, 480, 44}));
    EXPECT_EQ(l.webView, (pf::WebViewBackend::Frame{0, 44, 480, 276}));
    EXPECT_EQ(l.close.x, 15);
    EXPECT_EQ(l.share.x, 435);
    EXPECT_EQ(l.forward.x, 390);
    EXPECT_EQ(l.back.x, 345);
    EXPECT_EQ(l.refresh.x, 300);
    EXPECT_EQ(l.spinner.x, 260);
}

TEST_F(BrowserTest, TheManagersOpenerKeepsOneBrowserForEveryLink) {
    auto open = qcs::ads::EmbeddedBrowser::opener();
    const size_t before = pages.pages().size();
    EXPECT_TRUE(open("https://example.test/one"));
    pumpFrames(60);
    EXPECT_TRUE(open("https://example.test/two"));
    ASSERT_EQ(pages.pages().size(), before + 1);
    EXPECT_EQ(pages.last()->getLoads(),
              (std::vector<std::string>{"load https://example.test/one", "load https://example.test/two"}));
    EXPECT_TRUE(pages.last()->isInViewTree());
}

}  // namespace
