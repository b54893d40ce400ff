#pragma once

#include <string>
#include <vector>

#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"
#include "engine/lua/LuaState.h"
#include "engine/game/Resources.h"

class GameLua;

// The cloud manager with no network: it answers that no service is
// available, so the game runs alone until the cloud client lands. It keeps
// nothing of the save-data key it is given.
class QuilmCloudManager : public lang::Object {
public:
    QuilmCloudManager(GameLua* gameLua, game::Resources* resources, const std::string& audioFolder,
                      const std::vector<uint8_t>& saveDataKey, lua::LuaState* state, const std::string& customer);

    // The service of type T, or an empty pointer: none exists here.
    template <class T>
    lang::Ptr<T> getService() const {
        return lang::Ptr<T>();
    }
    bool isAnyServiceBusy() const { return false; }
    bool isAvailable() const { return false; }
    // Opened URLs go nowhere without a cloud client.
    void handleOpenUrl(const std::string& url, int width, int height);

    const std::string& getCustomerString() const { return m_customer; }

private:
    std::string m_customer;
};
