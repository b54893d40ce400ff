#pragma once

#include <string>

#include "engine/pf/StoreListener.h"

namespace pf {

// Opens the store for an application: as the in-game product page
// (variant 2) or by a store URL handed to the system (variant 3).
class AppStoreLauncher {
public:
    enum AppStoreVariant { IN_GAME_PAGE = 2, STORE_URL = 3 };

    static bool isSupported() { return true; }
    // 3 always; 2 when the platform has in-game store pages; others never.
    static bool isStoreVariantSupported(int variant);
    // Whether the store was opened: for variant 3 whether the system took
    // the URL, for variant 2 whether the page started loading (its outcome
    // reaches the listener). Throws lang::Exception "AppStoreLauncher does
    // not support this storeVariant" for any other variant.
    static bool launchAppStore(const std::string& appId, int variant, bool reviews, StoreListener* listener);
};

}  // namespace pf
