#pragma once

#include <string>

#include "engine/pf/StoreListener.h"

namespace pf {

class AppStoreLauncherImpl {
public:
    static bool launchAppStore(const std::string& appId, int variant, bool reviews, StoreListener* listener);

    // The store URL of an app for a system version: the older host's pages
    // below "7.0", the newer review page from "7.1" on with reviews, else
    // the app's page; each ends with "mt=8&at=" and the affiliate token.
    static std::string buildStoreURL(const std::string& appId, bool reviews, const std::string& systemVersion);
    // The form the desktop can open: the store scheme "itms-apps" has no
    // handler here, its pages are served over https.
    static std::string toDesktopURL(const std::string& storeURL);

    // The scheme of the store's own links.
    static constexpr const char* STORE_SCHEME = "itms-apps";
};

}  // namespace pf
