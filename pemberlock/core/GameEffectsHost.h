#pragma once

#include <string>

#include "pemberlock/physics/PhysicsHost.h"
#include "pemberlock/rules/TeleporterEffects.h"

class GameLua;

// What the physics and the portals show and play in the game: an object's
// sprite from the game's resources, bursts on the particle system's in-game
// list, sounds on the resources' track 0, the cut-scenes of flash animations. The particles and resources are
// looked up at each call, since the physics world is made before them.
class GameEffectsHost : public TeleporterEffects, public PhysicsHost {
public:
    explicit GameEffectsHost(GameLua& lua) : m_lua(lua) {}

    // Portal passes.
    void addParticles(const std::string& id, float x, float y, bool rotated, float rotation) override;
    void playAudio(const std::string& id, float volume) override;

    // The physics' objects.
    bool resolveSprite(GameObject& object) override;
    void playSound(const std::string& clip, float volume) override { playAudio(clip, volume); }
    void addParticleBurst(const std::string& system, float x, float y) override {
        addParticles(system, x, y, false, 0);
    }
    // The cut-scene player's tag of a flash animation is its object's name.
    void closeFlashAnimation(const std::string& name) override;

private:
    GameLua& m_lua;
};
