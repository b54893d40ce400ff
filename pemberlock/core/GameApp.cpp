/*
 * Builds the running game around one Lua state and passes frames, touches, keys and focus changes
 * between the host, the scripts and the cloud's key window. The folder names set by configure feed
 * the constructor, which makes the objects in dependency order; the destructor undoes this by
 * hand. Input handlers mostly record state, as key flags, cursor fields or zoom, and the next
 * update hands it to the scripts, runs the game, draws the key window over it and presents.
 * Touches go either to the key window or to the game, decided when the touch begins. Sound
 * settings live in the scripts' "settings" table, which is read at start-up and on focus and
 * written by the volume keys.
 */
#include "pemberlock/core/GameApp.h"

#include <algorithm>
#include <exception>
#include <map>
#include <vector>

#include "cloud/loginui/HalvernLoginInterface.h"
#include "cloud/loginui/KeyWindow.h"
#include "cloud/loginui/MoviePlayerView.h"
#include "cloud/loginui/PageView.h"
#include "cloud/loginui/Screen.h"
#include "cloud/loginui/Window.h"
#include "engine/framework/OSInterface.h"
#include "engine/gr/Image.h"
#include "engine/gr/SceneScope.h"
#include "engine/io/PathName.h"
#include "engine/io/SchemeRegistry.h"
#include "engine/io/URI.h"
#include "engine/lang/FrameProfile.h"
#include "engine/lang/Log.h"
#include "engine/pf/DeviceInfo.h"
#include "engine/pf/Launcher.h"
#include "engine/pf/linux/DesktopGameCenterPresenter.h"
#include "engine/pf/webview/WpePageBackend.h"
#include "pemberlock/core/DataFiles.h"
#include "pemberlock/core/GameCenterBridge.h"
#include "pemberlock/core/GameLua.h"
#include "pemberlock/core/LuaManager.h"
#include "pemberlock/core/Secrets.h"
#include "pemberlock/core/TouchTable.h"
#include "pemberlock/online/AgeGenderSystem.h"
#include "pemberlock/online/AssetDownloader.h"
#include "pemberlock/online/GameCenter.h"
#include "pemberlock/online/GameCenterScreens.h"
#include "pemberlock/online/LuaGetTimeStamp.h"
#include "pemberlock/online/QuilmShelfLuaObject.h"
#include "pemberlock/physics/LuaFields.h"
#include "pemberlock/presentation/UniformBSplineManager.h"

std::string GameApp::dataFolder;
std::string GameApp::imageFolder;
std::string GameApp::fontFolder;
std::string GameApp::audioFolder;
std::string GameApp::localizationFolder;
std::string GameApp::levelFolder;
std::string GameApp::scriptFolder;
std::string GameApp::commonScriptFolder;
std::string GameApp::shaderFolder;
std::string GameApp::deviceFolder;

namespace {

// The value under key of the scripts' table "settings", when that is a
// table and the value has the Lua type wanted.
bool readSetting(GameLua& gameLua, const char* key, int type, lua::LuaTable& settings) {
    // On success the caller's settings holds the table, so the value can be read from it with get.
    // It may also be filled when the result is false, because the type is checked afterwards.
    if (!gameLua.findTable("settings", settings)) return false;
    lua_State* L = settings.getState()->getInterpreter();
    // The table and the value pushed below are not popped by hand; the guard restores the stack on
    // return.
    lua::LuaStackGuard guard(L);
    settings.push();
    lua_pushstring(L, key);
    lua_rawget(L, -2);
    // lua_type compares the actual type with no conversion: a volume stored as the string "0.5"
    // does not pass for LUA_TNUMBER, and a missing key gives nil and so false.
    return lua_type(L, -1) == type;
}

}  // namespace

