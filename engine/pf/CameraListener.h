#pragma once

#include <string>
#include <vector>

namespace pf {

// Hears the camera's frames and its status: 0 success, 1 a runtime or
// resolution error, 2 adding the camera input failed, 3 setting up the
// video output failed.
class CameraListener {
public:
    virtual ~CameraListener() = default;
    virtual void onCameraFrame(const void* data, int size, int width, int height) = 0;
    virtual void onCameraStatus(int status, const std::string& message) = 0;

    std::vector<unsigned char> buffer;
};

}  // namespace pf
