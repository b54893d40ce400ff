/*
 * Keeps the named bodies of a level in a Box2D world and applies changes to them by name. Each
 * create call checks its values, then a shared routine makes the body, the script table and the
 * map entry. Box2D asks ShouldCollide() which fixtures may meet and reports their contacts, which
 * the collision matrix maps to handlers by collider type. Creating, resizing, moving and turning
 * are not possible while Box2D steps, so those calls queue themselves and step() runs them
 * afterwards. Positions and angles are held in the body, the record, its samples and the script
 * table, and the setters update them together.
 */
#include "pemberlock/physics/GamePhysics.h"

#include <cmath>
#include <initializer_list>

#include "engine/lang/Log.h"
#include "pemberlock/physics/ContactHandlers.h"
#include "pemberlock/physics/LuaFields.h"
#include "pemberlock/physics/PhysicsHost.h"

namespace {

constexpr float PI = 3.1415927f;

// A macro, so that __LINE__ gives the line of the warning and not of a helper.
#define PHYSICS_WARN(function, ...) \
    lang::log::write("", __FILE__, function, __LINE__, lang::log::LEVEL_WARNING, __VA_ARGS__)

bool finite(float v) { return std::isfinite(v); }

// A NaN or infinite force, impulse, velocity or damping would spread
// through the body's island and corrupt the world: refused with a warning.
bool finiteValues(const char* function, const std::string& name, std::initializer_list<float> values) {
    // All values are checked before the caller uses one, so a call is applied whole or not at all.
    for (float v : values) {
        if (!std::isfinite(v)) {
            PHYSICS_WARN(function, "%s of %s got a value that is not a finite number, ignored", function, name.c_str());
            return false;
        }
    }
    return true;
}

// Box2D's polygon takes 3 to 8 points and, after merging points closer than
// half the linear slop, needs an outline with an area; anything else trips
// its assertions (or silently becomes a 1 by 1 box in release builds).
bool isUsableOutline(const std::vector<b2Vec2>& points) {
    if (points.size() < 3 || points.size() > static_cast<size_t>(b2_maxPolygonVertices)) return false;
    std::vector<b2Vec2> unique;
    for (const b2Vec2& p : points) {
        if (!p.IsValid()) return false;
        bool merged = false;
        for (const b2Vec2& q : unique) {
            // Squared distances are compared, which saves the root. Each point is measured only
            // against points already kept, so of a close pair the first stays.
            if (b2DistanceSquared(p, q) < (0.5f * b2_linearSlop) * (0.5f * b2_linearSlop)) merged = true;
        }
        if (!merged) unique.push_back(p);
    }
    // Four points of which two coincide still pass as a triangle; three with two coinciding do
    // not.
    if (unique.size() < 3) return false;
    float largest = 0;
    for (size_t i = 1; i < unique.size(); ++i) {
        for (size_t j = i + 1; j < unique.size(); ++j) {
            // The cross product is twice the area of the triangle from the first point. For (0,0),
            // (1,0), (0,1) it is 1, an area of 0.5, and the outline passes; for (0,0), (1,0),
            // (2,0) it is 0. If every such triangle is flat, all points lie on one line.
            largest = std::max(largest, std::fabs(b2Cross(unique[i] - unique[0], unique[j] - unique[0])));
        }
    }
    return 0.5f * largest > 10.0f * b2_epsilon;
}

}  // namespace

GamePhysics::GamePhysics(lua::LuaObject* env, const lua::LuaTable& objectsTable, PhysicsHost* h,
                         ContactHandlers* contactHandlers)
    : environment(env), objects(objectsTable), host(h), handlers(contactHandlers) {
    makeWorld(b2Vec2(0, 20));
    matrix.init();
}

// Replaces the whole world, so every body and joint pointer into the old one is dead afterwards;
// callers must have dropped theirs. The old world loses its listener and filter first, so its end
// cannot call back into this object.
void GamePhysics::makeWorld(const b2Vec2& gravity) {
    if (world) {
        world->SetContactListener(nullptr);
        world->SetContactFilter(nullptr);
    }
    world = std::make_unique<b2World>(gravity);
    world->SetAllowSleeping(true);
    world->SetContactListener(this);
    world->SetContactFilter(this);
}

