#pragma once

#include <string>

#include "engine/framework/App.h"
#include "engine/gr/Context.h"

class GameLua;

// Game Center with no network: it is never available, nobody is signed in,
// and every request is dropped.
class GameCenter {
public:
    GameCenter(framework::App* app, GameLua* gameLua, gr::Context* context);

    bool isAvailable() const { return false; }
    bool isAuthenticated() const { return false; }
    void init() {}
    void authenticateLocalPlayer() {}
    void setOrientation(int orientation) { m_orientation = orientation; }
    int getOrientation() const { return m_orientation; }
    void postHighscore(const std::string& /*category*/, float /*value*/) {}
    void unlockAchievement(const std::string& /*id*/, float /*percent*/) {}
    void getLeaderboardScoresForRange(const std::string& /*category*/, int /*first*/, int /*last*/) {}
    void showLeaderboards() {}
    void showAchievements() {}
    void setPopupAllowed(bool allowed) { m_popupAllowed = allowed; }
    bool isPopupAllowed() const { return m_popupAllowed; }

private:
    int m_orientation = 0;
    bool m_popupAllowed = false;
};
