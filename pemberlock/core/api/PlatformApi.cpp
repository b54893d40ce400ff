/*
 * Connects the scripts to the device and its services: log, clock, Game Center, notifications,
 * links, video and audio limits. Most handlers check that the service they need exists and then
 * pass the call on, so a missing Game Center or player makes the call do nothing instead of
 * failing. Two paths run the other way, from the platform to the scripts: local notifications
 * arrive through the forwarder, and finished downloads wait in the UrlFetcher until
 * deliverUrlResponses is called. The time functions share the TimeTable conversions, and the Game
 * Center functions that change something first consult the scripts' own gameCenter table.
 */
#include "pemberlock/core/api/PlatformApi.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <cstdint>
#include <exception>
#include <utility>
#include <vector>

#include "engine/lang/Log.h"
#include "engine/lua/LuaStackGuard.h"
#include "engine/pf/AppSettings.h"
#include "engine/pf/DeviceInfo.h"
#include "engine/pf/Launcher.h"
#include "engine/pf/LocalNotifications.h"
#include "engine/pf/UrlOpener.h"
#include "engine/pf/VideoPlayer.h"
#include "pemberlock/core/GameApp.h"
#include "pemberlock/core/GameCenterBridge.h"
#include "pemberlock/core/GameLua.h"
#include "pemberlock/core/LocaleChoice.h"
#include "pemberlock/core/LuaApi.h"
#include "pemberlock/core/TimeTable.h"
#include "pemberlock/core/UrlFetcher.h"
#include "pemberlock/online/GameCenter.h"
#include "pemberlock/physics/LuaFields.h"
#include "pemberlock/online/RemoteNotificationsService.h"

PlatformApi::PlatformApi(GameLua& gameLua)
    : m_gameLua(gameLua), m_forwarder(gameLua), m_urlFetcher(std::make_unique<UrlFetcher>()) {
    // The platform gets the address of a member, so this object must stay where it is until the
    // destructor runs; that is why the class can't be copied.
    pf::LocalNotifications::addListener(&m_forwarder);
}

PlatformApi::~PlatformApi() {
    // The destructor body runs before the members are destroyed, so the listener is gone from the
    // platform's list while m_forwarder still exists.
    pf::LocalNotifications::removeListener(&m_forwarder);
}

void PlatformApi::NotificationForwarder::onLocalNotificationReceived(const std::string& eventName) {
    m_gameLua.onLocalNotificationReceived(eventName);
}

// Functions with an empty body are registered as well, so a script that calls them finds a
// function and not nil. The three addRaw entries read tables straight from the Lua stack.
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
    api.add(171, "printInfo", this, &PlatformApi::printInfo);
}

// TimeTable::write is the counterpart of the TimeTable::read that the two difference functions
// apply to their arguments.
lua::LuaTable PlatformApi::getCurrentTime() {
    return TimeTable::write(m_gameLua.getState(), TimeTable::now());
}

namespace {

// The stamps of the two time tables at arguments 1 and 2.
std::pair<double, double> twoStamps(lua::LuaState* state) {
    // Both arguments are checked before either is read, so a wrong second one is reported before
    // any conversion starts.
    state->checkType(1, LUA_TTABLE);
    state->checkType(2, LUA_TTABLE);
    lua::LuaTable a, b;
    state->toTable(1, a);
    state->toTable(2, b);
    return {TimeTable::toStamp(TimeTable::read(a)), TimeTable::toStamp(TimeTable::read(b))};
}

}  // namespace

// Splits the gap into whole units and ignores which time came first. A gap of 93784 seconds gives
// days 1, hours 2 (26 % 24), minutes 3 (1563 % 60) and seconds 4.
int PlatformApi::getTimeDifference(lua::LuaState* state) {
    const auto [a, b] = twoStamps(state);
    // A NaN fails the comparison below and so counts as 0 too. Fractions are cut, so 59.9 seconds
    // become 59.
    const double d = std::fabs(a - b);
    // Far beyond any calendar the scripts use; keeps the cut defined.
    const int64_t s = d < 9.0e15 ? static_cast<int64_t>(d) : 0;
    lua::LuaTable difference(state);
    difference.set("days", static_cast<float>(s / 86400));
    difference.set("hours", static_cast<float>((s / 3600) % 24));
    difference.set("minutes", static_cast<float>((s / 60) % 60));
    difference.set("seconds", static_cast<float>(s % 60));
    lua::LuaState::pushTable(state->getInterpreter(), &difference);
    return 1;
}