GamePhysics::~GamePhysics() {
    // The world destroys the bodies; contacts ending then must not reach
    // records that are gone.
    world->SetContactListener(nullptr);
    world->SetContactFilter(nullptr);
    world.reset();
}

// A missing script function is no error: the answer is false and the caller goes without it.
bool GamePhysics::hasHook(const char* name) {
    if (LuaFields::type(*environment, name) == LUA_TFUNCTION) return true;
    if (firstReport(std::string("hook ") + name))
        PHYSICS_WARN("callHook", "The scripts define no function %s: the game goes on without it", name);
    return false;
}

lua::LuaTable GamePhysics::getWorldTable() const { return objects.get<lua::LuaTable>("world"); }

lua::LuaTable GamePhysics::requireWorldTable() {
    // Objects made before any level gave the scripts a world table get one.
    if (LuaFields::isNil(objects, "world")) objects.set("world", lua::LuaTable(objects.getState()));
    return getWorldTable();
}

// The map keeps ownership; the pointer is good only until the object is removed. Null for an
// unknown name, which callers have to check.
GameObject* GamePhysics::find(const std::string& name) const {
    auto it = gameObjects.find(name);
    return it == gameObjects.end() ? nullptr : it->second.get();
}

// The checks that all shapes share. A name already taken is refused and the existing object stays
// as it was. Density 0 is allowed, since it makes a static body.
bool GamePhysics::checkCommon(const Common& c, const char* function) const {
    if (gameObjects.count(c.name)) {
        PHYSICS_WARN(function, "Game object %s already exists, not created again", c.name.c_str());
        return false;
    }
    if (!finite(c.x) || !finite(c.y) || !finite(c.density) || c.density < 0 || !finite(c.friction) ||
        !finite(c.restitution) || !finite(c.zOrder)) {
        PHYSICS_WARN(function, "Game object %s has a position or material value out of range, not created",
                     c.name.c_str());
        return false;
    }
    return true;
}

// Expects values that have passed the checks. The shape callback fills the shape fields first,
// because createBody() reads them to build the fixture. Only objects created as moving are also
// entered in movingObjects.
GameObject* GamePhysics::createObject(const Common& c, const char* function,
                                      const std::function<void(GameObject&)>& shape, bool moving) {
    auto owned = std::make_unique<GameObject>(world.get());
    GameObject* o = owned.get();
    shape(*o);
    o->colliderType = 0;
    o->density = c.density;
    o->friction = c.friction;
    o->restitution = c.restitution;
    o->name = c.name;
    o->sprite = c.sprite;
    // An unknown sprite only costs a warning: the object is still created and takes part in the
    // physics.
    if (!c.sprite.empty() && host && !host->resolveSprite(*o)) {
        PHYSICS_WARN(function, "Sprite %s not found for game object %s", c.sprite.c_str(), c.name.c_str());
    }
    o->x = c.x;
    o->y = c.y;
    // Both samples start at the same place, so they show no movement for an object that has just
    // appeared.
    o->samples[0] = o->samples[1] = GameObject::Sample{c.x, c.y, 0};
    o->angle = 0;
    o->zOrder = c.zOrder;
    o->collides = c.collides;
    // The table is written before the object enters the map, so a script
    // error there leaves no half-made object behind.
    lua::LuaTable worldTable = requireWorldTable();
    // The body comes before the table because writeLuaTable() reads its mass.
    o->createBody();
    try {
        o->writeLuaTable(worldTable);
    } catch (...) {
        // The record does not own its body, so the body is destroyed by hand; the record itself
        // goes with the unique_ptr as the exception leaves.
        world->DestroyBody(o->body);
        throw;
    }
    // Only the ownership moves: the record keeps its address, so o and the fixture's user data
    // stay valid.
    gameObjects.emplace(c.name, std::move(owned));
    // The layer is the z order cut toward 0, so 2.7 goes to layer 2 and -0.5 to layer 0. Within a
    // layer the names stand in order of creation.
    drawOrder[static_cast<int32_t>(c.zOrder)].push_back(c.name);
    if (moving) movingObjects.push_back(o);
    return o;
}

