#pragma once

#include <functional>
#include <string>

class b2Contact;
class GamePhysics;
class TeleporterEffects;
class Teleporters;

// The contacts that deal no damage: an object touching a portal (collider
// type 8) gets a portal teleporter to the portal's target, leaving the
// portal before the teleporter has moved it cancels the pass, and a
// projectile (type 3) touching a bubble (type 11) is caught in it or, when
// it is not yet shot, bursts it.
class PortalContacts {
public:
    // removeObject: the game's object removal, for the eleventh pass.
    PortalContacts(GamePhysics& physics, Teleporters& teleporters, TeleporterEffects* effects,
                   std::function<void(const std::string&)> removeObject);

    // A portal entry without a "portal" table passes nothing, a "portal"
    // without an "effect" table passes without effects, and a bubble contact
    // whose objects have no tables does nothing: each is warned once. Hooks
    // the scripts lack are skipped (GamePhysics::callHook); errors raised in
    // the scripts leave as lua::LuaException.
    void onPortalContactBegin(b2Contact* contact);
    void onPortalContactEnd(b2Contact* contact);
    void onBubbleContact(b2Contact* contact);

private:
    GamePhysics& physics;
    Teleporters& teleporters;
    TeleporterEffects* effects;
    std::function<void(const std::string&)> removeObject;
};
