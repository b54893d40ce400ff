#pragma once

#include "engine/gr/Context.h"
#include "pemberlock/online/QuilmCloudManager.h"
#include "pemberlock/online/UnavailableLuaObject.h"

class LuaManager;

// The cross-promotion shelf with no network: the object "Shelf" is not available.
class QuilmShelfLuaObject : public UnavailableLuaObject {
public:
    QuilmShelfLuaObject(gr::Context* context, QuilmCloudManager* cloud, LuaManager* manager, lua::LuaState* state)
        : UnavailableLuaObject(state, "Shelf") {
        (void)context;
        (void)cloud;
        (void)manager;
    }
};
