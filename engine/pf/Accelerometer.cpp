/*
 * Turns platform motion readings into one acceleration vector aligned with the interface
 * orientation. start() picks one of two sources: device motion, which is polled whenever
 * getAcceleration() is called, or raw accelerometer samples, which are pushed to onSample() and
 * smoothed there. Both paths go through turnToOrientation() and share last, the latest vector that
 * could be turned. The outer class forwards to Impl, a separate object that the sample handler can
 * refer to weakly.
 */
#include "engine/pf/Accelerometer.h"

#include "engine/lang/WeakPtr.h"

namespace pf {

bool Accelerometer::turnToOrientation(const math::float3& raw, int orientation, math::float3& out) {
    switch (orientation) {
        case 1:
            out = math::float3(raw.x, raw.y, -raw.z);
            return true;
        case 2:
            out = math::float3(-raw.x, -raw.y, -raw.z);
            return true;
        case 3:
            // For example, raw (0.1, 0.9, -0.3) becomes (-0.9, 0.1, 0.3).
            out = math::float3(-raw.y, raw.x, -raw.z);
            return true;
        case 4:
            out = math::float3(raw.y, -raw.x, -raw.z);
            return true;
        default:
            // out is left untouched here, so callers must check the result before using it.
            return false;
    }
}

math::float3 Accelerometer::lowPass(const math::float3& sample, const math::float3& previous) {
    // The weights sum to 1, so a steady input is approached without changing its scale: from 0,
    // samples of 1 give 0.2, 0.36, then 0.488.
    return math::float3(0.2f * sample.x + 0.8f * previous.x, 0.2f * sample.y + 0.8f * previous.y,
                        0.2f * sample.z + 0.8f * previous.z);
}

Accelerometer::Impl::Impl() : motionManager(MotionSource::get()) {}

Accelerometer::Impl::~Impl() {
    stop();
}

bool Accelerometer::Impl::start() {
    // Stopping first keeps at most one source running, even if availability has changed since the
    // last start.
    if (deviceMotionRunning || accelerometerRunning) stop();
    if (motionManager->isDeviceMotionAvailable()) {
        motionManager->startDeviceMotionUpdates();
        deviceMotionRunning = true;
    } else {
        // A strong pointer in the handler would keep this Impl alive as long as the handler is
        // held; with a weak one, a late sample finds null and is dropped.
        lang::WeakPtr<Impl> self(this);
        motionManager->startAccelerometerUpdates(UPDATE_INTERVAL, [self](const std::optional<math::float3>& raw) {
            if (Impl* impl = self.get()) impl->onSample(raw);
        });
        accelerometerRunning = true;
    }
    return true;
}

void Accelerometer::Impl::stop() {
    if (deviceMotionRunning) motionManager->stopDeviceMotionUpdates();
    if (accelerometerRunning) motionManager->stopAccelerometerUpdates();
    deviceMotionRunning = false;
    accelerometerRunning = false;
}

void Accelerometer::Impl::onSample(const std::optional<math::float3>& raw) {
    if (!raw) return;
    math::float3 turned;
    if (turnToOrientation(*raw, motionManager->interfaceOrientation(), turned)) last = turned;
    // Runs even when the orientation was not 1 to 4: last then keeps its old value and the filter
    // moves another step towards it.
    filtered = lowPass(last, filtered);
}

math::float3 Accelerometer::Impl::returnDeviceMotionData() {
    std::optional<MotionSource::DeviceMotion> motion = motionManager->deviceMotion();
    math::float3 total(0, 0, 0);
    // Gravity and user acceleration are added to give the total, as a raw accelerometer reports
    // it. With no motion yet, total stays zero and is turned like any reading.
    if (motion)
        total = math::float3(motion->gravity.x + motion->userAcceleration.x,
                             motion->gravity.y + motion->userAcceleration.y,
                             motion->gravity.z + motion->userAcceleration.z);
    math::float3 turned;
    if (turnToOrientation(total, motionManager->interfaceOrientation(), turned)) last = turned;
    return last;
}

math::float3 Accelerometer::Impl::getAcceleration() {
    if (deviceMotionRunning) return returnDeviceMotionData();
    if (accelerometerRunning) return filtered;
    return math::float3(0, 0, 0);
}

Accelerometer::Accelerometer() : impl(new Impl) {}

Accelerometer::~Accelerometer() = default;

bool Accelerometer::start() {
    return impl->start();
}

void Accelerometer::stop() {
    impl->stop();
}

math::float3 Accelerometer::getAcceleration() {
    return impl->getAcceleration();
}

}  // namespace pf
