#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/lang/Log.h"
#include "engine/lua/LuaObject.h"
#include "engine/lua/LuaState.h"
#include "pemberlock/physics/ContactHandlers.h"
#include "pemberlock/physics/GamePhysics.h"
#include "pemberlock/physics/PhysicsHost.h"
#include "pemberlock/physics/PhysicsUpdate.h"
#include "pemberlock/physics/Trajectories.h"

// Log lines of the test, kept for inspection.
class RecordingLog : public lang::log::Listener {
public:
    // Lines logged before this object exists are not captured, so a test must create it ahead of
    // the call whose messages it checks.
    RecordingLog() { lang::log::addListener(this); }
    // The log holds a raw pointer to this listener, which would dangle after the test if it were
    // not removed here.
    ~RecordingLog() override { lang::log::removeListener(this); }
    void write(const lang::log::Entry& entry) override {
        lines.push_back(entry.message);
        levels.push_back(entry.level);
    }
    bool contains(const std::string& text) const {
        for (const std::string& line : lines) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }
    std::vector<std::string> lines;
    // Runs parallel to lines: levels[i] is the level of lines[i].
    std::vector<lang::log::Level> levels;
};

// The contact handlers, counting what they are called for.
class CountingHandlers : public ContactHandlers {
public:
    void onBlockCollision(b2Contact* c) override { record("D", c); }
    void onPortalContactBegin(b2Contact* c) override { record("P", c); }
    void onPortalContactEnd(b2Contact* c) override { record("A", c); }
    void onBubbleContact(b2Contact* c) override { record("B", c); }
    // One letter per call in the order received: D for block collisions, P and A for the begin and
    // end of a portal contact, B for bubble contacts.
    std::vector<std::string> calls;
    std::function<void(b2Contact*)> onCall;

private:
    void record(const char* what, b2Contact* c) {
        calls.push_back(what);
        // onCall is empty unless a test sets it, and calling an empty std::function throws. It
        // runs after the call is recorded, so the callback already sees its own entry in calls.
        if (onCall) onCall(c);
    }
};

// A host that records sprite changes, sounds and particle bursts.
class RecordingHost : public PhysicsHost {
public:
    void changeSprite(GameObject& object, const std::string& sprite) override {
        // This override has to store the sprite on the object itself, since a test may read it
        // from there as well as from the recorded list.
        object.sprite = sprite;
        sprites.push_back(object.name + "=" + sprite);
    }
    void playSound(const std::string& clip, float volume) override {
        sounds.push_back(clip + "@" + std::to_string(volume));
    }
    void addParticleBurst(const std::string& system, float, float) override { bursts.push_back(system); }
    std::vector<std::string> sprites;
    std::vector<std::string> sounds;
    std::vector<std::string> bursts;
};

// A physics world as the game sets it up: the scripts' environment with the
// step hooks (counting their calls), "objects" with "world" and "joints",
// "deadBlocks", and the update.
class PhysicsFixture : public ::testing::Test {
protected:
    PhysicsFixture() {
        env = std::make_unique<lua::LuaObject>(&state);
        // The script must run before the physics is built, because the constructor call below
        // fetches "objects" from this environment.
        run(R"(
            objects = { world = {}, joints = {} }
            deadBlocks = {}
            counts = { apply = 0, step = 0, remove = 0, clear = 0, props = 0 }
            props = {}
            function applyForcesAtPhysicsStep() counts.apply = counts.apply + 1 end
            function updatePhysicsStep(dt) counts.step = counts.step + 1; lastDt = dt end
            function removeBlocks() counts.remove = counts.remove + 1 end
            function clearLuaForceFunctions() counts.clear = counts.clear + 1 end
            function updateObjectProperties(name, x, y, vx, vy, angle, sleeping, out)
                counts.props = counts.props + 1
                props[name] = { x = x, y = y, vx = vx, vy = vy, angle = angle, sleeping = sleeping, out = out }
            end
            splashes = 0
            function playWaterSplash(isProjectile) splashes = splashes + 1 end
        )");
        physics = std::make_unique<GamePhysics>(env.get(), env->get<lua::LuaTable>("objects"), &host, &handlers);
        // With this flag off, an update runs no steps at all.
        physics->physicsEnabled = true;
        update = std::make_unique<PhysicsUpdate>(*physics, trajectories);
    }
    ~PhysicsFixture() override {
        // Torn down from user to used: the update refers to the physics, and the physics to the
        // environment.
        update.reset();
        physics.reset();
        env.reset();
    }

    void run(const std::string& code) { state.executeBuffer(code.data(), static_cast<int>(code.size()), "test", env.get()); }
    float number(const std::string& expression) {
        // Stores the expression in a scratch global of the environment and reads it back, so any
        // Lua expression can be checked from C++.
        run("__v = " + expression);
        return env->get<float>("__v");
    }
    bool boolean(const std::string& expression) {
        run("__v = " + expression);
        return env->get<bool>("__v");
    }
    int steps() { return static_cast<int>(number("counts.step")); }

    // Shorthand with friction 0.5, no bounce, an empty sprite and z order 0. Pass density 0 for a
    // static box.
    GameObject* box(const std::string& name, float x, float y, float w, float h, float density = 1) {
        return physics->createBox(name, "", x, y, w, h, density, 0.5f, 0, true, 0);
    }
    GameObject* circle(const std::string& name, float x, float y, float r, float density = 1) {
        // The false is the moving flag, so these circles stay out of movingObjects; tests that
        // need that list call createCircle themselves.
        return physics->createCircle(name, "", x, y, r, density, 0.5f, 0, false, 0);
    }
    // Steps the world directly (no hooks).
    void stepWorld(int n) {
        for (int i = 0; i < n; ++i) physics->step();
    }

    // Declared first and so destroyed last: the environment lives inside this state. For the same
    // reason the handlers, host and trajectories stand before the physics and update that use
    // them.
    lua::LuaState state;
    std::unique_ptr<lua::LuaObject> env;
    CountingHandlers handlers;
    RecordingHost host;
    Trajectories trajectories;
    std::unique_ptr<GamePhysics> physics;
    std::unique_ptr<PhysicsUpdate> update;
};
