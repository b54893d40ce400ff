/*
 * Renames an object's sprite, then resolves it from the stored name.
 */
#include "pemberlock/core/physics/PhysicsHost.h"

#include "pemberlock/core/physics/GameObject.h"

void PhysicsHost::changeSprite(GameObject& object, const std::string& sprite) {
    object.sprite = sprite;
    resolveSprite(object);
}
