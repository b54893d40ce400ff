#pragma once

#include "pemberlock/presentation/ParticleOwner.h"

// The owner interface over any game object that is a script table and has
// the context and camera getters (the game's Lua API object, test owners).
template <class Game>
class ParticleOwnerOf final : public ParticleOwner {
public:
    explicit ParticleOwnerOf(Game* game) : m_game(game) {}
    const lua::LuaTable& getTable() const override { return *m_game; }
    gr::Context* getContext() const override { return m_game->getContext(); }
    float getTopLeftX() const override { return m_game->getTopLeftX(); }
    float getTopLeftY() const override { return m_game->getTopLeftY(); }
    float getWorldScale() const override { return m_game->getWorldScale(); }

private:
    Game* m_game;
};
