#include <gtest/gtest.h>

#include <sys/stat.h>

#include "engine/lang/Exception.h"
#include "engine/pf/KeychainAccess.h"
#include "engine/pf/MemoryKeychainStore.h"
#include "engine/pf/tests/PlatformTestSupport.h"

namespace {

using pftest::PlatformTest;
using testing_support::readFile;
using testing_support::writeFile;

class KeychainTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        controller().values().clear();
    }
    static pf::KeychainAccessController& controller() {
        return pf::KeychainAccessController::sharedKeychainBindingsController();
    }
    static pf::KeychainAccess& keychain() { return pf::KeychainAccess::sharedKeychainBindings(); }
    std::string file() const { return appData + "/keychain.json"; }
};

TEST_F(KeychainTest, StringsAreKeptInAPrivateFileAndReadInALaterRun) {
    keychain().setString(std::string("s3cret"), "token");
    EXPECT_EQ(keychain().stringForKey("token"), std::optional<std::string>("s3cret"));
    struct stat st{};
    ASSERT_EQ(::stat(file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    keychain().setString(std::string("n3w"), "token");  // an update, not a second item
    EXPECT_EQ(readFile(file()).find("s3cret"), std::string::npos);

    // A later run: the buffer knows nothing, the keychain does.
    controller().values().clear();
    EXPECT_EQ(keychain().objectForKey("token"), std::optional<std::string>("n3w"));
    EXPECT_EQ(controller().values().at("token"), "n3w");
    EXPECT_EQ(keychain().stringForKey("never"), std::nullopt);
}

TEST_F(KeychainTest, RemovingAKeyWithoutAnItemIsNoError) {
    EXPECT_NO_THROW(keychain().removeObjectForKey("absent"));
    keychain().setString(std::string("v"), "k");
    keychain().removeObjectForKey("k");
    EXPECT_EQ(controller().stringForKey("k"), std::nullopt);
    EXPECT_EQ(keychain().objectForKey("k"), std::nullopt);
}

TEST_F(KeychainTest, StoreFailuresThrowWithTheStatus) {
    lang::Ptr<pf::MemoryKeychainStore> store(new pf::MemoryKeychainStore);
    pf::KeychainStore::set(store);
    store->failWith = -34018;
    auto message = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const lang::Exception& e) {
            return std::string(e.what());
        }
        return std::string("no exception");
    };
    EXPECT_EQ(message([] { controller().storeString(std::string("v"), "k"); }),
              "Keychain could not add a string. Error code:-34018");
    EXPECT_EQ(message([] { controller().storeString(std::nullopt, "k"); }),
              "Keychain could not delete item. Error code:-34018");
    store->failWith = 0;
    controller().storeString(std::string("v"), "k");
    // An update that fails: the item is there, the write is refused.
    struct FailingUpdate : pf::MemoryKeychainStore {
        int updateItem(const std::string&, const std::string&, const std::string&, const std::string&) override {
            return -61;
        }
    };
    lang::Ptr<FailingUpdate> failing(new FailingUpdate);
    failing->items = store->items;
    pf::KeychainStore::set(failing);
    EXPECT_EQ(message([] { controller().storeString(std::string("w"), "k"); }),
              "Keychain could not update a string. Error code:-61");
}

TEST_F(KeychainTest, TheAccessGroupComesFromTheSeedItem) {
    EXPECT_EQ(controller().bundleSeedID(), std::optional<std::string>("LOCAL"));
    EXPECT_EQ(controller().getAccessGroupName(), "LOCAL." + controller().serviceName());
    lang::Ptr<pf::MemoryKeychainStore> store(new pf::MemoryKeychainStore);
    store->failWith = -36;
    pf::KeychainStore::set(store);
    EXPECT_EQ(controller().bundleSeedID(), std::nullopt);
}

TEST_F(KeychainTest, ACorruptKeychainFileIsSetAsideAndLogged) {
    // Cut short in the middle of a secret: neither the log nor the copy set aside may show it.
    const std::string cut = "{\"items\": [{\"service\": \"s\", \"value\": \"s3cret";
    writeFile(file(), cut);
    ASSERT_EQ(::chmod(file().c_str(), 0600), 0);
    pftest::LogCapture log;
    EXPECT_EQ(keychain().stringForKey("token"), std::nullopt);
    EXPECT_EQ(readFile(file() + ".corrupt"), cut);
    struct stat st{};
    ASSERT_EQ(::stat((file() + ".corrupt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(log.contains("set aside"));
    EXPECT_FALSE(log.contains("s3cret"));
    keychain().setString(std::string("v"), "token");
    EXPECT_EQ(controller().stringForKey("token"), std::optional<std::string>("v"));
}

TEST_F(KeychainTest, PathsOtherThanValuesHoldNothing) {
    EXPECT_EQ(controller().valueForKeyPath("other.k"), std::nullopt);
    controller().setValueForKeyPath(std::string("v"), "valuesk");
    EXPECT_TRUE(controller().values().empty());
    controller().setValueForKeyPath(std::string("v"), "values.");  // the empty key is a key
    EXPECT_EQ(controller().valueForKeyPath("values."), std::optional<std::string>("v"));
}

}  // namespace
