// The rich-media view on scripted pages: the page each kind of content
// makes, the reports of the page's events, tracking links, the display
// limit; and an image ad from the local cloud through the ads manager.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cloud/ads/ConversionTracker.h"
#include "cloud/ads/HVTWebViewController.h"
#include "cloud/ads/Manager.h"
#include "cloud/ads/RichMediaView.h"
#include "cloud/ads/ViewListener.h"
#include "cloud/ads/WrapHtml.h"
#include "cloud/ads/tests/AdsTestSupport.h"
#include "engine/pf/webview/ScriptedPageBackend.h"
#include "testing/EventPump.h"
#include "testing/LogCapture.h"

namespace {

namespace vs = qcs::ads;
using pf::ScriptedPageBackend;
using testing_support::pumpFrames;
using vs::RichMediaView;
using vs::View;

// Writes most callbacks as lines of one list, so that tests can compare the order of reports of
// different kinds. The two progress callbacks are left out.
struct Reports : vs::ViewListener {
    // In the tests below, 3 follows a finished load, 4 a failed one, 1 a show, 2 an expansion and
    // 0 a hide.
    void onStateChanged(View*, int32_t state) override { log.push_back("state " + std::to_string(state)); }
    void onSizeChanged(View*, int32_t w, int32_t h) override {
        log.push_back("size " + std::to_string(w) + "x" + std::to_string(h));
    }
    void trackLink(View*, const std::string& id) override { log.push_back("link-track " + id); }
    void trackLinkProgress(View*, int32_t, const std::string&) override {}
    void trackImpression(View*, const std::string& id) override { log.push_back("impression " + id); }
    void trackVideoProgress(View*, int32_t, const std::string&) override {}
    void track3rdParty(View*, const std::string& url) override { log.push_back("3rd " + url); }
    // The cast holds because each view given this listener is a RichMediaView. The line also notes
    // whether the web view is still in the view tree at this moment, which shows whether an ad was
    // dismissed before its link opened; a view without a web view counts as off screen.
    void openLink(View* view, const std::string& url, bool embeddable) override {
        auto* rich = static_cast<RichMediaView*>(view);
        const bool shown = rich->getWebView() && rich->getWebView()->getController().getBackend()->isInViewTree();
        log.push_back("open " + url + (embeddable ? " embeddable" : "") + (shown ? " on screen" : " off screen"));
    }
    std::vector<std::string> log;
};

// Runs the view on scripted pages: load() hands a page to the backend, and nothing more happens to
// it until the test itself calls finishLoad, failLoad, clickLink or request on page(). What the
// view makes of that ends up in `reports`.
class RichMediaViewTest : public ::testing::Test {
protected:
    // A fixed screen size keeps the results independent of the machine; the destructor clears it
    // again.
    RichMediaViewTest() { vs::HVTWebViewController::setMainScreenSize(vs::HVTWebViewController::Size{480, 320}); }
    ~RichMediaViewTest() override {
        // The view is let go first, and the frames are pumped while `reports` and `pages` still
        // exist, so that work still pending has its objects to run against.
        view = nullptr;
        pumpFrames(60);
        vs::HVTWebViewController::setMainScreenSize(std::nullopt);
    }
    // Assigning to `view` lets go of the view made before, so a test can call this once per case.
    // The size given here comes back in the log as "size 640x100".
    lang::Ptr<RichMediaView> make() { return view = new RichMediaView(&reports, 0, 0, 640, 100, 1.0f); }
    // Call this only after a load that made a web view, as the pointer is not checked. The cast
    // relies on `pages` being in force.
    ScriptedPageBackend* page() const {
        return static_cast<ScriptedPageBackend*>(view->getWebView()->getController().getBackend());
    }
    static View::Description ad(const char* adType, const char* contentType, const char* content) {
        return {{"type", "ad"}, {"adType", adType}, {"contentType", contentType}, {"content", content}};
    }

