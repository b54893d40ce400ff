#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <box2d/box2d.h>

#include "engine/game/CompoSprite.h"
#include "engine/game/Sprite.h"
#include "engine/gr/Image.h"
#include "engine/lang/Ptr.h"
#include "engine/lua/LuaTable.h"

// One named physical thing of a level: one Box2D body with exactly one
// fixture, plus what the game draws and decides with beside the physics.
// A plain record: the object map of GamePhysics owns it; it refers to its
// body but does not own it (whoever deletes the record destroys the body
// first). Units are metres, radians and metres per second.
class GameObject {
public:
    enum Shape : int32_t { SHAPE_CIRCLE = 0, SHAPE_BOX = 1, SHAPE_POLYGON = 2 };

    // One position sample of the fixed-step update.
    struct Sample {
        float x = 0;
        float y = 0;
        float angle = 0;
    };

    explicit GameObject(b2World* world);
    ~GameObject() = default;
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    // Creates the body (static when density is 0) and then its fixture.
    void createBody();
    // The single fixture from the shape fields; sensor off, category 1,
    // mask 0xFFFF, group 0, user data this record.
    void createFixture();
    // Destroys the first fixture and makes it again (after a radius change);
    // sensor and filter settings return to their defaults.
    void recreateFixture();

    int32_t getColliderType() const { return colliderType; }
    void setColliderType(int32_t type) { colliderType = type; }
    int32_t getShape() const { return shape; }
    void setShape(int32_t value) { shape = value; }
    void setSize(float w, float h) {
        width = w;
        height = h;
    }
    float getWidth() const { return width; }
    void setRadius(float r) { radius = r; }
    void setVertices(const std::vector<b2Vec2>& outline) { vertices = outline; }
    // The field and every fixture of the body; the mass is not recomputed.
    void setDensity(float value);
    void setFriction(float value);
    void setRestitution(float value);
    void getScale(float& x, float& y) const {
        x = scaleX;
        y = scaleY;
    }
    void setScale(float x, float y) {
        scaleX = x;
        scaleY = y;
    }
    bool isVisible() const { return visible; }
    void setVisible(bool value) { visible = value; }
    bool isGravityEnabled() const { return gravityEnabled; }
    void setGravityEnabled(bool value) { gravityEnabled = value; }
    void setUseAsBackgroundMask() { backgroundMask = true; }
    void setSensor(bool sensor);
    // Replace the category (mask) bits of every fixture's filter and give
    // the filter back, so Box2D re-evaluates the fixture's contacts.
    void setFilterCategory(uint16_t bits);
    void setFilterMask(uint16_t bits);
    // Consecutive passes through one portal (the teleporter removes an
    // object whose count reaches 11).
    int32_t countPortalPass(const std::string& entryPortal, const std::string& exitPortal);
    // Builds the object's script table, keeps it and files it in world
    // (the scripts' objects.world) under the name.
    void writeLuaTable(lua::LuaTable& world);

    // The body angle as the fixed-step code reads it: atan2 of the rotation
    // matrix's first column, within [-pi, pi] (the sweep angle is unbounded).
    float bodyAngle() const { return body->GetTransform().q.GetAngle(); }

    int32_t colliderType = -1;
    int32_t shape = -1;
    float width = -1;
    float height = -1;
    float density = 0;
    float friction = 0;
    float restitution = 0;
    float scaleX = 1;
    float scaleY = 1;
    b2World* world;
    bool visible = true;
    bool gravityEnabled = true;
    b2Body* body = nullptr;
    std::vector<b2Vec2> vertices;
    std::string lastPortal;
    int32_t portalPassCount = 0;
    Sample samples[2];
    std::string rollingSound;
    lua::LuaTable table;
    b2Vec2 pendingVelocity{0, 0};
    std::string name;
    std::string sprite;
    std::string textureName;
    // Counted: the look stays drawable when its sheet is released meanwhile.
    lang::Ptr<game::Sprite> spriteRef;
    lang::Ptr<game::CompoSprite> compoSpriteRef;
    lang::Ptr<gr::Image> texture;  // the image of the sheet named textureName
    float radius = -1;
    float x = 0;
    float y = 0;
    float angle = 0;
    float zOrder = 0;
    bool pendingVelocityFlag = false;
    bool wasAwake = false;
    bool collides = false;
    bool forcesAlways = false;
    bool backgroundMask = false;
    bool flashAnimation = false;
    bool removalPending = false;
    float removalTimer = 0;
    bool parallax = false;
    float parallaxFactors[4] = {0, 0, 0, 0};
    bool passThrough = false;
    float passThroughAngle = 0;
    float passThroughCountdown = 0;
    std::string passThroughParticles;
    std::string passThroughSound;

    // The record a fixture belongs to (null for fixtures made outside the
    // object map).
    static GameObject* of(const b2Fixture* fixture) {
        return reinterpret_cast<GameObject*>(const_cast<b2Fixture*>(fixture)->GetUserData().pointer);
    }
};
