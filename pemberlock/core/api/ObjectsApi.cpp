/*
 * Gives scripts control over the game's objects, addressed by name: creating shapes, moving them,
 * and changing their physical and visual properties. Calls either go whole to GamePhysics or look
 * the object up there and act on the GameObject found; removal and teleportation go to the rules
 * instead. Numbers from scripts arrive as floats, so those used as bits or selectors are checked
 * and cut before any integer cast. An unknown name does not raise an error in the functions that
 * look it up here; some log it, others ignore it.
 */
#include "pemberlock/core/api/ObjectsApi.h"

#include "pemberlock/core/GameLua.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/lang/Log.h"
#include "engine/math/random.h"
#include "pemberlock/core/LuaApi.h"
#include "pemberlock/physics/LuaFields.h"
#include "pemberlock/presentation/DynamicHandler.h"
#include "pemberlock/presentation/ResourceDynamicAssets.h"

namespace {

// The low 16 bits of a number cut to a whole number; numbers no integer
// holds are refused (logged).
bool lowBits(const char* function, float bits, uint16_t& low) {
    // The bound lies just under 2^63, about 9.22e18, so the cast to int64_t below stays defined;
    // NaN and infinity are caught first.
    if (!std::isfinite(bits) || std::fabs(bits) >= 9.0e18f) {
        lang::log::write("", __FILE__, function, __LINE__, lang::log::LEVEL_WARNING, "Filter bits %g are not a whole number",
                         static_cast<double>(bits));
        // low is left untouched, so callers must test the result before using it.
        return false;
    }
    // Going through a signed integer lets negative numbers work as bit patterns: -1 gives 0xFFFF,
    // 65537 gives 1, and 3.9 is cut to 3.
    low = static_cast<uint16_t>(static_cast<uint64_t>(static_cast<int64_t>(bits)) & 0xFFFFu);
    return true;
}

}  // namespace

// applyImpulse and getScale are raw because one has optional arguments and the other returns two
// values; the typed functions have a fixed parameter list.
void ObjectsApi::describe(LuaApi& api) {
    api.add(8, "createDynamicHandler", this, &ObjectsApi::createDynamicHandler);
    api.add(9, "createBox", this, &ObjectsApi::createBox);
    api.add(10, "createCircle", this, &ObjectsApi::createCircle);
    api.add(11, "resizeCircle", this, &ObjectsApi::resizeCircle);
    api.add(12, "getRadius", this, &ObjectsApi::getRadius);
    api.add(13, "createPolygon", this, &ObjectsApi::createPolygon);
    api.add(14, "setColliderType", this, &ObjectsApi::setColliderType);
    api.add(15, "setVisible", this, &ObjectsApi::setVisible);
    api.add(16, "setFilterCategory", this, &ObjectsApi::setFilterCategory);
    api.add(17, "setFilterMask", this, &ObjectsApi::setFilterMask);
    api.add(18, "setSensor", this, &ObjectsApi::setSensor);
    api.add(19, "setGravityEnabled", this, &ObjectsApi::setGravityEnabled);
    api.add(20, "isGravityEnabled", this, &ObjectsApi::isGravityEnabled);
    api.add(21, "useAsBackgroundMask", this, &ObjectsApi::useAsBackgroundMask);
    api.addRaw(34, "applyImpulse", this, &ObjectsApi::applyImpulse);
    api.add(35, "applyForceNative", this, &ObjectsApi::applyForceNative);
    api.add(36, "applyTorque", this, &ObjectsApi::applyTorque);
    api.add(37, "setPosition", this, &ObjectsApi::setPosition);
    api.add(38, "setRotation", this, &ObjectsApi::setRotation);
    api.add(39, "setVelocity", this, &ObjectsApi::setVelocity);
    api.add(40, "setAngularDamping", this, &ObjectsApi::setAngularDamping);
    api.add(41, "setAngularVelocity", this, &ObjectsApi::setAngularVelocity);
    api.add(42, "setLinearDamping", this, &ObjectsApi::setLinearDamping);
    api.add(43, "setFriction", this, &ObjectsApi::setFriction);
    api.add(44, "setRestitution", this, &ObjectsApi::setRestitution);
    api.add(45, "setDensity", this, &ObjectsApi::setDensity);
    api.add(50, "removeObject", this, &ObjectsApi::removeObject);
    api.add(57, "inheritTeleportation", this, &ObjectsApi::inheritTeleportation);
    api.add(82, "setSleeping", this, &ObjectsApi::setSleeping);
    api.add(96, "setObjectParameter", this, &ObjectsApi::setObjectParameter);
    api.add(97, "setScale", this, &ObjectsApi::setScale);
    api.addRaw(98, "getScale", this, &ObjectsApi::getScale);
}

