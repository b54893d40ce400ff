#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pemberlock/physics/ContactHandlers.h"
#include "pemberlock/rules/BlockDamage.h"
#include "pemberlock/rules/GameJoints.h"
#include "pemberlock/rules/PortalContacts.h"
#include "pemberlock/rules/TeleporterEffects.h"
#include "pemberlock/rules/Teleporters.h"

class GamePhysics;
class PhysicsUpdate;

// The game's rules over its physics: the contact handlers of the collision
// matrix (damage and grabbing, portals, bubbles), the teleporters in
// transit, the joints, and object removal with everything that refers to
// the object. Made over a physics world and its update, it installs itself
// as the world's contact handlers and as the update's teleporter advance.
class GameRules : public ContactHandlers {
public:
    // effects may be null (portal passes then show and play nothing).
    GameRules(GamePhysics& physics, PhysicsUpdate& update, TeleporterEffects* effects);
    ~GameRules() override;
    GameRules(const GameRules&) = delete;
    GameRules& operator=(const GameRules&) = delete;

    void onBlockCollision(b2Contact* contact) override { damage.onBlockCollision(contact); }
    void onPortalContactBegin(b2Contact* contact) override { portals.onPortalContactBegin(contact); }
    void onPortalContactEnd(b2Contact* contact) override { portals.onPortalContactEnd(contact); }
    void onBubbleContact(b2Contact* contact) override { portals.onBubbleContact(contact); }

    // Removes the object, its body and joints, its draw-list and moving-list
    // entries, its pending glue, its teleporter (unless the teleporter is
    // the one removing it), and arms the delayed removal its timer joints
    // ask for. The joint and teleporter steps run also for a name no object
    // has. While the world steps, or a walk over the objects is under way,
    // the removal waits for its end.
    void removeObject(const std::string& name);
    // Gives each named object a teleporter cloned from the source's; names
    // of no object are skipped (logged).
    void inheritTeleportation(const std::string& source, const std::vector<std::string>& names);
    // Empties the teleporters and the timer joints (a level is cleared).
    void clearLevel();

    GameJoints& getJoints() { return joints; }
    Teleporters& getTeleporters() { return teleporters; }

private:
    void remove(const std::string& name);

    GamePhysics& physics;
    PhysicsUpdate& update;
    Teleporters teleporters;
    GameJoints joints;
    BlockDamage damage;
    PortalContacts portals;
};
