#pragma once

class GameLua;

// The debug console; a stand-in until the presentation lands (its two script
// functions are registered by GameLua and not built yet).
class DebugConsole {
public:
    explicit DebugConsole(GameLua* gameLua) : m_gameLua(gameLua) {}

private:
    GameLua* m_gameLua;
};