    // Declared first and so destroyed last: the scripted backend stays in force for as long as a
    // view can exist.
    ScriptedPageBackend::Scope pages;
    Reports reports;
    lang::Ptr<RichMediaView> view;
};

const char* const HEAD =
    "<html><head><meta name=\"viewport\" content=\"initial-scale=1, user-scalable=no\" /><style type=\"text/css\">";
// Begins inside the body rule that the expected text opens, and its "}" closes that rule.
const char* const BODY_STYLE =
    "margin:0;padding:0;border:0;-webkit-user-select:none;-webkit-touch-callout:none;"
    "-webkit-tap-highlight-color: rgba(0,0,0,0);}</style></head><body>";

TEST_F(RichMediaViewTest, ThePageWrapperByteForByte) {
    EXPECT_EQ(vs::wrapHtml("X", false),
              std::string(HEAD) + "html{margin:0;padding:0;border:0;}body{" + BODY_STYLE + "X</body></html>");
    // With true, html and body fill the page and X sits in a one-cell table of full size; with
    // false, as above, X follows the body tag directly.
    EXPECT_EQ(vs::wrapHtml("X", true),
              std::string(HEAD) + "html{height:100%;width:100%;margin:0;padding:0;border:0;}body{height:100%;width:100%;" +
                  BODY_STYLE +
                  "<table style='height:100%;width:100%;margin:0;padding:0;border:0'><tr><td "
                  "style='vertical-align:midle;text-align:center'>X</td></tr></table></body></html>");
}

TEST_F(RichMediaViewTest, EachKindOfContentMakesItsPage) {
    struct Case {
        const char* adType;
        const char* contentType;
        const char* standard;  // null: none given
        const char* content;
        const char* link;      // null: none given
        std::string html;      // "" : loaded by address instead
    };
    // The first loads the script by a tag, the second merely mentions its name in text. Only the
    // first counts as a page that brings its own layout.
    const char* mraidOwn = "<script type=\"text/javascript\" src=\"mraid.js\"></script><div>ad</div>";
    const char* mraidNone = "<div>uses mraid.js</div>";
    // The second argument of wrapHtml is what the cases settle. It is false for banners and true
    // for interstitials, except that an interstitial gets false when it loads the mraid script
    // itself or names the "quilm" standard. Text placed in attributes is escaped, so "a=1&b=2"
    // appears as "a=1&amp;b=2".
    const Case cases[] = {
        {"banner", "image", nullptr, "http://cdn.test/b.png", "http://ads.test/go?a=1&b=2",
         vs::wrapHtml("<a href=\"http://ads.test/go?a=1&amp;b=2\" target=\"_blank\"><img src=\"http://cdn.test/b.png\"/></a>",
                      false)},
        // No link: an empty href.
        {"interstitial", "image", nullptr, "http://cdn.test/b.png", nullptr,
         vs::wrapHtml("<a href=\"\" target=\"_blank\"><img src=\"http://cdn.test/b.png\"/></a>", true)},
        // Server text cannot leave the attribute.
        {"banner", "image", nullptr, "x\"><script>alert(1)</script>", "\" onclick=\"evil()",
         vs::wrapHtml("<a href=\"&quot; onclick=&quot;evil()\" target=\"_blank\"><img "
                      "src=\"x&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;\"/></a>",
                      false)},
        {"banner", "rich-media", nullptr, "http://ads.test/page.html", nullptr, ""},
        {"interstitial", "inline-rich-media", nullptr, "<b>hi</b>", nullptr, vs::wrapHtml("<b>hi</b>", true)},
        {"banner", "inline-rich-media", "html", "<b>hi</b>", nullptr, vs::wrapHtml("<b>hi</b>", false)},
        {"interstitial", "inline-rich-media", "mraid", mraidOwn, nullptr, vs::wrapHtml(mraidOwn, false)},
        {"interstitial", "inline-rich-media", "mraid", mraidNone, nullptr, vs::wrapHtml(mraidNone, true)},
        {"interstitial", "inline-rich-media", "quilm", "<b>hi</b>", nullptr, vs::wrapHtml("<b>hi</b>", false)},
    };
    for (const Case& c : cases) {
        make();
        View::Description d = ad(c.adType, c.contentType, c.content);
        if (c.standard) d["richMediaStandard"] = c.standard;
        if (c.link) d["link"] = c.link;
        view->load(d);
        ASSERT_TRUE(view->getWebView()) << c.content;
        // For "rich-media" the content is itself an address, so the backend records a load of it
        // and no page text is made.
        if (c.html.empty()) {
            EXPECT_EQ(page()->getLoads(), std::vector<std::string>{std::string("load ") + c.content});
        } else {
            // The cut goes to just after the first closing script tag, which is 9 characters long.
            // Taking the first one matters for `mraidOwn`, whose own script tag comes later and
            // has to stay. The "html" standard adds no bindings, so nothing is cut for it.
            std::string html = page()->getLastHTML();
            // The bindings of a standard come first; the page follows.
            if (c.standard && std::string(c.standard) != "html") html = html.substr(html.find("</script>") + 9);
            EXPECT_EQ(html, c.html) << c.content;
        }
        // No case finishes its page, so the view must still be in use.
        EXPECT_TRUE(view->isInUse());
    }
}

TEST_F(RichMediaViewTest, TheMraidScriptRule) {
    // A match needs a script tag with a src attribute that names the file before the tag's ">".
    // Either kind of quote will do, and the closing tag may be missing.
    const std::pair<const char*, bool> cases[] = {
        {"<script src=\"mraid.js\"></script>", true},
        {"<script type='text/javascript' src='mraid.js'>", true},
        {"<script>var s = 'mraid.js';</script>", false},   // no src
        {"<script src=\"x.js\">mraid.js</script>", false},  // after the ">"
        {"<img src=\"mraid.js\">", false},                  // not a script
        {"<scriptsrc=mraid.js", false},                     // "src" too close
        {"mraid.js", false},
        {"", false},
    };
    for (const auto& [content, loads] : cases) EXPECT_EQ(RichMediaView::loadsMraidScript(content), loads) << content;
}

TEST_F(RichMediaViewTest, LoadShowTrackAndTheDisplayLimit) {
    make();
    View::Description d = ad("banner", "image", "http://cdn.test/b.png");
    d["adDisplayTimes"] = "2";
    d["track"] = "true";
    d["trackingLinks"] = R"({"impression": ["http://t.test/i1"], "click": ["http://t.test/c1"]})";
    view->load(d);
    EXPECT_FALSE(view->show());  // not ready
    page()->finishLoad("");
    EXPECT_EQ(reports.log, std::vector<std::string>{"state 3"});
    reports.log.clear();

    // Loading again keeps the links of both loads.
    d["trackingLinks"] = R"({"impression": ["http://t.test/i2"]})";
    // Links add up over loads: i1 came with the first load and i2 with this one, and the show
    // below reports both in that order.
    view->load(d);
    page()->finishLoad("");
    reports.log.clear();
    ASSERT_TRUE(view->show());
    // The order is part of the check: size and state first, then the impression, then the links to
    // third parties. The impression ends in a blank because the description has no "adId".
    EXPECT_EQ(reports.log, (std::vector<std::string>{"size 640x100", "state 1", "impression ", "3rd http://t.test/i1",
                                                     "3rd http://t.test/i2"}));
    EXPECT_FALSE(view->show());  // already visible
    // The frames let the change on screen finish, so that the log cleared next holds only what the
    // hide reports.
    pumpFrames(60);
    reports.log.clear();
    EXPECT_TRUE(view->hide());
    pumpFrames(60);
    EXPECT_EQ(reports.log, (std::vector<std::string>{"state 0", "size 0x0"}));
    ASSERT_TRUE(view->show());
    pumpFrames(60);
    view->hide();
    pumpFrames(60);
    // The limit reached: the view reset itself when hidden.
    EXPECT_FALSE(view->show());
    // Two shows used up the limit of 2, and the hide after the second one dropped the web view and
    // the collected links. A view in this state can be loaded again, as the next part does.
    EXPECT_FALSE(view->getWebView());
    EXPECT_TRUE(view->getImpressionLinks().empty());

    // "3x" is no limit.
    d["adDisplayTimes"] = "3x";
    view->load(d);
    page()->finishLoad("");
    // Four shows are one more than 3, so this would fail if "3x" were read as the number 3.
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(view->show()) << i;
        pumpFrames(60);
        view->hide();
        pumpFrames(60);
    }
}

