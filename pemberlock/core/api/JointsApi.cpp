/*
 * Lets scripts create, change, list and destroy joints by name. The raw functions read their main
 * argument from the top of the Lua stack, so arguments before it do not shift it. The work is
 * passed to the joints object of the rules, except for breaking joints by force, which goes
 * straight to the physics.
 */
#include "pemberlock/core/api/JointsApi.h"

#include "pemberlock/core/GameLua.h"
#include "pemberlock/core/LuaApi.h"

#include <array>
#include <optional>

void JointsApi::describe(LuaApi& api) {
    api.addRaw(22, "createJoint", this, &JointsApi::createJoint);
    api.addRaw(23, "setJointParameters", this, &JointsApi::setJointParameters);
    api.addRaw(24, "getJointList", this, &JointsApi::getJointList);
    api.add(25, "checkJointLimits", this, &JointsApi::checkJointLimits);
    api.add(26, "destroyJoint", this, &JointsApi::destroyJoint);
    api.add(104, "destroyBreakableJoints", this, &JointsApi::destroyBreakableJoints);
}

namespace {

// The parameter table: the call's last argument.
lua::LuaTable lastTable(lua::LuaState* state, const char* function) {
    // The stack top is also the index of the last argument; testing it against 1 first keeps index
    // 0 from being looked up.
    const int n = state->getTop();
    if (n < 1 || !state->isTable(n)) throw lang::Exception(lang::Format("{0} takes a table", std::string(function)));
    return lua::LuaTable(state, n);
}

}  // namespace

int JointsApi::createJoint(lua::LuaState* state) {
    const lua::LuaTable parameters = lastTable(state, "createJoint");
    // A distance joint with coordType 1 takes its world anchors from the 6th to 9th arguments.
    std::optional<std::array<float, 4>> anchors;
    // The table has to be last, so anchors need at least ten arguments: with nine, argument 9 is
    // the table itself, fails the number test and leaves anchors empty.
    if (state->getTop() >= 9) {
        std::array<float, 4> a{};
        bool numbers = true;
        for (int i = 0; i < 4; ++i) {
            // Once one argument is not a number the flag stays false and the rest are not read; a
            // partly filled array is then dropped whole.
            numbers = numbers && state->isNumber(6 + i);
            if (numbers) a[i] = state->toNumber(6 + i);
        }
        if (numbers) anchors = a;
    }
    m_gameLua.getRules().getJoints().createJoint(parameters, anchors);
    return 0;
}

int JointsApi::setJointParameters(lua::LuaState* state) {
    m_gameLua.getRules().getJoints().setJointParameters(lastTable(state, "setJointParameters"));
    return 0;
}

int JointsApi::getJointList(lua::LuaState* state) {
    const int n = state->getTop();
    if (n < 1 || !state->isString(n)) throw lang::Exception(lang::Format("getJointList takes a name"));
    lua::LuaTable list(state);
    for (const std::string& name : m_gameLua.getRules().getJoints().getJointList(state->toString(n))) {
        // Each name is both key and value, so a script can test for a joint by key as well as walk
        // the list.
        list.set(name, name);
    }
    lua::LuaState::pushTable(state->getInterpreter(), &list);
    // One result, the table just pushed.
    return 1;
}

void JointsApi::checkJointLimits(std::string name) {
    m_gameLua.getRules().getJoints().checkJointLimits(name);
}

void JointsApi::destroyJoint(std::string name) {
    m_gameLua.getRules().getJoints().destroyJoint(name);
}

void JointsApi::destroyBreakableJoints(std::string name, float force) {
    m_gameLua.getPhysics().destroyBreakableJoints(name, force);
}