// Null has two meanings: the values were refused, or the world is locked and the box will be
// created later. A caller that needs the object must look it up by name after the step.
GameObject* GamePhysics::createBox(const std::string& name, const std::string& sprite, float x, float y,
                                   float width, float height, float density, float friction,
                                   float restitution, bool collides, float zOrder) {
    if (isLocked()) {
        // The closure copies its arguments, since the caller's strings may be gone when it runs.
        // It calls the whole method again, so a name taken in the meantime is still noticed.
        runWhenUnlocked([=, this] {
            createBox(name, sprite, x, y, width, height, density, friction, restitution, collides, zOrder);
        });
        return nullptr;
    }
    Common c{name, sprite, x, y, density, friction, restitution, collides, zOrder};
    if (!checkCommon(c, "createBoxLua")) return nullptr;
    if (!finite(width) || !finite(height) || width <= 0 || height <= 0) {
        PHYSICS_WARN("createBoxLua", "Game object %s needs a width and height above 0, not created", name.c_str());
        return nullptr;
    }
    return createObject(c, "createBoxLua", [&](GameObject& o) {
        o.shape = GameObject::SHAPE_BOX;
        o.setSize(width, height);
    }, false);
}

// Unlike boxes and polygons, a circle always has its collides flag set; its own flag decides
// instead whether it joins the moving objects.
GameObject* GamePhysics::createCircle(const std::string& name, const std::string& sprite, float x, float y,
                                      float radius, float density, float friction, float restitution,
                                      bool moving, float zOrder) {
    if (isLocked()) {
        runWhenUnlocked([=, this] {
            createCircle(name, sprite, x, y, radius, density, friction, restitution, moving, zOrder);
        });
        return nullptr;
    }
    Common c{name, sprite, x, y, density, friction, restitution, true, zOrder};
    if (!checkCommon(c, "createCircleLua")) return nullptr;
    if (!finite(radius) || radius <= 0) {
        PHYSICS_WARN("createCircleLua", "Game object %s needs a radius above 0, not created", name.c_str());
        return nullptr;
    }
    return createObject(c, "createCircleLua", [&](GameObject& o) {
        o.shape = GameObject::SHAPE_CIRCLE;
        o.setRadius(radius);
    }, moving);
}

GameObject* GamePhysics::createPolygon(const std::string& name, const std::string& sprite, float x, float y,
                                       const std::vector<b2Vec2>& vertices, float density, float friction,
                                       float restitution, bool collides, float zOrder) {
    if (isLocked()) {
        runWhenUnlocked([=, this] {
            createPolygon(name, sprite, x, y, vertices, density, friction, restitution, collides, zOrder);
        });
        return nullptr;
    }
    Common c{name, sprite, x, y, density, friction, restitution, collides, zOrder};
    if (!checkCommon(c, "createPolygonLua")) return nullptr;
    // Checked before any body exists, because Box2D itself does not report a bad outline as an
    // ordinary error.
    if (!isUsableOutline(vertices)) {
        PHYSICS_WARN("createPolygonLua",
                     "Game object %s needs 3 to 8 distinct vertices enclosing an area, got %d; not created",
                     name.c_str(), static_cast<int>(vertices.size()));
        return nullptr;
    }
    return createObject(c, "createPolygonLua", [&](GameObject& o) {
        o.shape = GameObject::SHAPE_POLYGON;
        o.setVertices(vertices);
    }, false);
}

