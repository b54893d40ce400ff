#pragma once

#include <memory>
#include <string>

class b2Body;
class GameObject;
class GamePhysics;

// Moves one game object to a new place with a new velocity and angle. The
// base teleporter jumps the object at once; the portal teleporter waits for
// the object to cross its entry portal.
//
// The object is found by name in the physics' object map whenever it is
// needed, so a teleporter that outlives its object (a level cleared under
// it) finds nothing and finishes, instead of touching freed memory.
class ObjectTeleporter {
public:
    ObjectTeleporter(GamePhysics& physics, const std::string& objectName, float targetX, float targetY,
                     float exitVelocityX, float exitVelocityY, const std::string& name, float targetAngle);
    virtual ~ObjectTeleporter() = default;
    ObjectTeleporter(const ObjectTeleporter&) = delete;
    ObjectTeleporter& operator=(const ObjectTeleporter&) = delete;

    // Advances by dt seconds; true once the teleporter is done (its owner
    // then deletes it). The base teleports and is done.
    virtual bool update(float dt);
    // Whether a contact ending now may cancel the pass.
    virtual bool canAbort() const { return false; }
    // Whether removing the object may delete the teleporter too.
    virtual bool canDiscard() const { return true; }
    // The same pass for another object (inheritTeleportation).
    virtual std::unique_ptr<ObjectTeleporter> clone(const std::string& newObjectName) const;
    // The object to the target: position, both position samples, angle,
    // and (unless its body is static) the exit velocity.
    virtual void teleport();

    std::string getName() const { return name; }
    const std::string& getObjectName() const { return objectName; }
    // Null when no object of that name exists (any more).
    GameObject* getObject() const;
    b2Body* getBody() const;

    float getTargetX() const { return targetX; }
    float getTargetY() const { return targetY; }
    float getTargetAngle() const { return targetAngle; }
    float getExitVelocityX() const { return exitVelocityX; }
    float getExitVelocityY() const { return exitVelocityY; }

protected:
    GamePhysics& physics;
    std::string objectName;
    float targetX, targetY;
    float exitVelocityX, exitVelocityY;
    std::string name;
    float targetAngle;
};
