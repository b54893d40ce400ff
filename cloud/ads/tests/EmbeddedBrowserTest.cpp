// The in-app browser on scripted pages: where its loads go, which requests
// stay inside and which leave through the launcher, the busy indicator over
// overlapping loads, the error alert, the share sheet and the dismissal asked
// for while it appears; its views in the key window, tapped as a player
// taps them; and the one browser the manager's links reuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "cloud/ads/EmbeddedBrowser.h"
#include "cloud/ads/HVTBrowserController.h"
#include "cloud/ads/AdsUtils.h"
#include "cloud/ads/HVTWebViewController.h"
#include "cloud/ads/HVTWebViewControllerDelegate.h"
#include "cloud/loginui/Button.h"
#include "cloud/loginui/KeyWindow.h"
#include "cloud/loginui/Label.h"
#include "cloud/loginui/LoginUILanguage.h"
#include "cloud/loginui/PageView.h"
#include "cloud/loginui/Window.h"
#include "engine/io/AppFolders.h"
#include "engine/lang/Ptr.h"
#include "engine/pf/RecordingUrlOpener.h"
#include "engine/pf/UrlOpener.h"
#include "engine/pf/webview/ScriptedPageBackend.h"
#include "testing/EventPump.h"
#include "testing/TempDir.h"

namespace {

using qcs::ads::HVTBrowserController;
using pf::ScriptedPageBackend;
using testing_support::pumpFrames;
using Nav = pf::WebViewBackend::NavigationType;

// Puts stand-alone parts where the browser reaches outside itself: a key window, a scripted page
// backend, a recording opener for links and a clipboard that writes to a vector. These are
// process-wide settings, so the destructor takes each of them back. Time passes only when a test
// pumps frames, which makes the moments during an animation testable.
class BrowserTest : public ::testing::Test {
protected:
    BrowserTest() {
        // The same 480 by 320 as the window below; the frames and touch points in the tests are
        // worked out from it.
        qcs::ads::HVTWebViewController::setMainScreenSize(qcs::ads::HVTWebViewController::Size{480, 320});
        qcs::ui::KeyWindow::set(window);
        HVTBrowserController::setClipboard([this](const std::string& text) { copied.push_back(text); });
        opener = new pf::RecordingUrlOpener();
        pf::UrlOpener::set(opener);
        // The callback counts how often the browser reports that it is gone. Tests compare it with
        // 1 to catch a missing report as well as a double one.
        browser = new HVTBrowserController([this] { ++hidden; });
    }
    ~BrowserTest() override {
        // The browser goes first, and the frames let whatever it left running end while the
        // window, the opener and the clipboard are still there.
        browser = nullptr;
        pumpFrames(60);
        pf::UrlOpener::set(nullptr);
        HVTBrowserController::setClipboard(nullptr);
        qcs::ads::AdsUtils::setInterfaceIdiomIsIpad(false);
        qcs::ui::KeyWindow::set(nullptr);
        qcs::ads::HVTWebViewController::setMainScreenSize(std::nullopt);
    }
    // The 30 frames let the appearance finish, so the tests that use this start with a browser at
    // rest.
    void showBrowser() {
        browser->load("https://example.test/deal");
        browser->present();
        pumpFrames(30);
        ASSERT_TRUE(browser->isVisible());
    }
    // A player's tap in the middle of the named view of the browser.
    void tap(const std::string& name) {
        // The middle is taken in the view's own coordinates and converted to the window's. The
        // touch then goes through the window and not straight to the view, so a disabled button or
        // one under another view behaves as it does for a player.
        qcs::ui::View* view = browser->findView(name);
        ASSERT_NE(view, nullptr) << name;
        const qcs::ui::Point at = view->toWindow({view->frame().width / 2, view->frame().height / 2});
        tapAt(at.x, at.y);
    }
    // Down and up carry the same touch id, which makes them one tap.
    void tapAt(float x, float y) {
        window->touchDown(7, x, y);
        window->touchUp(7, x, y);
    }
    // Null if there is no such view or if it is not a button.
    qcs::ui::Button* button(const std::string& name) { return dynamic_cast<qcs::ui::Button*>(browser->findView(name)); }
    // A view counts as shown if it exists, is marked visible and has a parent; a view kept after
    // its removal from the window fails the last test.
    bool shown(const std::string& name) {
        qcs::ui::View* view = browser->findView(name);
        return view != nullptr && view->isVisible() && view->superview() != nullptr;
    }
    // The cast holds because the pages scope is a member: it is in place before the constructor
    // body makes the browser, so the backend is a scripted one.
    ScriptedPageBackend* page() const { return static_cast<ScriptedPageBackend*>(browser->getBackend()); }

