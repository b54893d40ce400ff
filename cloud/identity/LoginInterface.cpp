/*
 * Keeps the process's interface factory behind a mutex. Readers get a copy made under the lock, so
 * a later setFactory does not alter the factory a caller already holds.
 */
#include "cloud/identity/LoginInterface.h"

#include <mutex>
#include <utility>

namespace qcs {

namespace {

std::mutex& factoryMutex() {
    static std::mutex mutex;
    return mutex;
}

LoginInterface::Factory& theFactory() {
    static LoginInterface::Factory factory;
    return factory;
}

}  // namespace

LoginInterface::~LoginInterface() = default;

void LoginInterface::setFactory(Factory factory) {
    std::lock_guard<std::mutex> lock(factoryMutex());
    theFactory() = std::move(factory);
}

LoginInterface::Factory LoginInterface::factory() {
    std::lock_guard<std::mutex> lock(factoryMutex());
    return theFactory();
}

}  // namespace qcs