void GameApp::configure(framework::App::Configuration& config) {
    // Must run before an application is constructed, since the constructor builds its paths from
    // these names.
    dataFolder = "data";
    imageFolder = "images";
    fontFolder = "fonts";
    audioFolder = "audio";
    localizationFolder = "localization";
    levelFolder = "levels";
    scriptFolder = "scripts";
    commonScriptFolder = "scripts_common";
    shaderFolder = "shaders";
    deviceFolder = "ipad";
    config.name = "Pemberlock";
    config.fullscreen = true;
    config.renderer.push_back(gr::Context::PLATFORM_GLES2);
    config.autoOrientations.push_back(gr::Context::ORIENTATION_LANDSCAPE_RIGHT);
    config.autoOrientations.push_back(gr::Context::ORIENTATION_LANDSCAPE_LEFT);
}

std::string GameApp::getDeviceFolder() {
    // Gives "ipad" between configure and the end of the constructor's folder clearing, and an
    // empty string after that.
    return deviceFolder;
}

GameApp::GameApp(gr::Context* ctx, framework::OSInterface* os) : framework::App(os, ""), context(ctx) {
    zoomState.zoom = 1.0f;
    zoomState.zooming = false;
    zoomState.previousZoom = 1.0f;
    hasFocus = false;

    // Before anything that may open a cloud view (the start-up scripts, the online services).
    keyWindow = std::make_shared<qcs::ui::Window>(qcs::ui::Rect{0, 0, 0, 0});
    // The window was made with zero size; this gives it the context's size before anything can lay
    // out a view in it.
    fitKeyWindow();
    qcs::ui::KeyWindow::set(keyWindow);
    // The account's login screens (sign-in, registration, the password
    // request) open in the same window, over the game.
    qcs::HalvernLoginInterface::setWindow(keyWindow);
    qcs::HalvernLoginInterface::install();

    luaState = new lua::LuaState();

    // The engine's analytics back end starts its session as it is made.
    flurry = new flurry::Flurry(getAnalyticsKey());
    // Takes plain pointers to the Lua state and to flurry, so both are made first, and the
    // destructor lets go of this object before either of them.
    flurryLua = new flurry::FlurryLuaInterface(luaState.get(), flurry.get());

    luaResources = new game::LuaResources(luaState.get(), context);
    // The rater is given a pointer into luaResources, which is why the destructor calls
    // appRater.release() before dropping luaResources.
    appRater.setResources(&luaResources->getResources());
    // The scripts' "res.openURL" goes through the launcher's URL checks.
    luaResources->setUrlOpener([](const std::string& url) {
        lang::Ptr<pf::Launcher> launcher(new pf::Launcher());
        return launcher->openURL(url);
    });
    try {
        // A failure here leaves start-up running. Later code allows for it: update and focus test
        // getAudioOutput() before they read the volume or start the output.
        luaResources->getResources().createAudioOutput(audio::AudioConfiguration(2, 16, 44100));
    } catch (const std::exception& e) {
        // The game runs silent on a machine with no audio device.
        lang::log::write("", __FILE__, __func__, __LINE__, lang::log::LEVEL_WARNING, "No audio output: %s",
                         e.what());
    }

    syslog = std::make_unique<Syslog>();

    setDataPath(dataFolder);

    // The shaders lie in a folder per platform, below the shader folder. This has to be set before
    // the effects are loaded further down, as their paths start from getShaderPath().
    context->setShaderPath(
        io::PathName(getResourcePath(shaderFolder), context->getPlatformName()).toString());

    luaResources->getResources().setPath(getResourcePath(""));

    // The folder statics are emptied later in this constructor, so GameLua gets its names here in
    // one bundle.
    GameFolders folders;
    folders.image = imageFolder;
    folders.font = fontFolder;
    folders.audio = audioFolder;
    folders.localization = localizationFolder;
    folders.level = levelFolder;
    folders.script = scriptFolder;
    folders.commonScript = commonScriptFolder;
    folders.device = deviceFolder;
    folders.isHDVersion = false;
    gameLua = new GameLua(this, luaResources.get(), luaState.get(), context, folders);

    gameLua->resetTimer();

    gameLua->loadLuaFile(scriptFolder + "/starLimits.lua", "starTable");
    gameLua->loadLuaFile(scriptFolder + "/ipad-free/leaderboards.lua", "leaderboards");
    gameLua->loadLuaFile(scriptFolder + "/ipad-free/achievements.lua", "");

    gameLua->updateValues(getResourcePath(commonScriptFolder + "/gamelogic.lua"));

    // The cast picks the LuaTable side of GameLua, so that set receives a table and not the
    // derived type.
    luaState->getGlobals()->set("gamelua", static_cast<const lua::LuaTable&>(*gameLua));

    // The objects made below take this manager as a plain pointer. It therefore comes before them
    // here and is reset after them in the destructor.
    luaManager = std::make_unique<LuaManager>(luaState.get(),
                                              std::vector<std::string>{scriptFolder, commonScriptFolder});

    timeStamp = std::make_unique<LuaGetTimeStamp>(luaManager.get(), luaState.get());
    splineManager = std::make_unique<UniformBSplineManager>(luaManager.get(), luaState.get(), context);
    ageGender = std::make_unique<AgeGenderSystem>(luaManager.get(), luaState.get());
    shelf = std::make_unique<QuilmShelfLuaObject>(lang::Ptr<gr::Context>(context), gameLua->getCloudManager(),
                                                  luaManager.get(), luaState.get());

    // The downloader reads files through two callbacks, the first for the bundle and the second
    // for the app's data. It also takes dataFolder, so it has to be made before the folders are
    // cleared.
    assetDownloader = new AssetDownloader(
        luaState.get(), gameLua.get(), dataFolder, gameLua->getCloudManager(),
        [](const std::string& path) { return readBundleFile(path, true, true); },
        [](const std::string& path) { return readAppDataFile(path, true, true); });

    io::mount(io::URI("bundle:///" + dataFolder + "/levels/"), "/levels/");
    io::mount(io::URI("bundle:///" + dataFolder + "/vehicles/"), "/vehicles/");

    // Everything that needs a folder name must stand above this loop. shaderFolder is the one left
    // out and keeps its value.
    for (std::string* folder : {&dataFolder, &imageFolder, &fontFolder, &audioFolder, &localizationFolder,
                                &levelFolder, &scriptFolder, &commonScriptFolder, &deviceFolder})
        folder->clear();

    // On other platforms effects stays empty, so users of getEffects() must not count on an entry
    // being there.
    const int platform = context->getPlatformType();
    if (platform == gr::Context::PLATFORM_DX11 || platform == gr::Context::PLATFORM_GLES2 ||
        platform == gr::Context::PLATFORM_GL2) {
        // The order of the names is the order in effects: index 0 is the alpha-masked sprite
        // shader, index 4 the plain vertex colour one.
        for (const char* name : {"2d-sprite-alpha-masked", "2d-sprite", "2d-sprite-alpha",
                                 "2d-vertexcolor-alpha", "2d-vertexcolor"})
            effects.push_back(lang::Ptr<gr::Shader>(
                context->getShader(io::PathName(context->getShaderPath(), name).toString(), 0)));
    }

    // Each key gets an explicit false, so a script that looks one up finds a boolean and not nil.
    // After this, update refreshes just the five keys it reports.
    for (int k = 0; k < KEY_COUNT; ++k) {
        keyPressedEvents[k] = false;
        keyReleasedEvents[k] = false;
        const char* name = getKeyName(static_cast<KeyType>(k));
        gameLua->getKeyPressed().set(name, false);
        gameLua->getKeyReleased().set(name, false);
        gameLua->getKeyHold().set(name, false);
    }

    gameLua->set("g_quilm_account_enabled", true);

    // The bridge refers to gameLua and GameCenter points to the bridge, so the destructor takes
    // them down in reverse: GameCenter, bridge, then gameLua.
    gameCenterBridge = std::make_unique<GameCenterBridge>(*gameLua);
    gameCenter = std::make_unique<GameCenter>(this, gameCenterBridge.get(), context);
    // The desktop closes Game Center screens unseen: the game draws its own
    // (a test's presenter stays).
    if (dynamic_cast<pf::DesktopGameCenterPresenter*>(pf::GameCenterPresenter::get().get())) {
        // The callback keeps a plain pointer to GameCenter and does not own it. The destructor
        // drops the screens before GameCenter so that the pointer does not outlive its target.
        GameCenter* service = gameCenter.get();
        gameCenterScreens = new GameCenterScreens(
            keyWindow, [service](const pf::GameCenterScreen& screen, GameCenterScreens::ContentDone done) {
                service->screenContent(screen, std::move(done));
            });
        pf::GameCenterPresenter::set(gameCenterScreens);
    }
    if (gameCenter->isAvailable()) {
        gameLua->set("gameCenterSupported", true);
        gameCenter->init();
    } else {
        gameLua->set("gameCenterSupported", false);
    }

    lua::LuaTable settings;
    float volume = 1.0f;
    // With no settings table, no volume in it or a value that is not a number, the volume stays at
    // full, 1.0.
    if (readSetting(*gameLua, "volume", LUA_TNUMBER, settings)) volume = settings.get<float>("volume");
    luaResources->getResources().setMasterVolume(volume);

    // focus reads this same field, so with false here gaining focus does not start the audio
    // output. The table is looked up again because settings is only certain to hold it when
    // findTable succeeds.
    if (os && os->spareQuery7() == 1 && gameLua->findTable("settings", settings))
        settings.set("audioEnabled", false);

    lua_State* L = luaState->getInterpreter();
    {
        // The field is read raw from the game's own table. The lua_type test admits real strings
        // only, where lua_isstring would accept numbers too. The text is used while its value is
        // still on the stack, inside the guard's scope.
        lua::LuaStackGuard guard(L);
        gameLua->push();
        lua_pushstring(L, "customerString");
        lua_rawget(L, -2);
        if (lua_type(L, -1) == LUA_TSTRING) flurry->logEvent("Customer String", "ID", lua_tostring(L, -1));
    }

    {
        lang::Ptr<pf::DeviceInfo> device(new pf::DeviceInfo());
        flurry->logEvent("Device Info",
                         std::map<std::string, std::string>{{"Hardware Model", device->getModel()},
                                                            {"OS Version", device->getOSVersion()}});
    }

    zoomState.zoomTime = -1.0f;
    zoomState.zoomDuration = -1.0f;
    // GameLua gets the address of a member of this object. That holds because the destructor's
    // body releases gameLua before the members themselves are destroyed.
    gameLua->setZoomSource(&zoomState);

    appRater.registerLuaObject(luaManager.get(), luaState.get());

    // Comes last, when the managers, the online services and the zoom source it may need are all
    // in place.
    gameLua->createStartUpAssets();
}

