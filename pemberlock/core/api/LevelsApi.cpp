#include "pemberlock/core/api/LevelsApi.h"

#include "pemberlock/core/GameLua.h"
#include "pemberlock/core/LuaApi.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <vector>

#include "engine/lang/Log.h"
#include "pemberlock/core/LevelFiles.h"
#include "pemberlock/core/Secrets.h"
#include "pemberlock/presentation/Particles.h"
#include "pemberlock/presentation/ThemeField.h"

void LevelsApi::describe(LuaApi& api) {
    api.add(27, "createThemeSprite", this, &LevelsApi::createThemeSprite);
    api.add(28, "removeThemeSprite", this, &LevelsApi::removeThemeSprite);
    api.add(29, "modifyThemeSprite", this, &LevelsApi::modifyThemeSprite);
    api.add(30, "setThemeRectColour", this, &LevelsApi::setThemeRectColour);
    api.add(31, "setThemeForegroundOffsetY", this, &LevelsApi::setThemeForegroundOffsetY);
    api.add(32, "setThemeLayerTintColour", this, &LevelsApi::setThemeLayerTintColour);
    api.add(33, "setThemeTintColour", this, &LevelsApi::setThemeTintColour);
    api.add(64, "loadLevel", this, &LevelsApi::loadLevel);
    api.add(65, "saveLevel", this, &LevelsApi::saveLevel);
    api.add(66, "removeTemporaryLevel", this, &LevelsApi::removeTemporaryLevel);
    api.add(81, "setTheme", this, &LevelsApi::setTheme);
    api.add(105, "setLevelLimits", this, &LevelsApi::setLevelLimits);
}

namespace {

// The theme functions expect a current theme and a layer that exists; other
// calls are refused with a warning, so a script slip cannot write out of bounds.
ThemeData* currentTheme(GameLua& gameLua, const char* function) {
    ThemeData* theme = gameLua.getTheme();
    if (!theme)
        lang::log::write("", __FILE__, function, __LINE__, lang::log::LEVEL_WARNING, "%s: no theme is set", function);
    return theme;
}

ThemeLayerData* refusedLayer(const char* function, float layer) {
    lang::log::write("", __FILE__, function, __LINE__, lang::log::LEVEL_WARNING, "%s: no theme layer %g", function,
                     static_cast<double>(layer));
    return nullptr;
}

ThemeLayerData* spriteLayer(GameLua& gameLua, const char* function, float layer) {
    ThemeData* theme = currentTheme(gameLua, function);
    if (!theme) return nullptr;
    ThemeLayerData* found = theme->spriteLayer(layer);
    return found ? found : refusedLayer(function, layer);
}

ThemeLayerData* backgroundLayer(GameLua& gameLua, const char* function, float layer) {
    ThemeData* theme = currentTheme(gameLua, function);
    if (!theme) return nullptr;
    ThemeLayerData* found = theme->backgroundLayer(layer);
    return found ? found : refusedLayer(function, layer);
}

std::vector<ThemeSpriteData>::iterator firstNamed(ThemeLayerData& layer, const std::string& name) {
    return std::find_if(layer.themeSprites.begin(), layer.themeSprites.end(),
                        [&](const ThemeSpriteData& sprite) { return sprite.name == name; });
}

void setColourBytes(ThemeLayerData& layer, float r, float g, float b, float a) {
    layer.r = ThemeField::lowByte(r);
    layer.g = ThemeField::lowByte(g);
    layer.b = ThemeField::lowByte(b);
    layer.a = ThemeField::lowByte(a);
}

}  // namespace

void LevelsApi::createThemeSprite(std::string name, std::string spriteName, float x, float y, float speed,
                                  float scaleX, float scaleY, float angle, float layer) {
    ThemeLayerData* target = spriteLayer(m_gameLua, "createThemeSprite", layer);
    if (!target) return;
    ThemeSpriteData sprite;
    game::Resources* resources = m_gameLua.getResources();
    sprite.sprite = resources ? resources->getSprite(spriteName) : nullptr;
    sprite.x = x;
    sprite.y = y;
    sprite.speed = speed;
    sprite.scaleX = scaleX;
    sprite.scaleY = scaleY;
    sprite.angle = angle;
    sprite.name = std::move(name);
    target->themeSprites.push_back(std::move(sprite));
}

void LevelsApi::removeThemeSprite(std::string name, float layer) {
    ThemeLayerData* target = spriteLayer(m_gameLua, "removeThemeSprite", layer);
    if (!target) return;
    auto it = firstNamed(*target, name);
    if (it != target->themeSprites.end()) target->themeSprites.erase(it);
}

void LevelsApi::modifyThemeSprite(std::string name, float x, float y, float scaleX, float scaleY, float angle,
                                  float layer) {
    ThemeLayerData* target = spriteLayer(m_gameLua, "modifyThemeSprite", layer);
    if (!target) return;
    auto it = firstNamed(*target, name);
    if (it == target->themeSprites.end()) return;
    it->x = x;
    it->y = y;
    it->scaleX = scaleX;
    it->scaleY = scaleY;
    it->angle = angle;
}

