#include "engine/pf/MotionSource.h"

#include "engine/pf/ServiceSlot.h"
#include "engine/pf/linux/DesktopMotionSource.h"

namespace pf {

lang::Ptr<MotionSource> MotionSource::get() {
    return serviceSlot<MotionSource, DesktopMotionSource>().get();
}

void MotionSource::set(lang::Ptr<MotionSource> source) {
    serviceSlot<MotionSource, DesktopMotionSource>().set(std::move(source));
}

}  // namespace pf
