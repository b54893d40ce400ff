/*
 * Turns portal contacts into teleporters and handles projectiles that touch bubbles. The begin of
 * a portal contact works out the exit point and stores a teleporter under the traveller's name;
 * the move itself comes later, when that teleporter is advanced. The end of the contact rebuilds
 * the teleporter's name and erases a pass that may still be aborted, so both sides must agree on
 * that name. Bubble contacts work directly on the script tables in objects.world and report
 * through hooks.
 */
#include "pemberlock/rules/PortalContacts.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/lang/Log.h"

#include "pemberlock/physics/GameObject.h"
#include "pemberlock/physics/GamePhysics.h"
#include "pemberlock/physics/LuaFields.h"
#include "pemberlock/rules/ContactObjects.h"
#include "pemberlock/rules/PortalObjectTeleporter.h"
#include "pemberlock/rules/Teleporters.h"

namespace {

constexpr float PI = 3.1415927f;
constexpr int32_t PROJECTILE = 3;
constexpr int32_t PORTAL = 8;
constexpr int32_t BUBBLE = 11;

// Which side of a portal contact is the portal (the one whose entry holds a
// "portal" table; A when both do) and which the traveller.
struct PortalSides {
    GameObject* portal;
    GameObject* traveller;
    lua::LuaTable portalTable;
};

// False (warned once per object) when neither side holds one: a portal
// object without its table passes nothing.
bool sides(const ContactObjects& c, GamePhysics& physics, PortalSides& s) {
    const bool aIsPortal = LuaFields::isTable(c.tableA, "portal");
    const bool bIsPortal = LuaFields::isTable(c.tableB, "portal");
    if (!aIsPortal && !bIsPortal) {
        GameObject* portal = c.a->colliderType == PORTAL ? c.a : c.b;
        if (physics.firstReport("portal table " + portal->name))
            lang::log::write("", __FILE__, "onPortalContact", __LINE__, lang::log::LEVEL_WARNING,
                             "Portal %s has no table \"portal\": nothing passes through it",
                             portal->name.c_str());
        return false;
    }
    s.portal = aIsPortal ? c.a : c.b;
    s.traveller = bIsPortal ? c.a : c.b;
    s.portalTable = (aIsPortal ? c.tableA : c.tableB).get<lua::LuaTable>("portal");
    return true;
}

}  // namespace

PortalContacts::PortalContacts(GamePhysics& p, Teleporters& t, TeleporterEffects* e,
                               std::function<void(const std::string&)> remove)
    : physics(p), teleporters(t), effects(e), removeObject(std::move(remove)) {}

void PortalContacts::onPortalContactBegin(b2Contact* contact) {
    if (physics.levelLoading) return;
    ContactObjects objects;
    if (!objects.read(contact, physics)) return;
    PortalSides s;
    if (!sides(objects, physics, s)) return;
    const std::string target = LuaFields::string(s.portalTable, "target").value_or("");
    GameObject* exit = physics.find(target);
    if (!exit) return;

    // The portal's angle plus half a turn gives the direction its face looks: at angle 0, (cos a,
    // sin a) is (-1, 0), and the teleporter takes an object moving against that direction as
    // entering.
    const float a = s.portal->angle + PI;
    const float b = exit->angle + PI;
    // The angle between the two facings, 0 to pi whatever full turns a and b contain; the clamp
    // keeps acos from giving NaN when rounding passes 1.
    const double turn = std::acos(std::clamp(static_cast<double>(std::sin(a) * std::sin(b) + std::cos(a) * std::cos(b)),
                                             -1.0, 1.0));
    const b2Vec2 pp = s.portal->body->GetPosition();
    const b2Vec2 tp = s.traveller->body->GetPosition();
    const b2Vec2 ep = exit->body->GetPosition();
    const float w = s.portal->width;
    const b2Vec2 d = tp - pp;
    const float dist = d.Length();
    b2Vec2 targetPoint = ep;
    if (dist > 0) {
        // phi is the traveller's bearing from the entry facing, clockwise positive, and the target
        // is rebuilt at the angle b - phi around the exit. When the facings are more than a
        // quarter turn apart, phi is mirrored, which keeps the sideways offset. With an entry
        // portal at angle 0 and an exit at pi, an offset of (-1, 0.5) gives a phi of about 0.46,
        // which is negated, and a target offset of (1, 0.5).
        float phi = std::atan2(std::sin(a) * d.x - std::cos(a) * d.y, std::cos(a) * d.x + std::sin(a) * d.y);
        if (turn > 1.5707963267948966) phi = -phi;
        targetPoint.x = ep.x + dist * (std::cos(b) * std::cos(phi) + std::sin(b) * std::sin(phi));
        targetPoint.y = ep.y + dist * (std::sin(b) * std::cos(phi) - std::cos(b) * std::sin(phi));
    }

    PortalObjectTeleporter::Pass pass;
    pass.entryPortal = s.portal->name;
    // A point in front of the portal by 0.3 of its width; the teleporter fires once the object is
    // behind the line through it. For a portal at (5, 3) with width 2 and a = pi this is (4.4, 3).
    pass.entryRef = pp + 0.3f * w * b2Vec2(std::cos(a), std::sin(a));
    pass.entryEffect = pp;
    pass.entryAngle = a;
    pass.exitPortal = target;
    pass.exitEffect = ep;
    pass.exitAngle = b;
    pass.delay = static_cast<float>(LuaFields::numberOr(s.portalTable, "delay", 0));
    pass.minSpeedOut = static_cast<float>(LuaFields::numberOr(s.portalTable, "minSpeedOut", 0));
    pass.physicsToWorld = static_cast<float>(LuaFields::numberOr(*physics.getEnvironment(), "physicsToWorld", 20));
    // Without its effect list the pass shows and plays nothing.
    lua::LuaTable effectList(physics.getEnvironment()->getState());
    if (LuaFields::isTable(s.portalTable, "effect")) {
        effectList = s.portalTable.get<lua::LuaTable>("effect");
    } else if (physics.firstReport("portal effect " + s.portal->name)) {
        lang::log::write("", __FILE__, "onPortalContactBegin", __LINE__, lang::log::LEVEL_WARNING,
                         "Portal %s has no table \"effect\": its passes show no effects",
                         s.portal->name.c_str());
    }
    PortalObjectTeleporter::Services services{effects, physics.getEnvironment(), removeObject};

    const std::string traveller = s.traveller->name;
    const bool projectile = s.traveller->colliderType == PROJECTILE;
    // The target point and the angle to keep are fixed here, at first touch. The constructor takes
    // a first exit velocity from the body, which the teleporter may compute again later.
    teleporters.store(traveller, std::make_unique<PortalObjectTeleporter>(physics, traveller, targetPoint.x,
                                                                          targetPoint.y, s.traveller->angle, pass,
                                                                          effectList, services));
    // Called after the store, so the script runs with the pass already in place.
    if (projectile) physics.callHook("projectileTravellingThroughPortal", traveller);
}

