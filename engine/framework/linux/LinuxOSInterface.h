#pragma once

#include <string>

#include "engine/framework/OSInterface.h"

namespace framework {

class Host;

// The OS services on Linux. Resizing and orientation go to the host's
// rendering context and then to the application; pause and resume stop and
// restart the host's frame loop; the idle timer is the screen saver. Full
// screen and mouse capture keep the phone's fixed answers.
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
    void setFullScreenMode(bool) override {}
    bool isInFullScreenMode() override { return true; }
    bool captureMouse(bool) override { return true; }
    bool isMouseCaptured() override { return false; }
    int setMousePosition(int, int) override { return 0; }
    void spareHook15() override {}

    bool isPaused() const { return m_paused; }
    int getStoredOrientation() const { return m_orientation; }

private:
    Host& m_host;
    int m_orientation = 0;
    std::string m_basePath;
    bool m_paused = false;
};

}  // namespace framework
