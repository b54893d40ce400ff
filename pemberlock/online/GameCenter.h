#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "engine/framework/App.h"
#include "engine/gr/Context.h"
#include "engine/lang/Ptr.h"
#include "engine/pf/AlertBox.h"
#include "engine/pf/GameCenterDelegate.h"
#include "engine/pf/GameCenterListener.h"
#include "pemberlock/online/GameCenterBackend.h"
#include "pemberlock/online/GameCenterCallbacks.h"
#include "pemberlock/online/GameCenterScreens.h"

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
    // Signed in only; every report that goes through shows the game's
    // achievement pop-up.
    void unlockAchievement(const std::string& id, float percent);
    void loadLeaderboards();
    void getLeaderboardScoresForRange(const std::string& category, int first, int last);
    void loadAchievementDescriptions();
    void loadAchievements();
    // Signed in only: the categories are loaded, the loading indicator
    // hidden, and then, when pop-ups are allowed, the screen opens (or an
    // error's alert shows); the popup-shown flag is on while it is open.
    void showLeaderboards();
    void showAchievements();
    // An error of the network for the player: "not supported" (16) turns
    // Game Center off without an alert; a cancel (2), a sign-in under way
    // (7) or allowed false shows nothing; any other an alert with its text.
    void showAlert(const std::string& error, bool allowed);
    bool isUnsupported() const { return m_unsupported; }
    // What a screen shows: a leaderboard's first ranks (the screen's board,
    // else the first one known), or every achievement with its progress.
    void screenContent(const pf::GameCenterScreen& screen, GameCenterScreens::ContentDone done);
    void setPopupAllowed(bool allowed) { m_popupAllowed = allowed; }
    bool isPopupAllowed() const { return m_popupAllowed; }

    void onGameCenterViewWillAppear() override;
    void onGameCenterViewDidDisappear() override;

private:
    // Runs an answer's handling unless the service is gone; logs what throws.
    template <class F>
    auto guarded(const char* what, F handle);

    void showScreen(bool leaderboard);

    GameCenterCallbacks* m_callbacks;
    lang::Ptr<pf::AlertBox> m_alert;
    std::unique_ptr<GameCenterBackend> m_backend;
    lang::Ptr<pf::GameCenterDelegate> m_delegate;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    int m_orientation = 0;
    bool m_popupAllowed = true;
    bool m_unsupported = false;
    std::map<std::string, std::string> m_titles;  // the last categories loaded
    bool m_authenticated = false;
};
