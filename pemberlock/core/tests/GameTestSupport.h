#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/framework/OSInterface.h"
#include "engine/gr/gles2/GL_Context.h"
#include "engine/gr/recording/RecordingContext.h"
#include "engine/lang/Log.h"
#include "engine/lang/Ptr.h"
#include "pemberlock/core/PemberlockClassic.h"
#include "testing/HeadlessGL.h"
#include "testing/LogCapture.h"
#include "testing/TempDir.h"

// Test support of the game: folders for the file layer's roots, packed
// scripts written into them, a log recorder, the OS services and the game
// built over a recording context.
namespace gametest {

// A temporary bundle, app-data and cache folder, set as the file layer's
// roots while the object lives (the earlier roots come back after).
class GameFolders {
public:
    GameFolders();
    ~GameFolders();

    std::string bundle() const { return m_dir.path() + "/bundle"; }
    std::string appData() const { return m_dir.path() + "/appdata"; }

    // Packs text as an encrypted data file at bundle/data/relative.
    void addDataFile(const std::string& relative, const std::string& text) const;
    // A plain file at bundle/relative.
    void addBundleFile(const std::string& relative, const std::string& bytes) const;
    // Encrypts text with the save-data key into appdata/name.
    void addSave(const std::string& name, const std::string& text) const;
    void addAppDataFile(const std::string& name, const std::string& bytes) const;
    bool hasAppDataFile(const std::string& name) const;
    std::string readAppDataFile(const std::string& name) const;
    // The decrypted text of a saved table.
    std::string readSave(const std::string& name) const;

    // The scripts a game needs to start: commands.lua, blocks.lua and a
    // gamelogic.lua defining every hook the native side calls, followed by
    // extra (which may redefine them).
    void addStartScripts(const std::string& extraGameLogic = std::string()) const;
    // The game's own bundle as the build packs it (scripts, art, levels,
    // texts), copied in, so a test may change its files.
    void addBuiltBundle() const;
    // A level file as the packer writes it: bundle/data/levels/NAME.lua.
    void addLevel(const std::string& name, const std::string& text) const;

private:
    testing_support::TempDir m_dir;
    std::string m_oldBundle, m_oldAppData, m_oldCache;
};

// Records log entries while it lives.
using LogRecorder = testing_support::LogCapture;

// The OS services the game sees in tests.
class TestOS : public framework::OSInterface {
public:
    void spareHook2() override {}
    std::string getBasePath() override { return std::string(); }
    void resize(int width, int height) override { resizes.push_back({width, height}); }
    void setOrientation(int) override {}
    void setIdleTimerEnabled(int) override {}
    int spareQuery7() override { return query7; }
    void resume() override {}
    void pause() override {}
    void setFullScreenMode(bool on) override { fullScreen = on; }
    bool isInFullScreenMode() override { return fullScreen; }
    bool captureMouse(bool on) override {
        mouseCaptured = on;
        return true;
    }
    bool isMouseCaptured() override { return mouseCaptured; }
    int setMousePosition(int x, int y) override {
        mousePositions.push_back({x, y});
        return mouseWarps;
    }
    void spareHook15() override {}

    int query7 = 0;
    // The phone's answers until a test changes them.
    bool fullScreen = true;
    bool mouseCaptured = false;
    int mouseWarps = 0;
    std::vector<std::pair<int, int>> resizes;
    std::vector<std::pair<int, int>> mousePositions;
};

// A game built as the host builds it (configure, then the factory) over a
// recording context; released in the right order.
class Game {
public:
    explicit Game(gr::Context::PlatformType platform = gr::Context::PLATFORM_GLES2);
    ~Game();

    PemberlockClassic& app() { return *m_app; }
    GameLua& lua();
    gr::RecordingContext& context() { return *m_context; }
    TestOS& os() { return m_os; }
    // Runs a chunk in the scripts' environment.
    void run(const std::string& chunk);
    // The value of an expression of the scripts' environment as text ("nil" for nil).
    std::string eval(const std::string& expression);
    // Destroys the application now (the destructor's script calls run).
    void destroy();

private:
    TestOS m_os;
    lang::Ptr<gr::RecordingContext> m_context;
    std::unique_ptr<PemberlockClassic> m_app;
};

// A game built as the host builds it over the real GL context of an
// offscreen window (Mesa llvmpipe), landscape, width by height pixels;
// released in the right order.
class GLGame {
public:
    GLGame(int width, int height);
    ~GLGame();

    PemberlockClassic& app() { return *m_app; }
    GameLua& lua();
    gr::gles2::GL_Context& context() { return *m_context; }
    testing_support::HeadlessGL& gl() { return m_gl; }

private:
    testing_support::HeadlessGL m_gl;
    lang::Ptr<gr::gles2::GL_Context> m_context;
    TestOS m_os;
    std::unique_ptr<PemberlockClassic> m_app;
};

}  // namespace gametest