// While the world is locked, true only means that the change was queued; if it then fails, the
// warning is the only sign.
bool GamePhysics::resizeCircle(const std::string& name, float radius) {
    if (isLocked()) {
        runWhenUnlocked([=, this] { resizeCircle(name, radius); });
        return true;
    }
    GameObject* o = find(name);
    if (!o || o->shape != GameObject::SHAPE_CIRCLE || !finite(radius) || radius <= 0) {
        PHYSICS_WARN("resizeCircle", "Cannot resize %s to radius %g: no such circle or a radius not above 0",
                     name.c_str(), static_cast<double>(radius));
        return false;
    }
    o->setRadius(radius);
    // The fixture is rebuilt rather than altered, so its sensor and filter settings fall back to
    // the defaults and callers must set them again.
    o->recreateFixture();
    lua::LuaTable entry = getWorldTable().get<lua::LuaTable>(name);
    entry.set("radius", radius);
    // Read after the rebuild: the mass of a disc grows with the square of its radius, so doubling
    // the radius of a dynamic circle makes it four times as heavy.
    entry.set("mass", o->body->GetMass());
    return true;
}

void GamePhysics::clearObjects() {
    std::vector<std::string> flashAnimations;
    for (auto& [name, object] : gameObjects) {
        // Box2D reports the end of touching contacts while it destroys a body. The records are
        // freed only after this loop, so those reports still find them.
        if (object->body) world->DestroyBody(object->body);
        object->body = nullptr;
        if (object->flashAnimation) flashAnimations.push_back(name);
    }
    // The lists below hold names, bare pointers and joints of the same objects, so they have to be
    // emptied along with the map.
    gameObjects.clear();
    drawOrder.clear();
    movingObjects.clear();
    jointRecords.clear();
    pendingGlueWelds.clear();
    // The new world keeps the gravity in force, not the constructor's default, and leaves behind
    // joints that no record listed.
    makeWorld(world->GetGravity());
    // Closing a cut-scene runs the calls posted meanwhile: only once the
    // level is gone, so that none of them meets it half taken down.
    if (host)
        for (const std::string& name : flashAnimations) host->closeFlashAnimation(name);
}

// Three rules in turn. Two fixtures of the same non-zero group are decided by its sign alone: 2
// and 2 collide, -1 and -1 do not, whatever the masks or the matrix say. Next each mask must admit
// the other's category. Last come the matrix and the collides flags of both objects.
bool GamePhysics::ShouldCollide(b2Fixture* a, b2Fixture* b) {
    const b2Filter& fa = a->GetFilterData();
    const b2Filter& fb = b->GetFilterData();
    if (fa.groupIndex == fb.groupIndex && fa.groupIndex != 0) return fa.groupIndex > 0;
    if ((fa.maskBits & fb.categoryBits) == 0 || (fa.categoryBits & fb.maskBits) == 0) return false;
    GameObject* oa = GameObject::of(a);
    GameObject* ob = GameObject::of(b);
    // A fixture without a record has no collider type, so Box2D's rule is the whole answer.
    if (!oa || !ob) return true;
    // A type outside the matrix collides by Box2D's rule alone.
    if (!CollisionMatrix::isType(oa->colliderType) || !CollisionMatrix::isType(ob->colliderType)) return true;
    return matrix.at(oa->colliderType, ob->colliderType).collide && oa->collides && ob->collides;
}

// The member pointer picks the begin or the end handler of a cell, so both events share these
// checks. Contacts are dropped while a level loads. Handlers called during a step find the world
// locked, so creating or moving objects from there is deferred.
void GamePhysics::dispatch(b2Contact* contact, CollisionMatrix::Handler CollisionMatrix::Cell::*which) {
    if (levelLoading || !handlers) return;
    GameObject* oa = GameObject::of(contact->GetFixtureA());
    GameObject* ob = GameObject::of(contact->GetFixtureB());
    if (!oa || !ob) return;
    if (!CollisionMatrix::isType(oa->colliderType) || !CollisionMatrix::isType(ob->colliderType)) return;
    CollisionMatrix::Handler handler = matrix.at(oa->colliderType, ob->colliderType).*which;
    if (handler) (handlers->*handler)(contact);
}

void GamePhysics::BeginContact(b2Contact* contact) { dispatch(contact, &CollisionMatrix::Cell::begin); }

void GamePhysics::EndContact(b2Contact* contact) { dispatch(contact, &CollisionMatrix::Cell::end); }

