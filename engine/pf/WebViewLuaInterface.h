#pragma once

#include <lua.hpp>

#include "engine/lua/LuaObject.h"

namespace pf {

class WebView;

// Publishes web views to the scripts of one Lua state: the global table
// WebView with new(x, y, width, height) and the link decision constants
// DONT_LOAD_PAGE, LOAD_PAGE_INTO_WEBVIEW and LOAD_PAGE_INTO_EXTERNAL_BROWSER
// ("0", "1", "2"), and the metatable "quilm.webview" of the values new gives
// back, with their methods: delete, show, hide, setPosition, setSize,
// loadPage, loadLocalPage, reloadPage, setOnLinkClickedCallback,
// setOnPageLoadedCallback, allowCallsFromJavaScript, executeJavaScript and
// asyncExecuteJavaScript.
//
// A value is a full userdata that owns its web view until delete (or until
// the state closes); after delete every method but delete raises an error.
// A state is set up once: a second interface for it registers nothing.
class WebViewLuaInterface : public lua::LuaObject {
public:
    explicit WebViewLuaInterface(lua::LuaState* state);
    ~WebViewLuaInterface() override;

    static const char* const METATABLE;  // "quilm.webview"

    // The web view behind a script value at index, or null when the value is
    // not one or was deleted.
    static WebView* toWebView(lua_State* L, int index);
};

}  // namespace pf
