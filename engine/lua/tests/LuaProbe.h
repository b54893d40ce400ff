#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/lang/Exception.h"
#include "engine/lua/LuaFunction.h"
#include "engine/lua/LuaObject.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/LuaTable.h"

namespace lua_test {

// A script object bound with a spread of the signatures the system uses; it
// records what its methods receive.
class LuaProbe : public lua::LuaObject {
public:
    explicit LuaProbe(lua::LuaState* state, const char* globalName = "probe") : lua::LuaObject(state) {
        registerMethod("setMousePosition", this, &LuaProbe::setMousePosition);
        registerMethod("setPosition", this, &LuaProbe::setPosition);
        registerMethod("getModel", this, &LuaProbe::getModel);
        registerMethod("isEditing", this, &LuaProbe::isEditing);
        registerMethod("setEditing", this, &LuaProbe::setEditing);
        registerMethod("getFullScreenWidth", this, &LuaProbe::getFullScreenWidth);
        registerMethod("totalmemory", this, &LuaProbe::totalmemory);
        registerMethod("getCurrentTime", this, &LuaProbe::getCurrentTime);
        registerMethod("getSpeed", this, &LuaProbe::getSpeed);
        registerMethod("print", this, &LuaProbe::print);
        registerMethod("inheritTeleportation", this, &LuaProbe::inheritTeleportation);
        registerMethod("setPlaybackEvent", this, &LuaProbe::setPlaybackEvent);
        registerMethod("setThemeForegroundOffsetY", this, &LuaProbe::setThemeForegroundOffsetY);
        registerMethod("createBox", this, &LuaProbe::createBox);
        registerMethod("getScale", this, &LuaProbe::getScale);
        registerMethod("fail", this, &LuaProbe::fail);
        registerMethod("failLang", this, &LuaProbe::failLang);
        registerMethod("callBack", this, &LuaProbe::callBack);
        registerMethod("firePlayback", this, &LuaProbe::firePlayback);
        registerLuaMethod("sum", this, &LuaProbe::sum);
        if (globalName) state->getGlobals()->set<lua::LuaTable>(globalName, *this);
    }

    bool setMousePosition(int x, int y) {
        ints = {x, y};
        return x > 0;
    }
    void setPosition(std::string name, float x, float y) {
        strings = {name};
        floats = {x, y};
    }
    std::string getModel() { return model; }
    bool isEditing() { return editing; }
    void setEditing(bool value) { editing = value; }
    int getFullScreenWidth() { return intResult; }
    unsigned int totalmemory() { return 4294967295u; }
    lua::LuaTable getCurrentTime() { return tableResult; }
    float getSpeed(std::string name) {
        strings = {name};
        return 2.5f;
    }
    void print(std::string text) { printed.push_back(text); }
    void inheritTeleportation(std::string name, lua::LuaTable table) {
        strings = {name};
        tableArgument = table;
    }
    void setPlaybackEvent(std::string a, std::string b, std::string c, lua::LuaFunction f) {
        strings = {a, b, c};
        playback = f;
    }
    void setThemeForegroundOffsetY(int layer, float offset) {
        ints = {layer};
        floats = {offset};
    }
    void createBox(std::string a, std::string b, float f1, float f2, float f3, float f4, float f5, float f6,
                   float f7, bool b1, bool b2, float f8) {
        strings = {a, b};
        floats = {f1, f2, f3, f4, f5, f6, f7, f8};
        bools = {b1, b2};
    }
    float getScale() const { return 0.5f; }
    void fail(std::string text) { throw std::runtime_error(text); }
    void failLang(std::string text) { throw lang::Exception(lang::Format("native failure: {0}", text)); }
    // Native code calling back into the script by name.
    void callBack(std::string name) { call(name.c_str(), std::string("from native"), 7); }
    void firePlayback(float value) {
        playback.push();
        getState()->pushNumber(value);
        getState()->call(1, 0);
    }
    // Reads every argument itself and pushes their sum.
    int sum(lua::LuaState* state) {
        float total = 0;
        for (int i = 1; i <= state->getTop(); ++i) total += state->toNumber(i);
        state->pushNumber(total);
        return 1;
    }

    std::vector<int> ints;
    std::vector<float> floats;
    std::vector<std::string> strings;
    std::vector<bool> bools;
    std::vector<std::string> printed;
    std::string model = std::string("A\0B", 3);
    bool editing = false;
    int intResult = 16777217;
    lua::LuaTable tableResult;
    lua::LuaTable tableArgument;
    lua::LuaFunction playback;
};

}  // namespace lua_test
