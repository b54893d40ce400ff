#include "engine/pf/UrlOpener.h"

#include "engine/pf/ServiceSlot.h"
#include "engine/pf/linux/SDLUrlOpener.h"

namespace pf {

lang::Ptr<UrlOpener> UrlOpener::get() {
    return serviceSlot<UrlOpener, SDLUrlOpener>().get();
}

void UrlOpener::set(lang::Ptr<UrlOpener> opener) {
    serviceSlot<UrlOpener, SDLUrlOpener>().set(std::move(opener));
}

}  // namespace pf
