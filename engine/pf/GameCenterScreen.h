#pragma once

#include <string>

#include "engine/lang/Object.h"
#include "engine/lang/WeakPtr.h"

namespace pf {

class GameCenterDelegate;

// One leaderboard or achievement screen as a presenter shows it: what it
// opens with, what the player left it at, and whom it tells when it closes.
class GameCenterScreen : public lang::Object {
public:
    enum Kind { LEADERBOARD = 0, ACHIEVEMENTS = 1 };

    explicit GameCenterScreen(Kind kind) : kind(kind) {}

    Kind kind;
    std::string category;  // leaderboard only
    int timeScope = 2;     // leaderboard only
    lang::WeakPtr<GameCenterDelegate> delegate;
};

}  // namespace pf
