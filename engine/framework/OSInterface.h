#pragma once

#include <string>
#include <vector>

namespace framework {

// The operating-system services the application and the game's scripts may
// call. The host makes one and owns it; the application keeps a pointer.
class OSInterface {
public:
    OSInterface();
    virtual ~OSInterface();
    OSInterface(const OSInterface&) = delete;
    OSInterface& operator=(const OSInterface&) = delete;

    virtual void spareHook2() = 0;
    // Text put in front of resource paths.
    virtual std::string getBasePath() = 0;
    // Resizes the rendering context, then tells the application.
    virtual void resize(int width, int height) = 0;
    virtual void setOrientation(int orientation) = 0;
    // 1: the screen may dim and lock when idle; any other value: it may not.
    virtual void setIdleTimerEnabled(int enabled) = 0;
    virtual int spareQuery7() = 0;
    // Restart and stop the frame loop.
    virtual void resume() = 0;
    virtual void pause() = 0;
    virtual void setFullScreenMode(bool fullscreen) = 0;
    virtual bool isInFullScreenMode() = 0;
    virtual bool captureMouse(bool capture) = 0;
    virtual bool isMouseCaptured() = 0;
    virtual int setMousePosition(int x, int y) = 0;
    virtual void spareHook15() = 0;

    // The command line: argv ends with a null entry.
    std::vector<char*> argv;
    std::vector<std::string> args;
};

}  // namespace framework
