/*
 * Gives the game's scripts their way into the physics world. The describe method registers every
 * handler with LuaApi; typed handlers take plain C++ values, while raw ones read the Lua stack
 * themselves, push their results and return how many they pushed. Nothing is stored here: calls go
 * through m_gameLua to its GamePhysics, its trajectories or the Box2D world. Queries run on a
 * PhysicsQueries made for that one call, and their lists are copied into new Lua tables before
 * they reach the script.
 */
#include "pemberlock/core/api/PhysicsApi.h"

#include "pemberlock/core/GameLua.h"

#include <cmath>
#include <type_traits>

#include "engine/lang/Log.h"

#include "engine/lua/LuaStackGuard.h"
#include "pemberlock/core/LuaApi.h"
#include "pemberlock/physics/LuaFields.h"
#include "pemberlock/physics/PhysicsQueries.h"

namespace {

// Raw handlers call this last, so the table is the top value that their "return 1" hands to the
// script.
void pushTable(lua::LuaState* state, const lua::LuaTable& table) {
    lua::LuaState::pushTable(state->getInterpreter(), &table);
}

// table[index] = value (raw).
template <class V>
void setAt(const lua::LuaTable& table, int index, const V& value) {
    // The table pushed below is still on the stack when the function ends; no lua_pop follows,
    // since the guard covers that.
    lua_State* L = table.getState()->getInterpreter();
    lua::LuaStackGuard guard(L);
    table.push();
    if constexpr (std::is_same_v<V, std::string>) {
        // The explicit length keeps a string with zero bytes in it whole.
        lua_pushlstring(L, value.data(), value.size());
    } else {
        value.push();
    }
    // The value is on top, so the table sits at -2. The raw store runs no __newindex metamethod
    // and pops the value.
    lua_rawseti(L, -2, index);
}

// The type is tested before the LuaTable is built, so a wrong argument ends in an error that names
// the script function.
lua::LuaTable tableArgument(lua::LuaState* state, int index, const char* function) {
    if (!state->isTable(index)) throw lang::Exception(lang::Format("{0} takes a table", std::string(function)));
    return lua::LuaTable(state, index);
}

}  // namespace

// The numbers interleave with those PlatformApi registers (108 there lies between 103 and 116
// here), so check a new number against the other describe methods too. Use addRaw for a handler
// that takes the LuaState, as the ones with several or varying results do.
void PhysicsApi::describe(LuaApi& api) {
    api.add(46, "setPhysicsSimulationScale", this, &PhysicsApi::setPhysicsSimulationScale);
    api.add(47, "setPhysicsEnabled", this, &PhysicsApi::setPhysicsEnabled);
    api.add(48, "isPhysicsEnabled", this, &PhysicsApi::isPhysicsEnabled);
    api.add(49, "setTopLeft", this, &PhysicsApi::setTopLeft);
    api.add(101, "startNewTrajectory", this, &PhysicsApi::startNewTrajectory);
    api.add(102, "addToTrajectory", this, &PhysicsApi::addToTrajectory);
    api.add(103, "addPuffToTrajectory", this, &PhysicsApi::addPuffToTrajectory);
    api.add(116, "setWorldGravity", this, &PhysicsApi::setWorldGravity);
    api.addRaw(142, "getIntersectingObjects", this, &PhysicsApi::getIntersectingObjects);
    api.addRaw(143, "getWorldPoint", this, &PhysicsApi::getWorldPoint);
    api.addRaw(144, "getLocalPoint", this, &PhysicsApi::getLocalPoint);
    api.add(145, "getAngularVelocity", this, &PhysicsApi::getAngularVelocity);
    api.add(146, "getTrajectory", this, &PhysicsApi::getTrajectory);
    api.add(147, "getSpeed", this, &PhysicsApi::getSpeed);
    api.add(151, "setMaxTranslation", this, &PhysicsApi::setMaxTranslation);
    api.addRaw(166, "raycast", this, &PhysicsApi::raycast);
    api.addRaw(167, "raycastAll", this, &PhysicsApi::raycastAll);
}

