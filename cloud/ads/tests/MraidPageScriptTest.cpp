// The MRAID page script in the engine's headless page (duktape, its small
// document model): what the creative's calls send to native code as
// "js-call:" requests, the errors it answers misuse with, and how the events
// native code fires change its state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cloud/ads/MraidPageScript.h"
#include "engine/framework/linux/MainLoop.h"
#include "engine/lang/Ptr.h"
#include "engine/pf/webview/HeadlessPageBackend.h"

namespace {

// Records every request of the page and refuses the bridge's.
struct Recorder : pf::WebViewBackend::Delegate {
    // Answers the page's attempts to load an address. The prefix is tested at position 0 only, and
    // its eight characters are cut off, so "js-call:close" is kept as "close". Returning false
    // stops the request from becoming a real navigation; every other address is let through.
    bool shouldStartLoad(const std::string& url, pf::WebViewBackend::NavigationType) override {
        if (url.rfind("js-call:", 0) == 0) {
            calls.push_back(url.substr(8));
            return false;
        }
        return true;
    }
    void didFinishLoad() override { ++loaded; }
    void didFailLoad(const pf::WebViewBackend::Error&) override {}
    // In the order the page sent them. Tests compare the whole vector, so a repeated or extra
    // request fails just as a missing one does.
    std::vector<std::string> calls;
    int loaded = 0;
};

// Each test gets its own fixture and therefore a freshly loaded page. Within one test the page
// keeps its state, so later steps build on earlier ones.
class MraidPageScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        loop.useManualClock(1000);
        page = new pf::HeadlessPageBackend();
        // Must come before the load: a finish reported to no delegate would leave recorder.loaded
        // at 0.
        page->setDelegate(&recorder);
        // The creative records the events it hears in window.heard.
        page->loadHTMLString(std::string("<html><head><script>") + qcs::ads::mraidPageScript() +
                                 "</script><script>window.heard = [];"
                                 "function note(name) { return function () {"
                                 "  heard.push(name + ':' + Array.prototype.slice.call(arguments).join(','));"
                                 "}; }"
                                 "mraid.addEventListener('error', note('error'));"
                                 "mraid.addEventListener('ready', note('ready'));"
                                 "mraid.addEventListener('stateChange', note('state'));"
                                 "mraid.addEventListener('viewableChange', note('viewable'));"
                                 "mraid.addEventListener('sizeChange', note('size'));"
                                 "</script></head><body></body></html>",
                             "");
        // Turns the loop until the page reports its load, at most ten times, so a page that never
        // finishes fails the assertion below and does not hang.
        for (int i = 0; i < 10 && recorder.loaded == 0; ++i) loop.turn(false);
        ASSERT_EQ(recorder.loaded, 1);
    }
    void TearDown() override {
        // Detached while the page still exists, so that a page kept alive elsewhere makes no more
        // calls into the recorder, which dies with the fixture.
        page->setDelegate(nullptr);
        page = nullptr;
    }
    std::string eval(const std::string& script) { return page->evaluateScript(script).value_or("<none>"); }
    // The events heard since the last call, joined by "|".
    std::string heard() {
        // Reads and empties the list in one script; the closing t is the script's result. An event
        // without arguments still has its colon, as in "ready:", and one with two joins them by a
        // comma, as in "size:320,50".
        const std::string text = eval("var t = heard.join('|'); heard = []; t");
        return text;
    }

    framework::MainLoop loop;
    Recorder recorder;
    lang::Ptr<pf::HeadlessPageBackend> page;
};

TEST_F(MraidPageScriptTest, EachCommandReachesNativeCodeWithItsArguments) {
    struct Case {
        const char* script;
        const char* call;
    };
    // Arguments are percent-encoded: the "&" inside the first address becomes %26 and so cannot be
    // taken for the start of the next parameter. A missing address is sent as an empty url. The
    // rows share one page, so the expand rows must stay above useCustomClose(true), which changes
    // what expand sends.
    const Case cases[] = {
        {"mraid.close()", "close"},
        {"mraid.expand('http://ads.test/two parts?a=1&b=2')",
         "expand?url=http%3A%2F%2Fads.test%2Ftwo%20parts%3Fa%3D1%26b%3D2&width=-1&height=-1&useCustomClose=false"},
        {"mraid.expand()", "expand?url=&width=-1&height=-1&useCustomClose=false"},
        {"mraid.open('http://ads.test/land?x=1')", "open?url=http%3A%2F%2Fads.test%2Fland%3Fx%3D1"},
        {"mraid.playVideo('http://ads.test/v.mp4')", "playVideo?url=http%3A%2F%2Fads.test%2Fv.mp4"},
        {"mraid.useCustomClose(true)", "useCustomClose?useCustomClose=true"},
        {"mraid.setResizeProperties({width: 300, height: 60, offsetX: -5, offsetY: 10,"
         " customClosePosition: 'bottom-left', allowOffscreen: false}); mraid.resize()",
         "resize?width=300&height=60&offsetX=-5&offsetY=10&customClosePosition=bottom-left&allowOffscreen=false"},
    };
    for (const Case& c : cases) {
        recorder.calls.clear();
        eval(c.script);
        // The last row makes two calls but expects one request: setting the resize properties
        // sends nothing by itself.
        EXPECT_EQ(recorder.calls, std::vector<std::string>{c.call}) << c.script;
        // The commands raise no event in the page; even close() is not followed by a state change
        // until native code fires one.
        EXPECT_EQ(heard(), "") << c.script;
    }
    // After useCustomClose the expand properties carry it.
    recorder.calls.clear();
    eval("mraid.expand('')");
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"expand?url=&width=-1&height=-1&useCustomClose=true"});
}

