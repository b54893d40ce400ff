#pragma once

#include <string>
#include <utility>

#include "pemberlock/online/IQuilmCloudService.h"

// A service of the manager whose cloud feature this build does not have: it
// is registered under its name, does nothing and says it is not available.
class OfflineCloudService : public IQuilmCloudService {
public:
    explicit OfflineCloudService(std::string name) : m_name(std::move(name)) {}

    void initialize() override {}
    bool requiresIdentity() override { return true; }
    void setActive(bool) override {}
    bool isBusy() override { return false; }
    std::string getName() override { return m_name; }
    bool isAvailable() override { return false; }

private:
    std::string m_name;
};
