/*
 * Loads and saves levels for the scripts and publishes the theme functions. Loading is the long
 * path: it refuses while the physics is busy, resets timing, reloads the block table, clears the
 * old level and then leaves the new level's table in loadedObjects for the scripts. Saving goes
 * the other way, from the scripts' objects table through LevelFiles to a file.
 */
#include "pemberlock/core/api/LevelsApi.h"

#include "pemberlock/core/GameLua.h"
#include "pemberlock/core/LuaApi.h"

#include <exception>
#include <vector>

#include "engine/lang/Log.h"
#include "pemberlock/core/LevelFiles.h"
#include "pemberlock/core/Secrets.h"
#include "pemberlock/presentation/Particles.h"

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

void LevelsApi::createThemeSprite(std::string, std::string, float, float, float, float, float, float, float) {
    notBuiltYet("createThemeSprite");
}

void LevelsApi::removeThemeSprite(std::string, float) {
    notBuiltYet("removeThemeSprite");
}

void LevelsApi::modifyThemeSprite(std::string, float, float, float, float, float, float) {
    notBuiltYet("modifyThemeSprite");
}

void LevelsApi::setThemeRectColour(float, float, float, float, float) {
    notBuiltYet("setThemeRectColour");
}

void LevelsApi::setThemeForegroundOffsetY(float, float) {
    notBuiltYet("setThemeForegroundOffsetY");
}

void LevelsApi::setThemeLayerTintColour(float, float, float, float, float) {
    notBuiltYet("setThemeLayerTintColour");
}

void LevelsApi::setThemeTintColour(float, float, float) {
    notBuiltYet("setThemeTintColour");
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
    // Lowers the flag on each way out of the function, including an exception from the script
    // calls below, which are outside the try. It is declared after the busy check, so a refused
    // load does not touch the flag.
    struct Loading {
        GamePhysics& physics;
        ~Loading() { physics.levelLoading = false; }
    } loading{physics};
    physics.levelLoading = true;
    physics.movingObjects.clear();
    // Starts the new level from zero instead of from what had built up under the old one.
    m_gameLua.getPhysicsUpdate().physicsAccumulator = 0;
    m_gameLua.restartGameTimer();

    // With scriptPath "scripts" this reads "scripts/blocks.lua" into blockTable of the game's own
    // table. An exception here leaves before the old objects are cleared.
    m_gameLua.loadLuaFileToObject(m_gameLua.get<std::string>("scriptPath") + "/blocks.lua", m_gameLua, "blockTable",
                                  true, false);
    m_gameLua.call("loadParticles", false);
    // Has to follow the load above, which is what replaces blockTable.
    m_gameLua.refreshBlockTable();
    GamePhysics::setMaxTranslation(2.0f);

    // From here on the old level is gone, even if reading the new one fails below.
    physics.clearObjects();
    m_gameLua.getRules().clearLevel();
    // There may be no particle system, in which case its limits are skipped.
    if (Particles* particles = m_gameLua.getParticles()) {
        particles->clear();
        particles->setSoftLimit(40, 0.5f);
        particles->setHardLimit(125);
    }
    Trajectories& trajectories = m_gameLua.getTrajectories();
    // Empties the dots and puffs of each trajectory list, so no old flight path shows in the new
    // level.
    for (int i = 0; i < Trajectories::LISTS; ++i) {
        trajectories.dots[i].clear();
        trajectories.puffs[i].clear();
    }

    try {
        // An empty key selects the data file key; otherwise the characters of the text are used as
        // the key bytes unchanged, so 16 characters give 16 bytes.
        const std::vector<uint8_t> bytes = key.empty() ? getDataFileKey() : std::vector<uint8_t>(key.begin(), key.end());
        lua::LuaTable level = LevelFiles::read(m_gameLua.getState(), m_gameLua.getApp(), name, bytes);
        // Reached only when the read succeeded; after a failure loadedObjects keeps its earlier
        // value.
        m_gameLua.set("loadedObjects", level);
    } catch (const std::exception&) {
        // The reason may quote the level's text or name the key: not logged.
        lang::log::write("", __FILE__, "loadLevel", __LINE__, lang::log::LEVEL_WARNING, "Unable to load level.");
    }
}

void LevelsApi::saveLevel(std::string name) {
    lua::LuaTable objects;
    // With no objects table a fresh one stands in, so a level file is still written.
    if (!m_gameLua.findTable("objects", objects)) objects = lua::LuaTable(m_gameLua.getState());
    LevelFiles::write(m_gameLua.getApp(), name, LevelFiles::fromObjects(m_gameLua.getState(), objects));
}

void LevelsApi::removeTemporaryLevel(std::string name) {
    LevelFiles::removeTemporary(m_gameLua.getApp(), name);
}

void LevelsApi::setTheme(std::string) {
    notBuiltYet("setTheme");
}

// Only the first and third numbers are used: (0, 10, 500, 20) sets the limits 0 and 500.
void LevelsApi::setLevelLimits(float left, float, float right, float) {
    m_gameLua.getPhysics().setLevelLimits(left, right);
}
