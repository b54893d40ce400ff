#pragma once

#include <map>
#include <string>
#include <vector>

#include "pemberlock/online/GameCenterCallbacks.h"

class GameLua;

// Keeps the scripts' Game Center state up to date from what the Game Center
// service reports: the globals "gameCenterEnabled", "gameCenterSupported",
// "g_gameCenterPopupShown" and "localPlayerID", and the table "gameCenter"
// with its "leaderboards" and "achievements"; calls the scripts' hooks
// ("enableGameCenter", "disableGameCenter", "postTotalHighScores",
// "setIndicatorPositions", "showAchievementPopUp", "hideLoadingLeaderboards",
// "hideLoadingAchievements", "hideLoadingInitGameCenter").
//
// A needed table that is not one, or a missing hook, raises
// lua::LuaException to the caller. Main thread only.
class GameCenterBridge : public GameCenterCallbacks {
public:
    explicit GameCenterBridge(GameLua& gameLua) : m_gameLua(gameLua) {}

    // The service that signed in last; null before.
    GameCenter* getService() const { return m_service; }

    // When gameCenter.leaderboards[id] is a table: its "loading" becomes
    // true and the service loads ranks first to last.
    static void requestScores(GameLua& gameLua, GameCenter* service, const std::string& id, int first, int last);

    void enableGameCenter(GameCenter* service, const std::string& playerID, const std::string& alias) override;
    void disableGameCenter() override;
    void setGameCenterUnsupported() override;
    void setGameCenterPopupShown(bool shown) override;
    void onLeaderboardsLoaded(const std::map<std::string, std::string>& titles) override;
    void onLeaderboardScoresLoaded(const std::vector<GameCenterScore>& scores, const std::string& id, int range,
                                   int localRank, int64_t localScore) override;
    void onAchievementDescriptionsLoaded(const std::vector<GameCenterAchievement>& descriptions) override;
    void onAchievementsLoaded(const std::vector<GameCenterAchievement>& progress) override;
    void showAchievementPopUp(const std::string& id) override;
    void onScorePosted(const std::string& id) override;
    void hideGameCenterLoading(const std::string& kind) override;
    void hideLoadingInitGameCenter() override;
    void setAchievementsLoading(bool loading) override;
    // From the game's texts ("texts") in the language the game uses now.
    std::string gameCenterText(const std::string& key) override;

private:
    GameLua& m_gameLua;
    GameCenter* m_service = nullptr;
};