    // Initialized before the constructor body runs, which hands it to KeyWindow.
    std::shared_ptr<qcs::ui::Window> window = std::make_shared<qcs::ui::Window>(qcs::ui::Rect{0, 0, 480, 320});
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
    // A request has three possible ends: loaded by the page, handed to the system, or dropped by
    // both.
    struct Case {
        const char* url;
        bool loads;       // the page loads it
        bool leaves;      // handed to the system, the browser closes
    };
    // The scheme is compared without regard to case. The mailto link stands last because it closes
    // the browser, and the earlier cases need it open.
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
        // request() returns whether the page may go on with the load. The opener's list is emptied
        // before each case, so it shows this link alone.
        EXPECT_EQ(page()->request(c.url, Nav::NAVIGATION_LINK_CLICKED), c.loads) << c.url;
        EXPECT_EQ(opener->opened, c.leaves ? std::vector<std::string>{c.url} : std::vector<std::string>{}) << c.url;
    }
    // The dismissal caused by the mailto link is animated and needs frames to end; it is reported
    // once.
    pumpFrames(30);
    EXPECT_FALSE(browser->isVisible());
    EXPECT_EQ(hidden, 1);
}

TEST_F(BrowserTest, OnlyWebPagesAreLoaded) {
    // Here the text goes in through load() and not as a request of the page, so this entrance has
    // to apply the scheme rule as well, again without regard to case.
    for (const char* url : {"javascript:alert(document.cookie)", "file:///etc/passwd", "data:text/html,x",
                            "JavaScript:alert(1)"}) {
        browser->load(url);
        EXPECT_TRUE(page()->getLoads().empty()) << url;
        // A refused address must not raise the count of pending loads, or the busy indicator would
        // wait for a load that never ends.
        EXPECT_EQ(browser->getPendingLoads(), 0) << url;
    }
    browser->load("example.test/ok");
    EXPECT_EQ(page()->getLoads(), std::vector<std::string>{"load http://example.test/ok"});
}

TEST_F(BrowserTest, TheBusyIndicatorRunsWhileAnyLoadIsPending) {
    browser->load("https://example.test/a");
    EXPECT_TRUE(browser->isSpinnerRunning());
    // A frame loading inside the page adds to the count: 1 from load(), 2 with the frame. The
    // finished load brings it to 1 and the cancelled one to 0, so failures count down like
    // successes.
    EXPECT_TRUE(page()->navigateByScript("https://example.test/frame"));
    EXPECT_EQ(browser->getPendingLoads(), 2);
    page()->finishLoad("");
    EXPECT_TRUE(browser->isSpinnerRunning());
    page()->failLoad("NSURLErrorDomain", -999);
    EXPECT_FALSE(browser->isSpinnerRunning());
    // One report more than there were loads. If the count went to -1, the next load would bring it
    // to 0 and the indicator would stay off.
    page()->finishLoad("");  // never below 0
    EXPECT_EQ(browser->getPendingLoads(), 0);
    EXPECT_FALSE(browser->getErrorAlert());  // a cancelled load shows nothing
}

