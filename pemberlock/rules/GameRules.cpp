/*
 * Joins damage, portals, joints and teleporters to one physics world and removes objects together
 * with what refers to them. Contacts come in through the installed handlers and teleporters
 * advance through a callback in the update; both lead back to this object, so the destructor takes
 * them out again. Removal is handed to the physics to run when safe, then takes away the body
 * first, the joint records and their script tables next, and the teleporter last.
 */
#include "pemberlock/rules/GameRules.h"

#include <algorithm>

#include "engine/lang/Log.h"
#include "pemberlock/physics/GameObject.h"
#include "pemberlock/physics/GamePhysics.h"
#include "pemberlock/physics/LuaFields.h"
#include "pemberlock/physics/PhysicsHost.h"
#include "pemberlock/physics/PhysicsUpdate.h"

GameRules::GameRules(GamePhysics& p, PhysicsUpdate& u, TeleporterEffects* effects)
    : physics(p), update(u), teleporters(p), joints(p), damage(p),
      portals(p, teleporters, effects, [this](const std::string& name) { removeObject(name); }) {
    physics.setContactHandlers(this);
    update.advanceTeleporters = [this](float h) { teleporters.advance(h); };
}

GameRules::~GameRules() {
    update.advanceTeleporters = nullptr;
    physics.setContactHandlers(nullptr);
}

void GameRules::removeObject(const std::string& name) {
    physics.runWhenSafe([this, name] { remove(name); });
}

void GameRules::remove(const std::string& name) {
    lua::LuaTable joints_;
    // Fetched from Lua at the first joint to drop and kept for the rest of the call, so removing
    // an object without joints does not read objects.joints.
    auto jointsTable = [&]() -> lua::LuaTable& {
        if (!joints_.getState()) joints_ = physics.getObjectsTable().get<lua::LuaTable>("joints");
        return joints_;
    };
    auto it = physics.gameObjects.find(name);
    if (it != physics.gameObjects.end()) {
        // Out of the map first: contacts ending while the body goes call
        // scripts, and a script removing the same object again must find
        // nothing. The record itself lives until the body is gone.
        std::unique_ptr<GameObject> object = std::move(it->second);
        physics.gameObjects.erase(it);
        GameObject* o = object.get();
        auto& moving = physics.movingObjects;
        moving.erase(std::remove(moving.begin(), moving.end(), o), moving.end());
        if (!o->rollingSound.empty()) update.rollingSoundVolumes[o->rollingSound] = 0;
        if (o->body) {
            // The pending pairs hold raw body pointers, so those with this body must go before
            // DestroyBody frees it.
            auto& glue = physics.pendingGlueWelds;
            glue.erase(std::remove_if(glue.begin(), glue.end(),
                                      [&](const auto& pair) { return pair.first == o->body || pair.second == o->body; }),
                       glue.end());
            // Records of the joints Box2D destroys with the body, whatever names they carry.
            std::vector<b2Joint*> attached;
            // Collected while the body still has its joint list: DestroyBody frees these joints,
            // and a record left behind would keep a dangling pointer.
            for (b2JointEdge* e = o->body->GetJointList(); e; e = e->next) attached.push_back(e->joint);
            auto& records = physics.jointRecords;
            for (auto r = records.begin(); r != records.end();) {
                if (std::find(attached.begin(), attached.end(), r->joint) != attached.end()) {
                    jointsTable().set(r->name, lua::nil);
                    r = records.erase(r);
                } else {
                    ++r;
                }
            }
            b2Body* body = o->body;
            // Cleared before the destroy, because DestroyBody reports ending contacts while it
            // runs, and code that reaches the object from there then sees a null body.
            o->body = nullptr;
            physics.getWorld()->DestroyBody(body);
        }
        if (o->flashAnimation)
            if (PhysicsHost* host = physics.getHost()) host->closeFlashAnimation(name);
        auto order = physics.drawOrder.find(static_cast<int32_t>(o->zOrder));
        if (order != physics.drawOrder.end()) {
            auto& names = order->second;
            names.erase(std::remove(names.begin(), names.end(), name), names.end());
        }
    }

    // Timer joints act one way. With end1 a, end2 b and destroyTimer 2.5, removing a marks b for
    // removal with a timer of 2.5, while removing b just drops the joint. The entry is read before
    // its name is set to nil.
    auto& timers = joints.timerJointRecords;
    for (auto r = timers.begin(); r != timers.end();) {
        if (r->end1 == name) {
            if (GameObject* other = physics.find(r->end2)) {
                lua::LuaTable entry = jointsTable().get<lua::LuaTable>(r->name);
                other->removalPending = true;
                other->removalTimer = static_cast<float>(LuaFields::numberOr(entry, "destroyTimer", 1.0));
            }
            jointsTable().set(r->name, lua::nil);
            r = timers.erase(r);
        } else if (r->end2 == name) {
            jointsTable().set(r->name, lua::nil);
            r = timers.erase(r);
        } else {
            ++r;
        }
    }
    // Matches end names instead of joint pointers, so it also works when the object had no body or
    // no object has the name.
    auto& records = physics.jointRecords;
    for (auto r = records.begin(); r != records.end();) {
        if (r->end1 == name || r->end2 == name) {
            jointsTable().set(r->name, lua::nil);
            r = records.erase(r);
        } else {
            ++r;
        }
    }
    // A teleporter that is itself removing the object refuses the discard; its owner deletes it
    // once update returns true.
    if (ObjectTeleporter* t = teleporters.find(name); t && t->canDiscard()) teleporters.erase(name);
}

void GameRules::inheritTeleportation(const std::string& source, const std::vector<std::string>& names) {
    if (!teleporters.find(source)) return;
    for (const std::string& name : names) {
        // Looked up each time: a name in the list may be the source itself.
        ObjectTeleporter* from = teleporters.find(source);
        if (!from) return;
        if (!physics.find(name)) {
            lang::log::write("", __FILE__, "inheritTeleportation", __LINE__, lang::log::LEVEL_WARNING,
                             "No game object %s to inherit the teleportation of %s", name.c_str(), source.c_str());
            continue;
        }
        // The clone is complete before store runs, so a list that names the source still copies
        // from a live teleporter.
        teleporters.store(name, from->clone(name));
    }
}

void GameRules::clearLevel() {
    teleporters.clear();
    joints.timerJointRecords.clear();
}
