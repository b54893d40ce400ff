/*
 * Gives Lua scripts a global WebView table whose new function makes web views, and a metatable
 * with the methods of each view. A script value is a small block that points to a
 * WebViewLuaListener, and that listener holds the web view and the script's callbacks. Methods
 * find the listener through the block, take a reference to the view and forward the call. Deleting
 * a view clears the pointer in the block, so the value may outlive its view and later method calls
 * raise a Lua error.
 */
#include "engine/pf/WebViewLuaInterface.h"

#include <memory>
#include <optional>
#include <string>

#include "engine/lua/LuaStackGuard.h"
#include "engine/lua/LuaState.h"
#include "engine/pf/WebView.h"
#include "engine/pf/WebViewLuaListener.h"

namespace pf {

// Key of the metatable in the Lua registry; checkHandle and toWebView both recognise a web view
// value by it.
const char* const WebViewLuaInterface::METATABLE = "quilm.webview";

namespace {

// The block of a script value: the listener that owns the web view; null
// once deleted.
struct Handle {
    WebViewLuaListener* listener;
};

// Entry for the functions that scripts call: finds the LuaState that belongs to the interpreter
// and runs the body through it. An interpreter without one gets a Lua error and the body does not
// run.
template <class Fn>
int native(lua_State* L, Fn&& body) {
    lua::LuaState* state = lua::LuaState::fromInterpreter(L);
    if (state == nullptr) return luaL_error(L, "web view called from an unknown Lua state");
    return state->runNative(L, std::forward<Fn>(body));
}

Handle* checkHandle(lua_State* L) {
    return static_cast<Handle*>(luaL_checkudata(L, 1, WebViewLuaInterface::METATABLE));
}

WebViewLuaListener* checkLive(lua_State* L) {
    Handle* h = checkHandle(L);
    // luaL_error does not return, so callers get a listener that is not null.
    if (h->listener == nullptr) luaL_error(L, "the web view was deleted");
    return h->listener;
}

// Held while the method runs: the page may make a script delete the view.
lang::Ptr<WebView> checkView(lua_State* L) {
    return lang::Ptr<WebView>(checkLive(L)->getWebView());
}

int webViewNew(lua_State* L) {
    return native(L, [L]() -> int {
        const int x = luaL_checkint(L, 1);
        const int y = luaL_checkint(L, 2);
        const int width = luaL_checkint(L, 3);
        const int height = luaL_checkint(L, 4);
        lang::Ptr<WebView> view(new WebView(x, y, width, height, true));
        std::unique_ptr<WebViewLuaListener> listener(new WebViewLuaListener(lua::LuaState::fromInterpreter(L)));
        Handle* h = static_cast<Handle*>(lua_newuserdata(L, sizeof(Handle)));
        // Null before the metatable is attached, because the metatable's __gc reads this field and
        // must find either a listener or null.
        h->listener = nullptr;
        luaL_getmetatable(L, WebViewLuaInterface::METATABLE);
        lua_setmetatable(L, -2);
        // luaL_ref pops the copy pushed here and leaves the value itself on the stack as the
        // result. The registry reference keeps the value from being collected while it is held,
        // even if the script drops its own variable.
        lua_pushvalue(L, -1);
        listener->setValueReference(luaL_ref(L, LUA_REGISTRYINDEX));
        listener->setWebView(view);
        view->setListener(listener.get());
        // The handle takes the listener over only once value, view and listener are connected;
        // until then the unique_ptr owns it.
        h->listener = listener.release();
        return 1;
    });
}

int webViewDelete(lua_State* L) {
    return native(L, [L]() -> int {
        Handle* h = checkHandle(L);
        WebViewLuaListener* listener = h->listener;
        // Cleared before destroy, so a script that runs meanwhile sees the view as deleted. A
        // second delete, or __gc after a delete, finds null and does nothing, which is why
        // checkHandle is used here and not checkLive.
        h->listener = nullptr;
        if (listener != nullptr) listener->destroy();
        return 0;
    });
}

std::string checkText(lua_State* L, int index) {
    size_t length = 0;
    const char* s = luaL_checklstring(L, index, &length);
    // Built with the length Lua gives, so zero bytes inside the text are kept.
    return std::string(s, length);
}

// Methods that forward to the web view: without arguments, with two
// integers, with one text.
template <void (WebView::*M)()>
int forward(lua_State* L) {
    return native(L, [L]() -> int {
        (checkView(L).get()->*M)();
        return 0;
    });
}

template <void (WebView::*M)(int, int)>
int forwardInts(lua_State* L) {
    return native(L, [L]() -> int {
        lang::Ptr<WebView> view = checkView(L);
        // Index 1 is the view itself: in view:setPosition(10, 20), a is 10 at index 2 and b is 20
        // at index 3.
        const int a = luaL_checkint(L, 2);
        const int b = luaL_checkint(L, 3);
        (view.get()->*M)(a, b);
        return 0;
    });
}

template <void (WebView::*M)(const std::string&)>
int forwardText(lua_State* L) {
    return native(L, [L]() -> int {
        lang::Ptr<WebView> view = checkView(L);
        const std::string text = checkText(L, 2);
        (view.get()->*M)(text);
        return 0;
    });
}

// A registry reference to the function at index 2, or -1 for any other value.
int callbackReference(lua_State* L) {
    if (!lua_isfunction(L, 2)) return -1;
    lua_pushvalue(L, 2);
    return luaL_ref(L, LUA_REGISTRYINDEX);
}

template <void (WebViewLuaListener::*M)(int)>
int setCallback(lua_State* L) {
    return native(L, [L]() -> int {
        // The callbacks are kept on the listener, so no reference to the view is taken here.
        WebViewLuaListener* listener = checkLive(L);
        (listener->*M)(callbackReference(L));
        return 0;
    });
}

int webViewAllowCallsFromJavaScript(lua_State* L) {
    return native(L, [L]() -> int {
        lang::Ptr<WebView> view = checkView(L);
        const std::string path = checkText(L, 2);
        // Only a script's own listener has a callable table.
        if (auto* listener = dynamic_cast<WebViewLuaListener*>(view->getListener()))
            listener->setScriptObjectPath(path);
        return 0;
    });
}

int webViewExecuteJavaScript(lua_State* L) {
    return native(L, [L]() -> int {
        lang::Ptr<WebView> view = checkView(L);
        const std::string script = checkText(L, 2);
        const std::optional<std::string> result = view->evaluateJavaScript(script);
        // A page that gives no text back yields "", which a script cannot tell from an empty
        // result.
        const std::string text = result.value_or("");
        lua_pushlstring(L, text.data(), text.size());
        return 1;
    });
}

const luaL_Reg METHODS[] = {{"delete", webViewDelete},
                            {"show", forward<&WebView::show>},
                            {"hide", forward<&WebView::hide>},
                            {"setPosition", forwardInts<&WebView::setPosition>},
                            {"setSize", forwardInts<&WebView::setSize>},
                            {"loadPage", forwardText<&WebView::loadURL>},
                            {"loadLocalPage", forwardText<&WebView::loadLocalURL>},
                            {"reloadPage", forward<&WebView::reload>},
                            {"setOnLinkClickedCallback", setCallback<&WebViewLuaListener::setLinkClickedCallback>},
                            {"setOnPageLoadedCallback", setCallback<&WebViewLuaListener::setPageLoadedCallback>},
                            {"allowCallsFromJavaScript", webViewAllowCallsFromJavaScript},
                            {"executeJavaScript", webViewExecuteJavaScript},
                            {"asyncExecuteJavaScript", forwardText<&WebView::executeJavaScript>},
                            {nullptr, nullptr}};

}  // namespace

WebViewLuaInterface::WebViewLuaInterface(lua::LuaState* state) : lua::LuaObject(state) {
    if (!WebView::isSupported()) return;
    lua_State* L = state->getInterpreter();
    lua::LuaStackGuard guard(L);
    if (!luaL_newmetatable(L, METATABLE)) return;  // this state has it already
    // The metatable serves as its own __index, so the methods stored in it below are found through
    // the values, as in view:show().
    lua_pushvalue(L, -1);
    lua_setfield(L, -2, "__index");
    // The value went away with its state: the web view goes with it.
    lua_pushcfunction(L, webViewDelete);
    lua_setfield(L, -2, "__gc");
    for (const luaL_Reg* m = METHODS; m->name; ++m) {
        lua_pushcfunction(L, m->func);
        lua_setfield(L, -2, m->name);
    }
    lua_newtable(L);
    lua_pushcfunction(L, webViewNew);
    lua_setfield(L, -2, "new");
    // The decisions are strings, with the digits of the LinkDecision values; in Lua "1" == 1 is
    // false, so scripts should use these names and not plain numbers.
    lua_pushstring(L, "0");
    lua_setfield(L, -2, "DONT_LOAD_PAGE");
    lua_pushstring(L, "1");
    lua_setfield(L, -2, "LOAD_PAGE_INTO_WEBVIEW");
    lua_pushstring(L, "2");
    lua_setfield(L, -2, "LOAD_PAGE_INTO_EXTERNAL_BROWSER");
    lua_pushstring(L, "WebView");
    // Moves the key below the table, the order lua_rawset expects; it then pops both and sets the
    // global without calling metamethods.
    lua_insert(L, -2);
    lua_rawset(L, LUA_GLOBALSINDEX);
}

WebViewLuaInterface::~WebViewLuaInterface() = default;

// Returns null for a value that is not a web view or whose view was deleted, where checkHandle
// would raise an error. The caller gets a plain pointer and no reference.
WebView* WebViewLuaInterface::toWebView(lua_State* L, int index) {
    void* p = lua_touserdata(L, index);
    // lua_touserdata also accepts light userdata, so the type is tested as well. lua_getmetatable
    // pushes nothing when it fails, so this return leaves the stack as it was.
    if (p == nullptr || lua_type(L, index) != LUA_TUSERDATA || !lua_getmetatable(L, index)) return nullptr;
    luaL_getmetatable(L, METATABLE);
    const bool match = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    if (!match) return nullptr;
    // The cast is valid only after the metatable has matched, since other userdata has a different
    // block.
    WebViewLuaListener* listener = static_cast<Handle*>(p)->listener;
    return listener ? listener->getWebView() : nullptr;
}

}  // namespace pf
