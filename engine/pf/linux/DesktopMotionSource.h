#pragma once

#include <memory>

#include "engine/pf/MotionSource.h"

namespace framework {
class MainLoop;
}

namespace pf {

// A desktop has no device motion. The accelerometer is the motion sensor of
// a game controller where one is attached (the host's controllers): the
// updates sample its latest reading on the main loop every interval, and
// read (0, 0, 0) while no attached controller has one, or without a host.
// The interface orientation is the host's rendering orientation.
class DesktopMotionSource : public MotionSource {
public:
    ~DesktopMotionSource() override;

    bool isDeviceMotionAvailable() override { return false; }
    void startDeviceMotionUpdates() override {}
    void stopDeviceMotionUpdates() override {}
    std::optional<DeviceMotion> deviceMotion() override { return std::nullopt; }
    // Needs the main loop (framework::MainLoop::getCurrent()); without one
    // no sample comes.
    void startAccelerometerUpdates(double intervalSeconds, Handler handler) override;
    void stopAccelerometerUpdates() override;
    int interfaceOrientation() override;

    // The sample the updates deliver now.
    static math::float3 currentSample();

private:
    struct Updates;
    std::shared_ptr<Updates> m_updates;
};

}  // namespace pf