// Signed, unlike getTimeDifference: the result is negative when the first time is the earlier one.
int PlatformApi::getTimeDifferenceInSeconds(lua::LuaState* state) {
    const auto [a, b] = twoStamps(state);
    // The subtraction is done in double and only the result is narrowed. A stamp near 1.7e9 cast
    // to float first would be rounded to a multiple of 128 seconds.
    state->pushNumber(static_cast<float>(a - b));
    return 1;
}

// Renames the short keys of the given table and fills in year and month from today's local date,
// as the old form is not asked for them. A table with d=5, h=6, m=7 and s=8 yields day 5, hour 6,
// minutes 7 and seconds 8 of the current month.
int PlatformApi::toNewTimeFormat(lua::LuaState* state) {
    state->checkType(1, LUA_TTABLE);
    lua_State* L = state->getInterpreter();
    const std::tm now = TimeTable::localFields(TimeTable::now());
    lua::LuaTable result(state);
    // std::tm counts years from 1900 and months from 0, so 124 and 0 stand for 2024 and January.
    result.set("year", static_cast<float>(now.tm_year + 1900));
    result.set("month", static_cast<float>(now.tm_mon + 1));
    // The two arrays are paired by position; a key added to one needs its partner in the other and
    // a higher loop bound.
    const char* const from[] = {"d", "h", "m", "s"};
    const char* const to[] = {"day", "hour", "minutes", "seconds"};
    for (int i = 0; i < 4; ++i) {
        // Index 1 counts from the bottom of the stack, so it still means the argument after other
        // pushes. An absent key gives nil, which lua_tonumber turns into 0, and the pop keeps the
        // stack level for the next round.
        lua_getfield(L, 1, from[i]);
        result.set(to[i], static_cast<float>(lua_tonumber(L, -1)));
        lua_pop(L, 1);
    }
    lua::LuaState::pushTable(L, &result);
    return 1;
}

void PlatformApi::goToTaskSwitcherLua() {}

namespace {

// The application's Game Center service; null without one.
GameCenter* gameCenterOf(GameLua& gameLua) {
    // The cast also gives null when the app is of another type, so callers need just one test for
    // a missing service.
    auto* app = dynamic_cast<GameApp*>(gameLua.getApp());
    return app ? app->getGameCenter() : nullptr;
}

// gameCenter[part][id] when "gameCenterEnabled" is true and every step is a table.
bool findGameCenterEntry(GameLua& gameLua, const char* part, const std::string& id, lua::LuaTable& out) {
    // A missing flag counts as off. Each level is tested before it is fetched, because an entry
    // may be absent at any of them, and out is left untouched when the answer is false.
    if (!LuaFields::boolean(gameLua, "gameCenterEnabled").value_or(false)) return false;
    if (!LuaFields::isTable(gameLua, "gameCenter")) return false;
    const lua::LuaTable gameCenter = gameLua.get<lua::LuaTable>("gameCenter");
    if (!LuaFields::isTable(gameCenter, part)) return false;
    const lua::LuaTable entries = gameCenter.get<lua::LuaTable>(part);
    if (!LuaFields::isTable(entries, id.c_str())) return false;
    out = entries.get<lua::LuaTable>(id);
    return true;
}

}  // namespace

// With skip set, the call ends before the tables are looked at. An id that the scripts don't list
// under leaderboards is dropped without a message.
void PlatformApi::postHighscore(std::string id, double score, bool skip) {
    if (skip) return;
    lua::LuaTable entry;
    if (!findGameCenterEntry(m_gameLua, "leaderboards", id, entry)) return;
    // The optional equals false only when the field holds the value false. True or no value at all
    // leads to the warning below, and nothing is posted. This method reads the mark but does not
    // change it.
    if (LuaFields::boolean(entry, "posted") == std::optional<bool>(false)) {
        if (GameCenter* service = gameCenterOf(m_gameLua)) service->postHighscore(id, score);
        return;
    }
    lang::log::write("", __FILE__, "postHighscore", __LINE__, lang::log::LEVEL_WARNING,
                     "Not posting score %f to leaderboard %s because it has been already posted.",
                     score, id.c_str());
}

