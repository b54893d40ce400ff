/*
 * Resolves both fixtures of a contact to game objects and their Lua tables, checking each link
 * first so that the damage rules can read the tables without testing them again.
 */
#include "pemberlock/rules/ContactObjects.h"

#include "pemberlock/physics/GameObject.h"
#include "pemberlock/physics/GamePhysics.h"
#include "pemberlock/physics/LuaFields.h"

bool ContactObjects::read(b2Contact* contact, GamePhysics& physics) {
    a = GameObject::of(contact->GetFixtureA());
    b = GameObject::of(contact->GetFixtureB());
    // After a false result a and b may be set while the tables are not filled in.
    if (!a || !b) return false;
    if (!LuaFields::isTable(physics.getObjectsTable(), "world")) return false;
    world = physics.getWorldTable();
    if (!LuaFields::isTable(world, a->name.c_str()) || !LuaFields::isTable(world, b->name.c_str())) return false;
    tableA = world.get<lua::LuaTable>(a->name);
    tableB = world.get<lua::LuaTable>(b->name);
    return true;
}

b2WorldManifold ContactObjects::manifold(b2Contact* contact) {
    b2WorldManifold m;
    contact->GetWorldManifold(&m);
    return m;
}
