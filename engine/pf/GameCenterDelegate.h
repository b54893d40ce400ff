#pragma once

#include <string>

#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"
#include "engine/pf/GameCenterListener.h"
#include "engine/pf/GameCenterScreen.h"

namespace pf {

// The build's switch telling the social layer whether Game Center may be
// used: always true.
bool isGameCenterSupported();

// Presents the leaderboard and achievement screens over the game and tells
// a listener when one opens and closes. It keeps the leaderboard's category
// and time scope between showings, so the next showing opens where the
// player left. Main thread only.
class GameCenterDelegate : public lang::Object {
public:
    // listener: not owned, may be null; it must outlive the delegate.
    explicit GameCenterDelegate(GameCenterListener* listener);
    ~GameCenterDelegate() override;

    const std::string& category() const { return _category; }
    void setCategory(const std::string& category) { _category = category; }
    int timeScope() const { return _timeScope; }
    void setTimeScope(int timeScope) { _timeScope = timeScope; }

    void showLeaderboard();
    void showAchievements();

    // The presenter's callbacks when the player closed a screen.
    void leaderboardViewControllerDidFinish(const lang::Ptr<GameCenterScreen>& screen);
    void achievementViewControllerDidFinish(const lang::Ptr<GameCenterScreen>& screen);

private:
    void show(GameCenterScreen::Kind kind);

    GameCenterListener* _listener;
    std::string _category;
    int _timeScope = 2;  // all time
};

}  // namespace pf
