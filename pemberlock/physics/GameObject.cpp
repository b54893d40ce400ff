/*
 * Builds the Box2D body and fixture of one level object from its record, and later passes
 * material, sensor and filter changes on to the fixture. The shape and material fields must be set
 * before createBody(), which reads them. The script table is written after that, since it reports
 * the mass of the finished body.
 */
#include "pemberlock/physics/GameObject.h"

GameObject::GameObject(b2World* w) : world(w) {}

void GameObject::createBody() {
    b2BodyDef def;
    // Box2D never moves a static body by forces, so density 0 is how a level marks fixed scenery.
    def.type = density == 0 ? b2_staticBody : b2_dynamicBody;
    def.position.Set(x, y);
    def.angle = 0;
    def.linearDamping = 0;
    def.angularDamping = 1.0f;
    def.allowSleep = true;
    def.awake = true;
    def.fixedRotation = false;
    def.bullet = false;
    def.enabled = true;
    body = world->CreateBody(&def);
    createFixture();
}

void GameObject::createFixture() {
    b2CircleShape circle;
    b2PolygonShape polygon;
    b2FixtureDef def;
    switch (shape) {
        case SHAPE_CIRCLE:
            circle.m_radius = radius;
            def.shape = &circle;
            break;
        case SHAPE_BOX:
            // SetAsBox takes half extents: a 2 by 1 box passes 1 and 0.5.
            polygon.SetAsBox(width / 2, height / 2);
            def.shape = &polygon;
            break;
        case SHAPE_POLYGON:
            polygon.Set(vertices.data(), static_cast<int32>(vertices.size()));
            def.shape = &polygon;
            break;
        default:
            // No shape, no fixture: the creation code never makes such a record.
            return;
    }
    def.friction = friction;
    def.restitution = restitution;
    def.density = density;
    def.isSensor = false;
    def.filter.categoryBits = 1;
    def.filter.maskBits = 0xFFFF;
    def.filter.groupIndex = 0;
    // GameObject::of() gets from a fixture back to its record through this pointer, so the record
    // must stay at one address for as long as the fixture lives.
    def.userData.pointer = reinterpret_cast<uintptr_t>(this);
    body->CreateFixture(&def);
}

void GameObject::recreateFixture() {
    // Box2D recomputes the body's mass as fixtures go and come, so the mass follows the new shape.
    if (b2Fixture* first = body->GetFixtureList()) body->DestroyFixture(first);
    createFixture();
}

void GameObject::setDensity(float value) {
    density = value;
    // Without a body the value waits in the field until createFixture() reads it.
    if (!body) return;
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) f->SetDensity(value);
}

void GameObject::setFriction(float value) {
    friction = value;
    if (!body) return;
    // Box2D keeps the mixed friction of contacts that already exist; the new value counts for
    // contacts made later.
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) f->SetFriction(value);
}

void GameObject::setRestitution(float value) {
    restitution = value;
    if (!body) return;
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) f->SetRestitution(value);
}

// Needs a body, as do the two filter setters below. The record keeps no copy of these settings, so
// recreateFixture() cannot restore them.
void GameObject::setSensor(bool sensor) {
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) f->SetSensor(sensor);
}

void GameObject::setFilterCategory(uint16_t bits) {
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
        b2Filter filter = f->GetFilterData();
        filter.categoryBits = bits;
        f->SetFilterData(filter);
    }
}

void GameObject::setFilterMask(uint16_t bits) {
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
        b2Filter filter = f->GetFilterData();
        filter.maskBits = bits;
        f->SetFilterData(filter);
    }
}

int32_t GameObject::countPortalPass(const std::string& entryPortal, const std::string& exitPortal) {
    // Going in at A and out at B counts 1; going back in at B counts 2, because B was the last
    // exit. Going in at C instead starts again at 1.
    if (lastPortal != entryPortal) portalPassCount = 0;
    lastPortal = exitPortal;
    return ++portalPassCount;
}

void GameObject::writeLuaTable(lua::LuaTable& world) {
    lua::LuaTable t(world.getState());
    t.set("name", name);
    t.set("sprite", sprite);
    static const char* const typeNames[] = {"circle", "box", "polygon"};
    // A record without a known shape gets no "type" entry, and the range check keeps the array
    // index valid.
    if (shape >= SHAPE_CIRCLE && shape <= SHAPE_POLYGON) t.set("type", typeNames[shape]);
    t.set("x", x);
    t.set("y", y);
    t.set("width", width);
    t.set("height", height);
    t.set("radius", radius);
    t.set("angle", 0.0f);
    t.set("density", density);
    t.set("friction", friction);
    t.set("restitution", restitution);
    t.set("mass", body ? body->GetMass() : 0.0f);
    t.set("xVel", 0.0f);
    t.set("yVel", 0.0f);
    t.set("z_order", zOrder);
    // The parameter hides the member of the same name: this is the scripts' table, not the Box2D
    // world.
    world.set(name, t);
    table = t;
}