void PortalContacts::onPortalContactEnd(b2Contact* contact) {
    if (physics.levelLoading) return;
    ContactObjects objects;
    if (!objects.read(contact, physics)) return;
    PortalSides s;
    if (!sides(objects, physics, s)) return;
    const std::string target = LuaFields::string(s.portalTable, "target").value_or("");
    if (!physics.find(target)) return;
    const std::string traveller = s.traveller->name;
    // Must match the name the teleporter's constructor builds, such as ball_p1_p2 for ball going
    // from p1 to p2.
    const std::string name = traveller + "_" + s.portal->name + "_" + target;
    // The scripts told of one abort may change the map: collect first.
    for (const std::string& object : teleporters.objectsWithTeleporterNamed(name)) {
        // Looked up again for each object, since the hook of an earlier round may have erased or
        // replaced its teleporter.
        ObjectTeleporter* t = teleporters.find(object);
        // The running teleporter ends this contact itself (it hides or
        // removes its object): that is its pass, not an abort.
        if (!t || t == teleporters.getRunning() || t->getName() != name || !t->canAbort()) continue;
        teleporters.erase(object);
        physics.callHook("objectTeleportationAborted", traveller);
    }
}

void PortalContacts::onBubbleContact(b2Contact* contact) {
    GameObject* a = GameObject::of(contact->GetFixtureA());
    GameObject* b = GameObject::of(contact->GetFixtureB());
    if (!a || !b) return;
    GameObject& bubble = a->colliderType == BUBBLE ? *a : *b;
    GameObject& projectile = a->colliderType == BUBBLE ? *b : *a;
    lua::LuaObject& env = *physics.getEnvironment();
    lua::LuaTable world = physics.getWorldTable();
    const bool tables =
        LuaFields::isTable(world, projectile.name.c_str()) && LuaFields::isTable(world, bubble.name.c_str());
    if (!tables) {
        if (physics.firstReport("bubble entry " + projectile.name + " " + bubble.name))
            lang::log::write("", __FILE__, "onBubbleContact", __LINE__, lang::log::LEVEL_WARNING,
                             "%s touched bubble %s, but one of them has no table in objects.world",
                             projectile.name.c_str(), bubble.name.c_str());
        return;
    }
    lua::LuaTable projectileTable = world.get<lua::LuaTable>(projectile.name);
    // A projectile already in a bubble leaves this bubble whole and brings no second
    // trappedInBubble hook, yet if it is shot it is stopped again and its timer goes back to 5.
    const bool caught = LuaFields::boolean(projectileTable, "inBubble").value_or(false);
    if (!caught) {
        lua::LuaTable bubbleTable = world.get<lua::LuaTable>(bubble.name);
        bubbleTable.set("strength", 0.0f);
        bubbleTable.set("killSilently", true);
        env.get<lua::LuaTable>("deadBlocks").set(bubble.name, bubbleTable);
    }
    // An unshot projectile is left unchanged; at most the bubble has been entered in deadBlocks by
    // now.
    if (!LuaFields::truthy(projectileTable, "shot")) return;
    if (projectile.body->GetType() != b2_staticBody) projectile.body->SetLinearVelocity(b2Vec2(0, 0));
    projectileTable.set("inBubble", true);
    projectileTable.set("bubbleAntiGravityTimer", 5.0f);
    projectileTable.set("bubbleSprite", "BUBBLE_PARTICLE_6");
    projectileTable.set("bubbleSpriteScale", 0.5f);
    if (!caught) physics.callHook("trappedInBubble", projectileTable);
    const b2WorldManifold m = ContactObjects::manifold(contact);
    // Box2D's world normal runs from fixture A to fixture B; the hook gets it reversed, with the
    // first contact point.
    physics.callHook("projectileCollision", projectile.name, bubble.name, 1.0f, 0.0f, -m.normal.x,
                     -m.normal.y, m.points[0].x, m.points[0].y);
}
