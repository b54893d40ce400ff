// Requests a web page makes through the script bridge. The input is the
// text after "js-call:" (percent escapes and all): it is decoded, parsed as a
// call and made on the script table the page was opened to, whose function
// takes anything. The Lua stack must end where it began and a parse that
// succeeds must split into as many arguments as flags.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <lua.hpp>

#include "engine/lang/Ptr.h"
#include "engine/lua/LuaState.h"
#include "engine/pf/WebViewLuaInterface.h"
#include "engine/pf/WebViewLuaListener.h"
#include "engine/pf/webview/ScriptedPageBackend.h"

namespace {

struct Page {
    pf::ScriptedPageBackend::Scope pages;
    lang::Ptr<lua::LuaState> state{new lua::LuaState()};
    pf::WebViewLuaInterface lua{state.get()};
    Page() {
        const std::string code =
            "web = {}\n"
            "function web.f(...) local n = select('#', ...) end\n"
            "v = WebView.new(0, 0, 10, 10)\n"
            "v:allowCallsFromJavaScript('web')\n"
            "v:loadPage('https://fuzz.test/')\n";  // a page the bridge trusts
        state->executeBuffer(code.data(), static_cast<int>(code.size()), "fuzz", nullptr);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Page page;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const pf::WebViewLuaListener::ParsedCall call = pf::WebViewLuaListener::parseCall(text);
    if (call.ok && call.arguments.size() != call.isNumber.size()) std::abort();
    lua_State* L = page.state->getInterpreter();
    const int top = lua_gettop(L);
    if (page.pages.last()->navigateByScript("js-call:" + text)) std::abort();  // always refused
    if (page.pages.last()->navigateByScript("js-call:f(" + text + ")")) std::abort();
    if (lua_gettop(L) != top) std::abort();
    return 0;
}