// The second argument is accepted and ignored. As in postHighscore, the entry must hold an
// explicit false, here under completed, but any other state ends the call silently.
void PlatformApi::unlockAchievement(std::string id, std::string) {
    lua::LuaTable entry;
    if (!findGameCenterEntry(m_gameLua, "achievements", id, entry)) return;
    if (LuaFields::boolean(entry, "completed") != std::optional<bool>(false)) return;
    if (GameCenter* service = gameCenterOf(m_gameLua)) service->unlockAchievement(id, 100.0f);
}

// Returns nothing to the script: it picks a locale from the device's candidates and the languages
// the texts offer, and sets it on the resources.
void PlatformApi::getCurrentLocale() {
    game::Resources* resources = m_gameLua.getResources();
    if (!resources) return;
    std::vector<std::string> available;
    // Without the basic texts only the fallback can be chosen.
    if (lang::Ptr<game::TextGroupSet> texts = resources->findTextGroupSet("TEXTS_BASIC"))
        available = texts->getLanguages();
    resources->setLocale(LocaleChoice::choose(LocaleChoice::candidates(), available));
}

void PlatformApi::initGameCenter() {
    if (GameCenter* service = gameCenterOf(m_gameLua)) service->authenticateLocalPlayer();
}

void PlatformApi::getLeaderboardScoresForPlayers() {}

// Ranks come as floats and are cut toward zero, so 10.9 becomes 10; NaN and infinity become 0. The
// service is handed on even when it is null, so requestScores has to deal with that case, unlike
// the calls below that are skipped.
void PlatformApi::getLeaderboardScoresForRange(std::string id, float first, float last) {
    // Ranks far outside int would be undefined to cut.
    const auto rank = [](float r) { return std::isfinite(r) ? static_cast<int>(std::clamp(r, -1e9f, 1e9f)) : 0; };
    GameCenterBridge::requestScores(m_gameLua, gameCenterOf(m_gameLua), id, rank(first), rank(last));
}

void PlatformApi::showLeaderboards() {
    if (GameCenter* service = gameCenterOf(m_gameLua)) service->showLeaderboards();
}

void PlatformApi::showAchievements() {
    if (GameCenter* service = gameCenterOf(m_gameLua)) service->showAchievements();
}

void PlatformApi::setGCPopupAllowed(bool allowed) {
    if (GameCenter* service = gameCenterOf(m_gameLua)) service->setPopupAllowed(allowed);
}

// Returns without an answer; that reaches the script later, through deliverUrlResponses.
void PlatformApi::native_startURLThread(std::string url) {
    m_urlFetcher->start(url);
}

// The url goes along with the answer so that a script with several fetches can tell them apart.
void PlatformApi::deliverUrlResponses() {
    // Taken out of the fetcher first: the callback may start the next fetch.
    for (const auto& [url, answer] : m_urlFetcher->take()) {
        try {
            m_gameLua.call("nativecallback_urlResponse", url, answer);
        } catch (const std::exception& e) {
            // One failing callback must not lose the other answers.
            lang::log::write("", __FILE__, "deliverUrlResponses", __LINE__, lang::log::LEVEL_ERROR,
                             "nativecallback_urlResponse failed: %s", e.what());
        }
    }
}

// Switching off also deletes the local notifications already planned, and switching on again does
// not restore them. The remote service is told of both changes.
void PlatformApi::setNotificationsEnabled(bool on) {
    if (!on) pf::LocalNotifications::removeAllNotifications();
    if (lang::Ptr<QuilmCloudManager> manager = m_gameLua.getCloudManager()) {
        // lock() keeps the service alive for the length of the call and gives null if it is gone,
        // in which case the remote part is skipped.
        if (std::shared_ptr<RemoteNotificationsService> push = manager->getService<RemoteNotificationsService>().lock())
            push->setNotificationsEnabled(on);
    }
}

// Two switches can refuse: the app's stored setting and the scripts' settings table. Either one
// blocks only when it is present and off, so a fresh install without them may still add
// notifications. The last argument is ignored.
bool PlatformApi::addNotificationAfter(std::string identifier, float delay, std::string text, std::string) {
    lang::Ptr<pf::AppSettings> settings(new pf::AppSettings());
    if (settings->hasKey("gamenotifications") && !settings->getBool("gamenotifications")) return false;
    const lua::LuaTable scriptSettings = m_gameLua.get<lua::LuaTable>("settings");
    {
        lua_State* L = m_gameLua.getState()->getInterpreter();
        // The return inside this block leaves the table and the looked-up value behind, so the
        // stack is left to the guard on both ways out.
        lua::LuaStackGuard guard(L);
        scriptSettings.push();
        lua_pushstring(L, "notificationsEnabled");
        // Replaces the key on top with its value and, being raw, skips any __index metamethod.
        lua_rawget(L, -2);
        // Lua treats just nil and false as false. With nil let through by the first test, an
        // explicit false is what refuses; even the number 0 counts as on.
        if (lua_type(L, -1) != LUA_TNIL && !lua_toboolean(L, -1)) return false;
    }
    lang::Ptr<pf::LocalNotifications> notifications(new pf::LocalNotifications());
    return notifications->addNotification(identifier, delay, text);
}