// The order is written out because the members' own order would not do: gameCenterScreens is
// declared first and would be destroyed last, after the GameCenter its callback points to. Users
// go before what they use, the Lua state after the objects built on it, and the key window at the
// very end.
GameApp::~GameApp() {
    if (flurry) flurry->endSession();
    dataFolder.clear();
    syslog.reset();
    assetDownloader = nullptr;
    effects.clear();
    appRater.release();
    luaResources = nullptr;
    flurryLua = nullptr;
    flurry = nullptr;
    // Unset only if it is still ours; a presenter that someone else has set since then stays.
    if (gameCenterScreens && pf::GameCenterPresenter::get() == gameCenterScreens)
        pf::GameCenterPresenter::set(nullptr);
    gameCenterScreens = nullptr;
    gameCenter.reset();
    gameCenterBridge.reset();
    shelf.reset();
    ageGender.reset();
    splineManager.reset();
    timeStamp.reset();
    luaManager.reset();
    gameLua = nullptr;
    luaState = nullptr;
    // The window is also registered in two global places. Each is cleared only while it still
    // names this window, so a newer application's window is left alone.
    if (qcs::ui::KeyWindow::get() == keyWindow) qcs::ui::KeyWindow::set(nullptr);
    if (qcs::HalvernLoginInterface::window() == keyWindow) qcs::HalvernLoginInterface::setWindow(nullptr);
    keyWindow.reset();
}