void PhysicsApi::setPhysicsSimulationScale(float scale) {
    m_gameLua.getPhysics().physicsSimulationScale = scale;
}

void PhysicsApi::setPhysicsEnabled(bool enabled) {
    m_gameLua.getPhysics().physicsEnabled = enabled;
}

bool PhysicsApi::isPhysicsEnabled() {
    return m_gameLua.getPhysics().physicsEnabled;
}

void PhysicsApi::setTopLeft(float x, float y) {
    m_gameLua.setTopLeft(x, y);
}

void PhysicsApi::startNewTrajectory() {
    m_gameLua.getTrajectories().startNew();
}

void PhysicsApi::addToTrajectory(float list, float x, float y) {
    m_gameLua.getTrajectories().addDot(list, x, y);
}

void PhysicsApi::addPuffToTrajectory(float list, float x, float y) {
    m_gameLua.getTrajectories().addPuff(list, x, y);
}

// A refused call leaves the earlier gravity in force. A script gets NaN from 0/0, for example, and
// both components must be finite for either to count.
void PhysicsApi::setWorldGravity(float x, float y) {
    // A NaN or infinite gravity would spread into every body that moves.
    if (!std::isfinite(x) || !std::isfinite(y)) {
        lang::log::write("", __FILE__, "setWorldGravity", __LINE__, lang::log::LEVEL_WARNING,
                         "setWorldGravity got a value that is not a finite number, ignored");
        return;
    }
    // Box2D's SetGravity wakes no sleeping body.
    m_gameLua.getPhysics().getWorld()->SetGravity(b2Vec2(x, y));
}

// Takes one table with the fields x, y, left, right, down and up; a field without a number counts
// as 0. With no match the script gets an empty table, not nil.
int PhysicsApi::getIntersectingObjects(lua::LuaState* state) {
    lua::LuaTable box = tableArgument(state, 1, "getIntersectingObjects");
    auto field = [&](const char* key) { return static_cast<float>(LuaFields::numberOr(box, key, 0)); };
    const std::vector<std::string> names = PhysicsQueries(m_gameLua.getPhysics())
        .intersectingObjects(field("x"), field("y"), field("left"), field("right"), field("down"), field("up"));
    lua::LuaTable result(state);
    // Lua lists begin at 1, so names[0] goes to index 1.
    for (size_t i = 0; i < names.size(); ++i) setAt(result, static_cast<int>(i + 1), names[i]);
    pushTable(state, result);
    return 1;
}

// For a body at (10, 5) turned by 90 degrees, the local point (1, 0) becomes the world point (10,
// 6), and getLocalPoint turns (10, 6) back into (1, 0).
int PhysicsApi::transformPoint(lua::LuaState* state, const char* function, bool toWorld) {
    if (!state->isString(1) || !state->isNumber(2) || !state->isNumber(3)) {
        throw lang::Exception(lang::Format("{0} takes a name and two numbers", std::string(function)));
    }
    const b2Vec2 p(state->toNumber(2), state->toNumber(3));
    GameObject* o = m_gameLua.getPhysics().find(state->toString(1));
    // A name no object has gives the point back unchanged.
    const b2Vec2 q = !o ? p : (toWorld ? o->body->GetWorldPoint(p) : o->body->GetLocalPoint(p));
    // x goes first, as results reach the script in push order; the returned count must match the
    // pushes.
    state->pushNumber(q.x);
    state->pushNumber(q.y);
    return 2;
}

int PhysicsApi::getWorldPoint(lua::LuaState* state) {
    return transformPoint(state, "getWorldPoint", true);
}

int PhysicsApi::getLocalPoint(lua::LuaState* state) {
    return transformPoint(state, "getLocalPoint", false);
}

