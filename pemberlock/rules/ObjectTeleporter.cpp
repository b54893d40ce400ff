/*
 * Moves an object, found by name each time, to a stored target in a single update. A missing
 * object or body turns the move into a no-op, and update still reports done so that the owner can
 * drop the teleporter. Clones carry the same target, velocity and angle over to another object.
 */
#include "pemberlock/rules/ObjectTeleporter.h"

#include "pemberlock/physics/GameObject.h"
#include "pemberlock/physics/GamePhysics.h"

ObjectTeleporter::ObjectTeleporter(GamePhysics& p, const std::string& object, float x, float y, float vx, float vy,
                                   const std::string& teleporterName, float angle)
    : physics(p), objectName(object), targetX(x), targetY(y), exitVelocityX(vx), exitVelocityY(vy),
      name(teleporterName), targetAngle(angle) {}

GameObject* ObjectTeleporter::getObject() const { return physics.find(objectName); }

b2Body* ObjectTeleporter::getBody() const {
    GameObject* o = getObject();
    return o ? o->body : nullptr;
}

bool ObjectTeleporter::update(float) {
    teleport();
    return true;
}

void ObjectTeleporter::teleport() {
    GameObject* o = getObject();
    if (!o || !o->body) return;
    o->x = targetX;
    o->y = targetY;
    for (GameObject::Sample& s : o->samples) {
        s.x = targetX;
        s.y = targetY;
    }
    o->angle = targetAngle;
    if (o->body->GetType() != b2_staticBody) o->body->SetLinearVelocity(b2Vec2(exitVelocityX, exitVelocityY));
    o->body->SetTransform(b2Vec2(targetX, targetY), targetAngle);
}

std::unique_ptr<ObjectTeleporter> ObjectTeleporter::clone(const std::string& newObjectName) const {
    std::string newName = name;
    const size_t at = newName.find(objectName);
    // Swaps the first occurrence: ball_p1 cloned from ball to egg becomes egg_p1. The empty check
    // matters because find with an empty string gives 0, which would put the new name in front.
    if (at != std::string::npos && !objectName.empty()) newName.replace(at, objectName.size(), newObjectName);
    return std::make_unique<ObjectTeleporter>(physics, newObjectName, targetX, targetY, exitVelocityX, exitVelocityY,
                                              newName, targetAngle);
}
