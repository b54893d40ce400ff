/*
 * Checks the Lua side of web views: how the text of a page's call is parsed, what the WebView
 * table offers, how callbacks and page calls reach Lua functions, and how views end. A scripted
 * page stands in for a browser, so a test plays the page's part by hand, clicking links, finishing
 * loads or navigating to js-call: addresses. Lua code runs in chunks that leave their results in
 * globals, which the test then reads as text. Several tests also compare the height of the Lua
 * stack and count the logged errors.
 */
#include <gtest/gtest.h>

#include <lua.hpp>
#include <string>
#include <vector>

#include "testing/LogCapture.h"
#include "engine/lang/Ptr.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/LuaTable.h"
#include "engine/pf/WebView.h"
#include "engine/pf/WebViewLuaInterface.h"
#include "engine/pf/WebViewLuaListener.h"
#include "engine/pf/webview/ScriptedPageBackend.h"
#include "engine/pf/webview/WebViewExternalBrowser.h"
#include "engine/pf/tests/WebViewTestSupport.h"
#include "testing/CommaLocale.h"

namespace {

using pf::ScriptedPageBackend;
using pf::WebViewLuaListener;

TEST(WebViewLuaParseTest, PageCallTexts) {
    struct Case {
        const char* text;
        bool ok;
        const char* name;
        std::vector<std::string> arguments;
        std::vector<bool> isNumber;
    };
    // The text is split at commas before quotes are considered: 'a,b' gives a as a string and b as
    // a number. Whatever has no opening quote counts as a number, even empty text, so f( ) has one
    // argument where f() has none. The closing parenthesis must be the last character, and nested
    // parentheses are refused.
    const Case cases[] = {
        {"addScore(10, 'abc', 'x y')", true, "addScore", {"10", "abc", "x y"}, {true, false, false}},
        {"f()", true, "f", {}, {}},
        {"f( )", true, "f", {""}, {true}},
        {"f('a,b')", true, "f", {"a", "b"}, {false, true}},
        {"f(\"q\", 2.5 ,)", true, "f", {"q", "2.5", ""}, {false, true, true}},
        {"f(\t'x'\n)", true, "f", {"x"}, {false}},
        {" f(1)", true, " f", {"1"}, {true}},  // the name is not trimmed
        {"f(1) ", false, "", {}, {}},
        {"f", false, "", {}, {}},
        {"(1)", false, "", {}, {}},
        {"f(g(1))", false, "", {}, {}},
        {"f(1", false, "", {}, {}},
        {"", false, "", {}, {}},
    };
    for (const Case& c : cases) {
        const WebViewLuaListener::ParsedCall p = WebViewLuaListener::parseCall(c.text);
        EXPECT_EQ(p.ok, c.ok) << c.text;
        // For a refused text only ok is compared; the other fields are left unchecked.
        if (!c.ok) continue;
        EXPECT_EQ(p.name, c.name) << c.text;
        EXPECT_EQ(p.arguments, c.arguments) << c.text;
        EXPECT_EQ(p.isNumber, c.isNumber) << c.text;
    }
}

TEST(WebViewLuaParseTest, NumbersReadTheSameInACommaLocale) {
    // The C library's own number parsing would expect a comma here and stop at the point, reading
    // 1.5 as 1.
    testing_support::CommaLocale comma;
    EXPECT_EQ(WebViewLuaListener::parseNumber("1.5"), 1.5);
    // Reading stops at the first character that does not fit: -2.25e1 is -22.5 and the x is
    // ignored. Text with no number at its start gives 0.
    EXPECT_EQ(WebViewLuaListener::parseNumber("-2.25e1x"), -22.5);
    EXPECT_EQ(WebViewLuaListener::parseNumber("abc"), 0.0);
    EXPECT_EQ(WebViewLuaListener::parseNumber(""), 0.0);
}

// The order of the members matters: the interface and L are both taken from state, so it must be
// built before them, and it is destroyed after them.
struct WebViewLuaFixture : ::testing::Test {
    ScriptedPageBackend::Scope pages;
    pftest::OpenedLinks opened;
    lang::Ptr<lua::LuaState> state{new lua::LuaState()};
    pf::WebViewLuaInterface lua{state.get()};
    lua_State* L = state->getInterpreter();

