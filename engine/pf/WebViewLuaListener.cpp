/*
 * Carries events of a web view into Lua. A finished load or a clicked link calls the Lua function
 * whose registry reference the web view holds, and a call text sent by the page is parsed and
 * looked up below scriptObjectPath. Each of the three callbacks holds a Busy while Lua runs,
 * because the script may call destroy from inside it; the listener is then only marked doomed, and
 * the last Busy to end deletes it. Errors from Lua arrive as C++ exceptions and are logged, not
 * passed on to the web view.
 */
#include "engine/pf/WebViewLuaListener.h"

#include <locale.h>
#include <stdlib.h>

#include <exception>
#include <lua.hpp>

#include "engine/lang/Log.h"
#include "engine/lang/String.h"
#include "engine/lua/LuaStackGuard.h"
#include "engine/lua/LuaState.h"
#include "engine/pf/WebView.h"
#include "engine/pf/WebViewImpl.h"
#include "engine/pf/webview/QMWebViewController.h"

namespace pf {

namespace {

const char* const TAG = "WebView Lua";

void logError(const char* text) {
    lang::log::write(TAG, __FILE__, __func__, __LINE__, lang::log::LEVEL_ERROR, "Error: %s", text);
}

// Call it only from a catch block: it rethrows the exception being handled to learn its type, and
// a bare throw with none in flight ends the process.
void logCurrentError() {
    try {
        throw;
    } catch (const std::exception& e) {
        logError(e.what());
    } catch (...) {
        logError("unknown exception");
    }
}

// What the protected body of a page call needs.
struct PageCall {
    // Both pointers borrow locals of onWebViewCallFromJavaScript, which stay alive because the Lua
    // call returns before that method does.
    const std::vector<std::string>* path;
    const WebViewLuaListener::ParsedCall* call;
};

// Walks the path from the globals, checking each step, and calls the
// function with the page's arguments. Runs inside a protected call.
int pageCallBody(lua_State* L) {
    const PageCall* pc = static_cast<const PageCall*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    // The table reached so far stays on top of the stack: each step pushes the field and removes
    // its parent. With the path "game.page" and the call add(1), the stack goes from _G to game to
    // page.
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    std::string walked;
    for (const std::string& element : *pc->path) {
        if (element.empty()) continue;
        if (!lua_istable(L, -1)) luaL_error(L, "'%s' is not a table", walked.empty() ? "_G" : walked.c_str());
        lua_getfield(L, -1, element.c_str());
        lua_remove(L, -2);
        if (!walked.empty()) walked += ".";
        walked += element;
    }
    if (!lua_istable(L, -1)) luaL_error(L, "'%s' is not a table", walked.c_str());
    // Pushed with its length, so a name with a zero byte is not cut short. If the table has no
    // such entry, nil is called below and Lua raises the error.
    lua_pushlstring(L, pc->call->name.data(), pc->call->name.size());
    lua_gettable(L, -2);
    lua_remove(L, -2);
    const int n = static_cast<int>(pc->call->arguments.size());
    luaL_checkstack(L, n + 1, "too many arguments from the page");
    for (int i = 0; i < n; ++i) {
        const std::string& a = pc->call->arguments[static_cast<std::size_t>(i)];
        if (pc->call->isNumber[static_cast<std::size_t>(i)]) {
            // The value is narrowed to float on its way, so 16777217 reaches the script as
            // 16777216.
            lua_pushnumber(L, static_cast<lua_Number>(static_cast<float>(WebViewLuaListener::parseNumber(a))));
        } else {
            lua_pushlstring(L, a.data(), a.size());
        }
    }
    lua_call(L, n, 0);
    return 0;
}

}  // namespace

// For "add(1, 'x')" the name is add and the arguments are 1, a number, and x, a string. Each early
// return before ok is set leaves the text rejected.
WebViewLuaListener::ParsedCall WebViewLuaListener::parseCall(const std::string& text) {
    ParsedCall result;
    const std::size_t open = text.find('(');
    if (open == std::string::npos || open == 0) return result;
    const std::size_t close = text.find(')', open + 1);
    // The first ")" must also be the last character, so "f(a)b" is refused, and so is an argument
    // that itself holds a ")", quoted or not.
    if (close == std::string::npos || close != text.size() - 1) return result;
    result.ok = true;
    result.name = text.substr(0, open);
    const std::vector<std::string> pieces = lang::split(text.substr(open + 1, close - open - 1), ",");
    // "f()" is a call without arguments, not one with a single empty argument.
    if (pieces.size() == 1 && pieces[0].empty()) return result;
    for (const std::string& piece : pieces) {
        std::string a = lang::trim(piece);
        // Taken before the quote is erased, since it also decides isNumber. A lone quote ends as
        // an empty string; the second check for an empty text keeps back() off it.
        const bool quoted = !a.empty() && (a[0] == '"' || a[0] == '\'');
        if (quoted) a.erase(0, 1);
        if (!a.empty() && (a.back() == '"' || a.back() == '\'')) a.pop_back();
        result.arguments.push_back(std::move(a));
        result.isNumber.push_back(!quoted);
    }
    return result;
}

double WebViewLuaListener::parseNumber(const std::string& text) {
    // Made once and kept for the life of the process. Under a locale with a decimal comma, plain
    // strtod would stop at the point and read "1.5" as 1. Text that starts with no number gives 0.
    static const locale_t c = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
    return strtod_l(text.c_str(), nullptr, c);
}

WebViewLuaListener::WebViewLuaListener(lua::LuaState* state) : luaState(state) {}

WebViewLuaListener::~WebViewLuaListener() = default;

WebViewLuaListener::Busy::~Busy() {
    // Callbacks can nest, so only the outermost one, taking the count to 0, may delete. Nothing
    // may touch the listener after that.
    if (--listener->m_busy == 0 && listener->m_doomed) delete listener;
}

void WebViewLuaListener::setWebView(const lang::Ptr<WebView>& v) {
    m_view = v;
}

void WebViewLuaListener::unref(int ref) {
    // Negative references (-1 for no callback, LUA_NOREF) have no registry slot to give back.
    if (ref >= 0) luaL_unref(luaState->getInterpreter(), LUA_REGISTRYINDEX, ref);
}

void WebViewLuaListener::setPageLoadedCallback(int ref) {
    // The caller hands the reference over in either case; without a web view to keep it, it is
    // released here.
    if (!m_view) return unref(ref);
    unref(m_view->getPageLoadedCallback());
    m_view->setPageLoadedCallback(ref);
}

void WebViewLuaListener::setLinkClickedCallback(int ref) {
    if (!m_view) return unref(ref);
    unref(m_view->getLinkClickedCallback());
    m_view->setLinkClickedCallback(ref);
}

void WebViewLuaListener::destroy() {
    // A script can call delete again while the first one still waits for a running callback.
    if (m_doomed) return;
    if (m_view) {
        // Someone may still hold the web view: it must not call us again.
        if (m_view->getListener() == this) m_view->getImpl()->getController()->setObserver(nullptr);
        unref(m_view->getPageLoadedCallback());
        unref(m_view->getLinkClickedCallback());
        // -1 is what the callbacks test for, so a web view that outlives this listener keeps no
        // released reference.
        m_view->setPageLoadedCallback(-1);
        m_view->setLinkClickedCallback(-1);
    }
    unref(m_valueRef);
    m_valueRef = LUA_NOREF;
    // The web view leaves the screen now; its controller calls nobody after.
    lang::Ptr<WebView> view = std::move(m_view);
    view.reset();
    // The local view hides the member of the same name, hence the explicit this.
    this->view = nullptr;
    m_doomed = true;
    if (m_busy == 0) delete this;
}

// Pushes exactly one value, nil if there is no reference, so the argument counts given to call
// stay right.
void WebViewLuaListener::pushValue() {
    lua_State* L = luaState->getInterpreter();
    if (m_valueRef >= 0) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, m_valueRef);
    } else {
        lua_pushnil(L);
    }
}

