/*
 * Carries one object through a pair of portals, step by step. Each update waits until the object
 * moves against the entry direction and gets behind the entry reference point; then it plays the
 * entry effects and jumps the object to the target. A pass with a delay keeps the body disabled
 * and the object hidden at the target until the delay has run out. Update returns true when the
 * pass is over, and an object that has passed too often is removed instead of moved.
 */
#include "pemberlock/rules/PortalObjectTeleporter.h"

#include <algorithm>
#include <cmath>

#include "engine/lua/LuaStackGuard.h"
#include "engine/math/random.h"
#include "pemberlock/physics/GameObject.h"
#include "pemberlock/physics/GamePhysics.h"
#include "pemberlock/physics/LuaFields.h"
#include "pemberlock/rules/TeleporterEffects.h"

namespace {

constexpr double HALF_PI = 1.5707963267948966;
constexpr float PI = 3.1415927f;

// acos of a cosine that rounding may have pushed just past +-1 (which
// would give NaN and a misfired test or a NaN velocity).
double angleOf(double cosine) { return std::acos(std::clamp(cosine, -1.0, 1.0)); }

// effects[i] pushed; the caller's guard pops it.
bool pushEntry(lua_State* L, const lua::LuaTable& table, int i) {
    table.push();
    lua_rawgeti(L, -1, i);
    return lua_istable(L, -1);
}

// The id of an effect: its string, or one string of its array picked at random.
std::string pickId(const lua::LuaTable& effect) {
    if (auto id = LuaFields::string(effect, "id")) return *id;
    if (!LuaFields::isTable(effect, "id")) return std::string();
    const lua::LuaTable ids = effect.get<lua::LuaTable>("id");
    const int k = LuaFields::length(ids);
    if (k <= 0) return std::string();
    // For k = 3 a draw of 0.5 gives floor(2.5) = 2; min holds the index at 3 should the draw be
    // exactly 1.
    const int index = std::min(k, static_cast<int>(std::floor(k * math::random() + 1)));
    lua_State* L = ids.getState()->getInterpreter();
    lua::LuaStackGuard guard(L);
    ids.push();
    lua_rawgeti(L, -1, index);
    // Tested by type first because lua_tolstring would also turn a number into text; a number here
    // gives an empty id.
    if (lua_type(L, -1) != LUA_TSTRING) return std::string();
    size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    return std::string(text, length);
}

}  // namespace

PortalObjectTeleporter::PortalObjectTeleporter(GamePhysics& p, const std::string& object, float x, float y,
                                               float angle, const Pass& portals, const lua::LuaTable& list,
                                               const Services& s)
    : ObjectTeleporter(p, object, x, y, 0, 0, object + "_" + portals.entryPortal + "_" + portals.exitPortal, angle),
      pass(portals),
      entryDir(std::cos(portals.entryAngle), std::sin(portals.entryAngle)),
      exitDir(std::cos(portals.exitAngle), std::sin(portals.exitAngle)),
      effects(list),
      services(s) {
    b2Body* body = getBody();
    computeExitVelocity(body ? body->GetLinearVelocity() : b2Vec2(0, 0));
}

b2Vec2 PortalObjectTeleporter::exitVelocity(const b2Vec2& v, float entryAngle, float exitAngle, float minSpeedOut) {
    const b2Vec2 entry(std::cos(entryAngle), std::sin(entryAngle));
    const b2Vec2 exit(std::cos(exitAngle), std::sin(exitAngle));
    const float s = v.Length();
    if (s == 0) return minSpeedOut * exit;
    b2Vec2 out;
    const float d = static_cast<float>(angleOf(b2Dot(exit, entry)));
    // Facings more than a quarter turn apart: the velocity is turned by the exit angle minus the
    // entry angle, plus half a turn. With entry pi and exit 0, (3, 0) leaves as (3, 0).
    if (d > HALF_PI) {
        const float phi = std::atan2(v.y, v.x) + PI + (exitAngle - entryAngle);
        out = s * b2Vec2(std::cos(phi), std::sin(phi));
    } else {
        // Otherwise the velocity bounces off the entry plane and is then turned by the angle
        // between the facings. With both angles pi, (3, 1) reflects to (-3, 1) and stays so.
        const b2Vec2 r = v - 2 * b2Dot(entry, v) * entry;
        float delta = d;
        if (entryAngle <= exitAngle || entryAngle - exitAngle >= PI) delta = -delta;
        out = b2Vec2(r.x * std::cos(delta) + r.y * std::sin(delta), r.y * std::cos(delta) - r.x * std::sin(delta));
    }
    // Both branches keep the length s, so this factor raises the speed to the minimum: 2 with a
    // minimum of 5 is scaled by 2.5.
    if (s < minSpeedOut) out *= minSpeedOut / s;
    return out;
}

void PortalObjectTeleporter::computeExitVelocity(const b2Vec2& v) {
    const b2Vec2 out = exitVelocity(v, pass.entryAngle, pass.exitAngle, pass.minSpeedOut);
    exitVelocityX = out.x;
    exitVelocityY = out.y;
}

