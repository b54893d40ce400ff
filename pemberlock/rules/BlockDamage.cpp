/*
 * Turns a Box2D contact into lost strength, dead blocks, changed velocities and a script callback.
 * onBlockCollision resolves the two objects and picks one of three paths: two projectiles are only
 * reported, one projectile goes to projectileHit, and a contact without projectiles goes to
 * blockHit, which may end in grab. Both hit paths take impact minus defence from the "strength"
 * field in the object's Lua table, so the next contact starts from what is left. Glue welds and,
 * off the legacy path, the projectile's new velocity are only left pending here.
 */
#include "pemberlock/rules/BlockDamage.h"

#include <algorithm>
#include <cmath>

#include "engine/lua/LuaException.h"
#include "engine/lua/LuaStackGuard.h"
#include "pemberlock/physics/GameObject.h"
#include "pemberlock/physics/GamePhysics.h"
#include "pemberlock/physics/LuaFields.h"
#include "pemberlock/rules/ContactObjects.h"

namespace {

constexpr int32_t GROUND = 2;
constexpr int32_t PROJECTILE = 3;
constexpr int32_t GRABBABLE = 6;
constexpr int32_t GRABBER = 10;

bool isTrue(const lua::LuaTable& t, const char* key) { return LuaFields::boolean(t, key).value_or(false); }

// table[source[key]] as a table, raising the binding's error otherwise.
lua::LuaTable tableAt(const lua::LuaTable& table, const lua::LuaTable& source, const char* key) {
    lua::LuaState* s = table.getState();
    lua_State* L = s->getInterpreter();
    lua::LuaStackGuard guard(L);
    table.push();
    source.push();
    lua_pushstring(L, key);
    // Raw access bypasses metamethods, so only a field stored directly in the table is found.
    lua_rawget(L, -2);
    lua_remove(L, -2);  // table, key
    // The key is turned into text now because the lookup below replaces it on the stack, and the
    // error message needs it.
    const std::string shown = s->toDisplayString(-1);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_pushnil(L);
    } else {
        lua_rawget(L, -2);
    }
    if (!lua_istable(L, -1)) {
        throw lua::LuaException(lang::Format("Tried to get a Lua table from index '{0}', but type was {1}", shown,
                                             std::string(lua::LuaState::getTypeName(lua_type(L, -1)))));
    }
    // Built while the value is still on top of the stack, before the guard goes out of scope.
    return lua::LuaTable(s, -1);
}

// A material without a number of its own gives 1.0, which leaves the scaled quantity as it is.
float multiplier(const lua::LuaTable& table, const std::string& material) {
    return static_cast<float>(LuaFields::numberOr(table, material.c_str(), 1.0));
}

}  // namespace

// Collider type 1 takes the projectile path as well as type 3.
bool BlockDamage::isProjectile(const GameObject& o) { return o.colliderType == 1 || o.colliderType == PROJECTILE; }

float BlockDamage::keptVelocity(float v, float impact, float strength) {
    // Written as a negated test so that a NaN impact also returns here.
    if (!(impact > 0)) return 1.0f;
    // With v 1, impact 20 and strength 5 the share is 1 * 15 / 20 = 0.75. A NaN product becomes 1
    // through the argument order of std::min.
    const float k = std::min(1.0f, v * (impact - strength) / impact);
    return std::isfinite(k) ? std::max(0.0f, k) : 1.0f;
}

float BlockDamage::keptVelocityLegacy(float newStrength, float mass, float impact) {
    const float denominator = mass * impact;
    if (!(denominator > 0)) return 1.0f;
    // newStrength is zero or negative for a destroyed block, so the minus sign makes the share
    // positive: strength -10, mass 2 and impact 100 give 175 / 200 = 0.875.
    const float k = std::min(1.0f, -17.5f * newStrength / denominator);
    return std::isfinite(k) ? std::max(0.0f, k) : 1.0f;
}

void BlockDamage::onBlockCollision(b2Contact* contact) {
    // Contacts while a level loads cost no strength and reach no script.
    if (physics.levelLoading) return;
    ContactObjects objects;
    if (!objects.read(contact, physics)) return;
    GameObject& a = *objects.a;
    GameObject& b = *objects.b;

    if (isProjectile(a) && isProjectile(b)) {
        const b2WorldManifold m = ContactObjects::manifold(contact);
        // Only the faster projectile's momentum counts, and at equal speeds b is taken. Mass 2 at
        // speed 30 reports an impact of 6; the damage passed on is 0.
        const b2Body* faster = a.body->GetLinearVelocity().LengthSquared() > b.body->GetLinearVelocity().LengthSquared()
                                   ? a.body
                                   : b.body;
        const float impact = faster->GetMass() * faster->GetLinearVelocity().Length() * 0.1f;
        physics.callHook("projectileCollision", a.name, b.name, impact, 0.0f, m.normal.x, m.normal.y,
                         m.points[0].x, m.points[0].y);
        return;
    }
    if (isProjectile(a) || isProjectile(b)) {
        GameObject& projectile = isProjectile(a) ? a : b;
        GameObject& target = isProjectile(a) ? b : a;
        projectileHit(contact, projectile, target, objects.world);
        return;
    }
    blockHit(contact, a, b, objects.tableA, objects.tableB);
}

