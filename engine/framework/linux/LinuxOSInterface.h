#pragma once

#include <string>

#include "engine/framework/OSInterface.h"

namespace framework {

class Host;

// The OS services on Linux. Resizing and orientation go to the host's
// rendering context and then to the application; pause and resume stop and
// restart the host's frame loop; the idle timer is the screen saver. Full
// screen is SDL's desktop full screen of the host's window (the new drawable
// size reaches the context as a resize); mouse capture is SDL's mouse grab
// of the window, which confines the pointer whenever the window has the
// focus; the mouse position is set by warping the pointer, in pixels of the
// drawable. Without a window they do nothing and answer false.
class LinuxOSInterface : public OSInterface {
public:
    explicit LinuxOSInterface(Host& host);

    void spareHook2() override {}
    std::string getBasePath() override { return m_basePath; }
    void resize(int width, int height) override;
    void setOrientation(int orientation) override;
    void setIdleTimerEnabled(int enabled) override;
    int spareQuery7() override { return 0; }
    void resume() override;
    void pause() override;
    void setFullScreenMode(bool fullscreen) override;
    bool isInFullScreenMode() override;
    // true when the window's grab is now as asked.
    bool captureMouse(bool capture) override;
    bool isMouseCaptured() override;
    // 1 when the pointer was moved, 0 without a window.
    int setMousePosition(int x, int y) override;
    void spareHook15() override {}

    bool isPaused() const { return m_paused; }
    int getStoredOrientation() const { return m_orientation; }

private:
    Host& m_host;
    int m_orientation = 0;
    std::string m_basePath;
    bool m_paused = false;
    int m_windowedWidth = 0;  // the window's size before full screen
    int m_windowedHeight = 0;
};

}  // namespace framework