void PortalObjectTeleporter::notify(const char* function, const std::string& object) {
    if (services.lua) physics.callHook(function, object);
}

bool PortalObjectTeleporter::update(float dt) {
    GameObject* o = getObject();
    if (!o || !o->body) return true;  // the object is gone: nothing left to move
    b2Body* body = o->body;
    // The name outlives the object when a notification removes it.
    const std::string object = objectName;
    if (inTransit) {
        // The object already sits at the target and just the wait is left. A delay of 0.5 with
        // steps of 0.2 ends in the third call, at about -0.1.
        pass.delay -= dt;
        if (pass.delay > 0) return false;
        playEffects(Direction::EXIT);
        body->SetEnabled(true);
        o->setVisible(true);
        notify("objectExitingThroughPortal", object);
        return true;
    }

    const b2Vec2 v = body->GetLinearVelocity();
    const float s = v.Length();
    if (s == 0 || angleOf(b2Dot(v, entryDir) / s) <= HALF_PI) {
        // Not moving into the portal: the exit follows the velocity it has when it does.
        recomputeExit = true;
        return false;
    }
    // Computed once per approach: while the object keeps moving in, later steps use the stored
    // velocity even if its own changes.
    if (recomputeExit) {
        computeExitVelocity(v);
        recomputeExit = false;
    }
    const b2Vec2 p = body->GetPosition() - pass.entryRef;
    const float distance = p.Length();
    // Crossed means a quarter turn or more from the entry direction, so on or behind the line
    // through entryRef; the test for distance 0 avoids dividing by it.
    if (distance == 0 || angleOf(b2Dot(p, entryDir) / distance) < HALF_PI) return false;

    const int32_t n = o->countPortalPass(pass.entryPortal, pass.exitPortal);
    if (n <= 10) {
        // Entry effects come before the jump, since particles without positionFromPortal are
        // placed at the body, which teleport moves to the exit.
        playEffects(Direction::ENTRY);
        teleport();
        if (pass.delay > 0) {
            // In transit before the body goes: disabling it ends its contacts
            // at once, and the portal's end handler must see a pass it may
            // not cancel.
            inTransit = true;
            body->SetEnabled(false);
            o->setVisible(false);
            return false;
        }
        notify("objectExitingThroughPortal", object);
        return true;
    }
    // Set before the hook and the removal, as these can lead to GameRules::remove, which asks
    // canDiscard whether to erase this teleporter.
    aborted = true;
    notify("onObjectRemoved", object);
    if (services.removeObject) services.removeObject(object);
    return true;
}

void PortalObjectTeleporter::playEffects(Direction direction) {
    if (!effects.getState()) return;
    lua_State* L = effects.getState()->getInterpreter();
    for (int i = 1;; ++i) {
        lua::LuaStackGuard guard(L);
        // The list ends at its first entry that is not a table, so entries after a gap are not
        // played.
        if (!pushEntry(L, effects, i)) break;
        const lua::LuaTable effect(effects.getState(), -1);
        const std::string which = LuaFields::string(effect, "direction").value_or("");
        const bool applies = which == "both" || (direction == Direction::ENTRY ? which == "in" : which == "out");
        if (!applies) continue;
        const std::string type = LuaFields::string(effect, "type").value_or("");
        if (type != "particle" && type != "sound") continue;
        const std::string id = pickId(effect);
        if (!services.effects) continue;
        if (type == "particle") {
            b2Vec2 at = direction == Direction::ENTRY ? pass.entryEffect : pass.exitEffect;
            if (!LuaFields::truthy(effect, "positionFromPortal")) {
                b2Body* body = getBody();
                if (body) at = body->GetPosition();
            }
            const bool rotated = LuaFields::truthy(effect, "rotationFromPortal");
            const float angle = direction == Direction::ENTRY ? pass.entryAngle : pass.exitAngle;
            services.effects->addParticles(id, at.x * pass.physicsToWorld, at.y * pass.physicsToWorld, rotated,
                                           rotated ? angle : 0.0f);
        } else {
            const float volume = static_cast<float>(LuaFields::numberOr(effect, "volume", 1.0));
            services.effects->playAudio(id, volume);
        }
    }
}

std::unique_ptr<ObjectTeleporter> PortalObjectTeleporter::clone(const std::string& newObjectName) const {
    lua::LuaTable copy;
    if (effects.getState()) {
        // A copy of the list itself (its entries are shared, as the scripts wrote them).
        copy = lua::LuaTable(effects.getState());
        lua_State* L = effects.getState()->getInterpreter();
        for (int i = 1;; ++i) {
            lua::LuaStackGuard guard(L);
            effects.push();
            lua_rawgeti(L, -1, i);
            if (lua_isnil(L, -1)) break;
            copy.push();
            lua_pushvalue(L, -2);
            lua_rawseti(L, -2, i);
        }
    }
    // The constructor names the twin after the new object and takes the exit velocity from that
    // object's body; pass carries over the delay still left.
    auto twin = std::make_unique<PortalObjectTeleporter>(physics, newObjectName, targetX, targetY, targetAngle, pass,
                                                          copy, services);
    twin->inTransit = inTransit;
    twin->aborted = aborted;
    return twin;
}