TEST_F(RichMediaViewTest, PageEventsBecomeReports) {
    make();
    View::Description d = ad("interstitial", "image", "http://cdn.test/b.png");
    d["track"] = "true";
    d["linkEmbeddable"] = "true";
    // A bad entry ends the reading; the links before it stay and the ad loads.
    d["trackingLinks"] = R"({"impression": ["http://t.test/i1", 5], "click": ["http://t.test/c0"]})";
    // The capture has to exist before the load, which is when the error is logged.
    testing_support::LogCapture log;
    view->load(d);
    EXPECT_TRUE(log.contains("Ads/RichMediaView", lang::log::LEVEL_ERROR, "Error parsing tracking links"));
    EXPECT_EQ(view->getImpressionLinks(), std::vector<std::string>{"http://t.test/i1"});
    EXPECT_TRUE(view->getClickLinks().empty());
    d["trackingLinks"] = R"({"click": ["http://t.test/c1"]})";
    view->load(d);
    page()->finishLoad("");
    ASSERT_TRUE(view->show());
    pumpFrames(30);
    reports.log.clear();
    // A click on an interstitial: tracked, dismissed without animation, then opened.
    EXPECT_FALSE(page()->clickLink("http://ads.test/landing"));
    // No frame is pumped between the click and this check, so the dismissal has to be complete
    // within the click itself. "off screen" shows that the web view had left the view tree before
    // the link was opened.
    EXPECT_EQ(reports.log, (std::vector<std::string>{"link-track ", "3rd http://t.test/c1", "state 0", "size 0x0",
                                                     "open http://ads.test/landing embeddable off screen"}));
    // The page's own tracking calls.
    reports.log.clear();
    view->load(ad("interstitial", "inline-rich-media", "<b>x</b>"));
    EXPECT_FALSE(view->hide());  // a rich-media interstitial closes only by its own control
}

