#include "engine/pf/KeychainStore.h"

#include "engine/pf/ServiceSlot.h"
#include "engine/pf/linux/KeychainFileStore.h"

namespace pf {

lang::Ptr<KeychainStore> KeychainStore::get() {
    return serviceSlot<KeychainStore, KeychainFileStore>().get();
}

void KeychainStore::set(lang::Ptr<KeychainStore> store) {
    serviceSlot<KeychainStore, KeychainFileStore>().set(std::move(store));
}

}  // namespace pf
