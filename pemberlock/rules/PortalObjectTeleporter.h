#pragma once

#include <functional>
#include <memory>
#include <string>

#include <box2d/box2d.h>

#include "engine/lua/LuaObject.h"
#include "engine/lua/LuaTable.h"
#include "pemberlock/rules/ObjectTeleporter.h"

class TeleporterEffects;

// The teleporter a portal contact makes: it waits until the object has
// crossed the entry portal's line, plays the entry effects, moves the object
// to the exit, hides it for the transit delay, plays the exit effects, tells
// the scripts ("objectExitingThroughPortal") and is done. An object on its
// eleventh consecutive pass is removed instead ("onObjectRemoved" first).
//
// Angles are radians, positions physics units; effect positions are
// multiplied by physicsToWorld.
class PortalObjectTeleporter : public ObjectTeleporter {
public:
    // The two portals of one pass.
    struct Pass {
        std::string entryPortal;
        b2Vec2 entryRef{0, 0};     // the crossing is measured against this point
        b2Vec2 entryEffect{0, 0};  // entry effects that take the portal's position
        float entryAngle = 0;
        std::string exitPortal;
        b2Vec2 exitEffect{0, 0};
        float exitAngle = 0;
        float delay = 0;  // seconds hidden in transit
        float minSpeedOut = 0;
        float physicsToWorld = 20;
    };
    // Where the pass reports to. effects may be null (nothing shown).
    struct Services {
        TeleporterEffects* effects = nullptr;
        lua::LuaObject* lua = nullptr;  // receives the notifications
        std::function<void(const std::string&)> removeObject;
    };

    // effects: the portal's effect list (a Lua array of effect tables). The
    // exit velocity is computed at once from the object's velocity.
    PortalObjectTeleporter(GamePhysics& physics, const std::string& objectName, float targetX, float targetY,
                           float targetAngle, const Pass& pass, const lua::LuaTable& effects,
                           const Services& services);

    bool update(float dt) override;
    bool canAbort() const override { return !inTransit; }
    bool canDiscard() const override { return !aborted; }
    std::unique_ptr<ObjectTeleporter> clone(const std::string& newObjectName) const override;

    // The exit velocity from velocity v (see computeExitVelocity).
    void computeExitVelocity(const b2Vec2& v);
    // Exit velocity for velocity v through portals at entryAngle and
    // exitAngle: turned for portals facing each other, mirrored in the entry
    // line otherwise, raised to minSpeedOut. A velocity of 0 leaves along the
    // exit portal's direction at minSpeedOut.
    static b2Vec2 exitVelocity(const b2Vec2& v, float entryAngle, float exitAngle, float minSpeedOut);

    bool isInTransit() const { return inTransit; }
    bool isAborted() const { return aborted; }
    bool needsRecompute() const { return recomputeExit; }
    float getDelay() const { return pass.delay; }
    const Pass& getPass() const { return pass; }

private:
    enum class Direction { ENTRY, EXIT };
    void playEffects(Direction direction);
    void notify(const char* function, const std::string& objectName);

    Pass pass;
    b2Vec2 entryDir;
    b2Vec2 exitDir;
    lua::LuaTable effects;
    Services services;
    bool inTransit = false;
    bool recomputeExit = false;
    bool aborted = false;
};
