#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/game/Resources.h"
#include "engine/lua/LuaObject.h"
#include "engine/lua/LuaState.h"
#include "pemberlock/presentation/ParticleData.h"
#include "pemberlock/presentation/ParticleOwner.h"
#include "pemberlock/presentation/ParticleOwnerOf.h"
#include "pemberlock/presentation/ParticleSystemData.h"

namespace gr {
class Context;
}

// The game's sprite particles, published to the scripts as the global
// "particles". Bursts of a named system (read from the owner's
// particleTable.particles and cached) go into one of three lists: in-game,
// menu and level (layers 1 and 2). Bursts that respect the limits are cut
// to softFactor beyond softLimit and never grow a list past hardLimit; no
// burst grows one past MAX_PER_LIST (logged).
// Main thread only.
class Particles : public lua::LuaObject {
public:
    enum List { IN_GAME, MENU, LEVEL };
    // Whatever the limits say (ignored, or set huge), no list holds more: a
    // burst of millions, or of 1/0, would stall the frame for good.
    static constexpr size_t MAX_PER_LIST = 4096;

    Particles(lua::LuaState* state, std::unique_ptr<ParticleOwner> owner, game::Resources* resources);
    // Over the game's Lua API object (or any object with its getters).
    template <class Game>
        requires std::is_base_of_v<lua::LuaTable, Game>
    Particles(lua::LuaState* state, Game* game, game::Resources* resources)
        : Particles(state, std::make_unique<ParticleOwnerOf<Game>>(game), resources) {}
    ~Particles() override;

    // Emitting: count particles (a fraction makes one more) over a width by
    // height area centred on (x, y) and turned by angle, into the menu or the
    // in-game list; the level list gets layer 1 or 2 for the whole burst. The
    // rotated form adds rotation (radians) to each particle's start angle.
    // A system without a table, or without an emitter table, raises the
    // binding's table error.
    void addParticles(const std::string& name, float count, float x, float y, float width, float height,
                      float angle, bool ignoreLimits, bool toMenu);
    void addParticlesRotated(const std::string& name, float count, float x, float y, float width, float height,
                             float angle, bool ignoreLimits, bool toMenu, float rotation);
    void addLevelParticles(const std::string& name, float count, float x, float y, float width, float height,
                           float angle, bool ignoreLimits);

    // Empties all three lists (the limits stay); the named form empties
    // "ingame", "menu" or "level" and ignores other names.
    void clear();
    void clear(const std::string& listName);

    // Ages, moves, scales and animates the menu list (menu true) or the
    // in-game list; the level list on its own. Particles past their lifetime
    // go, and in-game and level ones below the ground line (y > 0).
    void update(float dt, bool menu);
    void updateLevel(float dt);
    // The game update's particle step: with physics on the in-game and level
    // lists; otherwise the menu list, also drawn (from a reset view) unless
    // the scripts drew it this frame.
    void updateFrame(float dt, bool physicsEnabled, bool menuDrawnThisFrame);

    // Drawing through the context's render state, which is given back as it
    // was. The menu list is in screen pixels scaled by the owner's
    // g_menu_particle_scale; the others follow the owner's camera. The level
    // list draws one layer (1 or 2, at that many times the zoom) or, for 0,
    // every layer.
    void draw(gr::Context* context, bool menu);
    void drawLevel(gr::Context* context, int layer);
    // The same on the owner's context.
    void drawLevel(int layer);
    void drawMenu();
    void drawInGame();

    void setSoftLimit(int count, float factor) {
        m_softLimit = count;
        m_softFactor = factor;
    }
    void setHardLimit(int count) { m_hardLimit = count; }
    int getSoftLimit() const { return m_softLimit; }
    float getSoftFactor() const { return m_softFactor; }
    int getHardLimit() const { return m_hardLimit; }

    const std::vector<ParticleData>& getList(List list) const { return listOf(list); }
    // The cached system of that name, or null.
    const ParticleSystemData* findSystem(const std::string& name) const;
    // Sprite names no sprite (or composite) was found for.
    const std::map<std::string, bool>& getMissingSprites() const { return m_missingSprites; }
    void setRandomSeed(uint32_t seed) { m_random.seed(seed); }

private:
    // The script methods.
    void luaAddParticles(std::string name, float count, float x, float y, float width, float height, float angle,
                         bool ignoreLimits, bool toMenu);
    void luaAddLevelParticles(std::string name, float count, float x, float y, float width, float height,
                              float angle, bool ignoreLimits);
    void luaSetSoftLimit(float limit, float factor);
    void luaSetHardLimit(float limit);
    void luaClear(std::string listName);

    void emit(const std::string& name, float count, float x, float y, float width, float height, float angle,
              bool ignoreLimits, List list, int32_t layer, float rotation);
    const ParticleSystemData& systemFor(const std::string& name);
    void updateList(std::vector<ParticleData>& list, float dt, bool removeBelowGround);
    void drawList(gr::Context& context, const std::vector<ParticleData>& list, bool menu, int layer);
    void lookUpSprite(ParticleData& particle);
    // Uniform in [0, 1), and in [low, high].
    float random01();
    float random(float low, float high) { return low + (high - low) * random01(); }
    std::vector<ParticleData>& listOf(List list);
    const std::vector<ParticleData>& listOf(List list) const;

    std::unique_ptr<ParticleOwner> m_owner;
    game::Resources* m_resources;
    std::vector<ParticleData> m_inGame;
    std::vector<ParticleData> m_menu;
    std::vector<ParticleData> m_level;
    std::map<std::string, ParticleSystemData> m_systems;
    float m_softFactor = 0.5f;
    int32_t m_softLimit = 40;
    int32_t m_hardLimit = 125;
    // Per instance: a second particle system must not share or free it.
    std::map<std::string, bool> m_missingSprites;
    std::mt19937 m_random;
};