TEST_F(BrowserTest, LoadErrorsShowOneAlertAtATime) {
    browser->load("https://example.test/a");
    // Code 102 of this domain is a load interrupted by a policy change, which is no error to the
    // player.
    page()->failLoad("WebKitErrorDomain", 102);
    EXPECT_FALSE(browser->getErrorAlert());
    page()->failLoad("NSURLErrorDomain", -1003);
    ASSERT_TRUE(browser->getErrorAlert());
    // A copy, since the browser's own text changes below.
    const std::string first = *browser->getErrorAlert();
    // While an alert is open, a further error is dropped: it neither replaces the text nor waits
    // in a queue, and it takes a new failure after closing to show the next one.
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
    // The argument is the button's index: 0 opens the link in the system, 1 copies it, and -1
    // stands for no choice and does nothing.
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
    // Five frames are too few for the appearance to end, so the close request arrives in the
    // middle of it. It is remembered and carried out once the browser has appeared; until then
    // nothing is reported.
    pumpFrames(5);
    browser->closeTapped();
    EXPECT_EQ(hidden, 0);
    pumpFrames(60);
    EXPECT_FALSE(browser->isVisible());
    EXPECT_FALSE(page()->isInViewTree());
    EXPECT_EQ(hidden, 1);

    // The toolbar takes 44 of the 320 points of height and leaves 276 to the page. Close sits 15
    // from the left. The other buttons are placed from the right edge in steps of 45: 480 - 45 =
    // 435, then 390, 345 and 300. The indicator is 40 further left, at 260.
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
    // The fixture's browser has a page already, so the test looks at the increase: the first link
    // adds one page, the second none.
    const size_t before = pages.pages().size();
    EXPECT_TRUE(open("https://example.test/one"));
    // The first presentation is over when the second link comes, so it meets a browser that is
    // open and at rest.
    pumpFrames(60);
    EXPECT_TRUE(open("https://example.test/two"));
    ASSERT_EQ(pages.pages().size(), before + 1);
    // The newest page got both loads in order, which shows that the second link went to the same
    // browser.
    EXPECT_EQ(pages.last()->getLoads(),
              (std::vector<std::string>{"load https://example.test/one", "load https://example.test/two"}));
    EXPECT_TRUE(pages.last()->isInViewTree());
}


TEST_F(BrowserTest, ItsViewsAreTheKeyWindowsWhilePresentedAndTakeEveryTouch) {
    // Before presenting, the window must leave its touches to the game, although a browser object
    // exists.
    EXPECT_FALSE(window->takesTouchAt(240, 200));
    EXPECT_FALSE(HVTBrowserController::coversScreen());
    showBrowser();
    ASSERT_NE(browser->getChrome(), nullptr);
    EXPECT_EQ(browser->getChrome()->superview(), window.get());
    {
        // The window's order, bottom to top: the cover, the page, the toolbar.
        const auto& subs = window->subviews();
        // The index of a view among the window's children; a higher one lies further on top. A
        // view that is not there gets the index past the end, which is why the page is checked for
        // null first.
        auto place = [&subs](const qcs::ui::View* v) {
            return std::find_if(subs.begin(), subs.end(), [v](const auto& s) { return s.get() == v; }) - subs.begin();
        };
        const qcs::ui::View* pageView = qcs::ui::PageView::of(*window, page());
        ASSERT_NE(pageView, nullptr) << "the browser's page lies in the key window";
        EXPECT_LT(place(window->find("ads_browser_cover")), place(pageView)) << "the cover lies under the page";
        EXPECT_LT(place(pageView), place(browser->getChrome())) << "the page never covers the toolbar";
    }
    EXPECT_TRUE(HVTBrowserController::coversScreen());
    qcs::ui::View* toolbar = browser->findView("ads_browser_toolbar");
    ASSERT_NE(toolbar, nullptr);
    EXPECT_EQ(toolbar->frame(), (qcs::ui::Rect{0, 0, 480, 44}));
    EXPECT_EQ(toolbar->backgroundColor(), 0xFF000000u);
    const HVTBrowserController::Layout l = browser->doLayout();
    // The view names differ from the layout's: ads_browser_back is the close button, and the step
    // back in the page's history is ads_browser_backward.
    const struct {
        const char* name;
        pf::WebViewBackend::Frame frame;
    } buttons[] = {{"ads_browser_back", l.close},           {"ads_browser_refresh", l.refresh},
                   {"ads_browser_backward", l.back},        {"ads_browser_forward", l.forward},
                   {"ads_browser_open_in_browser", l.share}, {"ads_browser_spinner", l.spinner}};
    for (const auto& b : buttons) {
        qcs::ui::View* view = browser->findView(b.name);
        ASSERT_NE(view, nullptr) << b.name;
        EXPECT_EQ(view->frame(), (qcs::ui::Rect{b.frame.x, b.frame.y, b.frame.width, b.frame.height})) << b.name;
    }
    // The page below the toolbar is the browser's too: the game has no touch there.
    EXPECT_EQ(page()->getFrame(), l.webView);
    // One point on the page, one on the toolbar and one close to the bottom left corner: the whole
    // screen is taken, not just the places with buttons.
    for (auto [x, y] : {std::pair{240.0f, 200.0f}, std::pair{240.0f, 20.0f}, std::pair{2.0f, 318.0f}})
        EXPECT_TRUE(window->takesTouchAt(x, y)) << x << "," << y;

    tap("ads_browser_back");  // the close button
    pumpFrames(30);
    EXPECT_EQ(hidden, 1);
    // The cover, the page and the toolbar are separate children of the window, so each has to be
    // removed for the game to get its touches back.
    EXPECT_TRUE(window->subviews().empty()) << "nothing of the browser is left in the window";
    EXPECT_FALSE(window->takesTouchAt(240, 200));
    EXPECT_FALSE(HVTBrowserController::coversScreen());
}

