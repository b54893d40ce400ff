#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/framework/App.h"
#include "engine/gr/Context.h"
#include "engine/lang/Mutex.h"
#include "engine/lang/Ptr.h"
#include "engine/lang/event/Link.h"
#include "engine/pf/Accelerometer.h"
#include "engine/pf/AppSettings.h"
#include "engine/pf/VideoPlayer.h"
#include "engine/pf/VideoPlayerListener.h"
#include "engine/pf/WebViewLuaInterface.h"
#include "engine/lua/LuaObject.h"
#include "pemberlock/core/GameFolders.h"
#include "pemberlock/core/LuaApi.h"
#include "pemberlock/core/NookStoreStatusListener.h"
#include "engine/game/LuaResources.h"
#include "pemberlock/online/OnlineGame.h"
#include "pemberlock/online/QuilmCloudManager.h"
#include "pemberlock/online/ServerTime.h"
#include "pemberlock/physics/GamePhysics.h"
#include "pemberlock/physics/PhysicsUpdate.h"
#include "pemberlock/physics/Trajectories.h"
#include "pemberlock/presentation/ThemeData.h"
#include "pemberlock/rules/GameRules.h"

class AnimationWrapper;
class GameEffectsHost;
class CoordinateTransforms;
class DebugConsole;
class DynamicHandler;
class ResourceDynamicAssets;
class DrawUtils;
class DrawingApi;
class GameZoom;
class FilesApi;
class IapManager;
class JointsApi;
class LevelsApi;
class MaskedImage;
class ObjectsApi;
class Particles;
class PhysicsApi;
class PlatformApi;
class Spotlight;
class TextInput;
class UpdateInputApi;
struct UILine;