void GameApp::update(float dt, gr::Context*) {
    // Caps a long frame: after a stall of 2 seconds the zoom, the window and the game move on by
    // 0.1 seconds, not by 2.
    const float dz = std::min(dt, 0.1f);
    // These are the game's touches alone. Those that began on a view of the key window were kept
    // from App, so they do not pinch the game.
    zoomState.frame(dz, getTouches());
    if (gameLua) {
        static const KeyType reported[] = {KEY_LBUTTON, KEY_BACK, KEY_MENU, KEY_VOLUME_UP, KEY_VOLUME_DOWN};
        for (KeyType key : reported) {
            const std::string name = getKeyName(key);
            gameLua->getKeyPressed().set(name, keyPressedEvents[key]);
            gameLua->getKeyReleased().set(name, keyReleasedEvents[key]);
            gameLua->getKeyHold().set(name, isKeyDown(key));
            // Cleared once copied, so the scripts see a press for one update. A key pressed and
            // released between two frames shows as both pressed and released in the same update.
            keyPressedEvents[key] = keyReleasedEvents[key] = false;
        }
        for (auto [key, change] : {std::pair{KEY_VOLUME_UP, 0.1f}, std::pair{KEY_VOLUME_DOWN, -0.1f}}) {
            if (!gameLua->getKeyPressed().get<bool>(getKeyName(key))) continue;
            game::Resources* resources = luaResources ? &luaResources->getResources() : nullptr;
            // One press is one step of 0.1, held within 0 to 1: 0.95 goes up to 1.05 and is cut to
            // 1.0, and 0.05 goes down to 0. Without an audio output the base is 0, so up gives 0.1
            // and down gives 0.
            float v =
                (resources && resources->getAudioOutput() ? resources->getMasterVolume() : 0.0f) + change;
            v = v >= 0 ? std::min(v, 1.0f) : 0.0f;
            if (resources) resources->setMasterVolume(v);
            gameLua->get<lua::LuaTable>("settings").set("volume", v);
        }
        // Runs even while the game's updating is off, though the window is drawn only inside the
        // block below.
        keyWindow->advance(dz);
        if (gameLua->isUpdating()) {
            gr::SceneScope scene(context);
            if (!keyWindowWarmed) warmKeyWindow();
            context->clear(gameLua->getBackgroundColour(), true, true, true);
            gameLua->update(dz);
            // Follows the game's own drawing so that the views lie on top, and stays inside the
            // scene, which closes before present.
            drawKeyWindow();
        }
    }
    context->present();
    std::string screenshot;
    if (gameLua && gameLua->takeScreenshotRequest(screenshot)) {
        // A failed capture ends in the log, so it costs the picture and not the game; the rest of
        // the frame still runs.
        try {
            context->captureScreen(screenshot);
        } catch (const std::exception& e) {
            lang::log::write("", __FILE__, "captureScreen", __LINE__, lang::log::LEVEL_ERROR,
                             "The screenshot failed: %s", e.what());
        }
    }
    context->statistics.reset();
    // mouseWheel sets this flag and the game update above has now seen it, so a wheel step counts
    // for one frame. The "wheel" field keeps its last value.
    if (gameLua) gameLua->getCursor().set("wheelTriggered", false);
}