// Looks up its cell as dispatch() does, but apart from it, since this handler type also takes the
// old manifold. CollisionMatrix::init() fills in no such handler.
void GamePhysics::PreSolve(b2Contact* contact, const b2Manifold* oldManifold) {
    if (levelLoading || !handlers) return;
    GameObject* oa = GameObject::of(contact->GetFixtureA());
    GameObject* ob = GameObject::of(contact->GetFixtureB());
    if (!oa || !ob) return;
    if (!CollisionMatrix::isType(oa->colliderType) || !CollisionMatrix::isType(ob->colliderType)) return;
    CollisionMatrix::PreSolveHandler handler = matrix.at(oa->colliderType, ob->colliderType).preSolve;
    if (handler) (handlers->*handler)(contact, oldManifold);
}

// A queued change runs later, when its object may be gone. The closures in this class therefore
// carry names instead of record pointers and look the object up again.
void GamePhysics::runWhenUnlocked(std::function<void()> change) {
    if (isLocked()) {
        afterStep.push_back(std::move(change));
    } else {
        change();
    }
}

// Stricter than runWhenUnlocked(): it also waits while a walk is open, even if the world itself is
// unlocked.
void GamePhysics::runWhenSafe(std::function<void()> change) {
    if (isLocked() || walks > 0) {
        afterStep.push_back(std::move(change));
    } else {
        change();
    }
}

void GamePhysics::runPending() {
    // A change may ask for more changes; each runs once, in order.
    while (!afterStep.empty()) {
        std::vector<std::function<void()>> pending;
        // The batch is taken out first, so a change that queues another does not grow the vector
        // being looped over. If A of the batch A, B queues C, the order is A, B, C.
        pending.swap(afterStep);
        for (auto& change : pending) change();
    }
}

// Walks nest, and only the end of the outermost one may run the queue: going from 2 to 1 runs
// nothing, going from 1 to 0 does. With flush false the changes wait for a later run.
void GamePhysics::endWalk(bool flush) {
    --walks;
    if (flush && walks == 0 && !isLocked()) runPending();
}

void GamePhysics::step() {
    world->Step(STEP, VELOCITY_ITERATIONS, POSITION_ITERATIONS);
    // Inside a walk the queue is left alone; the walk's end takes care of it when asked to flush.
    if (walks == 0) runPending();
}

bool GamePhysics::setColliderType(const std::string& name, float type) {
    GameObject* o = find(name);
    if (!o) return false;
    if (!finite(type) || !CollisionMatrix::isType(static_cast<int32_t>(type))) {
        PHYSICS_WARN("setColliderType", "Collider type %g of %s is outside 0 to 11, kept %d",
                     static_cast<double>(type), name.c_str(), o->colliderType);
        return false;
    }
    // The fraction is cut off, so 3.9 sets type 3. The matrix is consulted with the new type from
    // the next event on, but Box2D is not asked to filter existing contacts again.
    o->colliderType = static_cast<int32_t>(type);
    return true;
}

// Angle and velocity stay as they are. Calls for unknown names or values that are not finite are
// ignored without a warning.
void GamePhysics::setPosition(const std::string& name, float x, float y) {
    if (isLocked()) {
        runWhenUnlocked([=, this] { setPosition(name, x, y); });
        return;
    }
    GameObject* o = find(name);
    if (!o || !finite(x) || !finite(y)) return;
    o->body->SetTransform(b2Vec2(x, y), o->body->GetAngle());
    lua::LuaTable entry = getWorldTable().get<lua::LuaTable>(name);
    entry.set("x", x);
    entry.set("y", y);
    o->x = x;
    o->y = y;
    // Both samples move as well; otherwise one would still hold the old place and the jump would
    // look like motion.
    for (GameObject::Sample& s : o->samples) {
        s.x = x;
        s.y = y;
    }
}

// Brings an angle into 0 up to but not including 2 pi. fmod keeps the sign, so -1.57 stays
// negative and becomes about 4.71; 7 becomes about 0.72.
float GamePhysics::normalizeAngle(float angle) {
    float a = std::fmod(angle, 2 * PI);
    if (a < 0) a += 2 * PI;
    // fmod of a value just below 0 plus 2 pi rounds up to 2 pi itself.
    if (a >= 2 * PI) a = 0;
    return a;
}

