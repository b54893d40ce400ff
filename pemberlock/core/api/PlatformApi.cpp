#include "pemberlock/core/api/PlatformApi.h"

#include "engine/lang/Log.h"
#include "pemberlock/core/GameLua.h"
#include "pemberlock/core/LuaApi.h"

void PlatformApi::describe(LuaApi& api) {
    api.add(4, "print", this, &PlatformApi::print);
    api.add(5, "printWarning", this, &PlatformApi::printWarning);
    api.add(6, "printError", this, &PlatformApi::printError);
    api.add(91, "getCurrentTime", this, &PlatformApi::getCurrentTime);
    api.addRaw(92, "getTimeDifference", this, &PlatformApi::getTimeDifference);
    api.addRaw(93, "getTimeDifferenceInSeconds", this, &PlatformApi::getTimeDifferenceInSeconds);
    api.addRaw(94, "toNewTimeFormat", this, &PlatformApi::toNewTimeFormat);
    api.add(108, "goToTaskSwitcherLua", this, &PlatformApi::goToTaskSwitcherLua);
    api.add(110, "postHighscore", this, &PlatformApi::postHighscore);
    api.add(111, "unlockAchievement", this, &PlatformApi::unlockAchievement);
    api.add(117, "getCurrentLocale", this, &PlatformApi::getCurrentLocale);
    api.add(118, "initGameCenter", this, &PlatformApi::initGameCenter);
    api.add(119, "getLeaderboardScoresForPlayers", this, &PlatformApi::getLeaderboardScoresForPlayers);
    api.add(120, "getLeaderboardScoresForRange", this, &PlatformApi::getLeaderboardScoresForRange);
    api.add(121, "showLeaderboards", this, &PlatformApi::showLeaderboards);
    api.add(122, "showAchievements", this, &PlatformApi::showAchievements);
    api.add(123, "setGCPopupAllowed", this, &PlatformApi::setGCPopupAllowed);
    api.add(124, "native_startURLThread", this, &PlatformApi::native_startURLThread);
    api.add(127, "setNotificationsEnabled", this, &PlatformApi::setNotificationsEnabled);
    api.add(130, "addNotificationAfter", this, &PlatformApi::addNotificationAfter);
    api.add(131, "removeNotification", this, &PlatformApi::removeNotification);
    api.add(132, "removeAllNotifications", this, &PlatformApi::removeAllNotifications);
    api.add(133, "setNotificationCallback", this, &PlatformApi::setNotificationCallback);
    api.add(134, "openProgram", this, &PlatformApi::openProgram);
    api.add(135, "canOpenProgram", this, &PlatformApi::canOpenProgram);
    api.add(136, "getOSName", this, &PlatformApi::getOSName);
    api.add(137, "getOSVersion", this, &PlatformApi::getOSVersion);
    api.add(138, "getModel", this, &PlatformApi::getModel);
    api.add(139, "getManufacturer", this, &PlatformApi::getManufacturer);
    api.add(140, "getFullScreenWidth", this, &PlatformApi::getFullScreenWidth);
    api.add(141, "getFullScreenHeight", this, &PlatformApi::getFullScreenHeight);
    api.add(148, "printGlobals", this, &PlatformApi::printGlobals);
    api.add(149, "playVideo", this, &PlatformApi::playVideo);
    api.add(150, "setChannelCountLimit", this, &PlatformApi::setChannelCountLimit);
    api.add(152, "checkForUpdates", this, &PlatformApi::checkForUpdates);
    api.add(153, "callVersionUpdater", this, &PlatformApi::callVersionUpdater);
    api.add(170, "registerStoreStatusListener", this, &PlatformApi::registerStoreStatusListener);
}

lua::LuaTable PlatformApi::getCurrentTime() {
    notBuiltYet("getCurrentTime");
}

int PlatformApi::getTimeDifference(lua::LuaState*) {
    notBuiltYet("getTimeDifference");
}

int PlatformApi::getTimeDifferenceInSeconds(lua::LuaState*) {
    notBuiltYet("getTimeDifferenceInSeconds");
}

int PlatformApi::toNewTimeFormat(lua::LuaState*) {
    notBuiltYet("toNewTimeFormat");
}

void PlatformApi::goToTaskSwitcherLua() {
    notBuiltYet("goToTaskSwitcherLua");
}

void PlatformApi::postHighscore(std::string, float, bool) {
    notBuiltYet("postHighscore");
}

void PlatformApi::unlockAchievement(std::string, std::string) {
    notBuiltYet("unlockAchievement");
}

void PlatformApi::getCurrentLocale() {
    notBuiltYet("getCurrentLocale");
}

void PlatformApi::initGameCenter() {
    notBuiltYet("initGameCenter");
}

void PlatformApi::getLeaderboardScoresForPlayers() {
    notBuiltYet("getLeaderboardScoresForPlayers");
}

void PlatformApi::getLeaderboardScoresForRange(std::string, float, float) {
    notBuiltYet("getLeaderboardScoresForRange");
}

void PlatformApi::showLeaderboards() {
    notBuiltYet("showLeaderboards");
}

void PlatformApi::showAchievements() {
    notBuiltYet("showAchievements");
}

void PlatformApi::setGCPopupAllowed(bool) {
    notBuiltYet("setGCPopupAllowed");
}

void PlatformApi::native_startURLThread(std::string) {
    notBuiltYet("native_startURLThread");
}

void PlatformApi::setNotificationsEnabled(bool) {
    notBuiltYet("setNotificationsEnabled");
}

bool PlatformApi::addNotificationAfter(std::string, float, std::string, std::string) {
    notBuiltYet("addNotificationAfter");
}

bool PlatformApi::removeNotification(std::string) {
    notBuiltYet("removeNotification");
}

void PlatformApi::removeAllNotifications() {
    notBuiltYet("removeAllNotifications");
}

bool PlatformApi::openProgram(std::string) {
    notBuiltYet("openProgram");
}

bool PlatformApi::canOpenProgram(std::string) {
    notBuiltYet("canOpenProgram");
}

std::string PlatformApi::getOSName() {
    notBuiltYet("getOSName");
}

std::string PlatformApi::getOSVersion() {
    notBuiltYet("getOSVersion");
}

std::string PlatformApi::getModel() {
    notBuiltYet("getModel");
}

std::string PlatformApi::getManufacturer() {
    notBuiltYet("getManufacturer");
}

float PlatformApi::getFullScreenWidth() {
    notBuiltYet("getFullScreenWidth");
}

float PlatformApi::getFullScreenHeight() {
    notBuiltYet("getFullScreenHeight");
}

void PlatformApi::printGlobals() {
    notBuiltYet("printGlobals");
}

void PlatformApi::playVideo(std::string) {
    notBuiltYet("playVideo");
}

void PlatformApi::setChannelCountLimit(float, float) {
    notBuiltYet("setChannelCountLimit");
}

void PlatformApi::checkForUpdates() {
    notBuiltYet("checkForUpdates");
}

void PlatformApi::callVersionUpdater() {
    notBuiltYet("callVersionUpdater");
}
void PlatformApi::print(std::string) {}

void PlatformApi::printWarning(std::string text) {
    lang::log::write("", __FILE__, "printWarning", __LINE__, lang::log::LEVEL_WARNING, "%s", text.c_str());
}

void PlatformApi::printError(std::string text) {
    lang::log::write("", __FILE__, "printError", __LINE__, lang::log::LEVEL_ERROR, "%s", text.c_str());
}

void PlatformApi::setNotificationCallback(std::string name) {
    m_gameLua.setNotificationCallbackName(name);
}

void PlatformApi::registerStoreStatusListener() {}
