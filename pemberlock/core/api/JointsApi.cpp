#include "pemberlock/core/api/JointsApi.h"

#include "pemberlock/core/GameLua.h"
#include "pemberlock/core/LuaApi.h"

void JointsApi::describe(LuaApi& api) {
    api.addRaw(22, "createJoint", this, &JointsApi::createJoint);
    api.addRaw(23, "setJointParameters", this, &JointsApi::setJointParameters);
    api.addRaw(24, "getJointList", this, &JointsApi::getJointList);
    api.add(25, "checkJointLimits", this, &JointsApi::checkJointLimits);
    api.add(26, "destroyJoint", this, &JointsApi::destroyJoint);
    api.add(104, "destroyBreakableJoints", this, &JointsApi::destroyBreakableJoints);
}

int JointsApi::createJoint(lua::LuaState*) {
    notBuiltYet("createJoint");
}

int JointsApi::setJointParameters(lua::LuaState*) {
    notBuiltYet("setJointParameters");
}

int JointsApi::getJointList(lua::LuaState*) {
    notBuiltYet("getJointList");
}

void JointsApi::checkJointLimits(std::string) {
    notBuiltYet("checkJointLimits");
}

void JointsApi::destroyJoint(std::string) {
    notBuiltYet("destroyJoint");
}

void JointsApi::destroyBreakableJoints(std::string name, float force) {
    m_gameLua.getPhysics().destroyBreakableJoints(name, force);
}
