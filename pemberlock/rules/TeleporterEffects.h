#pragma once

#include <string>

// What a portal pass shows and plays: particle bursts on the game's list
// and sounds on track 0. The game routes them to its particle system and
// resource manager; the defaults do nothing, so the rules run without them
// (tests, a game whose presentation is not there yet).
class TeleporterEffects {
public:
    virtual ~TeleporterEffects() = default;
    // One burst of the particle system id at (x, y) pixels; rotated bursts
    // turn the system by rotation radians.
    virtual void addParticles(const std::string& /*id*/, float /*x*/, float /*y*/, bool /*rotated*/,
                              float /*rotation*/) {}
    // The clip id once, not looped, on track 0.
    virtual void playAudio(const std::string& /*id*/, float /*volume*/) {}
};
