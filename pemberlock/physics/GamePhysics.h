#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <box2d/box2d.h>

#include "engine/lua/LuaObject.h"
#include "engine/lua/LuaTable.h"
#include "pemberlock/physics/CollisionMatrix.h"
#include "pemberlock/physics/GameObject.h"
#include "pemberlock/physics/JointRecord.h"

class ContactHandlers;
class PhysicsHost;

// The game's physics world and everything that lives in it: the Box2D
// world (gravity (0, 20), y down), the game objects by name, the draw-order
// and moving lists, the joint records, the collision matrix with the contact
// filter and listener, and the settings of bodies and of the world.
//
// Changes that Box2D cannot make while it steps (a script called from a
// contact callback creating, resizing or moving a body) are not lost: they
// run right after the step, in the order they were asked for.
class GamePhysics : public b2ContactListener, public b2ContactFilter {
public:
    static constexpr float STEP = 1.0f / 30.0f;
    static constexpr int32_t VELOCITY_ITERATIONS = 10;
    static constexpr int32_t POSITION_ITERATIONS = 10;

    // environment: the scripts' environment (their hooks and globals);
    // objects: the scripts' "objects" table (its "world" member holds the
    // objects' tables). host and handlers may be null.
    GamePhysics(lua::LuaObject* environment, const lua::LuaTable& objects, PhysicsHost* host,
                ContactHandlers* handlers);
    ~GamePhysics() override;
    GamePhysics(const GamePhysics&) = delete;
    GamePhysics& operator=(const GamePhysics&) = delete;

    b2World* getWorld() const { return world.get(); }
    lua::LuaObject* getEnvironment() const { return environment; }
    const lua::LuaTable& getObjectsTable() const { return objects; }
    // objects.world, fetched afresh (the scripts and level loading replace it).
    lua::LuaTable getWorldTable() const;
    // The same, made (an empty table) when objects has no "world" yet.
    lua::LuaTable requireWorldTable();
    PhysicsHost* getHost() const { return host; }
    void setHost(PhysicsHost* value) { host = value; }
    void setContactHandlers(ContactHandlers* value) { handlers = value; }

    // Objects. Creation logs a warning and makes nothing for a name already
    // taken, a bad number (not finite; a size or radius not above 0, a
    // negative density) or a polygon outline Box2D cannot hold (3 to 8
    // points with an area). While the world steps the creation waits for
    // the end of the step and nullptr is answered.
    GameObject* find(const std::string& name) const;
    GameObject* createBox(const std::string& name, const std::string& sprite, float x, float y, float width,
                          float height, float density, float friction, float restitution, bool collides,
                          float zOrder);
    GameObject* createCircle(const std::string& name, const std::string& sprite, float x, float y, float radius,
                             float density, float friction, float restitution, bool moving, float zOrder);
    GameObject* createPolygon(const std::string& name, const std::string& sprite, float x, float y,
                              const std::vector<b2Vec2>& vertices, float density, float friction,
                              float restitution, bool collides, float zOrder);
    // New radius, new fixture (sensor and filter back to their defaults),
    // "radius" and "mass" written to the object's table. False (logged) for
    // a name no object has, a radius not above 0 or an object that is not a
    // circle.
    bool resizeCircle(const std::string& name, float radius);
    // Destroys every object and its body and empties the lists (joints go
    // with their bodies), closes the cut-scenes of the flash-animation
    // objects through the host, then starts a fresh Box2D world with the same
    // gravity: the old one's broad-phase tree, contact order and last step
    // length would make a level played again play differently from the
    // same level in a new process.
    void clearObjects();

