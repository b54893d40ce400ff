/*
 * Tracks screens in two lists: presented grows as a history, while open loses a screen once it is
 * dismissed. close plays the player on the screen opened last and hands it to the inherited
 * finish.
 */
#include "engine/pf/ScriptedGameCenterPresenter.h"

namespace pf {

lang::Ptr<GameCenterScreen> ScriptedGameCenterPresenter::createScreen(GameCenterScreen::Kind kind) {
    if (!canCreate) return nullptr;
    return GameCenterPresenter::createScreen(kind);
}

void ScriptedGameCenterPresenter::present(const lang::Ptr<GameCenterScreen>& screen) {
    presented.push_back(screen);
    open.push_back(screen);
}

void ScriptedGameCenterPresenter::dismiss(const lang::Ptr<GameCenterScreen>& screen) {
    // Counts the call even when the screen is not in open.
    ++dismissed;
    for (auto it = open.begin(); it != open.end(); ++it) {
        if (*it == screen) {
            open.erase(it);
            break;
        }
    }
}

void ScriptedGameCenterPresenter::close(const std::string& category, int timeScope) {
    if (open.empty()) return;
    lang::Ptr<GameCenterScreen> screen = open.back();
    // Only a leaderboard takes the choice, and it must be stored before finish receives the
    // screen.
    if (screen->kind == GameCenterScreen::LEADERBOARD) {
        screen->category = category;
        screen->timeScope = timeScope;
    }
    finish(screen);
}

}  // namespace pf
