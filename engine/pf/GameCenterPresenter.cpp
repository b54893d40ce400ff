/*
 * Supplies the default screen factory, the route by which a closed screen reports to its delegate,
 * and the presenter's service slot.
 */
#include "engine/pf/GameCenterPresenter.h"

#include "engine/pf/GameCenterDelegate.h"
#include "engine/pf/ServiceSlot.h"
#include "engine/pf/linux/DesktopGameCenterPresenter.h"

namespace pf {

lang::Ptr<GameCenterScreen> GameCenterPresenter::createScreen(GameCenterScreen::Kind kind) {
    return new GameCenterScreen(kind);
}

// A screen whose delegate is gone or was never set is ignored. Dismissing is left to the
// delegate's callback.
void GameCenterPresenter::finish(const lang::Ptr<GameCenterScreen>& screen) {
    // Main thread: the delegate cannot go away between the check and the call.
    GameCenterDelegate* delegate = screen->delegate.get();
    if (!delegate) return;
    if (screen->kind == GameCenterScreen::LEADERBOARD)
        delegate->leaderboardViewControllerDidFinish(screen);
    else
        delegate->achievementViewControllerDidFinish(screen);
}

PF_DEFINE_SERVICE_SLOT(GameCenterPresenter, DesktopGameCenterPresenter)

}  // namespace pf
