#pragma once

#include <string>

#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"
#include "engine/pf/GameCenterScreen.h"

namespace pf {

// Shows leaderboard and achievement screens modally over the game. The
// desktop one has no screens of its own to draw: it closes each one in the
// main loop's next turn, as a player closing it at once would. The scripted
// one keeps them open until a test closes them.
class GameCenterPresenter : public lang::Object {
public:
    // A new screen, or null when the platform cannot make one.
    virtual lang::Ptr<GameCenterScreen> createScreen(GameCenterScreen::Kind kind);
    virtual void present(const lang::Ptr<GameCenterScreen>& screen) = 0;
    virtual void dismiss(const lang::Ptr<GameCenterScreen>& screen) = 0;

    // Tells the screen's delegate that the player closed it (on the main
    // thread), with the category and time scope the player left it at.
    static void finish(const lang::Ptr<GameCenterScreen>& screen);

    // The presenter in use; null restores the desktop one.
    static lang::Ptr<GameCenterPresenter> get();
    static void set(lang::Ptr<GameCenterPresenter> presenter);
};

}  // namespace pf