void ObjectsApi::createDynamicHandler(std::string name) {
    // The handler can be made only once per GameLua; a second call raises an error instead of
    // replacing it.
    if (m_gameLua.getDynamicHandler()) throw lang::Exception(lang::Format("Dynamic asset handler already initialized"));
    // The assets come first because the handler is given a plain pointer to them. As locals they
    // are also destroyed in reverse order, handler before assets, if something below throws.
    auto assets = std::make_unique<ResourceDynamicAssets>(m_gameLua.getResources(), m_gameLua.getContext());
    auto handler = std::make_unique<DynamicHandler>(m_gameLua, assets.get(), m_gameLua.get<std::string>("imagePath"));
    // Publishes the handler's table part under the given name. This must come before the move
    // below, which empties the local pointer.
    m_gameLua.set(name, static_cast<const lua::LuaTable&>(*handler));
    // Both are handed over together, so the assets go to the same owner as the handler that points
    // at them.
    m_gameLua.setDynamicHandler(std::move(assets), std::move(handler));
}

// The unnamed bool before zOrder holds its place in the scripts' argument list and is not used.
void ObjectsApi::createBox(std::string name, std::string sprite, float x, float y, float width, float height,
                           float density, float friction, float restitution, bool collides, bool, float zOrder) {
    m_gameLua.getPhysics().createBox(name, sprite, x, y, width, height, density, friction, restitution, collides,
                                     zOrder);
}

void ObjectsApi::createCircle(std::string name, std::string sprite, float x, float y, float radius, float density,
                              float friction, float restitution, bool moving, float zOrder) {
    m_gameLua.getPhysics().createCircle(name, sprite, x, y, radius, density, friction, restitution, moving, zOrder);
}

void ObjectsApi::resizeCircle(std::string name, float radius) {
    m_gameLua.getPhysics().resizeCircle(name, radius);
}

float ObjectsApi::getRadius(std::string name) {
    GameObject* o = m_gameLua.getPhysics().find(name);
    if (!o) {
        lang::log::write("", __FILE__, "getRadius", __LINE__, lang::log::LEVEL_WARNING, "No game object %s",
                         name.c_str());
        // -1 stands for both an unknown name and an object that is not a circle; only the unknown
        // name is logged.
        return -1;
    }
    return o->shape == GameObject::SHAPE_CIRCLE ? o->radius : -1.0f;
}

void ObjectsApi::createPolygon(std::string name, std::string sprite, float x, float y, lua::LuaTable vertices,
                               float density, float friction, float restitution, bool collides, bool, float zOrder) {
    // Elements 1, 2, ... up to the first that is not a table.
    std::vector<b2Vec2> outline;
    lua_State* L = vertices.getState()->getInterpreter();
    for (int i = 1;; ++i) {
        // Puts the Lua stack back at the end of each pass, also on break, so a long vertex list
        // does not pile up values.
        lua::LuaStackGuard guard(L);
        vertices.push();
        // The raw read skips metamethods; the table just pushed is at -1, and its element i lands
        // on top of it.
        lua_rawgeti(L, -1, i);
        if (!lua_istable(L, -1)) break;
        lua::LuaTable vertex(vertices.getState(), -1);
        // A missing x or y counts as 0, so a vertex {x = 5} becomes (5, 0).
        outline.emplace_back(static_cast<float>(LuaFields::numberOr(vertex, "x", 0)),
                             static_cast<float>(LuaFields::numberOr(vertex, "y", 0)));
        // More than Box2D can hold is refused by the creation anyway.
        if (outline.size() > static_cast<size_t>(b2_maxPolygonVertices)) break;
    }
    m_gameLua.getPhysics().createPolygon(name, sprite, x, y, outline, density, friction, restitution, collides,
                                         zOrder);
}

