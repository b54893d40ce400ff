/*
 * Ties the game's native parts to its Lua state. The constructor builds the helpers, publishes the
 * native functions by number, creates the physics world and fills the globals the scripts expect.
 * Each frame, update refreshes the input and screen globals, steps the physics, runs the scripts
 * and then moves the theme, particles and spotlight. setActive, handleOpenUrl and
 * onLocalNotificationReceived carry events from outside to the online services and the scripts.
 * The physics world, its stepping and its rules are made and destroyed together, in a fixed order.
 */
#include "pemberlock/core/GameLua.h"
#include "pemberlock/core/GameEffectsHost.h"

#include <exception>

#include "engine/audio/AudioOutput.h"
#include "engine/framework/linux/Host.h"
#include "engine/lang/Clock.h"
#include "engine/lang/FrameProfile.h"
#include "engine/lang/Log.h"
#include "pemberlock/core/CoordinateTransforms.h"
#include "pemberlock/core/GameApp.h"
#include "pemberlock/core/Secrets.h"
#include "pemberlock/core/api/DrawingApi.h"
#include "pemberlock/core/api/FilesApi.h"
#include "pemberlock/core/api/JointsApi.h"
#include "pemberlock/core/api/LevelsApi.h"
#include "pemberlock/core/api/ObjectsApi.h"
#include "pemberlock/core/api/PhysicsApi.h"
#include "pemberlock/core/api/PlatformApi.h"
#include "pemberlock/core/api/UpdateInputApi.h"
#include "pemberlock/core/GameZoom.h"
#include "pemberlock/core/TouchTable.h"
#include "engine/pf/DeviceID.h"
#include "engine/pf/InstallationID.h"
#include "engine/pf/LocalNotifications.h"
#include "engine/lang/event/Events.h"
#include "pemberlock/online/AnalyticsService.h"
#include "pemberlock/online/IapManager.h"
#include "pemberlock/presentation/AnimationWrapper.h"
#include "pemberlock/presentation/DebugConsole.h"
#include "pemberlock/presentation/DynamicHandler.h"
#include "pemberlock/presentation/ResourceDynamicAssets.h"
#include "pemberlock/presentation/TextInput.h"
#include "pemberlock/presentation/DrawUtils.h"
#include "pemberlock/presentation/MaskedImage.h"
#include "pemberlock/presentation/Spotlight.h"
#include "pemberlock/presentation/Particles.h"
#include "pemberlock/physics/LuaFields.h"

namespace {

// The last number registered before "iapEnabled" is set, and the one
// registered after everything else; numbers after it are our own additions.
constexpr int LAST_BEFORE_IAP = 129;
constexpr int LAST_FUNCTION = 170;
constexpr int LAST_ADDED = 171;

}  // namespace

