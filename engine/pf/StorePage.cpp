#include "engine/pf/StorePage.h"

#include "engine/pf/ServiceSlot.h"
#include "engine/pf/linux/NoStorePage.h"

namespace pf {

lang::Ptr<StorePage> StorePage::get() {
    return serviceSlot<StorePage, NoStorePage>().get();
}

void StorePage::set(lang::Ptr<StorePage> page) {
    serviceSlot<StorePage, NoStorePage>().set(std::move(page));
}

}  // namespace pf
