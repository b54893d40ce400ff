#pragma once

#include <string>
#include <vector>

namespace pf {

// The script texts of the web view's bridge and the URL helpers around them.
// The texts are the page's contract: pages and the scripts that serve them
// rely on every character.
class WebViewScript {
public:
    // Injected after every finished load: a call of callNativeFunction(text)
    // becomes a request for "js-call:" + text, one of
    // callWebViewFunction(name) a request for "wv-call:" + name.
    static const char* const CALL_NATIVE_FUNCTION;
    static const char* const CALL_WEBVIEW_FUNCTION;
    // The same two functions, each request marked "~" + token + "~" after
    // its scheme: a frame of another origin can neither call them nor read
    // the token, so a marked request comes from the page itself.
    static std::string markedBridgeFunctions(const std::string& token);
    // 32 random hex digits.
    static std::string newBridgeToken();

    static const char* const JS_CALL_SCHEME;  // "js-call:"
    static const char* const WV_CALL_SCHEME;  // "wv-call:"

    // The page object the bridge publishes, and its functions.
    static const char* const PAGE_NAMESPACE;  // "Quilm.Platform.WebView"
    static constexpr int PAGE_INTERFACE_VERSION = 1;

    // One guard line per dotted prefix of ns that creates it when missing,
    // the version line, then one line per function that forwards to
    // callWebViewFunction with its full dotted name.
    static std::string generateJavaScriptInterface(const std::string& ns, const std::vector<std::string>& functions,
                                                   int version);
    // The interface of PAGE_NAMESPACE with "show" and "hide", version 1.
    static std::string pageInterface();

    // Wraps script so that it runs after the page's current script task.
    static std::string asyncScript(const std::string& script);
    // Tells the page's onVisibilityChanged, when it defined one (run it
    // through asyncScript).
    static std::string visibilityScript(bool visible);

    // A JavaScript string literal (double quotes) holding text, safe inside a
    // script and inside an HTML script element: for native code that passes
    // data to a page.
    static std::string toJavaScriptString(const std::string& text);

    // Replaces every %XX escape by its byte. False when an escape is
    // malformed or the result is not valid UTF-8; out is then unspecified.
    static bool percentDecode(const std::string& text, std::string& out);
    // Escapes what a URL cannot hold as it stands (controls, space, quotes,
    // angle brackets, backslash, bytes above 0x7E ...); existing escapes stay.
    static std::string percentEncodeURL(const std::string& url);
    // Escapes every byte of a file path but the unreserved ones and "/".
    static std::string percentEncodePath(const std::string& path);

    static bool isValidUTF8(const std::string& text);

    // The origin of an http or https URL as "scheme://host[:port]", lower
    // case, userinfo dropped, the scheme's default port left out. "" for any
    // other URL, and for one whose host is not plain (letters, digits, "-",
    // ".", or a bracketed address): such a page has no origin to trust.
    static std::string originOf(const std::string& url);
    // The decoded path of a "file://" URL (empty authority or localhost),
    // query and fragment cut; false when it is not one or does not decode.
    static bool filePathOfURL(const std::string& url, std::string& path);
};

}  // namespace pf
