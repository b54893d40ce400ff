#pragma once

namespace game {

class Entity;

// Told of every entity that enters or leaves the world.
class EntityHierarchyListener {
public:
    virtual void entityEntered(Entity* entity) = 0;
    virtual void entityLeft(Entity* entity) = 0;

protected:
    ~EntityHierarchyListener() = default;
};

}  // namespace game