TEST_F(MraidPageScriptTest, MisuseIsAnsweredWithErrorsAndSendsNothing) {
    struct Case {
        const char* script;
        const char* error;
    };
    // The error listener receives the message and then the name of the refused call. The row with
    // three removals expects one error in total. The bare resize() relies on no earlier row having
    // set resize properties.
    const Case cases[] = {
        {"mraid.addEventListener('ready')", "error:Both event and listener are required.,addEventListener"},
        {"mraid.addEventListener('click', function () {})", "error:Unknown event: click,addEventListener"},
        {"mraid.removeEventListener()", "error:Must specify an event.,removeEventListener"},
        {"mraid.removeEventListener('sizeChange', function () {}); mraid.removeEventListener('sizeChange');"
         "mraid.removeEventListener('sizeChange', function () {})",
         "error:No listeners currently registered for event,removeEventListener"},
        {"mraid.open()", "error:URL is required.,open"},
        {"mraid.resize()", "error:Resize properties are not set,resize"},
        {"mraid.setResizeProperties({width: 40, height: 60})",
         "error:Value of property width<40> is not valid type.,setResizeProperties"},
        {"mraid.setResizeProperties({width: 60, isModal: true})",
         "error:Invalid property specified - isModal.,setResizeProperties"},
        {"mraid.setExpandProperties({useCustomClose: 'yes'})",
         "error:Value of property useCustomClose<yes> is not valid type.,setExpandProperties"},
        {"mraid.setExpandProperties({width: NaN})", "error:Value of property width<NaN> is not valid type.,setExpandProperties"},
        {"mraid.setOrientationProperties({})", "error:setOrientationProperties not supported,setOrientationProperties"},
        {"mraid.createCalendarEvent({})", "error:createCalendarEvent is not supported,createCalendarEvent"},
        {"mraid.storePicture('x')", "error:storePicture is not supported,storePicture"},
    };
    for (const Case& c : cases) {
        recorder.calls.clear();
        eval(c.script);
        // Checked beside the error, because a call could complain and still send its request.
        EXPECT_TRUE(recorder.calls.empty()) << c.script;
        EXPECT_EQ(heard(), c.error) << c.script;
    }
    // A width of 40 left the resize properties unset.
    EXPECT_EQ(eval("mraid.getResizeProperties().width"), "-1");
}

