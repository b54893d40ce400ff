#pragma once

#include <cstdint>
#include <string>

namespace quilmshelf {

// One promoted game of the catalog. The strings come from the catalog; the
// position and the installed state are the shelf's own.
struct Item {
    std::string name;              // used in log messages
    std::string icon;              // sprite when installed and current
    std::string iconUpdate;        // sprite when an older version is installed
    std::string iconNotInstalled;  // sprite when not installed
    std::string launchId;          // the game's launch scheme
    std::string storeId;           // opens its store page
    std::string storeLinkId;       // reported to the ads manager on a store opening
    std::string latestVersion;     // the version that counts as current
    float x = 0, y = 0;            // the icon's pivot in panel units (layout)
    int32_t installState = 0;      // 0 not installed, 1 outdated, 2 current
};

}  // namespace quilmshelf
