#include "pemberlock/core/api/PhysicsApi.h"

#include "pemberlock/core/GameLua.h"
#include "pemberlock/core/LuaApi.h"

void PhysicsApi::describe(LuaApi& api) {
    api.add(46, "setPhysicsSimulationScale", this, &PhysicsApi::setPhysicsSimulationScale);
    api.add(47, "setPhysicsEnabled", this, &PhysicsApi::setPhysicsEnabled);
    api.add(48, "isPhysicsEnabled", this, &PhysicsApi::isPhysicsEnabled);
    api.add(49, "setTopLeft", this, &PhysicsApi::setTopLeft);
    api.add(101, "startNewTrajectory", this, &PhysicsApi::startNewTrajectory);
    api.add(102, "addToTrajectory", this, &PhysicsApi::addToTrajectory);
    api.add(103, "addPuffToTrajectory", this, &PhysicsApi::addPuffToTrajectory);
    api.add(116, "setWorldGravity", this, &PhysicsApi::setWorldGravity);
    api.addRaw(142, "getIntersectingObjects", this, &PhysicsApi::getIntersectingObjects);
    api.addRaw(143, "getWorldPoint", this, &PhysicsApi::getWorldPoint);
    api.addRaw(144, "getLocalPoint", this, &PhysicsApi::getLocalPoint);
    api.add(145, "getAngularVelocity", this, &PhysicsApi::getAngularVelocity);
    api.add(146, "getTrajectory", this, &PhysicsApi::getTrajectory);
    api.add(147, "getSpeed", this, &PhysicsApi::getSpeed);
    api.add(151, "setMaxTranslation", this, &PhysicsApi::setMaxTranslation);
    api.addRaw(166, "raycast", this, &PhysicsApi::raycast);
    api.addRaw(167, "raycastAll", this, &PhysicsApi::raycastAll);
}

void PhysicsApi::setPhysicsSimulationScale(float) {
    notBuiltYet("setPhysicsSimulationScale");
}

void PhysicsApi::setPhysicsEnabled(bool) {
    notBuiltYet("setPhysicsEnabled");
}

bool PhysicsApi::isPhysicsEnabled() {
    notBuiltYet("isPhysicsEnabled");
}

void PhysicsApi::setTopLeft(float, float) {
    notBuiltYet("setTopLeft");
}

void PhysicsApi::startNewTrajectory() {
    notBuiltYet("startNewTrajectory");
}

void PhysicsApi::addToTrajectory(float, float, float) {
    notBuiltYet("addToTrajectory");
}

void PhysicsApi::addPuffToTrajectory(float, float, float) {
    notBuiltYet("addPuffToTrajectory");
}

void PhysicsApi::setWorldGravity(float, float) {
    notBuiltYet("setWorldGravity");
}

int PhysicsApi::getIntersectingObjects(lua::LuaState*) {
    notBuiltYet("getIntersectingObjects");
}

int PhysicsApi::getWorldPoint(lua::LuaState*) {
    notBuiltYet("getWorldPoint");
}

int PhysicsApi::getLocalPoint(lua::LuaState*) {
    notBuiltYet("getLocalPoint");
}

float PhysicsApi::getAngularVelocity(std::string) {
    notBuiltYet("getAngularVelocity");
}

lua::LuaTable PhysicsApi::getTrajectory(std::string) {
    notBuiltYet("getTrajectory");
}

float PhysicsApi::getSpeed(std::string) {
    notBuiltYet("getSpeed");
}

void PhysicsApi::setMaxTranslation(float) {
    notBuiltYet("setMaxTranslation");
}

int PhysicsApi::raycast(lua::LuaState*) {
    notBuiltYet("raycast");
}

int PhysicsApi::raycastAll(lua::LuaState*) {
    notBuiltYet("raycastAll");
}