    // Contact filter and listener (Box2D calls these during a step).
    bool ShouldCollide(b2Fixture* a, b2Fixture* b) override;
    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact* contact) override;
    void PreSolve(b2Contact* contact, const b2Manifold* oldManifold) override;

    // The world is inside Step (contact callbacks run then).
    bool isLocked() const { return world->IsLocked(); }
    // Runs change now, or right after the running step.
    void runWhenUnlocked(std::function<void()> change);
    // For changes that delete objects or bodies: runs change now, or after
    // the running step and after every walk over the objects that is under
    // way (a script called from inside a walk must not delete the object
    // the walk stands on).
    void runWhenSafe(std::function<void()> change);
    bool isWalkingObjects() const { return walks > 0; }
    // Brackets a walk over gameObjects that may call scripts. endWalk runs
    // the waiting changes when flush is set and nothing else holds them.
    void beginWalk() { ++walks; }
    void endWalk(bool flush);
    // One fixed step of the world, then the changes that waited for it.
    void step();

    // The scripts' hooks of the step and of the rules: a hook the scripts
    // do not define is skipped, with one warning per name, rather than
    // ending the step (and the game). An error raised inside a hook leaves
    // as lua::LuaException.
    template <class... A>
    bool callHook(const char* name, const A&... arguments) {
        if (!hasHook(name)) return false;
        environment->call(name, arguments...);
        return true;
    }
    // Whether the scripts define the function; warns once per name when not.
    bool hasHook(const char* name);
    // True the first time it is asked about what: for warnings that would
    // otherwise repeat every step.
    bool firstReport(const std::string& what) { return reported.insert(what).second; }

    // Body settings. Names that no object has change nothing (the damping
    // setters log a warning, as the scripts expect).
    bool setColliderType(const std::string& name, float type);
    void setPosition(const std::string& name, float x, float y);
    void setRotation(const std::string& name, float angle);
    void applyImpulse(const std::string& name, float ix, float iy);
    void applyImpulse(const std::string& name, float ix, float iy, float px, float py);
    void applyForce(const std::string& name, float fx, float fy, float px, float py);
    void applyTorque(const std::string& name, float torque);
    void setVelocity(const std::string& name, float vx, float vy);
    void setAngularVelocity(const std::string& name, float w);
    void setLinearDamping(const std::string& name, float damping);
    void setAngularDamping(const std::string& name, float damping);
    // Angles reduce into [0, 2 pi) with the float pi the game uses.
    static float normalizeAngle(float angle);

    // The engine's per-step translation limit and its square (2 and 4 by
    // default; one pair for the process). Values that are not finite or not
    // above 0 are refused (logged).
    static bool setMaxTranslation(float value);
    static float getMaxTranslation();

    // Joints. Removing a joint no record names does nothing (it stays).
    void removeRecordedJoint(b2Joint* joint);
    // Every recorded joint attached to body.
    void removeRecordedJointsOf(b2Body* body);
    // Welds each pending glued pair (after removing the second body's
    // recorded joints), then empties the list.
    void weldPendingGlue();
    // Asks the scripts ("destroyJointDeferred") to break every breakable
    // joint of the object that force exceeds.
    void destroyBreakableJoints(const std::string& name, float force);
    // levelLimitLeft and levelLimitRight, cut to whole numbers (values out
    // of range are refused, logged).
    void setLevelLimits(float left, float right);

    CollisionMatrix matrix;
    // Set while a level is built: contacts then run no handler.
    bool levelLoading = false;

    std::map<std::string, std::unique_ptr<GameObject>> gameObjects;
    // Draw order (truncated) to the names drawn in that order.
    std::map<int32_t, std::vector<std::string>> drawOrder;
    std::vector<GameObject*> movingObjects;
    std::vector<JointRecord> jointRecords;
    // Bodies glued by a collision, welded after the next step.
    std::vector<std::pair<b2Body*, b2Body*>> pendingGlueWelds;

    float physicsSimulationScale = 1.0f;
    bool physicsEnabled = false;
    float worldTopLeftX = 0;
    float worldTopLeftY = 0;
    int32_t levelLimitLeft = 0;
    int32_t levelLimitRight = 0;

private:
    struct Common {
        std::string name;
        std::string sprite;
        float x, y, density, friction, restitution;
        bool collides;
        float zOrder;
    };
    // Steps shared by the three creation functions; the object's shape
    // fields are set by the caller before the body is made.
    GameObject* createObject(const Common& c, const char* function, const std::function<void(GameObject&)>& shape,
                             bool moving);
    bool checkCommon(const Common& c, const char* function) const;
    void dispatch(b2Contact* contact, CollisionMatrix::Handler CollisionMatrix::Cell::*which);

    lua::LuaObject* environment;
    lua::LuaTable objects;
    PhysicsHost* host;
    ContactHandlers* handlers;
    std::unique_ptr<b2World> world;
    void runPending();
    void makeWorld(const b2Vec2& gravity);

    std::vector<std::function<void()>> afterStep;
    int32_t walks = 0;
    std::set<std::string> reported;
};

// A walk over the objects for the scope (see GamePhysics::beginWalk); the
// waiting changes run at its end unless an exception leaves it.
class ObjectWalk {
public:
    explicit ObjectWalk(GamePhysics& physics) : physics(physics), exceptions(std::uncaught_exceptions()) {
        physics.beginWalk();
    }
    ~ObjectWalk() { physics.endWalk(std::uncaught_exceptions() == exceptions); }
    ObjectWalk(const ObjectWalk&) = delete;
    ObjectWalk& operator=(const ObjectWalk&) = delete;

private:
    GamePhysics& physics;
    int exceptions;
};
