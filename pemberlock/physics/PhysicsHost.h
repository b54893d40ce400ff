#pragma once

#include <string>

class GameObject;

// What the physics code asks of the rest of the game: sprites, sounds,
// particles and the cut-scenes of flash animations. The game's Lua API object implements it; every call has a
// harmless default so the physics runs on its own (tests, benchmarks).
class PhysicsHost {
public:
    virtual ~PhysicsHost() = default;
    // Finds the sprite or composite sprite named object.sprite and stores it
    // in the object; false when neither exists.
    virtual bool resolveSprite(GameObject& /*object*/) { return true; }
    // Changes the sprite an object is drawn with.
    virtual void changeSprite(GameObject& object, const std::string& sprite);
    // Plays a sound clip once on track 0.
    virtual void playSound(const std::string& /*clip*/, float /*volume*/) {}
    // A burst of a particle system on the game's particle list.
    virtual void addParticleBurst(const std::string& /*system*/, float /*x*/, float /*y*/) {}
    // An object drawn as a flash animation is gone (removed, or its level
    // cleared): the cut-scene under its name closes.
    virtual void closeFlashAnimation(const std::string& /*name*/) {}
};