void GamePhysics::setRotation(const std::string& name, float angle) {
    if (isLocked()) {
        runWhenUnlocked([=, this] { setRotation(name, angle); });
        return;
    }
    GameObject* o = find(name);
    if (!o || !finite(angle)) return;
    float a = normalizeAngle(angle);
    // The body receives the normalized angle too, so all copies agree. GameObject::bodyAngle() may
    // still read the same direction as a negative angle, as its range runs from -pi to pi.
    o->body->SetTransform(o->body->GetPosition(), a);
    getWorldTable().get<lua::LuaTable>(name).set("angle", a);
    o->angle = a;
    for (GameObject::Sample& s : o->samples) s.angle = a;
}

// Acts at the body's origin, which is the centre of mass for circles and boxes. A polygon's centre
// of mass may lie elsewhere, and then the impulse also turns it.
void GamePhysics::applyImpulse(const std::string& name, float ix, float iy) {
    GameObject* o = find(name);
    if (!o) return;
    applyImpulse(name, ix, iy, o->body->GetPosition().x, o->body->GetPosition().y);
}

void GamePhysics::applyImpulse(const std::string& name, float ix, float iy, float px, float py) {
    GameObject* o = find(name);
    if (!o || o->body->GetType() != b2_dynamicBody || !finiteValues("applyImpulse", name, {ix, iy, px, py})) return;
    // The point is in world coordinates and the velocity changes at once. The last argument wakes
    // a sleeping body, which would otherwise ignore the impulse.
    o->body->ApplyLinearImpulse(b2Vec2(ix, iy), b2Vec2(px, py), true);
}

void GamePhysics::applyForce(const std::string& name, float fx, float fy, float px, float py) {
    GameObject* o = find(name);
    if (!o || o->body->GetType() != b2_dynamicBody || !finiteValues("applyForceNative", name, {fx, fy, px, py})) {
        return;
    }
    // Unlike an impulse, a force is only added up here and takes effect over the next step, so a
    // lasting push has to be applied again for each step.
    o->body->ApplyForce(b2Vec2(fx, fy), b2Vec2(px, py), true);
}

void GamePhysics::applyTorque(const std::string& name, float torque) {
    GameObject* o = find(name);
    if (!o || o->body->GetType() != b2_dynamicBody || !finiteValues("applyTorque", name, {torque})) return;
    o->body->ApplyTorque(torque, true);
}

void GamePhysics::setVelocity(const std::string& name, float vx, float vy) {
    GameObject* o = find(name);
    // Only static bodies are excluded, since Box2D gives them no velocity.
    if (!o || o->body->GetType() == b2_staticBody || !finiteValues("setVelocity", name, {vx, vy})) return;
    // Box2D 2.4 wakes a body given a non-zero velocity (2.1 did not).
    o->body->SetLinearVelocity(b2Vec2(vx, vy));
}

void GamePhysics::setAngularVelocity(const std::string& name, float w) {
    GameObject* o = find(name);
    if (!o || o->body->GetType() == b2_staticBody || !finiteValues("setAngularVelocity", name, {w})) return;
    o->body->SetAngularVelocity(w);
}

void GamePhysics::setLinearDamping(const std::string& name, float damping) {
    GameObject* o = find(name);
    if (!o) {
        PHYSICS_WARN("setLinearDamping", "Body name : %s", name.c_str());
        return;
    }
    if (finiteValues("setLinearDamping", name, {damping})) o->body->SetLinearDamping(damping);
}

void GamePhysics::setAngularDamping(const std::string& name, float damping) {
    GameObject* o = find(name);
    if (!o) {
        PHYSICS_WARN("setAngularDamping", "Body %s not found in GameLua::setAngularDamping", name.c_str());
        return;
    }
    if (finiteValues("setAngularDamping", name, {damping})) o->body->SetAngularDamping(damping);
}

bool GamePhysics::setMaxTranslation(float value) {
    if (!finite(value) || value <= 0) {
        PHYSICS_WARN("setMaxTranslation", "Translation limit %g is not above 0, kept %g", static_cast<double>(value),
                     static_cast<double>(b2_maxTranslation));
        return false;
    }
    b2_maxTranslation = value;
    // Box2D's solver tests a step's movement against the square and scales it down with the plain
    // value, so the two must change together: a limit of 3 needs 9 here. Both are globals and hold
    // for every world.
    b2_maxTranslationSquared = value * value;
    return true;
}

