#pragma once

#include <box2d/box2d.h>

#include "engine/lua/LuaTable.h"

class GameObject;
class GamePhysics;

// The two game objects of a contact with their tables in objects.world, and
// the contact's world manifold (normal and first point).
class ContactObjects {
public:
    // False when a fixture has no game object or an object's entry in
    // objects.world is not a table.
    bool read(b2Contact* contact, GamePhysics& physics);
    // Box2D's world manifold of the contact.
    static b2WorldManifold manifold(b2Contact* contact);

    GameObject* a = nullptr;
    GameObject* b = nullptr;
    lua::LuaTable world;
    lua::LuaTable tableA;
    lua::LuaTable tableB;
};
