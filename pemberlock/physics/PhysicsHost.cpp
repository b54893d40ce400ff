/*
 * Stores the new sprite name first, because resolveSprite looks up object.sprite.
 */
#include "pemberlock/physics/PhysicsHost.h"

#include "pemberlock/physics/GameObject.h"

void PhysicsHost::changeSprite(GameObject& object, const std::string& sprite) {
    object.sprite = sprite;
    resolveSprite(object);
}
