/*
 * Puts the game's rules on top of the physics fixture and lets tests observe what they do. The
 * constructor first installs Lua hooks that log their arguments, then builds GameRules and offers
 * removal to scripts as removeObject. Tests advance time with frames and read the log back with
 * calls, argument and numberArgument, while sounds and particles end up in RecordingEffects. A
 * test that redefines a hook loses its log unless the new function calls the old one.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pemberlock/physics/tests/PhysicsFixture.h"
#include "pemberlock/rules/GameRules.h"

// Effects a portal pass asks for, recorded.
class RecordingEffects : public TeleporterEffects {
public:
    void addParticles(const std::string& id, float x, float y, bool rotated, float rotation) override {
        particles.push_back(id + (rotated ? "@" + std::to_string(rotation) : std::string()));
        positions.emplace_back(x, y);
    }
    void playAudio(const std::string& id, float volume) override { sounds.push_back(id + "@" + std::to_string(volume)); }
    std::vector<std::string> particles;
    // Filled in step with particles: the same index in both lists describes the same effect.
    std::vector<b2Vec2> positions;
    std::vector<std::string> sounds;
};

// A physics world with the game's rules over it and the scripts' callbacks,
// each recording its calls in calls[function] as a list of argument lists.
class RulesFixture : public PhysicsFixture {
protected:
    RulesFixture() {
        // record looks up the global calls each time it runs, so a test can clear the log with
        // calls = {} and the hooks go on logging into the new table.
        run(R"(
            calls = {}
            local function record(name, ...)
                calls[name] = calls[name] or {}
                local list = calls[name]
                list[#list + 1] = { ... }
            end
            function projectileCollision(...) record('projectileCollision', ...) end
            function blockCollision(...) record('blockCollision', ...) end
            function destroyJointDeferred(...) record('destroyJointDeferred', ...) end
            function projectileTravellingThroughPortal(...) record('projectileTravellingThroughPortal', ...) end
            function objectTeleportationAborted(...) record('objectTeleportationAborted', ...) end
            function objectExitingThroughPortal(...) record('objectExitingThroughPortal', ...) end
            function onObjectRemoved(...) record('onObjectRemoved', ...) end
            function trappedInBubble(...) record('trappedInBubble', ...) end
            function count(name) return calls[name] and #calls[name] or 0 end
            blockTable = { damageFactors = {
                stone = { damageMultiplier = { wood = 2 }, velocityMultiplier = { wood = 0.5 } } } }
            physicsToWorld = 20
        )");
        rules = std::make_unique<GameRules>(*physics, *update, &effects);
        env->registerMethod("removeObject", &bridge, &Bridge::removeObject);
        // Bridge::removeObject goes through this pointer, so it has to be set before a script
        // calls removeObject.
        bridge.rules = rules.get();
    }
    // rules was built on physics, update and effects, so it is destroyed while they still exist.
    ~RulesFixture() override { rules.reset(); }

    int calls(const std::string& function) { return static_cast<int>(number("count('" + function + "')")); }
    // Argument i (from 1) of call k (from 1) of function, as text.
    std::string argument(const std::string& function, int k, int i) {
        // A nil argument comes back as the text nil. The call must have been logged: indexing a
        // missing one is a Lua error.
        run("__s = _G.tostring(calls['" + function + "'][" + std::to_string(k) + "][" + std::to_string(i) + "])");
        return env->get<std::string>("__s");
    }
    float numberArgument(const std::string& function, int k, int i) {
        return number("calls['" + function + "'][" + std::to_string(k) + "][" + std::to_string(i) + "]");
    }
    // One frame of the game's physics (hooks, steps, teleporters).
    void frames(int n, float dt = 1.0f / 30) {
        for (int i = 0; i < n; ++i) update->advance(dt);
    }

    struct Bridge {
        GameRules* rules = nullptr;
        void removeObject(std::string name) { rules->removeObject(name); }
    };
    Bridge bridge;
    RecordingEffects effects;
    std::unique_ptr<GameRules> rules;
};
