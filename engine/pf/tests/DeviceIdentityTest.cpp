/*
 * Checks how a device gets its identifiers and what is made of them. DeviceID prefers the hardware
 * address, hashed with the machine's key; without a usable address or key it takes the vendor
 * identifier, and without that the installation ID kept in the registry. The fixture's tests
 * change a scripted platform between calls and expect the next call to follow. The Linux tests
 * pass fixed machine ids to static functions, and check the answers of the machine they run on
 * only for form and stability.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <set>
#include <thread>

#include "engine/pf/DeviceID.h"
#include "engine/pf/DeviceInfo.h"
#include "engine/pf/HMAC.h"
#include "engine/pf/InstallationID.h"
#include "engine/pf/ScriptedDevicePlatform.h"
#include "engine/pf/UUID.h"
#include "engine/pf/linux/LinuxDevicePlatform.h"
#include "engine/pf/tests/PlatformTestSupport.h"
#include "engine/util/BaseN.h"
#include "engine/util/RegistryAccessor.h"
#include "engine/util/SHA1.h"

namespace {

using pftest::PlatformTest;

// Upper case only. The 4 that opens the third group is the version, and the 8, 9, A or B that
// opens the fourth is the variant, so a random text without these bits set would not match.
const std::regex kUUID("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$");
// A SHA-1 digest is 20 bytes, hence 40 digits.
const std::regex kHex40("^[0-9A-F]{40}$");

class DeviceIdentityTest : public PlatformTest {
protected:
    // The base class sets up first, then the scripted platform is installed; the kept pointer lets
    // a test change its answers at any time.
    void SetUp() override {
        PlatformTest::SetUp();
        device = new pf::ScriptedDevicePlatform;
        pf::DevicePlatform::set(device);
    }
    lang::Ptr<pf::ScriptedDevicePlatform> device;
};

TEST(UUIDTest, EachCallGivesANewRandomVersionFourText) {
    lang::Ptr<pf::UUID> uuid(new pf::UUID);
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        std::string id = uuid->generateUUID();
        EXPECT_TRUE(std::regex_match(id, kUUID)) << id;
        // A set drops duplicates, so a repeated identifier would leave fewer than 100 entries.
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 100u);
}

TEST(HMACTest, MatchesTheStandardsTestVectors) {
    // RFC 2202, test cases 1 and 2.
    EXPECT_EQ(pf::hmacSha1Hex(std::string(20, '\x0b'), "Hi There"), "B617318655057264E28BC0B6FB378C8EF146BE00");
    EXPECT_EQ(pf::hmacSha1Hex("Jefe", "what do ya want for nothing?"), "EFFCDF6AE5EB2FA2D27416D5F184DF9C259A7C79");
    // A key longer than the block is hashed first (test case 6).
    EXPECT_EQ(pf::hmacSha1Hex(std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First"),
              "AA4AE5E15272D00E95705637CE8A3B55ED402112");
}

TEST_F(DeviceIdentityTest, PlaceholderAddressUsesTheVendorIdentifierAndLeavesTheAddressOut) {
    // iOS gives this same address on every device, so hashing it would give them all one
    // identifier. It has to count as no address.
    device->macAddress = "02:00:00:00:00:00";
    device->identifierForVendor = "11111111-2222-4333-8444-555555555555";
    lang::Ptr<pf::DeviceID> id(new pf::DeviceID);
    EXPECT_EQ(id->getDeviceID(), util::sha1Hex(device->identifierForVendor));
    auto ids = id->getPlatformIDs();
    EXPECT_EQ(ids.count("WLAN_MAC"), 0u);
    EXPECT_EQ(ids.at("IOS_IDFV"), device->identifierForVendor);
    EXPECT_EQ(ids.count("IOS_IDFA"), 0u);
}

TEST_F(DeviceIdentityTest, TheAddressIsOnlyEverSentHashedUnderTheMachinesSecret) {
    device->macAddress = "AA:BB:CC:DD:EE:01";
    lang::Ptr<pf::DeviceID> id(new pf::DeviceID);
    auto ids = id->getPlatformIDs();
    ASSERT_EQ(ids.size(), 1u);  // no vendor or advertising identifier here
    const std::string wlan = ids.at("WLAN_MAC");
    EXPECT_TRUE(std::regex_match(wlan, kHex40));
    // Not the plain hash anyone could recompute by trying addresses.
    EXPECT_NE(wlan, util::sha1Hex(device->macAddress));
    EXPECT_EQ(wlan, pf::hmacSha1Hex(device->hardwareAddressKey, device->macAddress));
    // The device identifier is a hash of the already keyed hash, so it too depends on the
    // machine's key and never on the address alone.
    EXPECT_EQ(id->getDeviceID(), util::sha1Hex(wlan));
    EXPECT_EQ(id->getPlatformIDs().at("WLAN_MAC"), wlan);  // stable on one machine
    // Another address, another identifier.
    device->macAddress = "AA:BB:CC:DD:EE:02";
    EXPECT_NE(id->getPlatformIDs().at("WLAN_MAC"), wlan);
}

TEST_F(DeviceIdentityTest, NothingInTheProgramUndoesTheAddressHash) {
    // The same address on two machines: without the machine's own secret
    // nobody can link the identifier to the address, whatever the binary holds.
    device->macAddress = "AA:BB:CC:DD:EE:01";
    lang::Ptr<pf::DeviceID> id(new pf::DeviceID);
    device->hardwareAddressKey = "one machine";
    const std::string first = id->getPlatformIDs().at("WLAN_MAC");
    const std::string firstDevice = id->getDeviceID();
    device->hardwareAddressKey = "another machine";
    EXPECT_NE(id->getPlatformIDs().at("WLAN_MAC"), first);
    EXPECT_NE(id->getDeviceID(), firstDevice);

    // A machine without a secret sends nothing made from its address.
    device->hardwareAddressKey = "";
    device->identifierForVendor = "11111111-2222-4333-8444-555555555555";
    EXPECT_EQ(id->getPlatformIDs().count("WLAN_MAC"), 0u);
    EXPECT_EQ(id->getDeviceID(), util::sha1Hex(device->identifierForVendor));
    device->identifierForVendor = "unavailable";
    // With the vendor identifier gone as well, the installation ID takes over. Another address
    // then changes nothing, which shows that the address has no part in the result.
    const std::string installation = id->getDeviceID();
    device->macAddress = "AA:BB:CC:DD:EE:02";
    EXPECT_EQ(id->getDeviceID(), installation);
    EXPECT_EQ(installation, util::sha1Hex("installation:" + pf::getInstallationID()));
}

TEST_F(DeviceIdentityTest, DevicesWithoutAddressOrVendorIdentifierDoNotShareOneIdentifier) {
    // Two such devices (two installations) once both hashed "unavailable".
    device->macAddress = "unavailable";
    device->identifierForVendor = "unavailable";
    lang::Ptr<pf::DeviceID> id(new pf::DeviceID);
    std::string first = id->getDeviceID();
    EXPECT_NE(first, util::sha1Hex("unavailable"));
    // The prefix goes into the hash, so the result differs from a plain hash of the installation
    // ID.
    EXPECT_EQ(first, util::sha1Hex("installation:" + pf::getInstallationID()));
    EXPECT_TRUE(id->getPlatformIDs().empty());
    EXPECT_EQ(id->getDeviceID(), first);  // stable within the installation

    // Overwriting the stored value acts as a second installation. The next call follows it, so the
    // identifier is read from the registry each time and not remembered.
    util::RegistryAccessor().getRoot()["tessel"]["installationID"] = "another installation";
    EXPECT_NE(id->getDeviceID(), first);

    // With a vendor identifier, that identifies the device.
    device->identifierForVendor = "11111111-2222-4333-8444-555555555555";
    EXPECT_EQ(id->getDeviceID(), util::sha1Hex(device->identifierForVendor));
}

TEST_F(DeviceIdentityTest, DensityIs160TimesTheScale) {
    // 1.5 times 160 is 240. A scale that is zero, negative, not a number or infinite counts as 1
    // and gives 160; converting such a product to int would otherwise give a meaningless or
    // undefined density.
    const std::vector<std::pair<float, int>> cases = {
        {2.0f, 320}, {1.0f, 160}, {3.0f, 480}, {1.5f, 240}, {0.0f, 160}, {-2.0f, 160}, {NAN, 160}, {INFINITY, 160}};
    for (const auto& [scale, dpi] : cases) {
        device->screenScale = scale;
        EXPECT_EQ(pf::DeviceInfo::getDPI(), dpi) << scale;
    }
}

TEST_F(DeviceIdentityTest, DeviceInfoAsksThePlatformEachTime) {
    // Made before the fields change, so an object that copied the platform's answers on
    // construction would fail the checks below.
    lang::Ptr<pf::DeviceInfo> info(new pf::DeviceInfo);
    EXPECT_EQ(info->getOSName(), "Linux");
    device->osVersion = "8.4";
    device->model = "arm64";
    device->manufacturer = "Maker";
    EXPECT_EQ(info->getOSVersion(), "8.4");
    EXPECT_EQ(info->getModel(), "arm64");
    EXPECT_EQ(info->getManufacturer(), "Maker");
}

TEST_F(DeviceIdentityTest, InstallationIDIsMadeOnceAndKept) {
    std::string id = pf::getInstallationID();
    EXPECT_TRUE(std::regex_match(id, kUUID)) << id;
    EXPECT_EQ(pf::getInstallationID(), id);
    {
        util::RegistryAccessor accessor;
        // The identifier is saved as soon as it is made, which is what lets the next start find
        // the same one.
        EXPECT_EQ(accessor.getRoot()["tessel"]["installationID"].getString(), id);
    }
    // A number there is no identifier: a new one replaces it.
    util::RegistryAccessor().getRoot()["tessel"]["installationID"] = 42;
    std::string replaced = pf::getInstallationID();
    EXPECT_TRUE(std::regex_match(replaced, kUUID));
    EXPECT_NE(replaced, id);
}

TEST_F(DeviceIdentityTest, AnEngineSectionThatIsNoObjectNoLongerStopsEveryStart) {
    util::RegistryAccessor().getRoot()["tessel"] = "garbage";
    pftest::LogCapture log;
    std::string id;
    // The whole section is replaced by an object, so the new identifier can be saved in it and the
    // second call below returns the same one. The log names only the kind of the old value, not
    // its content.
    ASSERT_NO_THROW(id = pf::getInstallationID());
    EXPECT_TRUE(std::regex_match(id, kUUID));
    EXPECT_TRUE(log.contains("\"tessel\" held a String"));
    EXPECT_FALSE(log.contains("garbage"));
    EXPECT_EQ(pf::getInstallationID(), id);
}

TEST_F(DeviceIdentityTest, ConcurrentFirstCallsMakeOneIdentifier) {
    std::vector<std::string> ids(8);
    std::vector<std::thread> threads;
    // Each thread writes its own element of a vector that already has its full size, so the test
    // itself needs no lock. If finding and making the identifier were not one step, two threads
    // could both find none and return different ones.
    for (size_t i = 0; i < ids.size(); ++i) threads.emplace_back([&ids, i] { ids[i] = pf::getInstallationID(); });
    for (auto& t : threads) t.join();
    for (const std::string& id : ids) EXPECT_EQ(id, ids[0]);
}

TEST(LinuxDevicePlatformTest, VendorIdentifierIsDerivedFromTheMachineIdWithoutShowingIt) {
    const std::string machineId = "0123456789abcdef0123456789abcdef";
    std::string vendor = pf::LinuxDevicePlatform::vendorIdentifierFromMachineId(machineId);
    EXPECT_TRUE(std::regex_match(vendor, kUUID)) << vendor;
    EXPECT_EQ(pf::LinuxDevicePlatform::vendorIdentifierFromMachineId(machineId), vendor);
    // Upper and lower case spell the same machine id, so they must lead to the same identifier.
    EXPECT_EQ(pf::LinuxDevicePlatform::vendorIdentifierFromMachineId("0123456789ABCDEF0123456789ABCDEF"), vendor);
    std::string flat = vendor;
    // The dashes could hide a piece of the machine id by splitting it, so they are removed before
    // the search.
    flat.erase(std::remove(flat.begin(), flat.end(), '-'), flat.end());
    EXPECT_EQ(flat.find("0123456789ABCDEF"), std::string::npos);
    EXPECT_NE(pf::LinuxDevicePlatform::vendorIdentifierFromMachineId("fedcba9876543210fedcba9876543210"), vendor);
    // A machine id counts only as exactly 32 hex digits that are not all zero. The last two fail
    // by a "g" at the end and by a 33rd digit.
    for (const char* bad : {"", "uninitialized", "00000000000000000000000000000000",
                            "0123456789abcdef0123456789abcdeg", "0123456789abcdef0123456789abcdef0"})
        EXPECT_EQ(pf::LinuxDevicePlatform::vendorIdentifierFromMachineId(bad), "unavailable") << bad;
}

TEST(LinuxDevicePlatformTest, TheAddressKeyIsTheMachineIdsOwnFormForIt) {
    const std::string machineId = "0123456789abcdef0123456789abcdef";
    const std::string key = pf::LinuxDevicePlatform::hardwareAddressKeyFromMachineId(machineId);
    // A key is raw bytes, as long as a SHA-1 digest, and so is turned into hex before the text
    // searches below.
    EXPECT_EQ(key.size(), 20u);
    EXPECT_EQ(pf::LinuxDevicePlatform::hardwareAddressKeyFromMachineId("0123456789ABCDEF0123456789ABCDEF"), key);
    EXPECT_NE(pf::LinuxDevicePlatform::hardwareAddressKeyFromMachineId("fedcba9876543210fedcba9876543210"), key);
    // Neither the machine id nor the vendor identifier's digest.
    EXPECT_EQ(util::Hex::encode(key).find("0123456789ABCDEF"), std::string::npos);
    std::string vendor = pf::LinuxDevicePlatform::vendorIdentifierFromMachineId(machineId);
    vendor.erase(std::remove(vendor.begin(), vendor.end(), '-'), vendor.end());
    // The first 12 digits come before the version digit, which is fixed at 4. They would show up
    // in the key if both were cut from the same digest.
    EXPECT_EQ(util::Hex::encode(key).find(vendor.substr(0, 12)), std::string::npos);
    // A bad machine id gives an empty key, not the text "unavailable", which would otherwise serve
    // as one key shared by all such machines. DeviceID takes the empty key as a reason to leave
    // the address out.
    for (const char* bad : {"", "uninitialized", "00000000000000000000000000000000", "0123456789abcdef0123456789abcdeg"})
        EXPECT_EQ(pf::LinuxDevicePlatform::hardwareAddressKeyFromMachineId(bad), "") << bad;
    // This machine's own key stays the same from call to call.
    pf::LinuxDevicePlatform platform;
    EXPECT_EQ(platform.getHardwareAddressKey(), platform.getHardwareAddressKey());
}

TEST(LinuxDevicePlatformTest, ReadsTheDistributionVersion) {
    // The value is found on any line and with or without quotes. A plain ID line is not mistaken
    // for VERSION_ID, and a distribution without a version gives an empty text.
    EXPECT_EQ(pf::LinuxDevicePlatform::versionFromOsRelease("NAME=\"Debian\"\nVERSION_ID=\"12\"\nID=debian\n"), "12");
    EXPECT_EQ(pf::LinuxDevicePlatform::versionFromOsRelease("VERSION_ID=22.04\n"), "22.04");
    EXPECT_EQ(pf::LinuxDevicePlatform::versionFromOsRelease("ID=arch\n"), "");
    // The machine's own answers keep their forms.
    pf::LinuxDevicePlatform platform;
    std::string mac = platform.getMacAddress();
    // Depends on the machine running the test: it may have no usable network interface or machine
    // id, so "unavailable" is accepted beside the proper form.
    EXPECT_TRUE(mac == "unavailable" || std::regex_match(mac, std::regex("^([0-9A-F]{2}:){5}[0-9A-F]{2}$"))) << mac;
    std::string vendor = platform.getIdentifierForVendor();
    EXPECT_TRUE(vendor == "unavailable" || std::regex_match(vendor, kUUID)) << vendor;
    EXPECT_EQ(platform.getAdvertisingIdentifier(), "unavailable");
    EXPECT_FALSE(platform.getModel().empty());
}

}  // namespace
