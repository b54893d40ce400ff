#pragma once

class GameLua;

// The cut-scene player's script bridge; a stand-in until the presentation
// lands (it publishes nothing yet).
class AnimationWrapper {
public:
    explicit AnimationWrapper(GameLua* gameLua) : m_gameLua(gameLua) {}

private:
    GameLua* m_gameLua;
};