    void run(const std::string& code) { state->executeBuffer(code.data(), static_cast<int>(code.size()), "test", nullptr); }
    // A global that was never set reads as "", so the tests use tostring() where nil has to be
    // told apart from empty text.
    std::string global(const char* name) { return state->getGlobals()->get<std::string>(name); }
    // The page made last, so a WebView must have been created before this is used.
    ScriptedPageBackend* page() { return pages.last(); }
};

TEST_F(WebViewLuaFixture, TheWebViewTableAndItsValues) {
    run("v = WebView.new(10, 20, 300.9, 200)\n"
        "kind = type(v)\n"
        "consts = WebView.DONT_LOAD_PAGE .. WebView.LOAD_PAGE_INTO_WEBVIEW .. WebView.LOAD_PAGE_INTO_EXTERNAL_BROWSER\n"
        "constType = type(WebView.LOAD_PAGE_INTO_EXTERNAL_BROWSER)\n"
        "v:loadPage('https://a.test/p')\n"
        "v:loadLocalPage('missing/page.html')\n"
        "v:reloadPage()\n"
        "v:setPosition(1, 2)\n"
        "v:setSize(3.7, 4)\n"
        "v:show()\n");
    EXPECT_EQ(global("kind"), "userdata");
    EXPECT_EQ(global("consts"), "012");
    // Joining with .. would turn numbers into the same "012", so the type is checked separately.
    EXPECT_EQ(global("constType"), "string");
    ASSERT_EQ(pages.pages().size(), 1u);
    EXPECT_TRUE(page()->hasTransparentBackground());
    // The local page does not exist, and no load for it reaches the page: only the address and the
    // reload are listed.
    EXPECT_EQ(page()->getLoads(), (std::vector<std::string>{"load https://a.test/p", "reload"}));
    // Fractions are cut off, not rounded: the width 3.7 becomes 3.
    EXPECT_EQ(page()->getFrame(), (pf::WebViewBackend::Frame{1, 2, 3, 4}));
    EXPECT_EQ(page()->getAlpha(), 1.0f);
    run("v:hide()");
    EXPECT_EQ(page()->getAlpha(), 0.0f);

    page()->setEvaluator([](const std::string& s) -> std::optional<std::string> {
        if (s == "1+1") return std::string("2");
        return std::nullopt;
    });
    run("a = v:executeJavaScript('1+1'); b = v:executeJavaScript('void 0'); v:asyncExecuteJavaScript('go()')");
    EXPECT_EQ(global("a"), "2");
    // Lua gets an empty string when the script has no value, not nil.
    EXPECT_EQ(global("b"), "");
    // The script is wrapped in a function and started by a zero timer, so it runs after the caller
    // has gone on.
    EXPECT_EQ(page()->getScripts().back(), "function webViewAsyncExecute() {go()}; setTimeout(webViewAsyncExecute, 0);");
    lua_State* L2 = L;
    lua_getglobal(L2, "v");
    EXPECT_NE(pf::WebViewLuaInterface::toWebView(L2, -1), nullptr);
    lua_pop(L2, 1);
}

TEST_F(WebViewLuaFixture, LinkCallbackAnswersDecideWhereLinksOpen) {
    // The callback reads the global answer when it is called, so each case below can change the
    // reply without setting a new callback.
    run("v = WebView.new(0, 0, 10, 10)\n"
        "answer = nil\n"
        "v:setOnLinkClickedCallback(function(view, url) seenView = (view == v); seenUrl = url; return answer end)");
    struct Case {
        const char* answer;
        bool loads;
        bool outside;
        bool logged;
    };
    // 0 and nil open the link nowhere, 1 loads it in the view and 2 hands it outside. Text that
    // reads as a number counts as that number, and other values count as 0. A number outside 0 to
    // 2 is logged and loads in the view.
    const Case cases[] = {
        {"nil", false, false, false},
        {"0", false, false, false},
        {"WebView.LOAD_PAGE_INTO_WEBVIEW", true, false, false},
        {"WebView.LOAD_PAGE_INTO_EXTERNAL_BROWSER", false, true, false},
        {"2", false, true, false},
        {"'2'", false, true, false},
        {"5", true, false, true},
        {"-1", true, false, true},
        {"'x'", false, false, false},  // not a number: 0
        {"{}", false, false, false},
    };
    for (const Case& c : cases) {
        // The answer is a piece of Lua source, which is why '2' in quotes and 2 are separate
        // cases.
        run(std::string("answer = ") + c.answer);
        testing_support::LogCapture log;
        opened.urls.clear();
        EXPECT_EQ(page()->clickLink("https://a.test/l"), c.loads) << c.answer;
        EXPECT_EQ(opened.urls.size(), c.outside ? 1u : 0u) << c.answer;
        EXPECT_EQ(log.contains("WebView Lua", lang::log::LEVEL_ERROR, "Unknown return code from onLinkClicked()"), c.logged) << c.answer;
    }
    run("ok = tostring(seenView) .. ' ' .. seenUrl");
    EXPECT_EQ(global("ok"), "true https://a.test/l");

    // Without a callback links load; a non-function clears it.
    run("v:setOnLinkClickedCallback(42)");
    EXPECT_TRUE(page()->clickLink("https://a.test/l"));
}

TEST_F(WebViewLuaFixture, FailingCallbacksAreLoggedAndLeaveTheStackAsItWas) {
    run("v = WebView.new(0, 0, 10, 10)\n"
        "v:setOnPageLoadedCallback(function(view, ok, title) error('broken ' .. title) end)\n"
        "v:setOnLinkClickedCallback(function() local t = nil; return t.x end)");
    lua_pushinteger(L, 7);  // something of the caller's on the stack
    // A failed callback must take its error message off the stack again; otherwise each failure
    // would leave one more value on top of the caller's.
    const int top = lua_gettop(L);
    testing_support::LogCapture log;
    page()->finishLoad("T1");
    EXPECT_EQ(lua_gettop(L), top);
    EXPECT_TRUE(log.contains("WebView Lua", lang::log::LEVEL_ERROR, "Error: ")) << (log.messages().empty() ? "" : log.messages()[0]);
    EXPECT_TRUE(log.contains("broken T1"));
    EXPECT_TRUE(page()->clickLink("https://a.test/"));  // a failed link callback counts as 1
    EXPECT_EQ(lua_gettop(L), top);
    // One line for each of the two failed callbacks.
    EXPECT_EQ(log.lines().size(), 2u);
    lua_pop(L, 1);
    // The interpreter goes on.
    run("after = 'fine'");
    EXPECT_EQ(global("after"), "fine");
}

TEST_F(WebViewLuaFixture, PageLoadedCallbackGetsTheValueSuccessAndTitle) {
    run("v = WebView.new(0, 0, 10, 10)\n"
        "v:setOnPageLoadedCallback(function(view, ok, title) got = tostring(view == v) .. tostring(ok) .. title end)");
    page()->finishLoad("Hello");
    EXPECT_EQ(global("got"), "truetrueHello");
    page()->failLoad("x", 1);
    // A failed load passes an empty title and not nil: joining nil would raise an error and leave
    // got at its earlier value.
    EXPECT_EQ(global("got"), "truefalse");
}

TEST_F(WebViewLuaFixture, PageCallsReachTheOpenedTableOnly) {
    run("game = { web = {} }\n"
        "function game.web.addScore(a, b, c) got = type(a) .. ':' .. tostring(a) .. ',' .. type(b) .. ':' .. b .. ',' .. c end\n"
        "function game.web.f(...) n = select('#', ...); first = ... end\n"
        "function secret() stolen = true end\n"
        "v = WebView.new(0, 0, 10, 10)\n"
        "v:loadPage('https://game.test/page.html')");
    // Not opened yet: dropped.
    EXPECT_FALSE(page()->navigateByScript("js-call:addScore(10,%20'abc',%20'x%20y')"));
    // The global was never set, so the function did not run.
    EXPECT_EQ(global("got"), "");
    run("v:allowCallsFromJavaScript('game.web')");
    page()->navigateByScript("js-call:addScore(10,%20'abc',%20'x%20y')");
    EXPECT_EQ(global("got"), "number:10,string:abc,x y");
    page()->navigateByScript("js-call:f()");
    EXPECT_EQ(global("n"), "0");
    // Decoded, this is f( ): one empty argument, which counts as a number and reads as 0.
    page()->navigateByScript("js-call:f(%20)");
    run("kind = type(first) .. tostring(first)");
    EXPECT_EQ(global("kind"), "number0");
    page()->navigateByScript("js-call:f(1.5)");
    run("kind = tostring(first)");
    EXPECT_EQ(global("kind"), "1.5");

    const int top = lua_gettop(L);
    testing_support::LogCapture log;
    page()->navigateByScript("js-call:secret()");  // not in the table
    // The whole name is looked up as one key of the opened table; a dot in it does not lead to
    // another table.
    page()->navigateByScript("js-call:_G.secret()");
    run("s = tostring(stolen)");
    EXPECT_EQ(global("s"), "nil");
    EXPECT_EQ(log.lines().size(), 2u);
    // A path that leads nowhere, or through a value that is not a table.
    for (const char* path : {"game.missing", "game.web.addScore", "nothing.at.all", "game..web"}) {
        // Opening a path replaces the one opened before, so the working table has to be opened
        // again after the loop.
        run(std::string("v:allowCallsFromJavaScript('") + path + "')");
        page()->navigateByScript("js-call:f()");
        EXPECT_EQ(lua_gettop(L), top) << path;
    }
    EXPECT_EQ(log.lines().size(), 5u);  // "game..web" skips the empty element and works
    run("v:allowCallsFromJavaScript('game.web')");
    // Many arguments, then more than the interpreter's stack may hold.
    auto callWith = [&](int count) {
        // Builds a call with count arguments: count - 1 times "1," and a last "1)".
        std::string text = "js-call:f(";
        for (int i = 1; i < count; ++i) text += "1,";
        page()->navigateByScript(text + "1)");
        run("kind = tostring(n)");
        return global("kind");
    };
    EXPECT_EQ(callWith(5000), "5000");
    testing_support::LogCapture overflow;
    // The call is refused before f runs, so n still holds the 5000 of the call before.
    EXPECT_EQ(callWith(20000), "5000");
    EXPECT_TRUE(overflow.contains("too many arguments from the page"));
    EXPECT_EQ(lua_gettop(L), top);
}

TEST_F(WebViewLuaFixture, DeleteEndsTheViewAndLaterUseIsAnError) {
    run("v = WebView.new(0, 0, 10, 10)\nv:show()");
    // Keeps the page beyond its view, so that its state can be looked at after the delete.
    lang::Ptr<ScriptedPageBackend> p(page());
    EXPECT_TRUE(p->isInViewTree());
    run("v:delete()");
    EXPECT_FALSE(p->isInViewTree());
    EXPECT_EQ(p->getDelegate(), nullptr);
    run("v:delete()");  // twice is harmless
    for (const char* use : {"v:show()", "v:loadPage('x')", "v:executeJavaScript('1')", "v:setOnPageLoadedCallback(print)"}) {
        // pcall turns the expected error into values, and ok is made text so that global() can
        // compare it.
        run(std::string("ok, message = pcall(function() ") + use + " end); ok = tostring(ok)");
        EXPECT_EQ(global("ok"), "false") << use;
        EXPECT_NE(global("message").find("the web view was deleted"), std::string::npos) << use;
    }
    lua_getglobal(L, "v");
    // The Lua value still exists after the delete, but it no longer leads to a view.
    EXPECT_EQ(pf::WebViewLuaInterface::toWebView(L, -1), nullptr);
    lua_pop(L, 1);
}

TEST_F(WebViewLuaFixture, DeleteFromInsideItsOwnCallback) {
    run("v = WebView.new(0, 0, 10, 10)\n"
        "v:setOnLinkClickedCallback(function(view) view:delete(); return 1 end)\n"
        "v:setOnPageLoadedCallback(function(view) view:delete() end)");
    lang::Ptr<ScriptedPageBackend> p(page());
    // The callback returns 1, which would load the link, but it has deleted the view first, and
    // that decides.
    EXPECT_FALSE(p->clickLink("https://a.test/"));  // the view is gone when the answer comes
    EXPECT_FALSE(p->isInViewTree());
    p->finishLoad("late");  // nobody listens any more
}

TEST_F(WebViewLuaFixture, MethodsRefuseValuesThatAreNotWebViews) {
    run("v = WebView.new(0, 0, 10, 10)\n"
        "mt = getmetatable(v)\n"
        "r1 = pcall(mt.show, {})\n"
        "r2 = pcall(mt.show, 42)\n"
        "r3 = pcall(mt.delete, newproxy and newproxy() or {})\n"
        "r4 = pcall(mt.__gc, {})\n"
        "all = tostring(r1) .. tostring(r2) .. tostring(r3) .. tostring(r4)");
    EXPECT_EQ(global("all"), "falsefalsefalsefalse");
    // A light userdata, which shares one metatable for the whole state.
    lua_getglobal(L, "mt");
    lua_getfield(L, -1, "show");
    // The address only has to be some pointer; the method must refuse it for its type.
    lua_pushlightuserdata(L, this);
    EXPECT_NE(lua_pcall(L, 1, 0, 0), 0);
    // The failed call has replaced the function and its argument with an error message, so that
    // message and mt are what is left to remove.
    lua_pop(L, 2);
}

TEST_F(WebViewLuaFixture, ReplacedCallbacksAreReleased) {
    // The weak table does not keep the function alive, and its local name ends with the do block.
    // From then on only the view's registration can hold it, so the entry shows whether the view
    // still does.
    run("weak = setmetatable({}, {__mode = 'v'})\n"
        "v = WebView.new(0, 0, 10, 10)\n"
        "do local f = function() end; weak[1] = f; v:setOnPageLoadedCallback(f) end\n"
        "collectgarbage(); collectgarbage()\n"
        "held = tostring(weak[1] ~= nil)\n"
        "v:setOnPageLoadedCallback(nil)\n"
        "collectgarbage(); collectgarbage()\n"
        "released = tostring(weak[1] == nil)");
    EXPECT_EQ(global("held"), "true");
    EXPECT_EQ(global("released"), "true");
}

TEST_F(WebViewLuaFixture, OneRegistrationPerState) {
    run("first = WebView");
    // A second interface on the same state must keep the table that is there; a new one would not
    // equal the value saved in first.
    pf::WebViewLuaInterface again(state.get());
    run("same = tostring(first == WebView)");
    EXPECT_EQ(global("same"), "true");

    lang::Ptr<lua::LuaState> other(new lua::LuaState());
    // Registration goes by state, not by process, so another state gets a WebView table of its
    // own.
    pf::WebViewLuaInterface forOther(other.get());
    const std::string code = "kind = type(WebView.new)";
    other->executeBuffer(code.data(), static_cast<int>(code.size()), "other", nullptr);
    EXPECT_EQ(other->getGlobals()->get<std::string>("kind"), "function");
}

TEST(WebViewLuaCloseTest, ClosingTheStateTakesItsWebViewsAlong) {
    ScriptedPageBackend::Scope pages;
    // Declared outside the block, so the page outlives the state and can be checked afterwards.
    lang::Ptr<ScriptedPageBackend> p;
    {
        lang::Ptr<lua::LuaState> state(new lua::LuaState());
        pf::WebViewLuaInterface lua(state.get());
        const std::string code = "v = WebView.new(0, 0, 10, 10); v:setOnPageLoadedCallback(function() end)";
        state->executeBuffer(code.data(), static_cast<int>(code.size()), "t", nullptr);
        p = pages.last();
        // The only reference to the state goes at the end of this block. Closing it finalizes the
        // userdata in v, which must take its view along.
        EXPECT_TRUE(p->isInViewTree());
    }
    EXPECT_FALSE(p->isInViewTree());
    // The callback lived in the closed state, so a late notice from the page must not reach it.
    p->finishLoad("after the state");
}

}  // namespace
