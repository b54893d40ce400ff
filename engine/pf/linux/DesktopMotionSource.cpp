#include "engine/pf/linux/DesktopMotionSource.h"

#include <cmath>

#include "engine/framework/RenderContext.h"
#include "engine/framework/linux/ControllerInput.h"
#include "engine/framework/linux/Host.h"
#include "engine/framework/linux/MainLoop.h"

namespace pf {

// The running updates; the loop's timer holds it weakly, so a stop ends the
// samples even where the timer can no longer be cancelled.
struct DesktopMotionSource::Updates {
    framework::MainLoop* loop = nullptr;
    framework::MainLoop::TimerId timer = 0;
    Handler handler;
};

DesktopMotionSource::~DesktopMotionSource() {
    stopAccelerometerUpdates();
}

math::float3 DesktopMotionSource::currentSample() {
    framework::Host* host = framework::Host::getCurrent();
    framework::ControllerInput* controllers = host ? host->getControllerInput() : nullptr;
    const std::optional<math::float3> sample = controllers ? controllers->getAcceleration() : std::nullopt;
    return sample.value_or(math::float3(0, 0, 0));
}

void DesktopMotionSource::startAccelerometerUpdates(double intervalSeconds, Handler handler) {
    stopAccelerometerUpdates();
    framework::MainLoop* loop = framework::MainLoop::getCurrent();
    if (!loop || !handler) return;
    // At least a microsecond and at most a minute between samples.
    const double micros = std::isfinite(intervalSeconds) ? intervalSeconds * 1e6 : 0.0;
    const uint64_t interval = micros < 1.0 ? 1 : micros > 6e7 ? 60000000 : static_cast<uint64_t>(micros);
    auto updates = std::make_shared<Updates>();
    updates->loop = loop;
    updates->handler = std::move(handler);
    std::weak_ptr<Updates> weak = updates;
    updates->timer = loop->addRepeatingTimer(interval, [weak] {
        if (std::shared_ptr<Updates> running = weak.lock()) running->handler(currentSample());
    });
    m_updates = std::move(updates);
}

void DesktopMotionSource::stopAccelerometerUpdates() {
    if (!m_updates) return;
    // Only the loop that is still current is known to be alive.
    if (framework::MainLoop::getCurrent() == m_updates->loop) m_updates->loop->cancelTimer(m_updates->timer);
    m_updates.reset();
}

int DesktopMotionSource::interfaceOrientation() {
    framework::Host* host = framework::Host::getCurrent();
    framework::RenderContext* context = host ? host->getContext() : nullptr;
    if (!context) return 1;
    // The rendering orientations 0..3 back to the platform's 1..4.
    switch (context->getOrientation()) {
        case 1:
            return 3;
        case 2:
            return 2;
        case 3:
            return 4;
        default:
            return 1;
    }
}

}  // namespace pf
