#pragma once

class GameObject;
class GamePhysics;

// The forces Box2D does not know about, added before each fixed step from
// the fields of an object's script table: air resistance or a direction-
// dependent friction, the scripted push (continuous or in intervals, with
// its sprite and sound), the cancelling of gravity, and water.
class ObjectForces {
public:
    explicit ObjectForces(GamePhysics& physics) : physics(physics) {}

    void applyAirAndRelativeFriction(GameObject& object);
    // step is the fixed step (1/30 s).
    void applyScriptedForce(GameObject& object, float step);
    // h is the scaled frame step (it only counts resting time).
    void applyWaterForces(float h);

private:
    void splash(GameObject& object, const char* system);

    GamePhysics& physics;
    // An infinite buoyancy was refused and logged (once, not every step).
    bool warnedInfiniteBuoyancy = false;
};
