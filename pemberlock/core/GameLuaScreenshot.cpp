/*
 * Turns a script's screenshot request into a full path below the app-data root and raises a flag.
 * A refused name is logged and changes neither member, so a request already pending keeps its
 * path.
 */
#include <exception>
#include <stdexcept>

#include "engine/io/AppFolders.h"
#include "engine/lang/Log.h"
#include "pemberlock/core/GameLua.h"

void GameLua::requestScreenshot(const std::string& fileName) {
    std::string path;
    try {
        // Inside the app-data folder whatever the script passes: ".." and NUL are refused.
        if (fileName.empty()) throw std::invalid_argument("empty");
        path = io::rootPath(io::getAppDataRoot(), fileName);
    } catch (const std::exception&) {
        lang::log::write("", __FILE__, "captureScreen", __LINE__, lang::log::LEVEL_ERROR,
                         "Refusing a screenshot to \"%s\": not a file of the app data", fileName.c_str());
        return;
    }
    m_screenshotRequested = true;
    m_screenshotPath = path;
}
