#pragma once

#include "engine/lua/LuaTable.h"

namespace gr {
class Context;
}

// What the particle system needs of the game: the table its particle
// scripts and menu scale are read from, the rendering context and the
// camera (screen = (world - top-left) * world scale).
class ParticleOwner {
public:
    virtual ~ParticleOwner() = default;
    virtual const lua::LuaTable& getTable() const = 0;
    virtual gr::Context* getContext() const = 0;
    virtual float getTopLeftX() const = 0;
    virtual float getTopLeftY() const = 0;
    virtual float getWorldScale() const = 0;
};
