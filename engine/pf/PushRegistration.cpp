#include "engine/pf/PushRegistration.h"

#include "engine/pf/ServiceSlot.h"
#include "engine/pf/linux/TokenFilePushRegistration.h"

namespace pf {

lang::Ptr<PushRegistration> PushRegistration::get() {
    return serviceSlot<PushRegistration, TokenFilePushRegistration>().get();
}

void PushRegistration::set(lang::Ptr<PushRegistration> registration) {
    serviceSlot<PushRegistration, TokenFilePushRegistration>().set(std::move(registration));
}

}  // namespace pf