// Radians per second, as Box2D keeps it. An unknown name gives 0, which a script can't tell from a
// body that isn't turning.
float PhysicsApi::getAngularVelocity(std::string name) {
    GameObject* o = m_gameLua.getPhysics().find(name);
    return o ? o->body->GetAngularVelocity() : 0.0f;
}

lua::LuaTable PhysicsApi::getTrajectory(std::string name) {
    lua::LuaState* state = m_gameLua.getState();
    lua::LuaTable result(state);
    // Indices 0 to 299 (so ipairs starts at the second point).
    const auto path = PhysicsQueries(m_gameLua.getPhysics()).trajectory(name);
    for (size_t i = 0; i < path.size(); ++i) {
        lua::LuaTable point(state);
        point.set("x", path[i].x);
        point.set("y", path[i].y);
        point.set("t", path[i].t);
        // The index is not shifted by one as in the other lists here, so path[0] lands at index 0;
        // scripts that read points by index rely on this.
        setAt(result, static_cast<int>(i), point);
    }
    return result;
}

// The length of the velocity vector, so it has no direction: (3, 4) gives 5. An unknown name gives
// 0.
float PhysicsApi::getSpeed(std::string name) {
    GameObject* o = m_gameLua.getPhysics().find(name);
    return o ? o->body->GetLinearVelocity().Length() : 0.0f;
}

// A static setting of GamePhysics, not tied to the physics object that this m_gameLua holds.
void PhysicsApi::setMaxTranslation(float value) {
    GamePhysics::setMaxTranslation(value);
}

// A miss returns the single value false; a hit returns true, name, point x, point y, normal x and
// normal y. Scripts must test the first value before using the rest.
int PhysicsApi::raycast(lua::LuaState* state) {
    for (int i = 1; i <= 4; ++i) {
        if (!state->isNumber(i)) throw lang::Exception(lang::Format("raycast takes four numbers"));
    }
    const b2Vec2 from(state->toNumber(1), state->toNumber(2));
    const b2Vec2 to(state->toNumber(3), state->toNumber(4));
    // Filled by the query and read only after it reports a hit.
    std::string name;
    b2Vec2 point, normal;
    if (!PhysicsQueries(m_gameLua.getPhysics()).raycast(from, to, name, point, normal)) {
        state->pushBoolean(false);
        return 1;
    }
    state->pushBoolean(true);
    // A hit without a name still pushes a nil, so the point and normal keep their places among the
    // six results.
    if (name.empty()) {
        state->pushNil();
    } else {
        state->pushString(name);
    }
    state->pushNumber(point.x);
    state->pushNumber(point.y);
    state->pushNumber(normal.x);
    state->pushNumber(normal.y);
    return 6;
}

// Unlike raycast, this takes a table with x1, y1, x2 and y2, where a missing number counts as 0,
// and answers a miss with an empty table.
int PhysicsApi::raycastAll(lua::LuaState* state) {
    lua::LuaTable ray = tableArgument(state, 1, "raycastAll");
    auto field = [&](const char* key) { return static_cast<float>(LuaFields::numberOr(ray, key, 0)); };
    const auto hits = PhysicsQueries(m_gameLua.getPhysics())
        .raycastAll(b2Vec2(field("x1"), field("y1")), b2Vec2(field("x2"), field("y2")));
    lua::LuaTable result(state);
    // Keeps the order in which the query returned the hits; the first one goes to index 1.
    for (size_t k = 0; k < hits.size(); ++k) {
        lua::LuaTable hit(state);
        hit.set("name", hits[k].name);
        hit.set("contactPointX", hits[k].point.x);
        hit.set("contactPointY", hits[k].point.y);
        hit.set("normalX", hits[k].normal.x);
        hit.set("normalY", hits[k].normal.y);
        hit.set("distance", hits[k].distance);
        setAt(result, static_cast<int>(k + 1), hit);
    }
    pushTable(state, result);
    return 1;
}
