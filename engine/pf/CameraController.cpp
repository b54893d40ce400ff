/*
 * Answers camera requests with status reports instead of frames. Opening or choosing a known
 * resolution calls cameraStatus, which posts the report to the main loop, where it is delivered if
 * the controller still exists and has an enabled listener. The listener is a plain pointer, so it
 * must stay alive while reports can still arrive.
 */
#include "engine/pf/CameraController.h"

#include "engine/lang/Ptr.h"
#include "engine/lang/WeakPtr.h"
#include "engine/pf/MainThread.h"

namespace pf {

CameraController::CameraController(CameraListener* listener) : m_listener(listener) {}

// With devices at positions 1, 1, 2, asking for 1 gives index 0, asking for 2 gives index 2, and
// asking for 5 also gives 2, the last.
int CameraController::getCameraDeviceWithPosition(const std::vector<Device>& devices, int position) {
    if (devices.empty()) return -1;
    if (position == 0) return 0;
    for (size_t i = 0; i < devices.size(); ++i)
        if (devices[i].position == position) return static_cast<int>(i);
    return static_cast<int>(devices.size()) - 1;
}

int CameraController::convertDeviceOrientation(int orientation) {
    return orientation >= 1 && orientation <= 4 ? orientation : 1;
}

int CameraController::convertInterfaceOrientation(int orientation) {
    return convertDeviceOrientation(orientation);
}

void CameraController::open(const Device*) {
    m_open = true;
    // Enabled again here because an earlier close() turned reports off.
    m_enableListener = true;
    cameraStatus(2, "Camera initialization failed, unable to add input");
    startCapture();
}

void CameraController::close() {
    stopCapture();
    m_enableListener = false;
    m_open = false;
}

bool CameraController::setImageResolution(const std::string& sizeText) {
    if (!Camera::presetsBySizeText().count(sizeText)) return false;
    // No session can use any preset here.
    cameraStatus(1, "Setting camera resolution failed");
    return true;
}

void CameraController::setPreviewBounds(float x, float y, float width, float height) {
    const float scale = 1.0f;  // desktop pixels are points
    m_previewBounds[0] = x / scale;
    m_previewBounds[1] = y / scale;
    m_previewBounds[2] = width / scale;
    m_previewBounds[3] = height / scale;
}

void CameraController::cameraStatus(int status, const std::string& message) {
    lang::WeakPtr<CameraController> self(this);
    runLaterOnMainThread([self, status, message] {
        CameraController* c = self.get();
        // The flag is read at delivery, not when the report was queued: a close() followed by
        // open() before the loop runs lets the older report through.
        if (c && c->m_listener && c->m_enableListener) c->m_listener->onCameraStatus(status, message);
    });
}

}  // namespace pf