// One page is led from loading through default and expanded to hidden. The steps depend on their
// order, and each heard() covers everything fired since the one before.
TEST_F(MraidPageScriptTest, NativeEventsChangeTheStateTheCreativeSees) {
    EXPECT_EQ(eval("mraid.getState() + ' ' + mraid.getPlacementType() + ' ' + mraid.getVersion()"),
              "loading unknown 2.0");
    EXPECT_EQ(eval("mraid.getExpandProperties().width + 'x' + mraid.getExpandProperties().height"), "-1x-1");
    // The values are fired before ready, so a listener for ready can already read them. None of
    // these four keys raises an event that the creative hears: the next heard() returns the ready
    // event alone.
    eval("window.mraidbridge.fireChangeEvent({\"screenSize\":{\"width\":480,\"height\":320},"
         "\"maxSize\":{\"width\":480,\"height\":320},\"support\":{\"inlineVideo\":\"true\"},"
         "\"placementType\":\"inline\"}); window.mraidbridge.fireReadyEvent();");
    eval("window.mraidbridge.fireChangeEvent({\"state\":\"default\"});");
    // loading -> default is quiet; every later change is heard, also to the same state.
    EXPECT_EQ(heard(), "ready:");
    eval("window.mraidbridge.fireChangeEvent({\"state\":\"default\"});");
    eval("window.mraidbridge.fireChangeEvent({\"viewable\":\"true\"});");
    EXPECT_EQ(heard(), "state:default|viewable:true");
    EXPECT_EQ(eval("mraid.isViewable()"), "true");
    // Text "true" and boolean true look alike once eval has returned them, so the type is asked
    // for separately: the page hands on the string native code sent.
    EXPECT_EQ(eval("typeof mraid.isViewable()"), "string");
    EXPECT_EQ(eval("mraid.supports('inlineVideo')"), "true");
    EXPECT_EQ(eval("mraid.getPlacementType() + ' ' + mraid.getScreenSize().width"), "inline 480");
    // Until the page sets a size of its own, the expand size follows maxSize: it was -1x-1 before
    // the event and is 480x320 after it.
    EXPECT_EQ(eval("mraid.getExpandProperties().width + 'x' + mraid.getExpandProperties().height"), "480x320");

    // The first position is the default one for the life of the page.
    eval("window.mraidbridge.fireChangeEvent({\"currentPosition\":{\"x\":10,\"y\":20,\"width\":320,\"height\":50}});");
    eval("window.mraidbridge.fireChangeEvent({\"currentPosition\":{\"x\":0,\"y\":0,\"width\":480,\"height\":320}});");
    // The size event carries width and height only; the moved x and y are read through
    // getCurrentPosition.
    EXPECT_EQ(heard(), "size:320,50|size:480,320");
    EXPECT_EQ(eval("var d = mraid.getDefaultPosition(); d.x + ',' + d.y + ',' + d.width + ',' + d.height"),
              "10,20,320,50");
    EXPECT_EQ(eval("mraid.getCurrentPosition().width"), "480");

    // A size the page set stays when the maximum size changes.
    eval("mraid.setExpandProperties({width: 200, height: 100, isModal: false})");
    eval("window.mraidbridge.fireChangeEvent({\"maxSize\":{\"width\":960,\"height\":640}});");
    // isModal still reads true although the page passed false. That attempt is not answered with
    // an error either, as the next heard() shows only the state change.
    EXPECT_EQ(eval("var e = mraid.getExpandProperties(); e.width + 'x' + e.height + ' ' + e.isModal"), "200x100 true");

    eval("window.mraidbridge.fireChangeEvent({\"state\":\"expanded\"});");
    EXPECT_EQ(heard(), "state:expanded");
    recorder.calls.clear();
    // Both calls are refused inside the page because of its state, so native code is not asked at
    // all.
    eval("mraid.expand(); mraid.resize()");
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_EQ(heard(), "error:Ad is already expanded,expand|error:Ad is in expanded state,resize");
    eval("window.mraidbridge.fireChangeEvent({\"state\":\"hidden\"}); mraid.close()");
    EXPECT_EQ(heard(), "state:hidden|error:Ad is already hidden,close");
    // The recorder was last cleared before expand and resize, so this covers the refused close as
    // well.
    EXPECT_TRUE(recorder.calls.empty());
    // A key without a handler is a script error in the page.
    EXPECT_EQ(eval("try { window.mraidbridge.fireChangeEvent({\"volume\": 1}); 'no error' } catch (e) { 'error' }"),
              "error");
}

TEST_F(MraidPageScriptTest, ListenersAreKeptOnceAndAThrowingOneEndsTheBroadcast) {
    // The headless page's interpreter gives no source text for a function, so
    // a listener is keyed by itself there: the same function is kept once,
    // two functions are two listeners.
    eval("window.count = 0; window.one = function () { count++; };"
         "mraid.addEventListener('ready', one);"
         "mraid.addEventListener('ready', one);"
         "mraid.addEventListener('ready', function () { count += 10; });");
    eval("window.mraidbridge.fireReadyEvent()");
    // 11 is 1 from the function registered twice and 10 from the other; a second entry for the
    // first would give 12.
    EXPECT_EQ(eval("count"), "11");
    eval("mraid.removeEventListener('ready', one); count = 0;"
         "window.mraidbridge.fireReadyEvent()");
    // Removing by function takes out that one alone, so the listener adding 10 still runs.
    EXPECT_EQ(eval("count"), "10");
    // Without a function, removal drops all listeners of the event, including the one from SetUp.
    // The throwing listener is then registered first and the counting one after it, so a count of
    // 0 shows that the second was not reached.
    eval("mraid.removeEventListener('ready'); count = 0;"
         "mraid.addEventListener('ready', function () { throw new Error('x'); });"
         "mraid.addEventListener('ready', function () { count = 1; });"
         "window.mraidbridge.fireReadyEvent()");
    EXPECT_EQ(eval("count"), "0");
    // Running the script again in the page changes nothing.
    eval(qcs::ads::mraidPageScript());
    eval("window.mraidbridge.fireReadyEvent()");
    // The state is still loading after several ready events: ready does not move it, a fired state
    // change does.
    EXPECT_EQ(eval("count + ' ' + mraid.getState()"), "0 loading");
}

}  // namespace