void ObjectsApi::setColliderType(std::string name, float type) {
    m_gameLua.getPhysics().setColliderType(name, type);
}

void ObjectsApi::setVisible(std::string name, bool visible) {
    GameObject* o = m_gameLua.getPhysics().find(name);
    // An unknown name is ignored without a log entry, as in the other simple setters here.
    if (o) o->setVisible(visible);
}

void ObjectsApi::setFilterCategory(std::string name, float bits) {
    GameObject* o = m_gameLua.getPhysics().find(name);
    uint16_t low = 0;
    // The object is tested first, so bad bits for an unknown name are not logged; refused bits
    // leave the category as it was.
    if (o && lowBits("setFilterCategory", bits, low)) o->setFilterCategory(low);
}

void ObjectsApi::setFilterMask(std::string name, float bits) {
    GameObject* o = m_gameLua.getPhysics().find(name);
    uint16_t low = 0;
    // Same rule as for the category: a mask of -1 sets all 16 bits, and refused bits keep the old
    // mask.
    if (o && lowBits("setFilterMask", bits, low)) o->setFilterMask(low);
}

void ObjectsApi::setSensor(std::string name, bool sensor) {
    GameObject* o = m_gameLua.getPhysics().find(name);
    if (o) o->setSensor(sensor);
}

void ObjectsApi::setGravityEnabled(std::string name, bool enabled) {
    GameObject* o = m_gameLua.getPhysics().find(name);
    if (o) o->setGravityEnabled(enabled);
}

bool ObjectsApi::isGravityEnabled(std::string name) {
    GameObject* o = m_gameLua.getPhysics().find(name);
    // An unknown name gives false, the same answer as an object with gravity switched off.
    return o && o->isGravityEnabled();
}

void ObjectsApi::useAsBackgroundMask(std::string name) {
    GameObject* o = m_gameLua.getPhysics().find(name);
    if (o) o->setUseAsBackgroundMask();
}

int ObjectsApi::applyImpulse(lua::LuaState* state) {
    const int n = state->getTop();
    // The arguments are checked in full before any is read. A point needs both coordinates, so a
    // call with exactly four arguments passes and its fourth is ignored.
    if (n < 3 || !state->isString(1) || !state->isNumber(2) || !state->isNumber(3) ||
        (n >= 5 && (!state->isNumber(4) || !state->isNumber(5)))) {
        throw lang::Exception(lang::Format("applyImpulse takes a name, two numbers and optionally a point"));
    }
    const std::string name = state->toString(1);
    const float ix = state->toNumber(2);
    const float iy = state->toNumber(3);
    // The five-argument form passes the point along; the shorter form leaves the choice of point
    // to the physics.
    if (n >= 5) {
        m_gameLua.getPhysics().applyImpulse(name, ix, iy, state->toNumber(4), state->toNumber(5));
    } else {
        m_gameLua.getPhysics().applyImpulse(name, ix, iy);
    }
    return 0;
}

void ObjectsApi::applyForceNative(std::string name, float fx, float fy, float px, float py) {
    m_gameLua.getPhysics().applyForce(name, fx, fy, px, py);
}

void ObjectsApi::applyTorque(std::string name, float torque) {
    m_gameLua.getPhysics().applyTorque(name, torque);
}

void ObjectsApi::setPosition(std::string name, float x, float y) {
    m_gameLua.getPhysics().setPosition(name, x, y);
}

void ObjectsApi::setRotation(std::string name, float angle) {
    m_gameLua.getPhysics().setRotation(name, angle);
}

void ObjectsApi::setVelocity(std::string name, float vx, float vy) {
    m_gameLua.getPhysics().setVelocity(name, vx, vy);
}

