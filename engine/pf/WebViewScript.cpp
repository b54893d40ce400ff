/*
 * Builds the JavaScript that links a page to native code, and takes apart or escapes the URLs
 * around it. A page's call travels as the address of a short-lived iframe, with the scheme telling
 * the two kinds of call apart; the generated page object forwards to callWebViewFunction, so that
 * function must be defined by the time a page uses the object. The URL helpers work on bytes:
 * decoding ends with a UTF-8 check, and filePathOfURL builds on it. The functions share no
 * changing state, and their results depend on their arguments alone, except for the random token.
 */
#include "engine/pf/WebViewScript.h"

#include <cstdint>
#include <cstdio>
#include <random>

#include "engine/lang/Format.h"
#include "engine/lang/String.h"

namespace pf {

// Attaching the iframe starts the request for its src; it is removed at once so that repeated
// calls leave no elements behind. It hangs on documentElement, which exists even before the page
// has a body.
const char* const WebViewScript::CALL_NATIVE_FUNCTION =
    "function callNativeFunction(message) {"
    "  var iframe = document.createElement('IFRAME');"
    "  iframe.setAttribute('src', 'js-call:' + message);"
    "  document.documentElement.appendChild(iframe);"
    "  iframe.parentNode.removeChild(iframe);"
    "  iframe = null;"
    "};";

const char* const WebViewScript::CALL_WEBVIEW_FUNCTION =
    "function callWebViewFunction(functionName) {"
    "  var iframe = document.createElement('IFRAME');"
    "  iframe.setAttribute('src', 'wv-call:' + functionName);"
    "  document.documentElement.appendChild(iframe);"
    "  iframe.parentNode.removeChild(iframe);"
    "  iframe = null;"
    "};";

// With the token "ab", callNativeFunction('x') requests "js-call:~ab~x". The token goes unescaped
// into a single-quoted literal, so it must hold no quote or backslash; the hex digits of
// newBridgeToken meet that. The two functions are assigned to window because names declared inside
// the closure would be invisible to the page.
std::string WebViewScript::markedBridgeFunctions(const std::string& token) {
    // The mark lives in a closure: only script of the page's own origin
    // reaches the functions that send it.
    return "(function () { var mark = '~" + token +
           "~';"
           "  function request(url) {"
           "    var iframe = document.createElement('IFRAME');"
           "    iframe.setAttribute('src', url);"
           "    document.documentElement.appendChild(iframe);"
           "    iframe.parentNode.removeChild(iframe);"
           "  }"
           "  window.callNativeFunction = function (message) { request('js-call:' + mark + message); };"
           "  window.callWebViewFunction = function (name) { request('wv-call:' + mark + name); };"
           "})();";
}

std::string WebViewScript::newBridgeToken() {
    std::random_device device;
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < 4; ++i) {
        uint32_t v = device();
        // Eight digits per draw, lowest four bits first: 0x1234ABCD is appended as "dcba4321".
        // Four draws give the 32 digits.
        for (int k = 0; k < 8; ++k, v >>= 4) out.push_back(digits[v & 15]);
    }
    return out;
}

// The bridge texts above spell these two prefixes out themselves, so a change here has to be made
// there too.
const char* const WebViewScript::JS_CALL_SCHEME = "js-call:";
const char* const WebViewScript::WV_CALL_SCHEME = "wv-call:";
const char* const WebViewScript::PAGE_NAMESPACE = "Quilm.Platform.WebView";

// For "A.B", the function "f" and version 2 the lines create A, then A.B, then set A.B.version =
// 2, and define A.B.f to call callWebViewFunction('A.B.f'). Parents come first, since assigning
// A.B while A is undefined would throw in the page. Objects that exist already are kept with their
// other members.
std::string WebViewScript::generateJavaScriptInterface(const std::string& ns, const std::vector<std::string>& functions,
                                                       int version) {
    std::string text;
    std::string prefix;
    for (const std::string& part : lang::split(ns, ".")) {
        if (!prefix.empty()) prefix += ".";
        prefix += part;
        text += lang::Format("if (typeof({0}) == 'undefined') ", prefix).format();
        text += "{ ";
        text += prefix;
        text += " = {}; };";
        text += "\n";
    }
    text += lang::Format("{0}.version = {1};", ns, version).format();
    text += "\n";
    for (const std::string& f : functions) {
        text += lang::Format("{0}.{1} = function()", ns, f).format();
        text += " { ";
        text += lang::Format("callWebViewFunction('{0}.{1}');", ns, f).format();
        text += "};";
        text += "\n";
    }
    return text;
}

std::string WebViewScript::pageInterface() {
    // Built on the first call and copied out on later ones, as its inputs are constants.
    static const std::string text =
        generateJavaScriptInterface(PAGE_NAMESPACE, {"show", "hide"}, PAGE_INTERFACE_VERSION);
    return text;
}

// The script becomes a function body, so variables it declares with var stay local to it.
// setTimeout receives the function object itself, so a second async script that redefines the name
// before the first has run does not replace it.
std::string WebViewScript::asyncScript(const std::string& script) {
    return "function webViewAsyncExecute() {" + script + "}; setTimeout(webViewAsyncExecute, 0);";
}

// typeof covers only the last name: if Quilm, Platform or WebView were missing, the test itself
// would throw. The guard lines of pageInterface create them, so that text has to run first.
std::string WebViewScript::visibilityScript(bool visible) {
    return std::string("if (typeof Quilm.Platform.WebView.onVisibilityChanged === 'function') "
                       "{Quilm.Platform.WebView.onVisibilityChanged(") +
           (visible ? "true" : "false") + ");}";
}

