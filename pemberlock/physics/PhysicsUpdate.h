#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "pemberlock/physics/ObjectForces.h"

class GamePhysics;
class Trajectories;

// The physics part of the game's frame: the world advances in fixed steps
// of 1/30 s through an accumulator (single precision, as the scripts'
// timing expects), with the script hooks around every step; drawn
// positions are interpolated between the last two steps; then the
// trajectories, the movement scan with its script calls and flags, and the
// joint anchors.
class PhysicsUpdate {
public:
    PhysicsUpdate(GamePhysics& physics, Trajectories& trajectories);

    // At most this many steps run in one frame; time beyond them is dropped,
    // so a huge "physicsSpeedFactor" slows the game down instead of hanging
    // it.
    static constexpr int32_t MAX_STEPS_PER_FRAME = 30;

    // One frame of physics with frame step dt (seconds, at most 0.1); does
    // nothing while physics is off. The scaled step is dt times
    // "physicsSpeedFactor"; a factor that is not a finite number is ignored
    // (logged once), a negative one holds the world still. Script errors
    // leave as lua::LuaException.
    void advance(float dt);

    // Asked before each step; true ends the frame's steps early (the process
    // is being told to end).
    std::function<bool()> stopRequested;

    // Called before the steps with the scaled frame step: the teleporters
    // in transit advance there.
    std::function<void(float)> advanceTeleporters;

    float physicsAccumulator = 0;
    int32_t snapshotIndex = 0;
    // Rolling-sound volumes gathered by the last movement scan (the frame
    // plays and stops the clips, then empties the map).
    std::map<std::string, float> rollingSoundVolumes;
    // Steps run by the last advance.
    int32_t lastStepCount = 0;

private:
    void runStep(float h);
    void takeSamples();
    void interpolate(float h);
    void scanMovement(float dt);
    void exportJointAnchors();

    GamePhysics& physics;
    Trajectories& trajectories;
    ObjectForces forces;
    bool reportedBadFactor = false;
};