void ObjectsApi::setAngularDamping(std::string name, float damping) {
    m_gameLua.getPhysics().setAngularDamping(name, damping);
}

void ObjectsApi::setAngularVelocity(std::string name, float w) {
    m_gameLua.getPhysics().setAngularVelocity(name, w);
}

void ObjectsApi::setLinearDamping(std::string name, float damping) {
    m_gameLua.getPhysics().setLinearDamping(name, damping);
}

void ObjectsApi::setFriction(std::string name, float value) {
    GameObject* o = m_gameLua.getPhysics().find(name);
    if (o) o->setFriction(value);
}

void ObjectsApi::setRestitution(std::string name, float value) {
    GameObject* o = m_gameLua.getPhysics().find(name);
    if (o) o->setRestitution(value);
}

void ObjectsApi::setDensity(std::string name, float value) {
    GameObject* o = m_gameLua.getPhysics().find(name);
    if (!o) return;
    // Zero is accepted. The test for a finite number is needed because NaN < 0 is false and would
    // otherwise slip through.
    if (!std::isfinite(value) || value < 0) {
        lang::log::write("", __FILE__, "setDensity", __LINE__, lang::log::LEVEL_WARNING,
                         "Density %g of %s is not a number of 0 or more, kept", static_cast<double>(value), name.c_str());
        return;
    }
    o->setDensity(value);
}

void ObjectsApi::removeObject(std::string name) {
    // Goes through the rules rather than directly to the physics, unlike the creating functions.
    m_gameLua.getRules().removeObject(name);
}

void ObjectsApi::inheritTeleportation(std::string source, lua::LuaTable names) {
    // Elements 1, 2, ... up to the first that is not a string.
    std::vector<std::string> list;
    lua_State* L = names.getState()->getInterpreter();
    for (int i = 1;; ++i) {
        // As in createPolygon, restores the stack on each pass and on the break.
        lua::LuaStackGuard guard(L);
        names.push();
        lua_rawgeti(L, -1, i);
        // lua_isstring would also accept numbers; comparing the type makes a number end the list.
        if (lua_type(L, -1) != LUA_TSTRING) break;
        size_t length = 0;
        const char* text = lua_tolstring(L, -1, &length);
        // Copies by length, so a name with a zero byte stays whole and the copy outlives the stack
        // slot that the guard clears.
        list.emplace_back(text, length);
    }
    m_gameLua.getRules().inheritTeleportation(source, list);
}

void ObjectsApi::setSleeping(std::string, bool) {
    notBuiltYet("setSleeping");
}

