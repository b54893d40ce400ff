#include "pemberlock/core/api/ObjectsApi.h"

#include "pemberlock/core/GameLua.h"
#include "pemberlock/core/LuaApi.h"

void ObjectsApi::describe(LuaApi& api) {
    api.add(8, "createDynamicHandler", this, &ObjectsApi::createDynamicHandler);
    api.add(9, "createBox", this, &ObjectsApi::createBox);
    api.add(10, "createCircle", this, &ObjectsApi::createCircle);
    api.add(11, "resizeCircle", this, &ObjectsApi::resizeCircle);
    api.add(12, "getRadius", this, &ObjectsApi::getRadius);
    api.add(13, "createPolygon", this, &ObjectsApi::createPolygon);
    api.add(14, "setColliderType", this, &ObjectsApi::setColliderType);
    api.add(15, "setVisible", this, &ObjectsApi::setVisible);
    api.add(16, "setFilterCategory", this, &ObjectsApi::setFilterCategory);
    api.add(17, "setFilterMask", this, &ObjectsApi::setFilterMask);
    api.add(18, "setSensor", this, &ObjectsApi::setSensor);
    api.add(19, "setGravityEnabled", this, &ObjectsApi::setGravityEnabled);
    api.add(20, "isGravityEnabled", this, &ObjectsApi::isGravityEnabled);
    api.add(21, "useAsBackgroundMask", this, &ObjectsApi::useAsBackgroundMask);
    api.addRaw(34, "applyImpulse", this, &ObjectsApi::applyImpulse);
    api.add(35, "applyForceNative", this, &ObjectsApi::applyForceNative);
    api.add(36, "applyTorque", this, &ObjectsApi::applyTorque);
    api.add(37, "setPosition", this, &ObjectsApi::setPosition);
    api.add(38, "setRotation", this, &ObjectsApi::setRotation);
    api.add(39, "setVelocity", this, &ObjectsApi::setVelocity);
    api.add(40, "setAngularDamping", this, &ObjectsApi::setAngularDamping);
    api.add(41, "setAngularVelocity", this, &ObjectsApi::setAngularVelocity);
    api.add(42, "setLinearDamping", this, &ObjectsApi::setLinearDamping);
    api.add(43, "setFriction", this, &ObjectsApi::setFriction);
    api.add(44, "setRestitution", this, &ObjectsApi::setRestitution);
    api.add(45, "setDensity", this, &ObjectsApi::setDensity);
    api.add(50, "removeObject", this, &ObjectsApi::removeObject);
    api.add(57, "inheritTeleportation", this, &ObjectsApi::inheritTeleportation);
    api.add(82, "setSleeping", this, &ObjectsApi::setSleeping);
    api.add(96, "setObjectParameter", this, &ObjectsApi::setObjectParameter);
    api.add(97, "setScale", this, &ObjectsApi::setScale);
    api.addRaw(98, "getScale", this, &ObjectsApi::getScale);
}

void ObjectsApi::createDynamicHandler(std::string) {
    notBuiltYet("createDynamicHandler");
}

void ObjectsApi::createBox(std::string, std::string, float, float, float, float, float, float, float, bool, bool, float) {
    notBuiltYet("createBox");
}

void ObjectsApi::createCircle(std::string, std::string, float, float, float, float, float, float, bool, float) {
    notBuiltYet("createCircle");
}

void ObjectsApi::resizeCircle(std::string, float) {
    notBuiltYet("resizeCircle");
}

float ObjectsApi::getRadius(std::string) {
    notBuiltYet("getRadius");
}

void ObjectsApi::createPolygon(std::string, std::string, float, float, lua::LuaTable, float, float, float, bool, bool, float) {
    notBuiltYet("createPolygon");
}

void ObjectsApi::setColliderType(std::string, float) {
    notBuiltYet("setColliderType");
}

void ObjectsApi::setVisible(std::string, bool) {
    notBuiltYet("setVisible");
}

void ObjectsApi::setFilterCategory(std::string, float) {
    notBuiltYet("setFilterCategory");
}

void ObjectsApi::setFilterMask(std::string, float) {
    notBuiltYet("setFilterMask");
}

void ObjectsApi::setSensor(std::string, bool) {
    notBuiltYet("setSensor");
}

void ObjectsApi::setGravityEnabled(std::string, bool) {
    notBuiltYet("setGravityEnabled");
}

bool ObjectsApi::isGravityEnabled(std::string) {
    notBuiltYet("isGravityEnabled");
}

void ObjectsApi::useAsBackgroundMask(std::string) {
    notBuiltYet("useAsBackgroundMask");
}

int ObjectsApi::applyImpulse(lua::LuaState*) {
    notBuiltYet("applyImpulse");
}

void ObjectsApi::applyForceNative(std::string, float, float, float, float) {
    notBuiltYet("applyForceNative");
}

void ObjectsApi::applyTorque(std::string, float) {
    notBuiltYet("applyTorque");
}

void ObjectsApi::setPosition(std::string, float, float) {
    notBuiltYet("setPosition");
}

void ObjectsApi::setRotation(std::string, float) {
    notBuiltYet("setRotation");
}

void ObjectsApi::setVelocity(std::string, float, float) {
    notBuiltYet("setVelocity");
}

void ObjectsApi::setAngularDamping(std::string, float) {
    notBuiltYet("setAngularDamping");
}

void ObjectsApi::setAngularVelocity(std::string, float) {
    notBuiltYet("setAngularVelocity");
}

void ObjectsApi::setLinearDamping(std::string, float) {
    notBuiltYet("setLinearDamping");
}

void ObjectsApi::setFriction(std::string, float) {
    notBuiltYet("setFriction");
}

void ObjectsApi::setRestitution(std::string, float) {
    notBuiltYet("setRestitution");
}

void ObjectsApi::setDensity(std::string, float) {
    notBuiltYet("setDensity");
}

void ObjectsApi::removeObject(std::string) {
    notBuiltYet("removeObject");
}

void ObjectsApi::inheritTeleportation(std::string, lua::LuaTable) {
    notBuiltYet("inheritTeleportation");
}

void ObjectsApi::setSleeping(std::string, bool) {
    notBuiltYet("setSleeping");
}

void ObjectsApi::setObjectParameter(std::string, float, float) {
    notBuiltYet("setObjectParameter");
}

void ObjectsApi::setScale(std::string, float, float) {
    notBuiltYet("setScale");
}

int ObjectsApi::getScale(lua::LuaState*) {
    notBuiltYet("getScale");
}