// The order of construction matters: the effects host comes before the physics world that receives
// it, the save key before the cloud manager, and the cloud manager before the server time and the
// purchases. luaResources and context may be null; the resources are then null and the screen size
// is 0.
GameLua::GameLua(framework::App* app, game::LuaResources* luaResources, lua::LuaState* state, gr::Context* context,
                 const GameFolders& folders)
    : lua::LuaObject(state),
      m_context(context),
      m_app(app),
      m_luaResources(luaResources),
      m_resources(luaResources ? &luaResources->getResources() : nullptr),
      m_keyPressed(state),
      m_keyReleased(state),
      m_keyHold(state),
      m_cursor(state),
      m_multitouchSweep(state),
      m_multitouchZoom(state),
      m_objects(state),
      m_clippedText(state) {
    // The level's containers and the collision matrix come with the physics.
    m_maskedImage = std::make_unique<MaskedImage>(context);
    m_maskedImage2 = std::make_unique<MaskedImage>(context);
    m_webView = new pf::WebViewLuaInterface(state);
    m_drawUtils = std::make_unique<DrawUtils>(context, m_resources);
    m_effects = std::make_unique<GameEffectsHost>(*this);

    m_saveDataKey = ::getSaveDataKey();

    m_debugConsole = std::make_unique<DebugConsole>(this);
    m_coordinates = new CoordinateTransforms(this);
    m_animationWrapper = std::make_unique<AnimationWrapper>(
        AnimationWrapper::Owner{state, context, app, m_resources, getDataFileKey()});

    {
        lua::LuaTable options(state);
        loadLuaFileToObject(folders.script + "/options.lua", options, "_", true, false);
    }

    m_objectsApi = std::make_unique<ObjectsApi>(*this);
    m_physicsApi = std::make_unique<PhysicsApi>(*this);
    m_jointsApi = std::make_unique<JointsApi>(*this);
    m_updateInputApi = std::make_unique<UpdateInputApi>(*this);
    m_levelsApi = std::make_unique<LevelsApi>(*this);
    m_drawingApi = std::make_unique<DrawingApi>(*this);
    m_platformApi = std::make_unique<PlatformApi>(*this);
    m_filesApi = std::make_unique<FilesApi>(*this);
    // The eight groups describe themselves into one list, because a function's number and not its
    // group decides when it is published: 1 to 129 now, 130 to 169 after "iapEnabled", 170 and 171
    // near the end.
    LuaApi api;
    m_objectsApi->describe(api);
    m_physicsApi->describe(api);
    m_jointsApi->describe(api);
    m_updateInputApi->describe(api);
    m_levelsApi->describe(api);
    m_drawingApi->describe(api);
    m_platformApi->describe(api);
    m_filesApi->describe(api);
    const std::vector<LuaApi::Function> functions = api.sorted();
    publish(functions, 1, LAST_BEFORE_IAP);
    set("iapEnabled", true);
    publish(functions, LAST_BEFORE_IAP + 1, LAST_FUNCTION - 1);

    {
        lang::Ptr<pf::DeviceID> deviceId(new pf::DeviceID());
        set("uniqueDeviceId", deviceId->getDeviceID());
    }
    set("uniqueInstallationId", pf::getInstallationID());
    set("screenWidth", static_cast<float>(context ? context->getWidth() : 0));
    set("screenHeight", static_cast<float>(context ? context->getHeight() : 0));
    set("keyPressed", m_keyPressed);
    set("keyReleased", m_keyReleased);
    set("keyHold", m_keyHold);
    m_cursor.set("x", 0.0f);
    m_cursor.set("y", 0.0f);
    set("cursor", m_cursor);
    set("multitouchSweep", m_multitouchSweep);
    m_multitouchZoom.set("zoomCoolingTime", -1.0f);
    set("multitouchZoom", m_multitouchZoom);
    set("clippedText", m_clippedText);
    set("objects", m_objects);

    createPhysicsWorld();

    m_screenshotRequested = false;
    m_screenshotPath.clear();

    m_nuked = lua::LuaTable(state);
    set("nuked", m_nuked);
    // The saved tables that were there and did not read (set aside, or kept
    // in place and never saved over): file name -> true.
    set("unreadableSaves", lua::LuaTable(state));
    set("highscores", loadAppDataTable("highscores.lua"));
    set("settings", loadAppDataTable("settings.lua"));
    set("bi_data", loadAppDataTable("bi_data.lua"));

    // Writes into m_physics, so it has to follow createPhysicsWorld.
    fillCollisionMatrix();

    const std::string customer = get<std::string>("customerString");
    m_cloudManager = new QuilmCloudManager(this, m_resources, folders.audio, m_saveDataKey, state, customer);

    if (!m_serverTime) {
        // Its first synchronisation waits until the scripts initialise the cloud.
        m_serverTime = new ServerTime(state, m_cloudManager->getCloudConfiguration()->getIdentity());
        // The listener uses this object; the link is kept so that the destructor can end it.
        m_serverTimeLink = lang::event::listen(m_cloudManager->INITIALIZED, [this] { m_serverTime->goOnline(); });
    }

    m_particles = std::make_unique<Particles>(state, this, m_resources);
    m_particles->setSoftLimit(40, 0.5f);
    m_particles->setHardLimit(125);

    m_iapManager = std::make_unique<IapManager>(GameApp::getDeviceFolder(), folders.isHDVersion, state, this,
                                                m_cloudManager.get());

    m_videoPlayer = new pf::VideoPlayer(1);
    m_videoPlayer->addListener(this);
    m_appSettings = new pf::AppSettings();

    // Dividing by 3 picks the sprite set as GameDrawing::drawTrajectories does. The first three
    // names are cycled for the dots and the fourth draws the puffs.
    m_trajectories.sprites[m_trajectories.currentTrajectory / 3] = {"TRAIL_WHITE_1", "TRAIL_WHITE_2", "TRAIL_WHITE_3",
                                                                    "PROJECTILE_SPECIAL"};

    m_accelerometer = new pf::Accelerometer();
    m_accelerometerActive = false;
    m_accelerometerValue = 0.0f;

    // The last functions are published once the members made above exist.
    publish(functions, LAST_FUNCTION, LAST_ADDED);

    set("imagePath", folders.image);
    set("fontPath", folders.font);
    set("audioPath", folders.audio);
    set("localizationPath", folders.localization);
    set("levelPath", folders.level);
    set("scriptPath", folders.script);
    set("commonScriptPath", folders.commonScript);
    set("deviceModel", folders.device);
    set("isHDVersion", folders.isHDVersion);
}