// Sets one property chosen by number: 2 is the body type, 5 the parallax factors, 6 the parallax
// switch, 7 the pass-through state and 8 the forcesAlways switch. Other numbers do nothing and are
// not logged.
void ObjectsApi::setObjectParameter(std::string name, float parameter, float value) {
    GamePhysics& physics = m_gameLua.getPhysics();
    GameObject* o = physics.find(name);
    if (!o) {
        lang::log::write("", __FILE__, "setObjectParameter", __LINE__, lang::log::LEVEL_WARNING,
                         "No game object %s to set parameter %g of", name.c_str(), static_cast<double>(parameter));
        return;
    }
    // Cut to whole numbers without the undefined cast of a NaN or a huge value.
    auto whole = [](float v) { return std::isfinite(v) ? std::trunc(v) : -1.0f; };
    // The switches turn on for a value that cuts to 1, such as 1 or 1.7; 0, 0.5, 2 and NaN turn
    // them off.
    const bool one = whole(value) == 1.0f;
    // The clamp keeps the cast in range: 2.9 selects case 2, 1e30 becomes 100 and NaN becomes -1,
    // and the last two fall to the default.
    switch (static_cast<int>(std::clamp(whole(parameter), -1.0f, 100.0f))) {
        case 2: {
            const float kind = whole(value);
            // 0 is static and 2 is kinematic; anything else, including 1 and NaN, is dynamic.
            const b2BodyType type = kind == 0 ? b2_staticBody : kind == 2 ? b2_kinematicBody : b2_dynamicBody;
            // Box2D ignores a type change while it steps: it waits for the step's end.
            physics.runWhenUnlocked([&physics, name, type] {
                // The object is looked up again by name because it may have been removed by the
                // time this runs; the pointer found above could then dangle. This is also why the
                // name is captured by value.
                if (GameObject* later = physics.find(name))
                    if (later->body) later->body->SetType(type);
            });
            break;
        }
        case 5:
            // Each factor gets the same value, taken as given and not cut to a whole number.
            for (float& f : o->parallaxFactors) f = value;
            break;
        case 6:
            o->parallax = one;
            break;
        case 7: {
            o->passThrough = one;
            // The random number is scaled by a full turn in radians: 0.25 gives about 1.57.
            o->passThroughAngle = static_cast<float>(math::random()) * 2.0f * 3.1415927f;
            o->passThroughCountdown = 0;
            // Both texts are emptied first, so a key that is missing from the object's table, or
            // is not a string, leaves its field empty rather than stale. The reset happens whether
            // the value switches pass-through on or off.
            o->passThroughParticles.clear();
            o->passThroughSound.clear();
            lua::LuaTable table = o->table;
            // A table handle without a state has no Lua table behind it and cannot be pushed.
            if (table.getState()) {
                lua_State* L = table.getState()->getInterpreter();
                lua::LuaStackGuard guard(L);
                table.push();
                if (lua_type(L, -1) == LUA_TTABLE) {
                    // The two arrays run in step: the key at an index fills the field at the same
                    // index.
                    const char* keys[] = {"passThroughParticles", "passThroughSound"};
                    std::string* fields[] = {&o->passThroughParticles, &o->passThroughSound};
                    for (int i = 0; i < 2; ++i) {
                        lua_pushstring(L, keys[i]);
                        // With the key on top the table sits at -2. The read replaces the key with
                        // its value, and the pop below brings the table back to the top for the
                        // next key.
                        lua_rawget(L, -2);
                        if (lua_type(L, -1) == LUA_TSTRING) *fields[i] = lua::LuaTable::toStdString(L, -1);
                        lua_pop(L, 1);
                    }
                }
            }
            break;
        }
        case 8:
            o->forcesAlways = one;
            break;
        default:
            break;
    }
}

void ObjectsApi::setScale(std::string name, float x, float y) {
    GameObject* o = m_gameLua.getPhysics().find(name);
    if (!o) {
        lang::log::write("", __FILE__, "setScale", __LINE__, lang::log::LEVEL_WARNING, "No game object %s to scale",
                         name.c_str());
        return;
    }
    // One bad component refuses the whole call, so x is not changed without y. Zero and negative
    // scales are passed on.
    if (!std::isfinite(x) || !std::isfinite(y)) {
        lang::log::write("", __FILE__, "setScale", __LINE__, lang::log::LEVEL_WARNING,
                         "The scale %g, %g of %s is not a finite number", static_cast<double>(x),
                         static_cast<double>(y), name.c_str());
        return;
    }
    o->setScale(x, y);
}

int ObjectsApi::getScale(lua::LuaState* state) {
    if (state->getTop() < 1 || !state->isString(1))
        throw lang::Exception(lang::Format("getScale takes the name of an object"));
    // These values are returned for an unknown name, so the script still gets two numbers, 1 and
    // 1, along with the log entry.
    float x = 1, y = 1;
    const std::string name = state->toString(1);
    if (GameObject* o = m_gameLua.getPhysics().find(name)) {
        o->getScale(x, y);
    } else {
        lang::log::write("", __FILE__, "getScale", __LINE__, lang::log::LEVEL_WARNING,
                         "No game object %s to get the scale of", name.c_str());
    }
    lua_State* L = state->getInterpreter();
    // The order of the pushes is the order of the results: x first, then y.
    lua_pushnumber(L, static_cast<lua_Number>(x));
    lua_pushnumber(L, static_cast<lua_Number>(y));
    return 2;
}