void BlockDamage::projectileHit(b2Contact* contact, GameObject& projectile, GameObject& target,
                                const lua::LuaTable& world) {
    lua::LuaObject& env = *physics.getEnvironment();
    const lua::LuaTable projectileTable = world.get<lua::LuaTable>(projectile.name);
    lua::LuaTable targetTable = world.get<lua::LuaTable>(target.name);

    const std::string material = LuaFields::string(targetTable, "materialName").value_or("");
    const lua::LuaTable factors = env.get<lua::LuaTable>("blockTable").get<lua::LuaTable>("damageFactors");
    // The projectile's own "damageFactors" field is the key that selects its row of
    // blockTable.damageFactors.
    const lua::LuaTable entry = tableAt(factors, projectileTable, "damageFactors");
    const float m = multiplier(entry.get<lua::LuaTable>("damageMultiplier"), material);
    const float v = multiplier(entry.get<lua::LuaTable>("velocityMultiplier"), material);
    const bool legacy = isTrue(projectileTable, "useLegacyCollisionPath");

    b2Body* body = projectile.body;
    // Copied before anything changes the body, so impact and kept velocity both derive from the
    // speed at the moment of contact.
    const b2Vec2 velocity = body->GetLinearVelocity();
    const float mass = body->GetMass();
    float impact = mass * velocity.Length() * 0.1f;
    // Joints are tested against the raw impact; the material multiplier applies only to the damage
    // and to the reported impact.
    physics.destroyBreakableJoints(target.name, impact);
    impact *= m;

    float damage = 0;
    const auto strength = LuaFields::number(targetTable, "strength");
    // A target without a numeric strength, or with ignoreAllDamage, loses nothing, but the
    // callback below still runs.
    if (strength && !isTrue(targetTable, "ignoreAllDamage")) {
        const float defence = static_cast<float>(LuaFields::numberOr(targetTable, "defence", 0));
        const float d = impact - defence;
        if (d > 0) {
            const float s = static_cast<float>(*strength);
            const float left = s - d;
            // Stored even when zero or negative, and before the table is entered in deadBlocks.
            // Impact 30, defence 5 and strength 20 give d = 25 and left = -5.
            targetTable.set("strength", left);
            if (left > 0) {
                damage = d;
            } else {
                env.get<lua::LuaTable>("deadBlocks").set(target.name, targetTable);
                if (legacy) {
                    const float k = keptVelocityLegacy(left, mass, impact);
                    if (body->GetType() != b2_staticBody) body->SetLinearVelocity(k * velocity);
                } else {
                    // Uses the strength before the hit: impact 30 against strength 20 with v 1
                    // keeps a third of the velocity. The legacy branch sets its velocity on the
                    // body at once and works from the overshoot in left instead.
                    projectile.pendingVelocity = keptVelocity(v, impact, s) * velocity;
                    projectile.pendingVelocityFlag = true;
                }
                // The projectile flies on through what it destroyed.
                contact->SetEnabled(false);
                // A destroyed block counts only for the strength it still had, 20 in the example
                // above rather than 25.
                damage = s;
            }
        }
    }
    // A hit below the defence does no damage, and destroying a block whose
    // strength was already used up does none either: never a negative figure.
    damage = std::max(damage, 0.0f);
    const b2WorldManifold wm = ContactObjects::manifold(contact);
    physics.callHook("projectileCollision", projectile.name, target.name, impact, std::floor(damage),
                     wm.normal.x, wm.normal.y, wm.points[0].x, wm.points[0].y);
}