void LevelsApi::setThemeRectColour(float layer, float r, float g, float b, float a) {
    if (ThemeLayerData* target = backgroundLayer(m_gameLua, "setThemeRectColour", layer))
        setColourBytes(*target, r, g, b, a);
}

void LevelsApi::setThemeForegroundOffsetY(float layer, float offset) {
    ThemeData* theme = currentTheme(m_gameLua, "setThemeForegroundOffsetY");
    if (!theme) return;
    if (ThemeLayerData* target = theme->foregroundLayer(layer))
        target->foregroundOffsetY = offset;
    else
        refusedLayer("setThemeForegroundOffsetY", layer);
}

void LevelsApi::setThemeLayerTintColour(float layer, float r, float g, float b, float a) {
    if (ThemeLayerData* target = backgroundLayer(m_gameLua, "setThemeLayerTintColour", layer)) {
        setColourBytes(*target, r, g, b, a);
        target->hasTint = true;
    }
}

void LevelsApi::setThemeTintColour(float r, float g, float b) {
    ThemeData* theme = currentTheme(m_gameLua, "setThemeTintColour");
    if (!theme) return;
    // Whole numbers; a negative (or NaN) channel counts as 0.
    auto channel = [](float v) { return v >= 1.0f ? std::trunc(v) : 0.0f; };
    theme->backgroundTint = {channel(r), channel(g), channel(b)};
}

void LevelsApi::loadLevel(std::string name, std::string key) {
    GamePhysics& physics = m_gameLua.getPhysics();
    // Bodies cannot be destroyed while the world steps, nor objects deleted
    // under a walk over them: the old level stays.
    if (physics.isLocked() || physics.isWalkingObjects()) {
        lang::log::write("", __FILE__, "loadLevel", __LINE__, lang::log::LEVEL_WARNING,
                         "Unable to load level. (%s is asked for while the physics world is busy)", name.c_str());
        return;
    }
    struct Loading {
        GamePhysics& physics;
        ~Loading() { physics.levelLoading = false; }
    } loading{physics};
    physics.levelLoading = true;
    physics.movingObjects.clear();
    m_gameLua.getPhysicsUpdate().physicsAccumulator = 0;
    m_gameLua.restartGameTimer();

    m_gameLua.loadLuaFileToObject(m_gameLua.get<std::string>("scriptPath") + "/blocks.lua", m_gameLua, "blockTable",
                                  true, false);
    m_gameLua.call("loadParticles", false);
    m_gameLua.refreshBlockTable();
    GamePhysics::setMaxTranslation(2.0f);

    physics.clearObjects();
    m_gameLua.getRules().clearLevel();
    if (Particles* particles = m_gameLua.getParticles()) {
        particles->clear();
        particles->setSoftLimit(40, 0.5f);
        particles->setHardLimit(125);
    }
    Trajectories& trajectories = m_gameLua.getTrajectories();
    for (int i = 0; i < Trajectories::LISTS; ++i) {
        trajectories.dots[i].clear();
        trajectories.puffs[i].clear();
    }

    try {
        const std::vector<uint8_t> bytes = key.empty() ? getDataFileKey() : std::vector<uint8_t>(key.begin(), key.end());
        lua::LuaTable level = LevelFiles::read(m_gameLua.getState(), m_gameLua.getApp(), name, bytes);
        m_gameLua.set("loadedObjects", level);
    } catch (const std::exception&) {
        // The reason may quote the level's text or name the key: not logged.
        lang::log::write("", __FILE__, "loadLevel", __LINE__, lang::log::LEVEL_WARNING, "Unable to load level.");
    }
}

void LevelsApi::saveLevel(std::string name) {
    lua::LuaTable objects;
    if (!m_gameLua.findTable("objects", objects)) objects = lua::LuaTable(m_gameLua.getState());
    LevelFiles::write(m_gameLua.getApp(), name, LevelFiles::fromObjects(m_gameLua.getState(), objects));
}

void LevelsApi::removeTemporaryLevel(std::string name) {
    LevelFiles::removeTemporary(m_gameLua.getApp(), name);
}

void LevelsApi::setTheme(std::string name) {
    lua::LuaTable blocks;
    if (!m_gameLua.findTable("blockTable", blocks)) {
        m_gameLua.loadLuaFileToObject(m_gameLua.get<std::string>("scriptPath") + "/blocks.lua", m_gameLua,
                                      "blockTable", true, false);
        blocks = m_gameLua.get<lua::LuaTable>("blockTable");
    }
    const lua::LuaTable table = blocks.get<lua::LuaTable>("themes").get<lua::LuaTable>(name);
    // Built whole before the old theme goes: a bad table keeps the current one.
    auto theme = std::make_unique<ThemeData>(table, m_gameLua.getResources());
    m_gameLua.setTheme(std::move(theme));
}

void LevelsApi::setLevelLimits(float left, float, float right, float) {
    m_gameLua.getPhysics().setLevelLimits(left, right);
}