// Each case sets what the page can do, lets the page report so that the toolbar is updated, and
// taps both buttons. The scripted page notes each step it is asked for.
TEST_F(BrowserTest, BackAndForwardAreEnabledAsThePageCanGoAndTheirTapsGoThere) {
    showBrowser();
    struct Case {
        bool canBack, canForward;
        std::vector<std::string> loadsAfterTaps;  // after tapping back, then forward
    };
    const Case cases[] = {
        {false, false, {}},
        {true, false, {"back"}},
        {false, true, {"forward"}},
        {true, true, {"back", "forward"}},
    };
    for (const Case& c : cases) {
        page()->setHistory(c.canBack, c.canForward);
        page()->finishLoad("");  // the toolbar follows the page at each of its reports
        EXPECT_EQ(button("ads_browser_backward")->isEnabled(), c.canBack);
        EXPECT_EQ(button("ads_browser_forward")->isEnabled(), c.canForward);
        // The page keeps its log over all cases, so only the entries added after this point belong
        // to the taps. A disabled button adds none: with canBack false and canForward true the
        // tail is just forward.
        const size_t before = page()->getLoads().size();
        tap("ads_browser_backward");
        tap("ads_browser_forward");
        const std::vector<std::string> loads(page()->getLoads().begin() + long(before), page()->getLoads().end());
        EXPECT_EQ(loads, c.loadsAfterTaps) << c.canBack << c.canForward;
    }
    // A step back is a request of the page like any other: it counts as a load.
    page()->setHistory(true, false);
    page()->finishLoad("");
    // The load must be allowed and counted, and the indicator runs until the page reports its end.
    EXPECT_TRUE(page()->request("https://example.test/before", Nav::NAVIGATION_BACK_FORWARD));
    EXPECT_TRUE(shown("ads_browser_spinner"));
    page()->finishLoad("");
    EXPECT_FALSE(shown("ads_browser_spinner"));

    // Reloading starts the indicator at the tap itself, before the page reports anything.
    tap("ads_browser_refresh");
    EXPECT_EQ(page()->getLoads().back(), "reload");
    EXPECT_TRUE(shown("ads_browser_spinner"));
}