TEST_F(RichMediaViewTest, FailedLoadsAndLoadsWhileVisible) {
    make();
    view->load(ad("banner", "inline-rich-media", "<b>x</b>"));
    // A failed load leaves the view refusing to show, but not for good: the same view is loaded
    // again below and then shown.
    page()->failLoad("NSURLErrorDomain", -1009);
    EXPECT_EQ(reports.log, std::vector<std::string>{"state 4"});
    EXPECT_FALSE(view->show());
    view->load(ad("banner", "inline-rich-media", "<b>x</b>"));
    page()->finishLoad("");
    ASSERT_TRUE(view->show());
    reports.log.clear();
    // Loaded again while on screen: success says nothing, failure says 4.
    view->load(ad("banner", "inline-rich-media", "<b>y</b>"));
    page()->finishLoad("");
    EXPECT_TRUE(reports.log.empty());
    // The view is still on screen from the show above; visibility silences the report of success,
    // not that of failure.
    view->load(ad("banner", "inline-rich-media", "<b>z</b>"));
    page()->failLoad("NSURLErrorDomain", -1009);
    EXPECT_EQ(reports.log, std::vector<std::string>{"state 4"});
    // Nothing to load: nothing happens.
    reports.log.clear();
    // A view of its own, since `view` already has a web view and could not show that none is made.
    // The description has no content, so load() starts nothing.
    lang::Ptr<RichMediaView> empty(new RichMediaView(&reports, 0, 0, 10, 10, 1.0f));
    empty->load({{"contentType", "image"}});
    EXPECT_FALSE(empty->getWebView());
    EXPECT_FALSE(empty->isInUse());
}

TEST_F(RichMediaViewTest, MraidExpandAndCollapseThroughTheView) {
    make();
    View::Description d = ad("expandable", "inline-rich-media", "<div>ad</div>");
    d["richMediaStandard"] = "mraid";
    view->load(d);
    page()->finishLoad("");
    ASSERT_TRUE(view->show());
    pumpFrames(60);
    reports.log.clear();
    view->getWebView()->getController().tap(20, 20);  // the player's tap on the ad
    // The page's script speaks to the view by asking for "js-call:" addresses. They come as
    // NAVIGATION_OTHER, not as a link the player clicked, and so log no link report.
    page()->request("js-call:expand?url=", pf::WebViewBackend::NAVIGATION_OTHER);
    EXPECT_EQ(reports.log, std::vector<std::string>{"state 2"});
    page()->request("js-call:close", pf::WebViewBackend::NAVIGATION_OTHER);
    pumpFrames(60);
    // The log was not cleared after the expansion, so "state 2" still leads. Closing the expanded
    // ad hides it altogether, with the same two reports as an ordinary hide.
    EXPECT_EQ(reports.log, (std::vector<std::string>{"state 2", "state 0", "size 0x0"}));
    EXPECT_FALSE(view->isVisible());
}

// An image ad from the local cloud, through the manager.
class RichMediaAdTest : public RichMediaViewTest, public ads_test::AdsFixture {
protected:
    // The conversion tracker's state is static, so it is reset before and after, to keep reports
    // of other tests out of the counts below.
    RichMediaAdTest() { vs::ConversionTracker::reset(); }
    ~RichMediaAdTest() override { vs::ConversionTracker::reset(); }
};

TEST_F(RichMediaAdTest, AnImageBannerFromTheCloudIsShownTrackedAndLimited) {
    ads().setPlacement("Top", {{"type", "ad"},
                               {"adType", "banner"},
                               {"contentType", "image"},
                               {"content", "http://cdn.test/b.png"},
                               {"adId", "AD3"},
                               {"track", "true"},
                               {"adDisplayTimes", 2}});
    auto manager = std::make_unique<vs::Manager>(identity);
    manager->addPlacement("Top");
    // Here the manager makes the view, so page(), which goes through the fixture's `view`, is of
    // no use; the newest page is taken from `pages` instead.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return pages.last() != nullptr; }));
    EXPECT_NE(pages.last()->getLastHTML().find("<img src=\"http://cdn.test/b.png\"/>"), std::string::npos);
    // The view becomes ready only once its page has loaded, and with scripted pages the test has
    // to say when.
    pages.last()->finishLoad("");
    pumpFrames(2);
    ASSERT_TRUE(manager->show("Top"));
    // The report travels to the local cloud, so events are pumped until it has arrived.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return ads().tracked().size() == 1; }));
    EXPECT_EQ(ads().tracked()[0].path, "track/image");
    EXPECT_EQ(ads().tracked()[0].id, "AD3");
    manager->hide("Top");
    pumpFrames(60);
    ASSERT_TRUE(manager->show("Top"));
    manager->hide("Top");
    pumpFrames(60);
    EXPECT_FALSE(manager->show("Top"));
    manager.reset();
    // Two shows were allowed and each was tracked once; the refused third one left no report.
    EXPECT_EQ(ads().tracked().size(), 2u);
}

}  // namespace
