#include "engine/pf/linux/DesktopMotionSource.h"

#include "engine/framework/RenderContext.h"
#include "engine/framework/linux/Host.h"

namespace pf {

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
