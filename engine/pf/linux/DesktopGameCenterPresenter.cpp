/*
 * Finishes each screen from a queued main-thread task rather than inside present; the task's own
 * pointer holds the screen until then.
 */
#include "engine/pf/linux/DesktopGameCenterPresenter.h"

#include "engine/pf/MainThread.h"

namespace pf {

void DesktopGameCenterPresenter::present(const lang::Ptr<GameCenterScreen>& screen) {
    lang::Ptr<GameCenterScreen> s = screen;
    runLaterOnMainThread([s] { GameCenterPresenter::finish(s); });
}

void DesktopGameCenterPresenter::dismiss(const lang::Ptr<GameCenterScreen>&) {}

}  // namespace pf
