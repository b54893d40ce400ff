#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/framework/KeyTypes.h"
#include "engine/framework/TouchEvent.h"
#include "engine/gr/Context.h"
#include "engine/io/PathName.h"

namespace framework {

class OSInterface;

// The engine's application: one per process, made by the host through the
// game's factory and driven by it (frames, touches, activation, focus,
// opened URLs). The game derives from it; every operation but update has a
// default body. Not reference counted: the host owns and deletes it.
class App {
public:
#define TESSEL_FRAMEWORK_KEY_ENUM(id, name) KEY_##id,
    enum KeyType : int32_t { TESSEL_FRAMEWORK_KEY_TYPES(TESSEL_FRAMEWORK_KEY_ENUM) KEY_COUNT };
#undef TESSEL_FRAMEWORK_KEY_ENUM
    static_assert(KEY_COUNT == 131, "the key table has 131 codes");

    // Analog controller axes. Vertical values are positive downwards.
    enum ControllerAxis : int32_t {
        AXIS_NONE = 0,
        AXIS_LEFT_X = 1,
        AXIS_LEFT_Y = 2,
        AXIS_RIGHT_X = 3,
        AXIS_RIGHT_Y = 4,
        AXIS_DPAD_X = 11,
        AXIS_DPAD_Y = 12,
    };

    // Renderer kinds: the renderer's platform types (1 is OpenGL ES 2).
    using PlatformType = gr::Context::PlatformType;
    // Screen orientations: 0 portrait, 1 landscape (home button right),
    // 2 portrait upside down, 3 landscape (home button left).
    using OrientationType = gr::Context::OrientationType;

    // The start-up record the host fills before the application exists.
    struct Configuration {
        std::string name;
        int32_t width = 0;   // screen width in pixels, portrait
        int32_t height = 0;  // screen height in pixels, portrait
        int32_t minWidth = 0;
        int32_t minHeight = 0;
        int32_t bits = 16;  // 32: 8-bit RGBA surface; anything else 16-bit RGB 5-6-5
        bool fullscreen = true;
        bool showCursor = true;
        bool depthbuffer = false;  // adds a 16-bit depth buffer
        bool stencilbuffer = false;
        bool captureMouse = false;
        int32_t iconResourceID = 0;
        bool debugMemoryAllocs = false;
        OrientationType orientation = gr::Context::ORIENTATION_PORTRAIT;
        std::vector<OrientationType> autoOrientations;
        int32_t framerate = 60;
        std::string publisher;
        std::string product;
        std::string dllPath;
        std::vector<PlatformType> renderer;  // in order of preference
        bool singleton = false;
    };

    App(OSInterface* os, const std::string& dataFolder);
    virtual ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    virtual void init() {}
    virtual void update(float dt, gr::Context* context) = 0;
    virtual void keyDown(KeyType) {}
    virtual void keyUp(KeyType) {}
    virtual void orientationChanged() {}
    virtual void resized() {}
    virtual void pointerMoved(float /*x*/, float /*y*/) {}
    virtual void spareHook9() {}
    virtual bool spareQuery10() { return true; }
    virtual void mouseWheel(int /*delta*/) {}
    virtual void touchBegan(const TouchEvent& touch);
    virtual void touchMoved(const TouchEvent& touch);
    virtual void touchEnded(const TouchEvent& touch);
    virtual void clearTouches();
    virtual void spareHook16() {}
    virtual void spareHook17() {}
    virtual void spareHook18() {}
    // Clears every key state and the touch list; the argument is not used.
    virtual void activate(bool active);
    virtual void openURLSource(std::string /*sourceApplication*/) {}
    virtual void openURL(std::string /*url*/) {}
    virtual bool focus(bool /*focused*/) { return true; }
    virtual bool isSafeToQuit() { return true; }
    virtual void spareHook24() {}
    virtual void spareHook25() {}

    void setDataPath(const std::string& folder);
    // base path of the OS services joined with the data path, joined with relative.
    std::string getResourcePath(const std::string& relative) const;

    // Codes outside 0..130 are ignored (set) or read as up (isKeyDown).
    void setKeyState(KeyType key, bool down);
    bool isKeyDown(KeyType key) const;

    void requestExit(int code);
    bool isExitRequested() const { return exitRequested; }
    int getExitCode() const { return exitCode; }

    std::vector<TouchEvent>& getTouches() { return touches; }
    OSInterface* getOS() const { return os; }

    // The key's name; "NONE" for a code outside the table.
    static const char* getKeyName(KeyType key);

    static App* getInstance();
    static bool hasInstance();
    // Deletes the current instance, if any.
    static void destroyInstance();

private:
    OSInterface* os;
    io::PathName dataPath;
    bool keys[KEY_COUNT];
    bool exitRequested;
    int32_t exitCode;
    std::vector<TouchEvent> touches;
};

}  // namespace framework
