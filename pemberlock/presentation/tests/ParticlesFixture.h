#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/game/Resources.h"
#include "engine/game/SpriteSheet.h"
#include "engine/lua/LuaObject.h"
#include "engine/lua/LuaState.h"
#include "pemberlock/presentation/Particles.h"

namespace particletest {

// The game as the particle system sees it: a script table with a context
// and a camera.
class TestOwner : public lua::LuaObject {
public:
    using lua::LuaObject::LuaObject;
    gr::Context* getContext() const { return context; }
    float getTopLeftX() const { return topLeftX; }
    float getTopLeftY() const { return topLeftY; }
    float getWorldScale() const { return worldScale; }

    gr::Context* context = nullptr;
    float topLeftX = 0, topLeftY = 0, worldScale = 1;
};

// A particle system over a fresh interpreter and resources; scripts run in
// the owner's table, where particleTable lives (the globals are its "_G").
class ParticlesTest : public ::testing::Test {
protected:
    void SetUp() override { make(nullptr); }
    void TearDown() override {
        particles.reset();
        owner.reset();
        resources = nullptr;
        state = nullptr;
    }

    void make(gr::Context* context) {
        particles.reset();
        owner.reset();
        resources = nullptr;
        state = new lua::LuaState();
        owner = std::make_unique<TestOwner>(state.get());
        owner->context = context;
        resources = new game::Resources(context);
        particles = std::make_unique<Particles>(state.get(), owner.get(), resources.get());
        particles->setRandomSeed(7);
    }

    void run(const std::string& text) { state->executeBuffer(text.data(), int(text.size()), "test", owner.get()); }

    // Sprites named in names on one sheet without an image (found, drawn as nothing).
    void addSprites(std::initializer_list<const char*> names) {
        lang::Ptr<game::SpriteSheet> sheet(new game::SpriteSheet());
        int x = 0;
        for (const char* name : names) sheet->addSprite(name, x += 4, 0, 4, 4, 2, 2);
        resources->addSpriteSheet("sheet", sheet);
    }

    size_t count(Particles::List list) const { return particles->getList(list).size(); }

    lang::Ptr<lua::LuaState> state;
    std::unique_ptr<TestOwner> owner;
    lang::Ptr<game::Resources> resources;
    std::unique_ptr<Particles> particles;
};

}  // namespace particletest
