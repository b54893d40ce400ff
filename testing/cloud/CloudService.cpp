/*
 * Defaults for a service without state: null to save, nothing to load or reset, and its requests
 * journaled.
 */
#include "testing/cloud/CloudService.h"

namespace localcloud {

CloudService::~CloudService() = default;

nlohmann::json CloudService::saveState() const {
    return nullptr;
}

void CloudService::loadState(const nlohmann::json&) {}

void CloudService::reset() {}

bool CloudService::journaled() const {
    return true;
}

}  // namespace localcloud