// The object through which the game's scripts reach the native game. Its own
// table is the scripts' environment (and the global "gamelua"): the 170
// published functions with our own "printInfo", the seven coordinate
// functions and the shared tables ("settings", "highscores", "bi_data",
// "nuked", "objects", "keyPressed", "keyReleased", "keyHold", ...) are
// globals to the scripts. It owns the game's native services and the physics
// world (GamePhysics) with its fixed-step update.
//
// Main thread only.
class GameLua : public lua::LuaObject,
                public pf::VideoPlayerListener,
                public NookStoreStatusListener,
                public OnlineGame {
public:
    GameLua(framework::App* app, game::LuaResources* luaResources, lua::LuaState* state, gr::Context* context,
            const GameFolders& folders);
    // Calls the scripts' "calculatePlaytime" first (a failure is logged, never
    // thrown), then frees the physics world and the services.
    ~GameLua() override;

    // Saved tables and data files.
    // The saved table N of the app-data folder, decrypted with the save-data
    // key and run as a text-only data chunk. Never throws: a missing file
    // gives an empty table; one that fails to decrypt or to run is moved
    // aside to N.corrupt and logged (its content never is), and one whose
    // chunk raised an error also sets nuked[N] = true and gives what it
    // assigned before the error.
    lua::LuaTable loadAppDataTable(const std::string& fileName);
    // A saved table that is there and does not read: marked so that no save
    // replaces it unseen, set aside as NAME.corrupt when it can be, listed
    // in the scripts' "unreadableSaves".
    void refuseUnreadable(const std::string& fileName, const char* why, bool nuke);
    // Writes the table as Lua text: encrypted into the app-data folder
    // (an atomic save), or plain at the resource path inside the bundle.
    // Failures go to the caller. A saved table the scripts refused after
    // reading it (they set nuked[N] = true: wrong types, NaN) is set aside
    // as N.corrupt before the first save of N replaces it.
    void saveTableFile(const std::string& fileName, const lua::LuaTable& table, bool encrypt);
    // Reads a data file (path relative to the data folder) and runs it into
    // target, or into a new object stored as target[name]; never throws, logs
    // "Unable to load lua file %s" when log is set.
    void loadLuaFileToObject(const std::string& path, lua::LuaTable& target, const std::string& name, bool log,
                             bool check);
    // Runs a data file into a new table stored under tableName, or into the
    // scripts' environment when the name is empty; failures are logged.
    void loadLuaFile(const std::string& path, const std::string& tableName);
    // The start-up script: runs it in the scripts' environment, calls
    // "updateValues" and marks the values as loaded; a failure is logged and
    // leaves them unloaded.
    void updateValues(const std::string& resolvedPath);
    // Loads scriptPath/blocks.lua into "blockTable", keeps it, calls
    // "createStartUpAssets" and limits the audio tracks.
    void createStartUpAssets();

    // Script events and activation.
    void notifyEventManager(const std::string& eventName, const lua::LuaTable& details) override;
    lua::LuaObject& getScriptObject() override { return *this; }
    // A local notification that reached the game (the platform API forwards them).
    void onLocalNotificationReceived(const std::string& eventName);
    void setActive(bool active);
    void onStoreStatusChanged(int) override {}
    void handleOpenUrl(const std::string& url);
    lang::Ptr<QuilmCloudManager> getCloudManager() const { return m_cloudManager; }
    IapManager* getIapManager() const { return m_iapManager.get(); }

    // The frame: mirrors the application's state into the scripts
    // ("g_safeToQuit", screen size, zoom, touches), advances the physics in
    // fixed steps with their hooks and calls the scripts' "update"(dt, dt).
    void update(float dt);
    // The rolling sounds the frame's movement scan gathered: a volume above 0
    // plays its clip (looped, track 2) or sets the playing clip's volume, 0
    // stops it. The gathered volumes are cleared.
    void playRollingSounds();
    // The requested screenshot's path, handed over once, for the frame to
    // write after it is presented.
    bool takeScreenshotRequest(std::string& path);
    // The zoom state the update mirrors into "zooming" and "zoomLevel"
    // (the application's; none until it is given).
    void setZoomSource(const GameZoom* zoom) { m_zoom = zoom; }

    // The physics world, its objects and settings; the fixed-step update;
    // the shots' trajectories.
    GamePhysics& getPhysics() { return *m_physics; }
    PhysicsUpdate& getPhysicsUpdate() { return *m_physicsUpdate; }
    Trajectories& getTrajectories() { return m_trajectories; }
    // The scenery's clock (the theme's drift and wobble): the frames' time
    // since the level started, but for frames it is held in.
    float getGameTimerSeconds() const { return m_gameTimer; }
    // Held, frames do not move it on: a scripted run holds it while it waits
    // for the game, so that the scenery at a step of its script is the same
    // however long the waits before took.
    void holdGameTimer(bool held) { m_gameTimerHeld = held; }
    // A new level: the game timer starts again and the block table the
    // scripts' "blockTable" now holds is the one kept.
    void restartGameTimer() { m_gameTimer = 0; }
    void refreshBlockTable() {
        if (!findTable("blockTable", m_blockTable)) m_blockTable = lua::LuaTable();
    }
    // Damage, portals and bubbles, teleporters, joints and removal.
    GameRules& getRules() { return *m_rules; }
    TeleporterEffects& getTeleporterEffects();

    // Asks for a screenshot into the app-data file of that name after this
    // frame is presented; a name that leaves the app-data folder is refused
    // (logged).
    void requestScreenshot(const std::string& fileName);

    // The game timer.
    void resetTimer();
    int getGameTimer() const;

    // The view: screen = (world - top-left) * world scale.
    float getTopLeftX() const { return m_topLeftX; }
    float getTopLeftY() const { return m_topLeftY; }
    void setTopLeft(float x, float y) {
        m_topLeftX = x;
        m_topLeftY = y;
    }
    float getWorldScale() const { return m_worldScale; }
    void setWorldScale(float scale) { m_worldScale = scale; }
    float getMinimumWorldScale() const { return m_minWorldScale; }
    void setMinimumWorldScale(float scale) { m_minWorldScale = scale; }
    // Level-editor mode, the particle editor switch and whether the menu
    // particles were drawn in this frame.
    bool isEditing() const { return m_editing; }
    void setEditing(bool on) { m_editing = on; }
    bool isParticleEditorActive() const { return m_particleEditorActive; }
    void setParticleEditorActive(bool on) { m_particleEditorActive = on; }
    bool areMenuParticlesDrawn() const { return m_menuParticlesDrawn; }
    void setMenuParticlesDrawn(bool drawn) { m_menuParticlesDrawn = drawn; }
    CoordinateTransforms* getCoordinateTransforms() const { return m_coordinates.get(); }

    uint32_t getBackgroundColour() const { return m_backgroundColour; }
    void setBackgroundColour(uint32_t argb) { m_backgroundColour = argb; }
    bool isSafeToQuit() const { return m_safeToQuit; }
    bool isUpdating() const { return m_updating; }
    // Starts or stops the device's accelerometer and restarts the filtered
    // tilt from 0; while active each update filters the x reading into it.
    void setAccelerometerActive(bool active);
    bool isAccelerometerActive() const { return m_accelerometerActive; }
    float getFilteredAccelerationX() const { return m_accelerometerValue; }
    void setUpdating(bool updating) { m_updating = updating; }
    bool areValuesUpdated() const { return m_valuesUpdated; }
    bool isActive() const override { return m_active; }
    const std::string& getNotificationCallbackName() const { return m_notificationCallbackName; }
    void setNotificationCallbackName(const std::string& name) { m_notificationCallbackName = name; }
    const std::vector<std::string>& getTrailSprites() const {
        return m_trajectories.sprites[m_trajectories.currentTrajectory / 3];
    }

    // A text element of the scripts' user interface at (x, y) screen pixels
    // (UIElementDrawing); line is what a clipped element hands to each of
    // its lines, null at the top level. Errors go to the caller.
    void drawUIElement(const lua::LuaTable& element, float x, float y, float scaleX, float scaleY, float angle,
                       float sizeFactor, const UILine* line = nullptr);
    // The dots and puffs of both recorded shots under the current render
    // state, each sprite's pivot on its point.
    void drawTrajectories();

    framework::App* getApp() const { return m_app; }
    gr::Context* getContext() const override { return m_context; }
    game::Resources* getResources() const override { return m_resources; }
    const std::vector<uint8_t>& getSaveDataKey() const override { return m_saveDataKey; }
    const lua::LuaTable& getBlockTable() const { return m_blockTable; }
    lua::LuaTable& getKeyPressed() { return m_keyPressed; }
    lua::LuaTable& getKeyReleased() { return m_keyReleased; }
    lua::LuaTable& getKeyHold() { return m_keyHold; }
    lua::LuaTable& getCursor() { return m_cursor; }
    ServerTime* getServerTime() const { return m_serverTime.get(); }
    pf::VideoPlayer* getVideoPlayer() const { return m_videoPlayer.get(); }
    Particles* getParticles() const { return m_particles.get(); }
    // The level's theme: none until the scripts first choose one; a new one
    // replaces (and destroys) the old.
    ThemeData* getTheme() const { return m_theme.get(); }
    void setTheme(std::unique_ptr<ThemeData> theme) { m_theme = std::move(theme); }
    // The drawing helpers and the two masked-image batches of the objects.
    DrawUtils* getDrawUtils() const { return m_drawUtils.get(); }
    AnimationWrapper* getAnimationWrapper() const { return m_animationWrapper.get(); }
    MaskedImage* getBackgroundMaskBatch() const { return m_maskedImage.get(); }
    MaskedImage* getTexturedObjectBatch() const { return m_maskedImage2.get(); }
    // The spotlight between enableSpotlight and disableSpotlight, else null.
    Spotlight* getSpotlight() const;
    void setSpotlight(Spotlight* spotlight);
    DebugConsole& getDebugConsole() { return *m_debugConsole; }
    // The scripts' text fields by name.
    std::map<std::string, std::unique_ptr<TextInput>>& getTextInputFields() { return m_textInputFields; }
    // The dynamic asset handler (null until the scripts create it) and what
    // it loads through.
    DynamicHandler* getDynamicHandler() const { return m_dynamicHandler.get(); }
    void setDynamicHandler(std::unique_ptr<ResourceDynamicAssets> assets, std::unique_ptr<DynamicHandler> handler);

    // The published functions in the order they were registered.
    const std::vector<LuaApi::Function>& getPublishedFunctions() const { return m_published; }

    // The table held by a global of the scripts' environment; false when it
    // holds no table.
    bool findTable(const std::string& name, lua::LuaTable& out) const;

private:
    // The world (gravity (0, 20), GameLua's objects table), then the
    // collision rules; destroyed before the services.
    void createPhysicsWorld();
    void fillCollisionMatrix();
    void destroyPhysicsWorld();
    void publish(const std::vector<LuaApi::Function>& functions, int first, int last);
    // Moves N to its corrupt copy's name and logs why; false (logged) when
    // it cannot.
    bool setAside(const std::string& fileName, const char* why);

    gr::Context* m_context;
    framework::App* m_app;
    lang::Ptr<game::LuaResources> m_luaResources;
    game::Resources* m_resources;

    lua::LuaTable m_keyPressed;
    lua::LuaTable m_keyReleased;
    lua::LuaTable m_keyHold;
    lua::LuaTable m_cursor;
    lua::LuaTable m_multitouchSweep;
    lua::LuaTable m_multitouchZoom;

    bool m_screenshotRequested = false;
    std::string m_screenshotPath;
    uint32_t m_backgroundColour = 0xFFFFFFFF;

    lua::LuaTable m_objects;
    lua::LuaTable m_collisionTableA;
    lua::LuaTable m_collisionTableB;
    lua::LuaTable m_blockTable;
    lua::LuaTable m_clippedText;

    float m_topLeftX = 0.0f;
    float m_topLeftY = 0.0f;
    float m_worldScale = 1.0f;
    float m_minWorldScale = 1.0f;
    bool m_editing = false;
    bool m_particleEditorActive = false;
    bool m_menuParticlesDrawn = false;

    std::unique_ptr<MaskedImage> m_maskedImage;
    std::unique_ptr<MaskedImage> m_maskedImage2;
    lang::Ptr<pf::WebViewLuaInterface> m_webView;
    lang::Mutex m_urlMutex;
    lang::Mutex m_secondMutex;
    std::unique_ptr<DrawUtils> m_drawUtils;
    lang::Ptr<Spotlight> m_spotlight;

    std::vector<uint8_t> m_saveDataKey;

    std::unique_ptr<DebugConsole> m_debugConsole;
    std::map<std::string, std::unique_ptr<TextInput>> m_textInputFields;
    std::unique_ptr<ResourceDynamicAssets> m_dynamicAssets;
    std::unique_ptr<DynamicHandler> m_dynamicHandler;
    lang::Ptr<CoordinateTransforms> m_coordinates;
    std::unique_ptr<AnimationWrapper> m_animationWrapper;

    uint64_t m_timerStart = 0;
    bool m_safeToQuit = false;
    bool m_updating = true;
    bool m_valuesUpdated = false;
    bool m_active = false;
    std::string m_notificationCallbackName;

    std::unique_ptr<ObjectsApi> m_objectsApi;
    std::unique_ptr<PhysicsApi> m_physicsApi;
    std::unique_ptr<JointsApi> m_jointsApi;
    std::unique_ptr<UpdateInputApi> m_updateInputApi;
    std::unique_ptr<LevelsApi> m_levelsApi;
    std::unique_ptr<DrawingApi> m_drawingApi;
    std::unique_ptr<PlatformApi> m_platformApi;
    std::unique_ptr<FilesApi> m_filesApi;
    std::vector<LuaApi::Function> m_published;

    lua::LuaTable m_nuked;
    // The saved tables set aside in this session.
    std::set<std::string> m_setAside;
    lang::Ptr<QuilmCloudManager> m_cloudManager;
    lang::Ptr<ServerTime> m_serverTime;
    lang::Ptr<lang::event::Link> m_serverTimeLink;
    std::unique_ptr<Particles> m_particles;
    std::unique_ptr<IapManager> m_iapManager;
    lang::Ptr<pf::VideoPlayer> m_videoPlayer;
    lang::Ptr<pf::AppSettings> m_appSettings;
    Trajectories m_trajectories;
    std::unique_ptr<GamePhysics> m_physics;
    std::unique_ptr<PhysicsUpdate> m_physicsUpdate;
    std::unique_ptr<GameEffectsHost> m_effects;
    std::unique_ptr<GameRules> m_rules;
    const GameZoom* m_zoom = nullptr;
    float m_gameTimer = 0;
    bool m_gameTimerHeld = false;
    lang::Ptr<pf::Accelerometer> m_accelerometer;
    bool m_accelerometerActive = false;
    float m_accelerometerValue = 0.0f;
    std::unique_ptr<ThemeData> m_theme;
};