void GameApp::fitKeyWindow() {
    if (!keyWindow || !context) return;
    // A copy, taken before setFrame, because the loop below needs the old size to tell which views
    // filled the screen.
    const qcs::ui::Rect old = keyWindow->frame();
    const float w = float(std::max(context->getWidth(), 0)), h = float(std::max(context->getHeight(), 0));
    // Makes the call cheap enough for drawKeyWindow to repeat it each time it draws. Both sizes
    // come from whole pixels, so the exact comparison is sound.
    if (old.width == w && old.height == h) return;
    keyWindow->setFrame({0, 0, w, h});
    // The cloud's views lay themselves out for the screen they are shown on.
    qcs::ui::Screen screen = qcs::ui::Screen::current();
    // Only the size changes; the other fields of the current screen are carried over. It is set
    // before the subviews are resized, so that a layout started by that finds the new size.
    screen.width = w;
    screen.height = h;
    qcs::ui::Screen::set(screen);
    // Views as large as the screen (overlays, dimmed backgrounds) stay so.
    for (const auto& view : keyWindow->subviews()) {
        // Example: when the window goes from 1024x768 to 2048x1536, a view at 0,0 of 1024x768
        // grows with it, while a 400x300 card keeps its frame.
        const qcs::ui::Rect& f = view->frame();
        if (f.x == 0 && f.y == 0 && f.width == old.width && f.height == old.height)
            view->setFrame({0, 0, w, h});
    }
}

