#pragma once

#include <string>

#include "engine/lua/LuaState.h"
#include "engine/lua/LuaTable.h"

class GameLua;
class LuaApi;

// The scripts' functions on game objects and their bodies: creation, collision
// settings, forces, transforms, materials, removal and per-object parameters.
// Every name is published; a function whose body is not built yet raises
// "NAME is not built yet" into the calling script.
class ObjectsApi {
public:
    explicit ObjectsApi(GameLua& gameLua) : m_gameLua(gameLua) {}

    // Adds this concern's functions under their registration numbers.
    void describe(LuaApi& api);

    void createDynamicHandler(std::string);
    void createBox(std::string, std::string, float, float, float, float, float, float, float, bool, bool, float);
    void createCircle(std::string, std::string, float, float, float, float, float, float, bool, float);
    void resizeCircle(std::string, float);
    float getRadius(std::string);
    void createPolygon(std::string, std::string, float, float, lua::LuaTable, float, float, float, bool, bool, float);
    void setColliderType(std::string, float);
    void setVisible(std::string, bool);
    void setFilterCategory(std::string, float);
    void setFilterMask(std::string, float);
    void setSensor(std::string, bool);
    void setGravityEnabled(std::string, bool);
    bool isGravityEnabled(std::string);
    void useAsBackgroundMask(std::string);
    int applyImpulse(lua::LuaState* state);
    void applyForceNative(std::string, float, float, float, float);
    void applyTorque(std::string, float);
    void setPosition(std::string, float, float);
    void setRotation(std::string, float);
    void setVelocity(std::string, float, float);
    void setAngularDamping(std::string, float);
    void setAngularVelocity(std::string, float);
    void setLinearDamping(std::string, float);
    void setFriction(std::string, float);
    void setRestitution(std::string, float);
    void setDensity(std::string, float);
    void removeObject(std::string);
    void inheritTeleportation(std::string, lua::LuaTable);
    void setSleeping(std::string, bool);
    void setObjectParameter(std::string, float, float);
    void setScale(std::string, float, float);
    int getScale(lua::LuaState* state);

private:
    GameLua& m_gameLua;
};
