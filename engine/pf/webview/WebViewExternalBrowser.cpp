/*
 * Checks a link's length, characters and scheme, then hands it to the installed opener or, without
 * one, to SDL. The check comes first, so a replacement opener also sees only links that passed.
 */
#include "engine/pf/webview/WebViewExternalBrowser.h"

#include <SDL.h>

#include "engine/lang/Log.h"
#include "engine/lang/String.h"

namespace pf {

namespace {

WebViewExternalBrowser::Opener& opener() {
    static WebViewExternalBrowser::Opener o;
    return o;
}

const std::size_t MAX_URL_LENGTH = 8192;

}  // namespace

bool WebViewExternalBrowser::isAllowed(const std::string& url) {
    if (url.empty() || url.size() > MAX_URL_LENGTH) return false;
    for (char c : url) {
        const unsigned char u = static_cast<unsigned char>(c);
        // Refuses spaces, tabs, newlines and DEL anywhere in the link; bytes from 0x80 up pass.
        if (u <= 0x20 || u == 0x7F) return false;
    }
    const std::string lower = lang::toLowerCase(url);
    return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0 || lower.rfind("mailto:", 0) == 0;
}

bool WebViewExternalBrowser::open(const std::string& url) {
    if (!isAllowed(url)) {
        // Shown without control characters: the link is the page's.
        std::string shown = url.substr(0, 200);
        for (char& c : shown)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
        lang::log::write("WebView", __FILE__, __func__, __LINE__, lang::log::LEVEL_WARNING,
                         "Refusing to open a link of this kind outside the app: %s", shown.c_str());
        return false;
    }
    // The opener's result is returned as it is, and a false from it is not logged here.
    if (opener()) return opener()(url);
    if (SDL_OpenURL(url.c_str()) != 0) {
        lang::log::write("WebView", __FILE__, __func__, __LINE__, lang::log::LEVEL_WARNING,
                         "Could not open a link outside the app: %s", SDL_GetError());
        return false;
    }
    return true;
}

void WebViewExternalBrowser::setOpener(Opener o) {
    opener() = std::move(o);
}

}  // namespace pf
