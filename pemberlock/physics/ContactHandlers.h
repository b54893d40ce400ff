#pragma once

class b2Contact;

// The game's contact handlers that the collision matrix names: block damage
// and grabbing, portals, bubbles. The game's rules implement them; the
// matrix stores which one a pair of collider types runs.
class ContactHandlers {
public:
    virtual ~ContactHandlers() = default;
    virtual void onBlockCollision(b2Contact* contact) = 0;
    virtual void onPortalContactBegin(b2Contact* contact) = 0;
    virtual void onPortalContactEnd(b2Contact* contact) = 0;
    virtual void onBubbleContact(b2Contact* contact) = 0;
};