GameLua::~GameLua() {
    // A script failure here must not leave a destructor: it is logged.
    try {
        // Runs first, while the physics world and the services are still there for the script.
        call("calculatePlaytime");
    } catch (const std::exception& e) {
        lang::log::write("", __FILE__, __func__, __LINE__, lang::log::LEVEL_ERROR,
                         "calculatePlaytime failed: %s", e.what());
    }
    // Done by hand, so the world goes while the effects host, object tables and trajectories it
    // was given are still alive.
    destroyPhysicsWorld();
    if (m_videoPlayer) m_videoPlayer->removeListener(this);
    // Ends the INITIALIZED listener, whose callback refers to this object.
    m_serverTimeLink = nullptr;
}

void GameLua::setDynamicHandler(std::unique_ptr<ResourceDynamicAssets> assets,
                                std::unique_ptr<DynamicHandler> handler) {
    // The old handler is destroyed before the old assets, in case it still refers to them.
    m_dynamicHandler = std::move(handler);
    m_dynamicAssets = std::move(assets);
}

// Both ends of the range count. The published functions are also kept in m_published.
void GameLua::publish(const std::vector<LuaApi::Function>& functions, int first, int last) {
    for (const LuaApi::Function& f : functions) {
        if (f.number < first || f.number > last) continue;
        f.publish(*this);
        m_published.push_back(f);
    }
}

// Looks the name up raw in this object's own table, so no metamethod runs and a missing name is no
// error. out changes only when the result is true.
bool GameLua::findTable(const std::string& name, lua::LuaTable& out) const {
    lua::LuaState* s = getState();
    lua_State* L = s->getInterpreter();
    lua::LuaStackGuard guard(L);
    lua::LuaState::pushTable(L, this);
    lua_pushlstring(L, name.data(), name.size());
    s->rawGet(-2);
    if (lua_type(L, -1) != LUA_TTABLE) return false;
    // Takes its own hold on the table before the guard clears the stack.
    out = lua::LuaTable(s, -1);
    return true;
}

void GameLua::setAccelerometerActive(bool active) {
    if (active)
        m_accelerometer->start();
    else
        m_accelerometer->stop();
    m_accelerometerActive = active;
    // Starts the smoothing in update from rest, without the tilt of an earlier use.
    m_accelerometerValue = 0.0f;
}

void GameLua::resetTimer() {
    m_timerStart = lang::currentTimeMillis();
}

int GameLua::getGameTimer() const {
    const int64_t elapsed = static_cast<int64_t>(lang::currentTimeMillis() - m_timerStart);
    // Rounds to the nearest second: 1499 ms gives 1 and 1500 ms gives 2.
    return static_cast<int>((elapsed + 500) / 1000);
}

void GameLua::notifyEventManager(const std::string& eventName, const lua::LuaTable& details) {
    // The online services call this from their results, in a later frame:
    // a script error there would end the game, so it is logged with the
    // event's name and the game goes on.
    try {
        call("notifyEventManager", eventName, details);
    } catch (const std::exception& e) {
        lang::log::write("", __FILE__, "notifyEventManager", __LINE__, lang::log::LEVEL_ERROR,
                         "notifyEventManager %s failed: %s", eventName.c_str(), e.what());
    }
}