bool PlatformApi::removeNotification(std::string identifier) {
    return pf::LocalNotifications::removeNotification(identifier);
}

void PlatformApi::removeAllNotifications() {
    pf::LocalNotifications::removeAllNotifications();
}

bool PlatformApi::openProgram(std::string url) {
    lang::Ptr<pf::Launcher> launcher(new pf::Launcher());
    return launcher->openURL(url);
}

// The launcher's own rule is tested first, and the platform is asked only about a url that passes
// it.
bool PlatformApi::canOpenProgram(std::string url) {
    return pf::Launcher::isAcceptableURL(url) && pf::UrlOpener::get()->canOpen(url);
}

// The DeviceInfo is made for this one query; the three getters below work the same way.
std::string PlatformApi::getOSName() {
    lang::Ptr<pf::DeviceInfo> device(new pf::DeviceInfo());
    return device->getOSName();
}

std::string PlatformApi::getOSVersion() {
    lang::Ptr<pf::DeviceInfo> device(new pf::DeviceInfo());
    return device->getOSVersion();
}

std::string PlatformApi::getModel() {
    lang::Ptr<pf::DeviceInfo> device(new pf::DeviceInfo());
    return device->getModel();
}

std::string PlatformApi::getManufacturer() {
    lang::Ptr<pf::DeviceInfo> device(new pf::DeviceInfo());
    return device->getManufacturer();
}

float PlatformApi::getFullScreenWidth() {
    return 0.0f;
}

float PlatformApi::getFullScreenHeight() {
    return 0.0f;
}

void PlatformApi::printGlobals() {
    // Kept for the scripts of other platforms: it shows nothing here.
}

void PlatformApi::playVideo(std::string url) {
    pf::VideoPlayer* player = m_gameLua.getVideoPlayer();
    if (!player) return;
    // A player that cannot start (no main loop to drive it) is the log's business, not the script's.
    try {
        // The video is set before playback starts, and show comes last, so an exception from
        // either earlier step means the player is not shown by this call.
        player->setVideo(url, 0.0f);
        player->play();
        player->show();
    } catch (const std::exception& e) {
        lang::log::write("", __FILE__, "playVideo", __LINE__, lang::log::LEVEL_ERROR, "playVideo failed: %s", e.what());
    }
}

void PlatformApi::setChannelCountLimit(float track, float limit) {
    game::Resources* resources = m_gameLua.getResources();
    // Missing resources and a missing audio output both end as null here, and the limit is then
    // dropped.
    audio::AudioOutput* output = resources ? resources->getAudioOutput() : nullptr;
    // The mixer refuses a track out of range with its own message.
    if (output) output->setChannelCountLimit(static_cast<int>(track), static_cast<int>(limit));
}

void PlatformApi::checkForUpdates() {}

void PlatformApi::callVersionUpdater() {}
// Discards the text, while the other three print functions write theirs to the log.
void PlatformApi::print(std::string) {}

// The script's text is passed as an argument and not as the format, so a percent sign in it is
// logged as it stands.
void PlatformApi::printWarning(std::string text) {
    lang::log::write("", __FILE__, "printWarning", __LINE__, lang::log::LEVEL_WARNING, "%s", text.c_str());
}

void PlatformApi::printInfo(std::string text) {
    lang::log::write("", __FILE__, "printInfo", __LINE__, lang::log::LEVEL_INFO, "%s", text.c_str());
}

void PlatformApi::printError(std::string text) {
    lang::log::write("", __FILE__, "printError", __LINE__, lang::log::LEVEL_ERROR, "%s", text.c_str());
}

// The script hands over a function's name, not the function. It is kept with GameLua, which also
// receives what the forwarder hears.
void PlatformApi::setNotificationCallback(std::string name) {
    m_gameLua.setNotificationCallbackName(name);
}

void PlatformApi::registerStoreStatusListener() {}
