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
    // Which of the screens is shown.
    enum class Shown { NONE, LEADERBOARD, ACHIEVEMENTS };

    // callbacks: not owned, must outlive the service. backend: null takes
    // the simulation of the app-data folder. When Game Center is available
    // the service hears every change of the player's sign-in from here on.
    GameCenter(framework::App* app, GameCenterCallbacks* callbacks, gr::Context* context,
               std::unique_ptr<GameCenterBackend> backend = nullptr);
    ~GameCenter() override;
    GameCenter(const GameCenter&) = delete;
    GameCenter& operator=(const GameCenter&) = delete;

    // The network is there and the platform is 4.1 or later.
    bool isAvailable() const;
    // Signed in, and Game Center not switched off as unsupported.
    bool isAuthenticated() const;
    // Signs the local player in. Below 6.0 the platform is asked directly
    // and its error shown as an alert; from 6.0 the authentication handler
    // is installed, unless the player is signed in already. Whether the
    // player is signed in reaches the callbacks through the sign-in change:
    // enableGameCenter or disableGameCenter, then hideLoadingInitGameCenter.
    void init();
    // The scripts' initGameCenter: the same as init.
    void authenticateLocalPlayer() { init(); }

    // The application's orientation; a screen shown is turned to it.
    void setOrientation(int orientation);
    int getOrientation() const { return m_orientation; }
    Shown shownScreen() const { return m_shown; }
    // The rotation (radians) given to the shown screen's view: turned when
    // shown below 5.0 and at each orientation change while shown, turned
    // back by pi on close after an odd number of changes. Our screens are
    // drawn in the game's own orientation, so it is only kept.
    float screenRotation() const { return m_screenRotation; }
    bool orientationChanged() const { return m_orientationChanged; }

    // Signed in only. The value is cut toward zero to a 64-bit score; one
    // that is not a finite number, or is beyond the 64-bit range, is refused
    // with a warning.
    void postHighscore(const std::string& category, double value);
    // Signed in only; every report that goes through shows the game's
    // achievement pop-up.
    void unlockAchievement(const std::string& id, float percent);
    void loadLeaderboards();
    // Ranks first to last; nothing reaches the game on an error or when the
    // range holds no score.
    void getLeaderboardScoresForRange(const std::string& category, int first, int last);
    void loadAchievementDescriptions();
    void loadAchievements();
    // Signed in only: the categories are loaded, the loading indicator
    // hidden, and then, when pop-ups are allowed, the screen opens (or an
    // error's alert shows).
    void showLeaderboards();
    void showAchievements();
    // An error of the network for the player: "not supported" (16) turns
    // Game Center off for good without an alert; a cancel (2), a sign-in
    // under way (7) or allowed false shows nothing; any other an alert with
    // its text, or, for another domain's error without one, "Error occured,
    // when accessing Game Center.".
    void showAlert(const std::string& error, bool allowed);
    bool isUnsupported() const { return m_unsupported; }
    // What a screen shows, in the game's language: at once a loading
    // screen, then a leaderboard's first ranks (the screen's board, else the
    // first one known) or every achievement with its progress.
    void screenContent(const pf::GameCenterScreen& screen, GameCenterScreens::ContentDone done);
    void setPopupAllowed(bool allowed) { m_popupAllowed = allowed; }
    bool isPopupAllowed() const { return m_popupAllowed; }

    void onGameCenterViewWillAppear() override;
    void onGameCenterViewDidDisappear() override;

private:
    // Runs an answer's handling unless the service is gone; logs what throws.
    template <class F>
    auto guarded(const char* what, F handle);

    bool versionBelow(const char* version) const;
    void installAuthenticateHandler();
    void authenticationChanged();
    void showScreen(bool leaderboard);
    // The game's text of a key, else the English one given.
    std::string text(const char* key, const char* english) const;

    GameCenterCallbacks* m_callbacks;
    lang::Ptr<pf::AlertBox> m_alert;
    std::unique_ptr<GameCenterBackend> m_backend;
    lang::Ptr<pf::GameCenterDelegate> m_delegate;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    int m_orientation = 1;
    bool m_popupAllowed = true;
    bool m_unsupported = false;
    std::map<std::string, std::string> m_titles;  // the last categories loaded
    Shown m_opening = Shown::NONE;
    Shown m_shown = Shown::NONE;
    int m_openScreens = 0;
    bool m_orientationChanged = false;
    float m_screenRotation = 0;
};
