/*
 * Gives each test a fresh cloud with the identity and accounts services and a device identity made
 * from it, after installing a scripted platform as the global one.
 */
#pragma once

#include <gtest/gtest.h>
#include <memory>

#include "cloud/core/tests/CloudTestSupport.h"
#include "engine/pf/DevicePlatform.h"
#include "engine/pf/ScriptedDevicePlatform.h"
#include "testing/cloud/AccountsService.h"
#include "testing/cloud/IdentityService.h"
#include "testing/cloud/LocalCloud.h"
#include "testing/cloud/TestDeviceIdentity.h"

namespace accounts_test {

// A local cloud with the identity service and its account routes, and the
// client's real device identity on it.
class AccountRoutesFixture : public ::testing::Test {
protected:
    AccountRoutesFixture() {
        pf::DevicePlatform::set(platform);
        cloud.addService(std::make_unique<localcloud::IdentityService>());
        cloud.addService(std::make_unique<localcloud::AccountsService>());
        cloud.start();
        device = localcloud::makeDeviceIdentity(cloud);
    }
    // Runs before the members are destroyed, so the global platform is unset while the scripted
    // one still exists.
    ~AccountRoutesFixture() override { pf::DevicePlatform::set(nullptr); }

    localcloud::AccountsService& accounts() { return cloud.service<localcloud::AccountsService>(); }

    cloud_test::AppDataFolder appData;
    lang::Ptr<pf::ScriptedDevicePlatform> platform{new pf::ScriptedDevicePlatform()};
    // Declared before device, so that on teardown the identity goes first and the cloud after it.
    localcloud::LocalCloud cloud;
    lang::Ptr<qcs::QuilmDeviceIdentity> device;
};

}  // namespace accounts_test
