/*
 * Keeps two sets of three lists in the same arrays and swaps between them, so a new shot wipes
 * only the older set. Whatever is written goes to currentTrajectory, which is 0 or 3, plus an
 * offset: listFor works it out from a caller's number, while record counts the projectiles itself.
 */
#include "pemberlock/physics/Trajectories.h"

#include <cmath>

#include "engine/lang/Log.h"
#include "pemberlock/physics/GameObject.h"
#include "pemberlock/physics/GamePhysics.h"
#include "pemberlock/physics/LuaFields.h"

namespace {

void fillTrailSprites(std::vector<std::string>& names) {
    names = {"TRAIL_WHITE_1", "TRAIL_WHITE_2", "TRAIL_WHITE_3", "PROJECTILE_SPECIAL"};
}

}  // namespace

Trajectories::Trajectories() { fillTrailSprites(sprites[0]); }

void Trajectories::startNew() {
    currentTrajectory = currentTrajectory == 0 ? 3 : 0;
    for (int32_t i = currentTrajectory; i < currentTrajectory + 3; ++i) {
        dots[i].clear();
        puffs[i].clear();
    }
    fillTrailSprites(sprites[currentTrajectory / 3]);
}

bool Trajectories::listFor(float n, int32_t& list) const {
    // NaN makes both comparisons false, so without isfinite it would reach the cast below, which
    // is undefined for it.
    if (!std::isfinite(n) || n < 1 || n >= 4) {
        lang::log::write("", __FILE__, "addToTrajectory", __LINE__, lang::log::LEVEL_WARNING,
                         "Trajectory list %g is not 1, 2 or 3", static_cast<double>(n));
        return false;
    }
    // The cast drops the fraction: in trajectory B, n = 2.7 gives 3 + 2 - 1 = list 4.
    list = currentTrajectory + static_cast<int32_t>(n) - 1;
    return true;
}

bool Trajectories::addDot(float n, float x, float y) {
    int32_t list = 0;
    if (!listFor(n, list)) return false;
    dots[list].emplace_back(x, y);
    return true;
}

bool Trajectories::addPuff(float n, float x, float y) {
    int32_t list = 0;
    if (!listFor(n, list)) return false;
    puffs[list].emplace_back(x, y);
    return true;
}

void Trajectories::record(const GamePhysics& physics, const std::function<b2Vec2(const GameObject&)>& source) {
    lua::LuaObject& env = *physics.getEnvironment();
    // The candidates are gathered first, so the throw below comes before any dot is added.
    std::vector<lua::LuaTable> candidates;
    if (!LuaFields::isNil(env, "flyingProjectile")) candidates.push_back(env.get<lua::LuaTable>("flyingProjectile"));
    if (!LuaFields::isNil(env, "otherProjectiles")) {
        lua::LuaTable others = env.get<lua::LuaTable>("otherProjectiles");
        lua::LuaTable worldTable = physics.getWorldTable();
        lua_State* L = env.getState()->getInterpreter();
        for (int i = 1; i <= 2; ++i) {
            lua::LuaStackGuard guard(L);
            others.push();
            lua_rawgeti(L, -1, i);
            if (lua_isnil(L, -1)) continue;
            worldTable.push();
            // The lookup uses up this copy as its key; the name itself stays at -3 for the message
            // below.
            lua_pushvalue(L, -2);
            lua_rawget(L, -2);
            if (lua_isnil(L, -1)) continue;
            if (!lua_istable(L, -1)) {
                // Same message as every other table fetch of the update.
                std::string key = env.getState()->toDisplayString(-3);
                throw lua::LuaException(lang::Format(
                    "Tried to get a Lua table from index '{0}', but type was {1}", key,
                    std::string(lua::LuaState::getTypeName(lua_type(L, -1)))));
            }
            candidates.emplace_back(env.getState(), -1);
        }
    }
    int32_t k = 0;
    for (const lua::LuaTable& candidate : candidates) {
        // Counted before the checks, so a skipped projectile still keeps its list and the next one
        // does not move into it.
        ++k;
        // No flag means record; a flag that is there must read as true.
        if (!LuaFields::isNil(candidate, "recordTrajectory") &&
            !LuaFields::boolean(candidate, "recordTrajectory").value_or(false)) {
            continue;
        }
        auto name = LuaFields::string(candidate, "name");
        GameObject* o = name ? physics.find(*name) : nullptr;
        if (!o) continue;
        // Missing fields count as 0, so the first dot is measured from the world's origin.
        const float lastX = static_cast<float>(LuaFields::numberOr(o->table, "lastTrajectoryX", 0));
        const float lastY = static_cast<float>(LuaFields::numberOr(o->table, "lastTrajectoryY", 0));
        const b2Vec2 p = 20.0f * source(*o);
        // Compares squares: from (100, 100) to (120, 125) is 400 + 625 = 1025, enough for a dot.
        if ((p.y - lastY) * (p.y - lastY) + (p.x - lastX) * (p.x - lastX) > 1000) {
            const int32_t list = currentTrajectory + k - 1;
            if (list < LISTS) dots[list].push_back(p);
            // Stored only together with a dot, so small moves add up until they pass the
            // threshold.
            o->table.set("lastTrajectoryX", p.x);
            o->table.set("lastTrajectoryY", p.y);
        }
    }
}
