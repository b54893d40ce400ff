#pragma once

#include "engine/pf/MotionSource.h"

namespace pf {

// A desktop has no motion sensors: no device motion, and accelerometer
// updates that start but never deliver a sample, so the game reads (0, 0, 0).
// The interface orientation is the host's rendering orientation.
class DesktopMotionSource : public MotionSource {
public:
    bool isDeviceMotionAvailable() override { return false; }
    void startDeviceMotionUpdates() override {}
    void stopDeviceMotionUpdates() override {}
    std::optional<DeviceMotion> deviceMotion() override { return std::nullopt; }
    void startAccelerometerUpdates(double, Handler) override {}
    void stopAccelerometerUpdates() override {}
    int interfaceOrientation() override;
};

}  // namespace pf