void GameLua::onLocalNotificationReceived(const std::string& eventName) {
    // The service is held weakly, so lock gives null when it is gone, and the session start is
    // then left out.
    if (std::shared_ptr<AnalyticsService> analytics =
            m_cloudManager ? m_cloudManager->getService<AnalyticsService>().lock() : nullptr)
        analytics->startSession();
    lua::LuaTable details(getState());
    details.set("type", eventName);
    details.set("textString", "");
    notifyEventManager("EID_ANALYTICS_PUSH_NOTIFICATION_WORKED", details);
    // Without a registered callback name only the event above is sent.
    if (!m_notificationCallbackName.empty()) {
        // Has its own catch, so a failing callback does not reach whoever delivered the
        // notification.
        try {
            call(m_notificationCallbackName.c_str(), eventName);
        } catch (const std::exception& e) {
            lang::log::write("", __FILE__, "onLocalNotificationReceived", __LINE__, lang::log::LEVEL_ERROR,
                             "%s failed: %s", m_notificationCallbackName.c_str(), e.what());
        }
    }
}

void GameLua::setActive(bool active) {
    m_active = active;
    std::shared_ptr<AnalyticsService> analytics;
    if (m_cloudManager) analytics = m_cloudManager->getService<AnalyticsService>().lock();
    if (active) {
        if (analytics) analytics->startSession();
        const lua::LuaFunction fetched = get<lua::LuaFunction>("onServerTimeFetched");
        if (m_serverTime) m_serverTime->synchronizeServerTime(fetched);
    }
    // Until this flag is set the scripts get neither hook, and pending notifications are left
    // alone.
    if (m_valuesUpdated) {
        // A missing key counts as allowed. One stored false is enough to cancel: with
        // "notifications" absent and "gamenotifications" false, all notifications are removed.
        bool cancel = m_appSettings->hasKey("notifications") && !m_appSettings->getBool("notifications");
        if (!cancel) cancel = m_appSettings->hasKey("gamenotifications") && !m_appSettings->getBool("gamenotifications");
        if (cancel) pf::LocalNotifications::removeAllNotifications();
        // Coming back while an online service is busy still calls gamePaused, not gameResumed.
        if (!active || (m_cloudManager && m_cloudManager->isAnyServiceBusy()))
            call("gamePaused");
        else
            call("gameResumed");
    }
    // Ended last, so the session is still open while the gamePaused hook runs.
    if (!active && analytics) analytics->endSession();
}

void GameLua::handleOpenUrl(const std::string& url) {
    if (m_cloudManager && m_context)
        m_cloudManager->handleOpenUrl(url, m_context->getWidth(), m_context->getHeight());
}

TeleporterEffects& GameLua::getTeleporterEffects() {
    return *m_effects;
}

// When a world already exists, destroyPhysicsWorld has to come first: replacing m_physics here
// would free the old world while m_physicsUpdate and m_rules are still built on it.
void GameLua::createPhysicsWorld() {
    // Contact handlers (damage, portals, bubbles) come with the game's rules;
    // sprites, sounds and bursts of the objects come from the effects host.
    m_physics = std::make_unique<GamePhysics>(this, m_objects, m_effects.get(), nullptr);
    // The engine's translation limit is one for the process: a new world starts from the default.
    GamePhysics::setMaxTranslation(2.0f);
    m_physicsUpdate = std::make_unique<PhysicsUpdate>(*m_physics, m_trajectories);
    // A frame's steps end early once the process is told to end.
    m_physicsUpdate->stopRequested = [] { return framework::Host::isTerminationSignalled(); };
    m_rules = std::make_unique<GameRules>(*m_physics, *m_physicsUpdate, m_effects.get());
}

void GameLua::fillCollisionMatrix() { m_physics->matrix.init(); }

// The reverse of the order of creation, as the rules use the stepping and both use the world.
void GameLua::destroyPhysicsWorld() {
    m_rules.reset();
    m_physicsUpdate.reset();
    m_physics.reset();
}

