#pragma once

namespace pf {

// Told when a leaderboard or achievement screen opens over the game and
// when it has closed.
class GameCenterListener {
public:
    virtual ~GameCenterListener() = default;
    // Just before a screen is presented.
    virtual void onGameCenterViewWillAppear() = 0;
    // After it was dismissed.
    virtual void onGameCenterViewDidDisappear() = 0;
};

}  // namespace pf
