/*
 * Calls each accessor for its side effect of making the object behind it, which is why the
 * returned values are dropped.
 */
#include "cloud/ads/WorkerExitOrder.h"

#include "engine/io/AppFolders.h"
#include "engine/pf/DevicePlatform.h"
#include "engine/pf/Launcher.h"
#include "engine/pf/UrlOpener.h"
#include "engine/util/RegistryAccessor.h"

namespace qcs::ads {

void prepareWorkerExitOrder() {
    (void)io::getAppDataRoot();
    (void)pf::DevicePlatform::get();
    (void)pf::UrlOpener::get();
    (void)pf::Launcher::getProgramSchemes();
    util::RegistryAccessor registry;
}

}  // namespace qcs::ads
