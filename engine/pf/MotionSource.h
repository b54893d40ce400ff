#pragma once

#include <functional>
#include <optional>

#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"
#include "engine/math/float3.h"

namespace pf {

// The platform's motion sensors, in units of the earth's gravity, and the
// interface orientation (1 portrait, 2 upside down, 3 and 4 landscape) the
// samples are turned to. Main thread.
class MotionSource : public lang::Object {
public:
    struct DeviceMotion {
        math::float3 gravity;
        math::float3 userAcceleration;
    };
    using Handler = std::function<void(const std::optional<math::float3>& sample)>;

    virtual bool isDeviceMotionAvailable() = 0;
    virtual void startDeviceMotionUpdates() = 0;
    virtual void stopDeviceMotionUpdates() = 0;
    // The latest device motion; none before the first.
    virtual std::optional<DeviceMotion> deviceMotion() = 0;
    // Samples every intervalSeconds, to the handler on the main thread.
    virtual void startAccelerometerUpdates(double intervalSeconds, Handler handler) = 0;
    virtual void stopAccelerometerUpdates() = 0;
    virtual int interfaceOrientation() = 0;

    // The source in use; null restores the desktop one.
    static lang::Ptr<MotionSource> get();
    static void set(lang::Ptr<MotionSource> source);
};

}  // namespace pf
