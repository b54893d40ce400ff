#pragma once

#include "engine/pf/GameCenterPresenter.h"

namespace pf {

// The desktop has no Game Center screens to draw: each one closes in the
// main loop's next turn, where the player left it.
class DesktopGameCenterPresenter : public GameCenterPresenter {
public:
    void present(const lang::Ptr<GameCenterScreen>& screen) override;
    void dismiss(const lang::Ptr<GameCenterScreen>& screen) override;
};

}  // namespace pf
