#pragma once

#include <string>
#include <vector>

#include "engine/pf/GameCenterPresenter.h"

namespace pf {

// Keeps every screen presented and lets a test close them.
class ScriptedGameCenterPresenter : public GameCenterPresenter {
public:
    lang::Ptr<GameCenterScreen> createScreen(GameCenterScreen::Kind kind) override;
    void present(const lang::Ptr<GameCenterScreen>& screen) override;
    void dismiss(const lang::Ptr<GameCenterScreen>& screen) override;

    // The player switches the open leaderboard to category and scope and
    // closes it (or closes the open achievement screen).
    void close(const std::string& category = "", int timeScope = 2);

    // False makes createScreen answer null.
    bool canCreate = true;
    std::vector<lang::Ptr<GameCenterScreen>> presented;
    std::vector<lang::Ptr<GameCenterScreen>> open;
    int dismissed = 0;
};

}  // namespace pf
