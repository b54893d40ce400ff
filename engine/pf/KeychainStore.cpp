/*
 * Defines KeychainStore's service slot, with KeychainFileStore as the desktop default.
 */
#include "engine/pf/KeychainStore.h"

#include "engine/pf/ServiceSlot.h"
#include "engine/pf/linux/KeychainFileStore.h"

namespace pf {

PF_DEFINE_SERVICE_SLOT(KeychainStore, KeychainFileStore)

}  // namespace pf