TEST_F(BrowserTest, TheErrorAlertSaysWhatFailedAndItsOKClosesIt) {
    showBrowser();
    struct Case {
        const char* domain;
        int code;
        const char* message;  // null: no alert
    };
    // The known codes have a text of their own; other failures, such as -1 or the 101 of WebKit,
    // share the general one. The two cases without a message must not open an alert.
    const Case cases[] = {
        {"NSURLErrorDomain", -1004, "Could not connect to the server."},
        {"NSURLErrorDomain", -1001, "The request timed out."},
        {"NSURLErrorDomain", -1202, "The certificate for this server is invalid."},
        {"NSURLErrorDomain", -1, "The page could not be loaded."},
        {"NSURLErrorDomain", -999, nullptr},  // cancelled
        {"WebKitErrorDomain", 102, nullptr},  // interrupted by a policy change
        {"WebKitErrorDomain", 101, "The page could not be loaded."},
    };
    for (const Case& c : cases) {
        page()->failLoad(c.domain, c.code);
        EXPECT_EQ(shown("ads_browser_alert"), c.message != nullptr) << c.domain << " " << c.code;
        // Without an alert there is nothing to read or to close.
        if (!c.message) continue;
        EXPECT_EQ(browser->getErrorAlert().value_or(""), c.message);
        auto* text = dynamic_cast<qcs::ui::Label*>(browser->findView("ads_browser_alert_message"));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->text(), c.message);
        EXPECT_EQ(button("ads_browser_alert_ok")->titleLabel().text(), "OK");
        // The alert takes every touch: the toolbar's buttons wait.
        tap("ads_browser_back");
        EXPECT_TRUE(browser->isVisible());
        // Closing the alert here also lets the next case show its own, as one alert at a time is
        // the rule.
        tap("ads_browser_alert_ok");
        EXPECT_FALSE(shown("ads_browser_alert"));
        EXPECT_FALSE(browser->getErrorAlert());
    }
}

// Runs the sheet by taps and compares where the link went: to the opener, to the clipboard or
// nowhere. The phone has a Cancel button as its third, index 2; the tablet has none and is closed
// by a tap elsewhere.
TEST_F(BrowserTest, TheShareSheetsButtonsAsTapped) {
    struct Case {
        bool pad;
        const char* tapped;  // a view name; null: a tap outside the sheet's buttons
        std::vector<std::string> opened, copied;
        bool sheetStays;
    };
    const Case cases[] = {
        {false, "ads_browser_sheet_0", {"https://example.test/deal"}, {}, false},
        {false, "ads_browser_sheet_1", {}, {"https://example.test/deal"}, false},
        {false, "ads_browser_sheet_2", {}, {}, false},
        {false, nullptr, {}, {}, true},  // a phone's sheet stays until a button is tapped
        {true, nullptr, {}, {}, false},  // a tablet's goes, selecting nothing
    };
    for (const Case& c : cases) {
        qcs::ads::AdsUtils::setInterfaceIdiomIsIpad(c.pad);
        // A new browser for each case, because one case leaves its sheet open. It has no callback,
        // so these browsers don't add to the hidden count.
        browser = new HVTBrowserController(nullptr);
        browser->load("https://example.test/deal");
        browser->present();
        pumpFrames(30);
        // Both lists belong to the fixture and would otherwise still hold the previous case's
        // link.
        opener->opened.clear();
        copied.clear();
        tap("ads_browser_open_in_browser");
        ASSERT_TRUE(shown("ads_browser_sheet"));
        std::vector<std::string> titles;
        // The cast relies on the sheet's children all being buttons.
        for (const auto& b : browser->findView("ads_browser_sheet")->subviews())
            titles.push_back(static_cast<qcs::ui::Button&>(*b).titleLabel().text());
        const std::vector<std::string> expected =
            c.pad ? std::vector<std::string>{"Open in Safari", "Copy link"}
                  : std::vector<std::string>{"Open in Safari", "Copy link", "Cancel"};
        EXPECT_EQ(titles, expected);
        if (c.tapped)
            tap(c.tapped);
        else
            tapAt(240, 60);
        EXPECT_EQ(opener->opened, c.opened) << (c.tapped ? c.tapped : "outside");
        EXPECT_EQ(copied, c.copied) << (c.tapped ? c.tapped : "outside");
        EXPECT_EQ(shown("ads_browser_sheet"), c.sheetStays);
        // The controller's own answer must agree with what is in the window.
        EXPECT_EQ(browser->isShareSheetShown(), c.sheetStays);
    }
}

