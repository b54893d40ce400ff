#pragma once

#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"
#include "engine/math/float3.h"
#include "engine/pf/MotionSource.h"

namespace pf {

// The device's acceleration in units of g, its axes turned to the interface
// orientation, from device motion where the platform has it, else from the
// accelerometer through a low-pass filter. Main thread.
class Accelerometer : public lang::Object {
public:
    class Impl : public lang::Object {
    public:
        Impl();
        ~Impl() override;

        bool start();
        void stop();
        math::float3 getAcceleration();
        // The accelerometer handler: one platform sample.
        void onSample(const std::optional<math::float3>& raw);
        math::float3 returnDeviceMotionData();

        math::float3 last{0, 0, 0};
        math::float3 filtered{0, 0, 0};
        lang::Ptr<MotionSource> motionManager;
        bool deviceMotionRunning = false;
        bool accelerometerRunning = false;
    };

    Accelerometer();
    ~Accelerometer() override;

    // Always true.
    bool start();
    void stop();
    // (0, 0, 0) while stopped.
    math::float3 getAcceleration();

    // The raw axes turned to orientation 1 (x, y), 2 (-x, -y), 3 (-y, x),
    // 4 (y, -x), z always negated; false for any other orientation.
    static bool turnToOrientation(const math::float3& raw, int orientation, math::float3& out);
    // One step of the filter: 0.2 of the sample plus 0.8 of the previous value.
    static math::float3 lowPass(const math::float3& sample, const math::float3& previous);

    static constexpr double UPDATE_INTERVAL = 1.0 / 60.0;

private:
    lang::Ptr<Impl> impl;
};

}  // namespace pf
