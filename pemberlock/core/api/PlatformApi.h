#pragma once

#include <memory>
#include <string>

#include "engine/lua/LuaState.h"
#include "engine/lua/LuaTable.h"
#include "engine/pf/LocalNotificationsListener.h"

class GameLua;
class LuaApi;
class UrlFetcher;

// The scripts' functions that reach the platform: logging, dates, Game
// Center, notifications, programs, device data, video, audio limits and
// the store.
// Every name is published; a function whose body is not built yet raises
// "NAME is not built yet" into the calling script.
class PlatformApi {
public:
    // Hears the platform's due local notifications for the game.
    explicit PlatformApi(GameLua& gameLua);
    ~PlatformApi();
    PlatformApi(const PlatformApi&) = delete;
    PlatformApi& operator=(const PlatformApi&) = delete;

    // Adds this concern's functions under their registration numbers.
    void describe(LuaApi& api);

    void print(std::string);
    void printWarning(std::string);
    void printError(std::string);
    // Status lines, below the terminal's default level (--verbose shows them).
    void printInfo(std::string);
    lua::LuaTable getCurrentTime();
    int getTimeDifference(lua::LuaState* state);
    int getTimeDifferenceInSeconds(lua::LuaState* state);
    int toNewTimeFormat(lua::LuaState* state);
    void goToTaskSwitcherLua();
    void postHighscore(std::string, double, bool);
    void unlockAchievement(std::string, std::string);
    void getCurrentLocale();
    void initGameCenter();
    void getLeaderboardScoresForPlayers();
    void getLeaderboardScoresForRange(std::string, float, float);
    void showLeaderboards();
    void showAchievements();
    void setGCPopupAllowed(bool);
    void native_startURLThread(std::string);
    void setNotificationsEnabled(bool);
    bool addNotificationAfter(std::string, float, std::string, std::string);
    bool removeNotification(std::string);
    void removeAllNotifications();
    void setNotificationCallback(std::string);
    bool openProgram(std::string);
    bool canOpenProgram(std::string);
    std::string getOSName();
    std::string getOSVersion();
    std::string getModel();
    std::string getManufacturer();
    float getFullScreenWidth();
    float getFullScreenHeight();
    void printGlobals();
    void playVideo(std::string);
    void setChannelCountLimit(float, float);
    void checkForUpdates();
    void callVersionUpdater();
    void registerStoreStatusListener();

    // Hands the finished background downloads to the scripts'
    // "nativecallback_urlResponse"(url, answer); main thread, once a frame.
    void deliverUrlResponses();
    UrlFetcher& getUrlFetcher() { return *m_urlFetcher; }

private:
    // Hands the platform's notifications to GameLua.
    class NotificationForwarder : public pf::LocalNotificationsListener {
    public:
        explicit NotificationForwarder(GameLua& gameLua) : m_gameLua(gameLua) {}
        void onLocalNotificationReceived(const std::string& eventName) override;

    private:
        GameLua& m_gameLua;
    };

    GameLua& m_gameLua;
    NotificationForwarder m_forwarder;
    std::unique_ptr<UrlFetcher> m_urlFetcher;
};