// The sheet and the error alert speak the language the game chose for the
// cloud's views.
TEST_F(BrowserTest, TheSheetAndTheAlertSpeakTheChosenLanguage) {
    testing_support::TempDir bundle;
    // The bundle root and the language are process-wide, so both are put back at the end of the
    // test.
    const std::string saved = io::getBundleRoot();
    std::filesystem::create_directories(bundle.path() + "/halverndata/de.lproj");
    testing_support::writeFile(bundle.path() + "/halverndata/de.lproj/Localizable.json",
                               R"({"quilm_ads_browser_open": "Im Browser \u00f6ffnen", "quilm_ads_browser_copy_link": )"
                               R"("Link kopieren", "quilm_ads_browser_cancel": "Abbrechen", )"
                               R"("quilm_ads_browser_error": "Fehler", "quilm_ads_browser_ok": "OK"})");
    // The order matters: first the folder, then a reset that drops the language state from before,
    // then the choice. Both come before the browser is shown, so its views find the German texts.
    io::setBundleRoot(bundle.path() + "/");
    qcs::loginui_detail::resetLoginUILanguage();
    qcs::setLoginUILanguage("de");
    showBrowser();
    tap("ads_browser_open_in_browser");
    ASSERT_TRUE(shown("ads_browser_sheet"));
    std::vector<std::string> titles;
    for (const auto& b : browser->findView("ads_browser_sheet")->subviews())
        titles.push_back(static_cast<qcs::ui::Button&>(*b).titleLabel().text());
    // The literal is split after the two bytes of the letter because a hex escape takes all hex
    // digits that follow, and the f would be read as part of it.
    EXPECT_EQ(titles, (std::vector<std::string>{"Im Browser \xc3\xb6""ffnen", "Link kopieren", "Abbrechen"}));
    // Cancel closes the sheet without opening or copying anything, so the alert comes up alone.
    tap("ads_browser_sheet_2");
    page()->failLoad("NSURLErrorDomain", -1003);
    pumpFrames(2);
    ASSERT_TRUE(shown("ads_browser_alert"));
    bool german = false;
    // The alert view holds a box as its first child, and the labels are in that box. The title has
    // no name to look it up by here, so all labels are searched for its text.
    for (const auto& part : browser->findView("ads_browser_alert")->subviews().front()->subviews())
        if (auto* label = dynamic_cast<qcs::ui::Label*>(part.get())) german = german || label->text() == "Fehler";
    EXPECT_TRUE(german) << "the alert's title is not German";
    qcs::loginui_detail::resetLoginUILanguage();
    io::setBundleRoot(saved);
}

TEST_F(BrowserTest, AnAdUnderTheBrowserTakesNoneOfItsTaps) {
    // The reports of the ad don't matter here, so they do nothing. The object is declared before
    // the ad and so outlives it.
    struct : qcs::ads::HVTWebViewControllerDelegate {
        void onWebViewHidden() override {}
        void onWebViewExpanded() override {}
        void onWebViewCollapsed() override {}
        void onWebViewLinkClicked(const std::string&) override {}
        void onQuilmTrackEvent(const std::string&, const std::string&) override {}
        void onWebViewPageLoaded(bool) override {}
    } reports;
    lang::Ptr<qcs::ads::HVTWebViewController> ad(new qcs::ads::HVTWebViewController(&reports));
    ad->loadHTML("<p>ad</p>");
    // The ad was made after the fixture's browser, so its page is the newest one.
    pages.last()->finishLoad("");
    ad->present();
    pumpFrames(60);
    // The upper right corner is a point the ad takes while nothing lies over it. The same point is
    // tried again under the browser and after it.
    ASSERT_TRUE(ad->takesTouchAt(460, 20));
    browser = new HVTBrowserController(nullptr);
    browser->load("https://example.test/");
    browser->present();
    // No frame has been pumped since present(): the browser has to take the touches from the start
    // of its appearance, not from its end.
    EXPECT_FALSE(ad->takesTouchAt(460, 20)) << "the browser lies over the ad";
    EXPECT_FALSE(ad->takesTouchAt(240, 200));
    // The browser is still appearing, so the close is carried out after that; the frames cover
    // both animations.
    browser->closeTapped();
    pumpFrames(60);
    EXPECT_TRUE(ad->takesTouchAt(460, 20));
    // The ad is taken down while its delegate and the window are still there.
    ad->dismiss(false);
    pumpFrames(60);
}

}  // namespace
