#pragma once

#include <string>

#include "pemberlock/rules/TeleporterEffects.h"

class GameLua;

// Portal passes shown and heard in the game: bursts go to the particle
// system's in-game list, sounds to the resources' track 0. Both are looked
// up at each pass, since the physics world is made before the particles.
class GameTeleporterEffects : public TeleporterEffects {
public:
    explicit GameTeleporterEffects(GameLua& lua) : m_lua(lua) {}

    void addParticles(const std::string& id, float x, float y, bool rotated, float rotation) override;
    void playAudio(const std::string& id, float volume) override;

private:
    GameLua& m_lua;
};