float GamePhysics::getMaxTranslation() { return b2_maxTranslation; }

// Takes a joint out of the script table, the world and the records together. A joint without a
// record is left in place.
void GamePhysics::removeRecordedJoint(b2Joint* joint) {
    for (auto it = jointRecords.begin(); it != jointRecords.end(); ++it) {
        if (it->joint != joint) continue;
        objects.get<lua::LuaTable>("joints").set(it->name, lua::nil);
        world->DestroyJoint(joint);
        // The name was needed until here. Erasing invalidates the iterator, so the loop must end
        // at once.
        jointRecords.erase(it);
        return;
    }
}

void GamePhysics::removeRecordedJointsOf(b2Body* body) {
    b2JointEdge* edge = body->GetJointList();
    while (edge) {
        // The edge is part of the joint and is freed with it, so its successor is read first.
        b2JointEdge* next = edge->next;
        removeRecordedJoint(edge->joint);
        edge = next;
    }
}

// The second body of each pair loses its recorded joints and is then fixed to the first. The world
// must be unlocked, since Box2D creates and destroys no joints during a step.
void GamePhysics::weldPendingGlue() {
    for (auto [a, b] : pendingGlueWelds) {
        removeRecordedJointsOf(b);
        b2WeldJointDef def;
        // Halfway between the two origins: for (0,0) and (2,0) the anchor is (1,0).
        const b2Vec2 anchor = 0.5f * (a->GetPosition() + b->GetPosition());
        def.bodyA = a;
        def.bodyB = b;
        def.localAnchorA = a->GetLocalPoint(anchor);
        def.localAnchorB = b->GetLocalPoint(anchor);
        // Keeps the present angle between the bodies; with 0 the weld would twist them into line.
        def.referenceAngle = b->GetAngle() - a->GetAngle();
        def.collideConnected = false;
        world->CreateJoint(&def);
    }
    // The pairs are bare body pointers, so none may stay behind after use.
    pendingGlueWelds.clear();
}

void GamePhysics::destroyBreakableJoints(const std::string& name, float force) {
    // The scripts may change the records from the callback: collect first.
    std::vector<std::string> breaking;
    for (const JointRecord& record : jointRecords) {
        if (record.end1 != name && record.end2 != name) continue;
        lua::LuaTable entry = objects.get<lua::LuaTable>("joints").get<lua::LuaTable>(record.name);
        // The scripts' own table decides, so a change they make there counts at the next hit. A
        // missing "breakable" means that the joint holds.
        if (!LuaFields::boolean(entry, "breakable").value_or(false)) continue;
        const float breakForce = static_cast<float>(LuaFields::numberOr(entry, "breakForce", 0));
        // A force equal to the limit does not break the joint. Without a "breakForce" the limit is
        // 0, and any force above 0 does.
        if (force > breakForce) breaking.push_back(record.name);
    }
    // The joint is not destroyed here: the script function receives its name and decides what
    // happens.
    for (const std::string& joint : breaking) callHook("destroyJointDeferred", joint);
}

void GamePhysics::setLevelLimits(float left, float right) {
    // Whole numbers that an int32 holds; anything else would be undefined.
    auto fits = [](float v) { return std::isfinite(v) && v > -2147483648.0f && v < 2147483648.0f; };
    // One bad value keeps both old limits, so the pair is never half updated.
    if (!fits(left) || !fits(right)) {
        PHYSICS_WARN("setLevelLimits", "Level limits %g and %g are out of range, kept %d and %d",
                     static_cast<double>(left), static_cast<double>(right), levelLimitLeft, levelLimitRight);
        return;
    }
    // The fraction is cut toward 0: -3.7 becomes -3 and 12.9 becomes 12.
    levelLimitLeft = static_cast<int32_t>(left);
    levelLimitRight = static_cast<int32_t>(right);
}
