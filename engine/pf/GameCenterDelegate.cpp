/*
 * Opens Game Center screens through the current presenter and tells the listener about opening and
 * closing. show() hands the remembered category and time scope to a leaderboard; when the
 * presenter reports the close, the callback dismisses the screen and takes the player's last
 * choice back.
 */
#include "engine/pf/GameCenterDelegate.h"

#include "engine/pf/GameCenterPresenter.h"

namespace pf {

bool isGameCenterSupported() {
    return true;
}

GameCenterDelegate::GameCenterDelegate(GameCenterListener* listener) : _listener(listener) {}

GameCenterDelegate::~GameCenterDelegate() = default;

void GameCenterDelegate::showLeaderboard() {
    show(GameCenterScreen::LEADERBOARD);
}

void GameCenterDelegate::showAchievements() {
    show(GameCenterScreen::ACHIEVEMENTS);
}

void GameCenterDelegate::show(GameCenterScreen::Kind kind) {
    lang::Ptr<GameCenterPresenter> presenter = GameCenterPresenter::get();
    lang::Ptr<GameCenterScreen> screen = presenter->createScreen(kind);
    // Leaving before the listener is told keeps it from hearing of an opening that will have no
    // closing.
    if (!screen) return;
    if (_listener) _listener->onGameCenterViewWillAppear();
    if (kind == GameCenterScreen::LEADERBOARD) {
        screen->category = _category;
        screen->timeScope = _timeScope;
    }
    // Set before present(), since the presenter's finish() reaches this delegate only through the
    // screen's weak pointer.
    screen->delegate = lang::WeakPtr<GameCenterDelegate>(this);
    presenter->present(screen);
}

void GameCenterDelegate::leaderboardViewControllerDidFinish(const lang::Ptr<GameCenterScreen>& screen) {
    GameCenterPresenter::get()->dismiss(screen);
    // Stored before the listener is called, so a listener that reopens the leaderboard at once
    // gets the new values.
    _category = screen->category;
    _timeScope = screen->timeScope;
    if (_listener) _listener->onGameCenterViewDidDisappear();
}

void GameCenterDelegate::achievementViewControllerDidFinish(const lang::Ptr<GameCenterScreen>& screen) {
    GameCenterPresenter::get()->dismiss(screen);
    if (_listener) _listener->onGameCenterViewDidDisappear();
}

}  // namespace pf
