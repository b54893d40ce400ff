#pragma once

#include <functional>
#include <string>

namespace pf {

// Opens a link outside the app for a web view whose listener asked for it.
// The link comes from a page, so only http, https and mailto links go to
// the system (SDL_OpenURL: no shell); anything else is refused and logged.
class WebViewExternalBrowser {
public:
    // Whether the link went to the system.
    static bool open(const std::string& url);
    // Whether open would pass the link on.
    static bool isAllowed(const std::string& url);

    // Replaces the system opener (tests record instead); null restores it.
    using Opener = std::function<bool(const std::string&)>;
    static void setOpener(Opener opener);
};

}  // namespace pf
