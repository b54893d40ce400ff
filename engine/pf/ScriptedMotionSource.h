#pragma once

#include <optional>

#include "engine/pf/MotionSource.h"

namespace pf {

// Motion as a test injects it.
class ScriptedMotionSource : public MotionSource {
public:
    bool isDeviceMotionAvailable() override { return deviceMotionAvailable; }
    void startDeviceMotionUpdates() override { deviceMotionRunning = true; }
    void stopDeviceMotionUpdates() override { deviceMotionRunning = false; }
    std::optional<DeviceMotion> deviceMotion() override { return motion; }
    void startAccelerometerUpdates(double intervalSeconds, Handler h) override {
        interval = intervalSeconds;
        handler = std::move(h);
    }
    void stopAccelerometerUpdates() override { handler = nullptr; }
    int interfaceOrientation() override { return orientation; }

    // Delivers one raw sample (or a call without data) to the running handler.
    void push(const std::optional<math::float3>& sample) {
        if (handler) handler(sample);
    }

    bool deviceMotionAvailable = false;
    bool deviceMotionRunning = false;
    std::optional<DeviceMotion> motion;
    int orientation = 1;
    double interval = 0;
    Handler handler;
};

}  // namespace pf