void GameApp::drawKeyWindow() {
    // The engine's movie player, while one is shown, is drawn there too.
    qcs::ui::MoviePlayerView::sync(*keyWindow);
    // An empty window costs nothing: no layout, no draw.
    if (keyWindow->subviews().empty() || keyWindow->isHidden()) return;
    // Catches a change of the context's size that came without a call to resized or
    // orientationChanged.
    fitKeyWindow();
    // In screen pixels whatever transform the game's drawing left behind.
    gr::Context::RenderState& state = context->getRenderState();
    // A copy, whereas state is a reference into the context. The assignments below therefore
    // change the live state, and this copy brings the game's back.
    const gr::Context::RenderState game = state;
    state = gr::Context::RenderState();
    // Views, pages and movies in the window's order, later ones on top.
    lang::FrameProfile::timed(lang::FrameProfile::RENDERER, [&] { keyWindow->render(context); });
    state = game;
}

qcs::ui::View* GameApp::keyWindowViewAt(float x, float y) const {
    if (keyWindow->subviews().empty()) return nullptr;
    qcs::ui::View* hit = keyWindow->hitTest(keyWindow->fromWindow({x, y}));
    // A hit on the window itself means that no view lies there. It becomes null, which callers
    // take as "the game's".
    return hit == keyWindow.get() ? nullptr : hit;
}