std::string WebViewScript::toJavaScriptString(const std::string& text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // U+2028 and U+2029 end lines in older script engines.
        if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
            // Skips the two bytes already handled; the loop's own step passes the first.
            i += 2;
            continue;
        }
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                // Angle brackets and ampersands escaped too, so that the text
                // cannot close a script element it is written into.
                if (c < 0x20 || c == '<' || c == '>' || c == '&' || c == '\'' || c == 0x7F) {
                    char esc[8];
                    std::snprintf(esc, sizeof esc, "\\u%04x", c);
                    out += esc;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += "\"";
    return out;
}

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

const char HEX[] = "0123456789ABCDEF";

// Takes an unsigned char so that both halves index HEX within 0 to 15; a negative char would not.
// 0x20 gives "%20".
void appendEscape(std::string& out, unsigned char c) {
    out += '%';
    out += HEX[c >> 4];
    out += HEX[c & 15];
}

}  // namespace

// Decodes exactly once: "%2541" becomes "%41", not "A". A "+" stays a plus sign.
bool WebViewScript::percentDecode(const std::string& text, std::string& out) {
    out.clear();
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Two digits must follow the "%". In "a%4" it stands at 1 and the size is 3, so the escape
        // is cut off.
        if (i + 2 >= text.size()) return false;
        const int hi = hexValue(text[i + 1]);
        const int lo = hexValue(text[i + 2]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    // Checked on the whole result, because one character may span several escapes: "%C3%A9" is a
    // single letter.
    return isValidUTF8(out);
}

// "%" is passed through, which keeps existing escapes whole: "a b%20c" becomes "a%20b%20c". It
// therefore suits text that is already a URL; a raw file name belongs in percentEncodePath.
std::string WebViewScript::percentEncodeURL(const std::string& url) {
    std::string out;
    out.reserve(url.size());
    for (char ch : url) {
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
            case ' ':
            case '"':
            case '<':
            case '>':
            case '`':
            case '\\':
            case '{':
            case '}':
            case '|':
            case '^':
                appendEscape(out, c);
                break;
            default:
                if (c < 0x20 || c >= 0x7F) {
                    appendEscape(out, c);
                } else {
                    out += ch;
                }
        }
    }
    return out;
}

// Escapes "%", "?" and "#" too, so that a file name survives the way back through filePathOfURL:
// "100%?.html" becomes "100%25%3F.html", which is neither cut at the "?" nor decoded wrongly.
std::string WebViewScript::percentEncodePath(const std::string& path) {
    std::string out;
    for (char ch : path) {
        const unsigned char c = static_cast<unsigned char>(ch);
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.' || c == '_' || c == '~' || c == '/';
        if (keep) {
            out += ch;
        } else {
            appendEscape(out, c);
        }
    }
    return out;
}

bool WebViewScript::isValidUTF8(const std::string& text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra;
        uint32_t cp;
        // C0 and C1 could only start overlong forms, 80 to BF are continuation bytes, and F5 and
        // above would pass U+10FFFF; these all end in the last branch.
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // Refuses a sequence cut off by the end of the text, before its bytes are read.
        if (i + static_cast<std::size_t>(extra) >= n) return false;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char cc = p[i + static_cast<std::size_t>(k)];
            if ((cc & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF.
        if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

std::string WebViewScript::originOf(const std::string& url) {
    const std::size_t colon = url.find("://");
    if (colon == std::string::npos) return "";
    const std::string scheme = lang::toLowerCase(url.substr(0, colon));
    if (scheme != "http" && scheme != "https") return "";
    const std::size_t start = colon + 3;
    // A backslash ends the authority too: browsers read it as "/" here.
    std::size_t end = url.find_first_of("/?#\\", start);
    if (end == std::string::npos) end = url.size();
    std::string authority = url.substr(start, end - start);
    const std::size_t at = authority.rfind('@');
    if (at != std::string::npos) authority.erase(0, at + 1);
    authority = lang::toLowerCase(authority);
    std::string host = authority;
    std::string port;
    const std::size_t portColon = authority.rfind(':');
    // In "[::1]" the last colon belongs to the address, which the "]" after it shows; in
    // "[::1]:8080" no "]" follows, so it starts the port.
    if (portColon != std::string::npos && authority.find(']', portColon) == std::string::npos) {
        host = authority.substr(0, portColon);
        port = authority.substr(portColon + 1);
    }
    if (host.empty() || port.size() > 5) return "";
    for (char c : port)
        if (c < '0' || c > '9') return "";
    const bool bracketed = host.size() > 2 && host.front() == '[' && host.back() == ']';
    // Only the inside of a bracketed host is checked, where ":" is allowed as well. "[]" is too
    // short to count as bracketed, so its "[" is refused.
    for (std::size_t i = bracketed ? 1 : 0; i < host.size() - (bracketed ? 1 : 0); ++i) {
        const char c = host[i];
        const bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
        if (!(plain || (bracketed && c == ':'))) return "";
    }
    if ((scheme == "http" && port == "80") || (scheme == "https" && port == "443")) port.clear();
    return scheme + "://" + host + (port.empty() ? "" : ":" + port);
}

bool WebViewScript::filePathOfURL(const std::string& url, std::string& path) {
    if (url.compare(0, 7, "file://") != 0) return false;
    std::string rest = url.substr(7);
    // Removes nine of the ten characters compared, keeping the "/" that begins the path.
    if (rest.compare(0, 10, "localhost/") == 0) rest.erase(0, 9);
    // Cut before decoding: an escaped "%3F" is part of the file name, a bare "?" starts the query.
    const std::size_t cut = rest.find_first_of("?#");
    if (cut != std::string::npos) rest.resize(cut);
    if (rest.empty() || rest[0] != '/') return false;
    return percentDecode(rest, path);
}

}  // namespace pf
