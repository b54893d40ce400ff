#pragma once

#include <string>
#include <vector>

#include "engine/lang/Ptr.h"
#include "engine/pf/WebViewListener.h"

namespace lua {
class LuaState;
}

namespace pf {

// The listener of a web view made by a script (WebView.new): turns page
// loads, link clicks and the page's calls into calls of Lua functions in
// the state that made it. Owns its web view; the script's value owns the
// listener (WebViewLuaInterface).
//
// Every Lua call is protected: an error is logged under "WebView Lua" as
// "Error: %s" and the Lua stack is left as it was.
class WebViewLuaListener : public WebViewListener {
public:
    // A page's call text read as name(arg, ...): the name is everything
    // before the first "(", the argument list must end at the text's last
    // character, and arguments split at every "," (there is no escape). An
    // argument starting with a quote is a string, any other a number; a
    // trailing quote is dropped from either.
    struct ParsedCall {
        bool ok = false;
        std::string name;
        std::vector<std::string> arguments;
        std::vector<bool> isNumber;
    };
    static ParsedCall parseCall(const std::string& text);
    // The number in text as the C library's atof reads it in the "C" locale,
    // whatever the process's locale.
    static double parseNumber(const std::string& text);

    explicit WebViewLuaListener(lua::LuaState* state);
    ~WebViewLuaListener() override;
    WebViewLuaListener(const WebViewLuaListener&) = delete;
    WebViewLuaListener& operator=(const WebViewLuaListener&) = delete;

    void onWebViewPageLoaded(bool success, const std::string& title, WebView* view) override;
    int onWebViewLinkClicked(const std::string& url, WebView* view) override;
    void onWebViewCallFromJavaScript(const std::string& call, WebView* view) override;

    // The dotted path of the script table whose functions the page may
    // call; empty: none.
    const std::string& getScriptObjectPath() const { return scriptObjectPath; }
    void setScriptObjectPath(const std::string& path) { scriptObjectPath = path; }

    // The web view it serves and owns.
    WebView* getWebView() const { return m_view.get(); }
    void setWebView(const lang::Ptr<WebView>& view);
    // The registry reference of the script's value for the web view, passed
    // to the Lua callbacks.
    void setValueReference(int ref) { m_valueRef = ref; }

    // Sets a callback reference of the web view, releasing the one it
    // replaces; -1 for none.
    void setPageLoadedCallback(int ref);
    void setLinkClickedCallback(int ref);

    // The script's delete: releases the callbacks and the value, lets the web
    // view go (off the screen) and frees this listener, at once or, when
    // called from inside one of its callbacks, when that call returns.
    void destroy();

private:
    // Counts the callbacks running, so that destroy inside one waits.
    struct Busy {
        explicit Busy(WebViewLuaListener* l) : listener(l) { ++listener->m_busy; }
        ~Busy();
        WebViewLuaListener* listener;
    };
    void pushValue();
    void unref(int ref);

    lua::LuaState* luaState;
    std::string scriptObjectPath;
    lang::Ptr<WebView> m_view;
    int m_valueRef = -2;  // LUA_NOREF
    int m_busy = 0;
    bool m_doomed = false;
};

}  // namespace pf