void GameApp::warmKeyWindow() {
    // Set before the work, so a warm-up that fails is not tried again on each frame.
    keyWindowWarmed = true;
    // A cloud view's text is a texture the size of the text, drawn blended,
    // over see-through boxes; a software driver builds its code for each
    // pairing of power-of-two and other sides, and for the blended box, at
    // the first draw of one (a long frame when an ad's overlay first shows).
    // One of each, drawn under the first frame's clear, builds them there.
    try {
        const img::SurfaceFormat format(img::SurfaceFormat::A8B8G8R8);
        // Nine half-transparent white pixels, enough for the largest image, 3x3. Smaller ones use
        // the front of the array: 2x3 takes six pixels in rows of 8 bytes.
        const std::vector<uint32_t> pixels(9, 0x80FFFFFFu);
        // Holds the images until after the flush below, so that drawing still queued does not lose
        // its textures.
        std::vector<lang::Ptr<gr::Image>> images;
        const gr::Context::RenderState game = context->getRenderState();
        context->getRenderState() = gr::Context::RenderState();
        // Sides of 2 and 3 give 2x2, 2x3, 3x2 and 3x3: each pairing of a power of two with another
        // size.
        for (int w : {2, 3}) {
            for (int h : {2, 3}) {
                lang::Ptr<gr::Image> image(context->createImage(w, h, 0, format, 0));
                if (!image) continue;
                image->setSurfaceData(0, 0, pixels.data(), w * 4, 0, w, h, image->getFormat());
                // Views fade their text through the state's alpha.
                for (float alpha : {1.0f, 0.5f}) {
                    context->getRenderState().alpha = alpha;
                    image->drawRegion(context, 0, 0, 0, 0, w, h, float(w), float(h));
                }
                images.push_back(image);
            }
        }
        // And their see-through boxes (dimmed bands, buttons).
        context->getRenderState().alpha = 1.0f;
        context->fillRect(0x80000000u, 0, 0, 2, 2, 0);
        // A video's picture: its texture scaled to the screen over an opaque
        // black box (a hint video's first frame), faded with its player.
        {
            lang::Ptr<gr::Image> picture(context->createImage(3, 3, 0, format, 0));
            if (picture) {
                picture->setSurfaceData(0, 0, pixels.data(), 3 * 4, 0, 3, 3, picture->getFormat());
                // The corners of the whole texture, left to right and then top to bottom.
                const math::float2 coords[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
                for (float alpha : {1.0f, 0.5f}) {
                    context->getRenderState().alpha = alpha;
                    context->fillRect(0xFF000000u, 0, 0, 2, 2, 0);
                    // The 3x3 picture is drawn once smaller, at 2x2, and once larger, at 7x5, so
                    // both directions of scaling are covered.
                    picture->draw(context, 0, 0, 2, 2, coords);
                    picture->draw(context, 0, 0, 7, 5, coords);
                }
                images.push_back(picture);
            }
        }
        // A web page's frame: a texture of the engine's format, scaled to
        // its place (the channel's first frames).
        context->getRenderState().alpha = 1.0f;
        pf::WpePageBackend::warmDrawing(context);
        // Sends the drawing out while the images are alive and before the game's render state is
        // put back.
        context->flush();
        context->getRenderState() = game;
    } catch (const std::exception& e) {
        lang::log::write("", __FILE__, __func__, __LINE__, lang::log::LEVEL_WARNING,
                         "No warm-up of text drawing: %s", e.what());
    }
}

void GameApp::resized() {
    fitKeyWindow();
}

void GameApp::touchBegan(const framework::TouchEvent& touch) {
    // The top-most view under the touch has it, a page or a movie as any
    // other; a touch on the bare window is the game's.
    if (qcs::ui::View* hit = keyWindowViewAt(touch.x, touch.y)) {
        // A page keeps the keys only while the player touches it.
        if (dynamic_cast<qcs::ui::PageView*>(hit) == nullptr) pf::WpePageBackend::clearKeyFocus();
        // An id the game still holds (its end was lost) ends there first.
        App::touchEnded(touch);
        // The return that follows keeps this touch from App; from now on the window holds its id,
        // and the moves and the end follow it there.
        keyWindow->touchBegan(touch);
        return;
    }
    pf::WpePageBackend::clearKeyFocus();
    // If the window still holds this id from an earlier touch, touchMoved and touchEnded would
    // send the new touch there. Cancelling it first makes the game the sole owner.
    keyWindow->touchCancel(touch.id);
    App::touchBegan(touch);
}

void GameApp::touchMoved(const framework::TouchEvent& touch) {
    // The holder of the id decides, not the position: a drag that starts on a view and slides off
    // it still belongs to the window.
    if (keyWindow->holdsTouch(touch.id))
        keyWindow->touchMoved(touch);
    else
        App::touchMoved(touch);
}

void GameApp::touchEnded(const framework::TouchEvent& touch) {
    if (keyWindow->holdsTouch(touch.id))
        keyWindow->touchEnded(touch);
    else
        App::touchEnded(touch);
}

void GameApp::clearTouches() {
    // Both sides are cleared, since a touch may be held by either.
    App::clearTouches();
    if (keyWindow) keyWindow->clearTouches();
}

void GameApp::pointerMoved(float x, float y) {
    // Kept even without a GameLua, because mouseWheel uses the position to find the page under the
    // pointer.
    pointerX = x;
    pointerY = y;
    if (!gameLua) return;
    float ox = 0, oy = 0;
    TouchTable::offsets(*gameLua, ox, oy);
    // The clamp comes before the offset: x = -5 with an offset of 10 gives 10, not 5.
    gameLua->getCursor().set("x", ox + std::max(x, 0.0f));
    gameLua->getCursor().set("y", oy + std::max(y, 0.0f));
}

void GameApp::mouseWheel(int delta) {
    // Over a page (with no view over it there) the wheel scrolls it (a step
    // of 48 points, downwards for a wheel turned towards the player).
    if (auto* page = dynamic_cast<qcs::ui::PageView*>(keyWindowViewAt(pointerX, pointerY))) {
        // A delta of 1 scrolls by -48 and a delta of -2 by 96. The step is used up even if the
        // view has no page yet, so neither the zoom nor the scripts see it.
        if (page->page()) page->page()->scroll(pointerX, pointerY, 0, -delta * 48);
        return;
    }
    // A flag that is not set counts as false, so zooming is on by default.
    const bool disabled = gameLua && LuaFields::boolean(*gameLua, "g_disableWheelZooming").value_or(false);
    if (!isKeyDown(KEY_CONTROL) && !disabled) zoomState.wheel(delta, isKeyDown(KEY_SHIFT));
    if (!gameLua) return;
    // Set also when CONTROL or the flag has kept the zoom still, so the scripts can put the wheel
    // to their own use.
    gameLua->getCursor().set("wheel", static_cast<float>(delta));
    gameLua->getCursor().set("wheelTriggered", true);
}

void GameApp::keyDown(KeyType key) {
    // The page last touched takes the keys while it shows (its fields).
    if (pf::WpePageBackend::keyAll(pf::WpePageBackend::keysymOf(key, isKeyDown(KEY_SHIFT)), true)) return;
    // The check protects the array index. A code outside the range leaves no flag but is still
    // passed to the window. A key taken by a page returned above and reaches neither.
    if (key >= 0 && key < KEY_COUNT) keyPressedEvents[key] = true;
    // The return key ends the editing of a cloud view's focused text field.
    keyWindow->keyDown(key);
}

void GameApp::keyUp(KeyType key) {
    if (pf::WpePageBackend::keyAll(pf::WpePageBackend::keysymOf(key, isKeyDown(KEY_SHIFT)), false)) return;
    // Recorded apart from the press, so that a quick tap between two frames loses neither event.
    if (key >= 0 && key < KEY_COUNT) keyReleasedEvents[key] = true;
}

bool GameApp::isKeyPressedEvent(KeyType key) const {
    // The flags are cleared by update, so for the keys it reports this is true only from keyDown
    // until the next update. A code out of range gives false.
    return key >= 0 && key < KEY_COUNT && keyPressedEvents[key];
}

bool GameApp::isKeyReleasedEvent(KeyType key) const {
    return key >= 0 && key < KEY_COUNT && keyReleasedEvents[key];
}

void GameApp::orientationChanged() {
    fitKeyWindow();
    // The window is fitted even when GameCenter does not exist; only the orientation needs it.
    if (gameCenter && context) gameCenter->setOrientation(context->getOrientation());
}

void GameApp::activate(bool active) {
    framework::App::activate(active);
    if (gameLua) {
        // Runs on losing activation as well as on gaining it, and before the scripts hear of the
        // change.
        if (assetDownloader) assetDownloader->refresh();
        gameLua->setActive(active);
    }
}

void GameApp::openURL(std::string url) {
    if (gameLua) gameLua->handleOpenUrl(url);
}

bool GameApp::focus(bool focused) {
    hasFocus = focused;
    // Sound counts as enabled unless the settings hold a real boolean false; a missing or
    // differently typed value leaves it on.
    bool audioEnabled = true;
    lua::LuaTable settings;
    if (gameLua && readSetting(*gameLua, "audioEnabled", LUA_TBOOLEAN, settings))
        audioEnabled = settings.get<bool>("audioEnabled");
    game::Resources* resources = luaResources ? &luaResources->getResources() : nullptr;
    if (!resources) return true;
    bool result = true;
    if (focused) {
        // Only a failed start of the output makes the result false. Sound turned off or no output
        // device still reports success.
        if (audioEnabled && resources->getAudioOutput()) result = resources->startAudioOutput();
        // The input does not depend on audioEnabled, and its outcome does not affect the result.
        if (resources->getAudioInput()) resources->startAudioInput();
    } else {
        // Losing focus stops both whatever the settings say, since audioEnabled may have changed
        // while they were running.
        resources->stopAudioInput();
        resources->stopAudioOutput();
    }
    return result;
}

bool GameApp::isSafeToQuit() {
    // With no GameLua to ask, the answer is no.
    return gameLua && gameLua->isSafeToQuit();
}
