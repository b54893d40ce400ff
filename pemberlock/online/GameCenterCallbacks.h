#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class GameCenter;

// One leaderboard score as the Game Center service hands it over.
struct GameCenterScore {
    std::string playerID;
    std::string alias;
    int32_t rank = 0;
    int64_t score = 0;
    std::string formattedValue;
    std::string category;  // the leaderboard id
};

// One achievement: its description, or the player's progress on it.
struct GameCenterAchievement {
    std::string id;
    std::string title;
    std::string achievedText;
    bool completed = false;
    bool hidden = false;
    float percentComplete = 0.0f;
};

// What the Game Center service reports to the game, on the main thread. The
// game's scripts see it through their "gameCenter" tables and hooks; a
// callback may raise lua::LuaException (a table missing, a hook missing).
class GameCenterCallbacks {
public:
    virtual ~GameCenterCallbacks() = default;

    virtual void enableGameCenter(GameCenter* service, const std::string& playerID, const std::string& alias) = 0;
    virtual void disableGameCenter() = 0;
    virtual void setGameCenterUnsupported() = 0;
    virtual void setGameCenterPopupShown(bool shown) = 0;
    virtual void onLeaderboardsLoaded(const std::map<std::string, std::string>& titles) = 0;
    virtual void onLeaderboardScoresLoaded(const std::vector<GameCenterScore>& scores, const std::string& id,
                                           int range, int localRank, int64_t localScore) = 0;
    virtual void onAchievementDescriptionsLoaded(const std::vector<GameCenterAchievement>& descriptions) = 0;
    virtual void onAchievementsLoaded(const std::vector<GameCenterAchievement>& progress) = 0;
    virtual void showAchievementPopUp(const std::string& id) = 0;
    virtual void onScorePosted(const std::string& id) = 0;
    // "leaderboard" or "achievement"; any other kind does nothing.
    virtual void hideGameCenterLoading(const std::string& kind) = 0;
    virtual void hideLoadingInitGameCenter() = 0;
    virtual void setAchievementsLoading(bool loading) = 0;
    // The game's text of a key (GC_DONE, ...) in the game's language; empty
    // when the game has none, and the service says it in English.
    virtual std::string gameCenterText(const std::string&) { return {}; }
};