// Hands each request out once, since asking lowers the flag. path is untouched when there is none.
bool GameLua::takeScreenshotRequest(std::string& path) {
    if (!m_screenshotRequested) return false;
    m_screenshotRequested = false;
    path = m_screenshotPath;
    return true;
}

void GameLua::update(float dt) {
    // Audio that focus left off (switched off then) starts once the
    // scripts switch it on while the game has focus.
    auto* game = dynamic_cast<GameApp*>(m_app);
    lua::LuaTable settings;
    // findTable raises nothing, so missing settings simply leave the audio off.
    if (game && game->getHasFocus() && m_resources && findTable("settings", settings) &&
        LuaFields::boolean(settings, "audioEnabled").value_or(false)) {
        audio::AudioOutput* output = m_resources->getAudioOutput();
        if (output && !output->isStarted()) m_resources->startAudioOutput();
    }
    m_safeToQuit = get<bool>("g_safeToQuit");
    if (m_context) {
        set("g_updatedScreenWidth", static_cast<float>(m_context->getWidth()));
        set("g_updatedScreenHeight", static_cast<float>(m_context->getHeight()));
    }
    if (m_zoom) {
        set("zooming", m_zoom->zooming);
        // zoomLevel follows at half the change: a zoom going from 1.0 to 1.4 adds 0.2.
        if (m_zoom->zoom != m_zoom->previousZoom) {
            set("zoomLevel", get<float>("zoomLevel") + (m_zoom->zoom - m_zoom->previousZoom) * 0.5f);
        }
    }
    // Cleared before the scripts run; whatever it holds after their update is passed to the
    // particles below.
    m_menuParticlesDrawn = false;
    if (m_app) TouchTable::write(*this, m_app->getTouches());
    if (m_accelerometerActive)
        m_accelerometerValue =
            0.8f * m_accelerometerValue + static_cast<float>(0.2 * m_accelerometer->getAcceleration().x);
    if (!m_gameTimerHeld) m_gameTimer += dt;
    // Stepped before the scripts' update, so they work with this frame's positions.
    lang::FrameProfile::timed(lang::FrameProfile::PHYSICS, [&] { m_physicsUpdate->advance(dt); });
    // Has to follow advance, which fills the volumes it uses.
    playRollingSounds();
    m_platformApi->deliverUrlResponses();
    lang::FrameProfile::timed(lang::FrameProfile::SCRIPTS, [&] { call("update", dt, dt); });
    // Checked after the scripts' update, so a change they make to the physics switch or its scale
    // counts in this same frame.
    if (m_physics->physicsEnabled && m_theme && m_context)
        m_theme->moveSprites(dt, m_physics->physicsSimulationScale, m_worldScale, float(m_context->getWidth()));
    m_particles->updateFrame(dt, m_physics->physicsEnabled, m_menuParticlesDrawn);
    if (m_spotlight) m_spotlight->update(static_cast<float>(dt));
}

void GameLua::playRollingSounds() {
    std::map<std::string, float>& volumes = m_physicsUpdate->rollingSoundVolumes;
    // Without an output (audio never started) there is nothing to play or stop.
    audio::AudioOutput* output = m_resources ? m_resources->getAudioOutput() : nullptr;
    if (output) {
        for (const auto& [name, volume] : volumes) {
            if (name.empty()) continue;
            // A name the resources do not know plays and stops nothing.
            audio::AudioClip* clip = m_resources->findAudioClip(name);
            if (!clip) continue;
            // Zero, negative and NaN volumes stop the clip. A positive one adjusts a clip that is
            // already playing and starts it only when it is silent, so a long roll is not started
            // anew each frame.
            if (!(volume > 0))
                output->stop(clip);
            else if (output->isPlaying(clip))
                output->setVolume(clip, volume);
            else
                m_resources->playAudio(name, volume, true, 2);
        }
    }
    // Emptied even without an output, so old volumes are not played once audio starts.
    volumes.clear();
}

Spotlight* GameLua::getSpotlight() const {
    return m_spotlight.get();
}

// Null is allowed and ends the spotlight's updates, since update checks for it.
void GameLua::setSpotlight(Spotlight* spotlight) {
    m_spotlight = spotlight;
}