void BlockDamage::blockHit(b2Contact* contact, GameObject& a, GameObject& b, const lua::LuaTable& tableA,
                           const lua::LuaTable& tableB) {
    lua::LuaObject& env = *physics.getEnvironment();
    const bool touchesGround = a.colliderType == GROUND || b.colliderType == GROUND || a.name == "ground" ||
                               b.name == "ground";
    // A ground contact spares both sides as soon as either table has ignoreGroundDamage.
    const bool ground = touchesGround && (isTrue(tableA, "ignoreGroundDamage") || isTrue(tableB, "ignoreGroundDamage"));
    // noCollisionDamage protects the other object, while ignoreAllDamage protects its owner; hence
    // the crossed tables.
    const bool spareA = isTrue(tableB, "noCollisionDamage") || isTrue(tableA, "ignoreAllDamage");
    const bool spareB = isTrue(tableA, "noCollisionDamage") || isTrue(tableB, "ignoreAllDamage");
    // The momenta are subtracted as vectors, so head-on hits add up: mass 2 at (10, 0) against
    // mass 3 at (-5, 0) gives 35 and an impact of 3.5. Equal momenta in the same direction give 0.
    const b2Vec2 momentum = a.body->GetMass() * a.body->GetLinearVelocity() - b.body->GetMass() * b.body->GetLinearVelocity();
    const float impact = 0.1f * momentum.Length();

    // Lowers one side's strength; answers what it adds to the total.
    auto hurt = [&](const GameObject& o, lua::LuaTable t, bool spared) -> float {
        if (ground || spared) return 0;
        const auto strength = LuaFields::number(t, "strength");
        if (!strength) return 0;
        const float defence = static_cast<float>(LuaFields::numberOr(t, "defence", 0));
        // An impact equal to the defence passes with d = 0, so an object whose strength is already
        // used up is still entered in deadBlocks.
        if (impact < defence) return 0;
        const float d = impact - defence;
        const float s = static_cast<float>(*strength);
        t.set("strength", s - d);
        if (s - d > 0) return d;
        env.get<lua::LuaTable>("deadBlocks").set(o.name, t);
        return s;
    };
    // Both sides take the same impact, each reduced by its own defence.
    float total = hurt(a, tableA, spareA);
    total += hurt(b, tableB, spareB);
    physics.destroyBreakableJoints(a.name, impact);
    physics.destroyBreakableJoints(b.name, impact);
    const b2WorldManifold m = ContactObjects::manifold(contact);
    physics.callHook("blockCollision", a.name, b.name, impact, total, -m.normal.x, -m.normal.y);

    if (a.colliderType != GRABBER && b.colliderType != GRABBER) return;
    // Read after the damage and the callback, so an object that died in this contact is neither
    // caught nor able to catch.
    const lua::LuaTable deadBlocks = env.get<lua::LuaTable>("deadBlocks");
    if (!LuaFields::isNil(deadBlocks, a.name.c_str()) || !LuaFields::isNil(deadBlocks, b.name.c_str())) return;
    // With two grabbers a is tried, and grab turns it down because type 10 is not a type it
    // accepts.
    if (a.colliderType == GRABBER) {
        grab(contact, a, b, physics.getWorldTable());
    } else if (b.colliderType == GRABBER) {
        grab(contact, b, a, physics.getWorldTable());
    }
}

void BlockDamage::grab(b2Contact* contact, GameObject& grabber, GameObject& other, const lua::LuaTable& world) {
    if (!LuaFields::isTable(world, other.name.c_str()) || !LuaFields::isTable(world, grabber.name.c_str())) return;
    lua::LuaTable otherTable = world.get<lua::LuaTable>(other.name);
    const lua::LuaTable grabberTable = world.get<lua::LuaTable>(grabber.name);
    // An object that already names a grabber is not caught a second time.
    if (LuaFields::string(otherTable, "grabber")) return;
    if (other.colliderType != PROJECTILE && other.colliderType != GRABBABLE) return;
    const auto plungerName = LuaFields::string(grabberTable, "plungerName");
    GameObject* plunger = plungerName ? physics.find(*plungerName) : nullptr;
    // Without an existing plunger object there is nothing to weld to, so nothing is changed.
    if (!plunger) return;
    if (other.colliderType == GRABBABLE) {
        // The link is stored both ways, on the caught object and, if the plunger has a table, on
        // the plunger.
        otherTable.set("grabber", plunger->name);
        if (LuaFields::isTable(world, plunger->name.c_str())) {
            world.get<lua::LuaTable>(plunger->name).set("grabbedEgg", other.name);
        }
    }
    if (other.body->GetType() != b2_staticBody) other.body->SetLinearVelocity(b2Vec2(0, 0));
    // Only the body pair is queued, because Box2D creates no joints while it is stepping and
    // reporting contacts.
    physics.pendingGlueWelds.emplace_back(plunger->body, other.body);
    contact->SetEnabled(false);
    otherTable.set("gluedToBlock", true);
}
