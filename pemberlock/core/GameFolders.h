#pragma once

#include <string>

// The folders the game's application hands to GameLua, inside the data folder.
struct GameFolders {
    std::string image;
    std::string font;
    std::string audio;
    std::string localization;
    std::string level;
    std::string script;
    std::string commonScript;
    std::string device;
    bool isHDVersion = false;
};
