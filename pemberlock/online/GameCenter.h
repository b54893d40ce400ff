#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/framework/App.h"
#include "engine/gr/Context.h"
#include "engine/lang/Ptr.h"
#include "engine/pf/GameCenterDelegate.h"
#include "engine/pf/GameCenterListener.h"
#include "pemberlock/online/GameCenterBackend.h"
#include "pemberlock/online/GameCenterCallbacks.h"

// The game's Game Center service: signs the local player in, loads the
// leaderboards, their scores and the achievements, reports scores and
// achievement progress, and shows the leaderboard and achievement screens.
// Every answer goes to the callbacks (the game's "gameCenter" tables). On
// Linux the network behind it is GameCenterSimulation.
//
// A callback that throws is logged and never leaves the answer. Answers that
// arrive after the service is gone are dropped. Main thread only.
class GameCenter : public pf::GameCenterListener {
public:
    // callbacks: not owned, must outlive the service. backend: null takes
    // the simulation of the app-data folder.
    GameCenter(framework::App* app, GameCenterCallbacks* callbacks, gr::Context* context,
               std::unique_ptr<GameCenterBackend> backend = nullptr);
    ~GameCenter() override;
    GameCenter(const GameCenter&) = delete;
    GameCenter& operator=(const GameCenter&) = delete;

    bool isAvailable() const;
    bool isAuthenticated() const { return m_authenticated; }
    // Signs the local player in: enableGameCenter when signed in,
    // disableGameCenter when nobody is or it failed, setGameCenterUnsupported
    // when there is no network; hideLoadingInitGameCenter after each.
    void init();
    void authenticateLocalPlayer();
    void setOrientation(int orientation) { m_orientation = orientation; }
    int getOrientation() const { return m_orientation; }

    // Signed in only. The value is cut toward zero to a 64-bit score; one
    // that is not a finite number, or is beyond the 64-bit range, is refused
    // with a warning.
    void postHighscore(const std::string& category, double value);
    // Signed in only; 100 or more completes it (the game's pop-up shows when
    // pop-ups are allowed).
    void unlockAchievement(const std::string& id, float percent);
    void loadLeaderboards();
    void getLeaderboardScoresForRange(const std::string& category, int first, int last);
    void loadAchievementDescriptions();
    void loadAchievements();
    // Signed in only; the popup-shown flag is on while a screen is open.
    void showLeaderboards();
    void showAchievements();
    void setPopupAllowed(bool allowed) { m_popupAllowed = allowed; }
    bool isPopupAllowed() const { return m_popupAllowed; }

    void onGameCenterViewWillAppear() override;
    void onGameCenterViewDidDisappear() override;

private:
    // Runs an answer's handling unless the service is gone; logs what throws.
    template <class F>
    auto guarded(const char* what, F handle);

    GameCenterCallbacks* m_callbacks;
    std::unique_ptr<GameCenterBackend> m_backend;
    lang::Ptr<pf::GameCenterDelegate> m_delegate;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    int m_orientation = 0;
    bool m_popupAllowed = false;
    bool m_authenticated = false;
};
