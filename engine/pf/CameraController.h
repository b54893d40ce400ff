#pragma once

#include <string>
#include <vector>

#include "engine/lang/Object.h"
#include "engine/pf/Camera.h"
#include "engine/pf/CameraListener.h"

namespace pf {

// The video camera's controller. This desktop build has no capture back
// end: opening reports status 2 "Camera initialization failed, unable to add
// input", no session ever runs (so no resolution is supported and setting
// one reports status 1), and no frame arrives. Reports go through the main
// loop and reach the listener only while reports are enabled, so those
// queued before close() are dropped. Nothing in the game creates one.
class CameraController : public lang::Object {
public:
    // A capture device: its position (0 unspecified, 1 back, 2 front).
    struct Device {
        int position = 0;
    };

    // listener: not owned, may be null.
    explicit CameraController(CameraListener* listener);

    // For position 0 the first device; else the first at that position, or
    // when none is, the last device; -1 when there are none.
    static int getCameraDeviceWithPosition(const std::vector<Device>& devices, int position);
    // 1 to 4 stay, anything else is 1 (portrait).
    static int convertDeviceOrientation(int orientation);
    static int convertInterfaceOrientation(int orientation);

    void open(const Device* device);
    void close();
    void startCapture() {}
    void stopCapture() {}
    std::vector<Camera::Size> getSupportedImageResolutions() const { return {}; }
    // False for a text that is not in the size table; true otherwise, the
    // outcome arriving as a status.
    bool setImageResolution(const std::string& sizeText);
    // x, y, width, height in pixels.
    void setPreviewBounds(float x, float y, float width, float height);
    void cameraStatus(int status, const std::string& message);

    CameraListener* m_listener;
    bool m_enableListener = true;
    float m_previewBounds[4] = {0, 0, 1, 1};

private:
    bool m_open = false;
};

}  // namespace pf