void WebViewLuaListener::onWebViewPageLoaded(bool success, const std::string& title, WebView* v) {
    if (v == nullptr || v->getPageLoadedCallback() == -1 || m_doomed) return;
    Busy busy(this);
    lua_State* L = luaState->getInterpreter();
    // Declared after busy and so destroyed before it: the stack is restored first, then the
    // listener may go.
    lua::LuaStackGuard guard(L);
    // Four slots: the function and its three arguments.
    if (!lua_checkstack(L, 4)) return logError("Lua stack overflow");
    lua_rawgeti(L, LUA_REGISTRYINDEX, v->getPageLoadedCallback());
    pushValue();
    lua_pushboolean(L, success ? 1 : 0);
    lua_pushlstring(L, title.data(), title.size());
    try {
        luaState->call(3, 0);
    } catch (...) {
        logCurrentError();
    }
}

int WebViewLuaListener::onWebViewLinkClicked(const std::string& url, WebView* v) {
    if (v == nullptr || v->getLinkClickedCallback() == -1 || m_doomed) return LOAD_PAGE_INTO_WEBVIEW;
    Busy busy(this);
    lua_State* L = luaState->getInterpreter();
    lua::LuaStackGuard guard(L);
    if (!lua_checkstack(L, 3)) {
        logError("Lua stack overflow");
        return LOAD_PAGE_INTO_WEBVIEW;
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, v->getLinkClickedCallback());
    pushValue();
    lua_pushlstring(L, url.data(), url.size());
    int code = LOAD_PAGE_INTO_WEBVIEW;
    try {
        luaState->call(2, 1);
        // Accepts numbers and numeric strings such as "1". Nil converts to 0, so a callback that
        // returns nothing answers the same as one that returns "0". The value must be read before
        // guard restores the stack.
        code = static_cast<int>(lua_tointeger(L, -1));
    } catch (...) {
        logCurrentError();
        return LOAD_PAGE_INTO_WEBVIEW;
    }
    if (code < DONT_LOAD_PAGE || code > LOAD_PAGE_INTO_EXTERNAL_BROWSER) {
        lang::log::write(TAG, __FILE__, __func__, __LINE__, lang::log::LEVEL_ERROR,
                         "Unknown return code from onLinkClicked()");
        code = LOAD_PAGE_INTO_WEBVIEW;
    }
    return code;
}

void WebViewLuaListener::onWebViewCallFromJavaScript(const std::string& text, WebView*) {
    if (scriptObjectPath.empty() || m_doomed) return;
    // The path is split into a copy, so a script that changes scriptObjectPath during the call
    // does not disturb the walk.
    const std::vector<std::string> path = lang::split(scriptObjectPath, ".");
    const ParsedCall call = parseCall(text);
    if (!call.ok) return;
    Busy busy(this);
    lua_State* L = luaState->getInterpreter();
    lua::LuaStackGuard guard(L);
    if (!lua_checkstack(L, 3)) return logError("Lua stack overflow");
    PageCall pc{&path, &call};
    // The lookup runs inside the protected call as well, because a wrong path raises a Lua error
    // there just as a failing function does.
    lua_pushcfunction(L, pageCallBody);
    lua_pushlightuserdata(L, &pc);
    try {
        luaState->call(1, 0);
    } catch (...) {
        logCurrentError();
    }
}

}  // namespace pf
