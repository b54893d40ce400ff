#include "engine/pf/LocaleSource.h"

#include "engine/pf/ServiceSlot.h"
#include "engine/pf/linux/SDLLocaleSource.h"

namespace pf {

lang::Ptr<LocaleSource> LocaleSource::get() {
    return serviceSlot<LocaleSource, SDLLocaleSource>().get();
}

void LocaleSource::set(lang::Ptr<LocaleSource> source) {
    serviceSlot<LocaleSource, SDLLocaleSource>().set(std::move(source));
}

}  // namespace pf
