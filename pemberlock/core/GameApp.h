#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/framework/App.h"
#include "engine/gr/Context.h"
#include "engine/gr/Shader.h"
#include "engine/lang/Ptr.h"
#include "engine/lua/LuaState.h"
#include "engine/pf/flurry/Flurry.h"
#include "engine/pf/flurry/FlurryLuaInterface.h"
#include "pemberlock/core/AppRaterBridge.h"
#include "pemberlock/core/GameZoom.h"
#include "pemberlock/core/Syslog.h"
#include "pemberlock/online/GameCenterScreens.h"
#include "engine/game/LuaResources.h"

class AgeGenderSystem;
class AssetDownloader;
class GameCenter;
class GameCenterBridge;
class GameLua;
class LuaGetTimeStamp;
class LuaManager;
class QuilmShelfLuaObject;
class UniformBSplineManager;

namespace qcs::ui {
class View;
class Window;
}

// The game's application object: owns the Lua state and every long-lived
// game object, builds them in a fixed order when constructed and tears them
// down in a fixed order when destroyed. PemberlockClassic is the class the
// host actually makes.
class GameApp : public framework::App {
public:
    // The folders, filled by configure and consumed by the constructor (all
    // but the shader folder are empty once an application is built).
    static std::string dataFolder;
    static std::string imageFolder;
    static std::string fontFolder;
    static std::string audioFolder;
    static std::string localizationFolder;
    static std::string levelFolder;
    static std::string scriptFolder;
    static std::string commonScriptFolder;
    static std::string shaderFolder;
    static std::string deviceFolder;

    // Called by the host before the application exists: the folders, full
    // screen, OpenGL ES 2, the two landscape orientations.
    static void configure(framework::App::Configuration& config);
    static std::string getDeviceFolder();

    GameApp(gr::Context* context, framework::OSInterface* os);
    ~GameApp() override;

    // One frame: pinch and animated zoom, the five key codes into the key
    // tables, the volume keys, the game update inside a scene cleared with
    // the background colour, and the present (also while updating is off).
    void update(float dt, gr::Context* context) override;
    void keyDown(KeyType key) override;
    void keyUp(KeyType key) override;
    // "cursor".x and .y: the position (negative values as 0) plus the touch offsets.
    void pointerMoved(float x, float y) override;
    // A wheel step zooms (unless CONTROL is held or the scripts set
    // "g_disableWheelZooming") and sets "cursor".wheel and .wheelTriggered.
    void mouseWheel(int delta) override;
    void toggleZoomSteps(float minimum, float maximum, int count) { zoomState.toggleSteps(minimum, maximum, count); }
    void orientationChanged() override;
    void resized() override;
    // A touch that begins on a view of the key window (a page or a movie
    // among them) goes to the window, with its moves and end, and there to
    // the top-most view under it; every other touch goes to the game.
    void touchBegan(const framework::TouchEvent& touch) override;
    void touchMoved(const framework::TouchEvent& touch) override;
    void touchEnded(const framework::TouchEvent& touch) override;
    void clearTouches() override;
    void activate(bool active) override;
    void openURL(std::string url) override;
    bool focus(bool focused) override;
    bool isSafeToQuit() override;

    gr::Context* getContext() const { return context; }
    // The cloud's key window (qcs::ui::KeyWindow): the login views, the age
    // gate, the sharing card, the web pages, the movies and the video ads'
    // overlay lie in it, in one order; the game draws it over its frame,
    // the size of the screen.
    qcs::ui::Window* getKeyWindow() const { return keyWindow.get(); }
    GameLua* getGameLua() const { return gameLua.get(); }
    lua::LuaState* getLuaState() const { return luaState.get(); }
    LuaManager* getLuaManager() const { return luaManager.get(); }
    GameCenter* getGameCenter() const { return gameCenter.get(); }
    AssetDownloader* getAssetDownloader() const { return assetDownloader.get(); }
    QuilmShelfLuaObject* getShelf() const { return shelf.get(); }
    AgeGenderSystem* getAgeGenderSystem() const { return ageGender.get(); }
    flurry::Flurry* getFlurry() const { return flurry.get(); }
    game::LuaResources* getLuaResources() const { return luaResources.get(); }
    const std::vector<lang::Ptr<gr::Shader>>& getEffects() const { return effects; }
    bool getHasFocus() const { return hasFocus; }
    float getZoom() const { return zoomState.zoom; }
    void setZoom(float value) { zoomState.zoom = value; }
    const GameZoom& getZoomState() const { return zoomState; }
    GameZoom& getZoomState() { return zoomState; }
    bool isKeyPressedEvent(KeyType key) const;
    bool isKeyReleasedEvent(KeyType key) const;

protected:
    gr::Context* context;
    GameZoom zoomState;
    bool hasFocus = false;
    float pointerX = 0, pointerY = 0;  // where the wheel turns, in pixels

private:
    // Made first and released last: the cloud's views lie in it until their
    // owners (the online services) are gone.
    // The leaderboard and achievement screens, drawn in the key window.
    lang::Ptr<GameCenterScreens> gameCenterScreens;
    std::shared_ptr<qcs::ui::Window> keyWindow;
    lang::Ptr<lua::LuaState> luaState;
    lang::Ptr<GameLua> gameLua;
    std::unique_ptr<LuaManager> luaManager;
    std::unique_ptr<LuaGetTimeStamp> timeStamp;
    std::unique_ptr<UniformBSplineManager> splineManager;
    std::unique_ptr<AgeGenderSystem> ageGender;
    std::unique_ptr<QuilmShelfLuaObject> shelf;
    std::unique_ptr<GameCenterBridge> gameCenterBridge;
    std::unique_ptr<GameCenter> gameCenter;
    lang::Ptr<flurry::Flurry> flurry;
    lang::Ptr<flurry::FlurryLuaInterface> flurryLua;
    lang::Ptr<game::LuaResources> luaResources;
    std::vector<lang::Ptr<gr::Shader>> effects;
    bool keyPressedEvents[KEY_COUNT] = {};
    bool keyReleasedEvents[KEY_COUNT] = {};
    AppRaterBridge appRater;
    lang::Ptr<AssetDownloader> assetDownloader;
    std::unique_ptr<Syslog> syslog;

    bool keyWindowWarmed = false;
    void fitKeyWindow();
    void drawKeyWindow();
    // The top-most view of the key window under a point of the screen (a
    // page's or a movie's view too); null on the bare window.
    qcs::ui::View* keyWindowViewAt(float x, float y) const;
    void warmKeyWindow();
};
