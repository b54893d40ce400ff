/*
 * Checks the keychain at three levels: the shared bindings, the controller with its buffer of
 * values, and the stores, which answer with integer statuses. A set goes down through the
 * controller to the current store, by default one that keeps keychain.json in the test's data
 * folder, and a read the buffer cannot answer goes the same way. Tests that need failures put a
 * MemoryKeychainStore in place with KeychainStore::set(). Tests of files, locks and races build
 * KeychainFileStore objects directly, so that nothing but the file connects them. The controller
 * is shared by the whole process, so its buffer must be emptied before each test.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <thread>

#include "engine/lang/Exception.h"
#include "engine/pf/KeychainAccess.h"
#include "engine/pf/MemoryKeychainStore.h"
#include "engine/pf/linux/KeychainFileStore.h"
#include "engine/pf/tests/PlatformTestSupport.h"

namespace {

using pftest::PlatformTest;
using testing_support::readFile;
using testing_support::writeFile;

class KeychainTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        // The controller outlives each test, so a value buffered by an earlier one could otherwise
        // answer a lookup that should reach the store.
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
    // Only the permission bits are compared: the owner may read and write, nobody else may do
    // anything.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    keychain().setString(std::string("n3w"), "token");  // an update, not a second item
    // The old secret may not remain anywhere in the file's text, which would also reveal a second
    // item appended beside the old one.
    EXPECT_EQ(readFile(file()).find("s3cret"), std::string::npos);

    // A later run: the buffer knows nothing, the keychain does.
    controller().values().clear();
    EXPECT_EQ(keychain().objectForKey("token"), std::optional<std::string>("n3w"));
    // The buffer was emptied just above, so finding the value here shows that the read through the
    // bindings put it back.
    EXPECT_EQ(controller().values().at("token"), "n3w");
    EXPECT_EQ(keychain().stringForKey("never"), std::nullopt);
}

TEST_F(KeychainTest, RemovingAKeyWithoutAnItemIsNoError) {
    EXPECT_NO_THROW(keychain().removeObjectForKey("absent"));
    keychain().setString(std::string("v"), "k");
    keychain().removeObjectForKey("k");
    // Both ways of looking up are asked, since a value left behind in either place would bring the
    // removed key back.
    EXPECT_EQ(controller().stringForKey("k"), std::nullopt);
    EXPECT_EQ(keychain().objectForKey("k"), std::nullopt);
}

TEST_F(KeychainTest, StoreFailuresThrowWithTheStatus) {
    lang::Ptr<pf::MemoryKeychainStore> store(new pf::MemoryKeychainStore);
    pf::KeychainStore::set(store);
    store->failWith = -34018;
    // Turns the outcome into text, so that the whole message can be compared and a call that does
    // not throw shows up as "no exception". Only lang::Exception is caught; another type would
    // escape and fail the test.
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
    // Storing nullopt means deleting, which is why the message speaks of an item to delete and not
    // of a string.
    EXPECT_EQ(message([] { controller().storeString(std::nullopt, "k"); }),
              "Keychain could not delete item. Error code:-34018");
    store->failWith = 0;
    // With failures switched off this adds "k", so the next store of "k" has an existing item to
    // update.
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
    // The group name is the seed, a dot and the service name.
    EXPECT_EQ(controller().getAccessGroupName(), "LOCAL." + controller().serviceName());
    lang::Ptr<pf::MemoryKeychainStore> store(new pf::MemoryKeychainStore);
    store->failWith = -36;
    pf::KeychainStore::set(store);
    // A failing store gives no seed here, whereas storeString throws on a failure.
    EXPECT_EQ(controller().bundleSeedID(), std::nullopt);
}

TEST_F(KeychainTest, ACorruptKeychainFileIsSetAsideAndLogged) {
    // Cut short in the middle of a secret: neither the log nor the copy set aside may show it.
    const std::string cut = "{\"items\": [{\"service\": \"s\", \"value\": \"s3cret";
    writeFile(file(), cut);
    // Gives the damaged file the mode the store itself uses, as a real keychain file would have.
    ASSERT_EQ(::chmod(file().c_str(), 0600), 0);
    pftest::LogCapture log;
    // Damage reads as a missing item; it does not throw at the caller.
    EXPECT_EQ(keychain().stringForKey("token"), std::nullopt);
    EXPECT_EQ(readFile(file() + ".corrupt"), cut);
    struct stat st{};
    ASSERT_EQ(::stat((file() + ".corrupt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(log.contains("set aside"));
    // The text breaks off inside the secret, so a parse error that quoted its surroundings would
    // put the secret in the log.
    EXPECT_FALSE(log.contains("s3cret"));
    // The keychain stays usable after the damage: the next set starts a new file.
    keychain().setString(std::string("v"), "token");
    EXPECT_EQ(controller().stringForKey("token"), std::optional<std::string>("v"));
}

TEST_F(KeychainTest, AFileWhoseItemsAreNoListIsSetAsideNotOverwritten) {
    // Valid JSON, but not the keychain's layout: the next add must not write over the secrets in it.
    for (const std::string text : {R"({"items": {"service": "s", "value": "s3cret"}})", R"({"items": "s3cret"})"}) {
        SCOPED_TRACE(text);
        ::unlink((file() + ".corrupt").c_str());
        writeFile(file(), text);
        ASSERT_EQ(::chmod(file().c_str(), 0600), 0);
        pftest::LogCapture log;
        // A new store for each layout, so nothing remembered from the previous round can hide what
        // is in the file now.
        lang::Ptr<pf::KeychainFileStore> store(new pf::KeychainFileStore);
        EXPECT_EQ(store->addItem("svc", "acct", "v", "WhenUnlocked", nullptr), pf::KeychainStore::SUCCESS);
        EXPECT_EQ(readFile(file() + ".corrupt"), text);
        EXPECT_TRUE(log.contains("\"items\" is not a list"));
        EXPECT_FALSE(log.contains("s3cret"));
        std::string value;
        EXPECT_EQ(store->copyItem("svc", "acct", &value, nullptr), pf::KeychainStore::SUCCESS);
        EXPECT_EQ(value, "v");
    }
    // A null list holds nothing and is no damage.
    writeFile(file(), R"({"items": null})");
    ::unlink((file() + ".corrupt").c_str());
    lang::Ptr<pf::KeychainFileStore> store(new pf::KeychainFileStore);
    EXPECT_EQ(store->addItem("svc", "acct", "v", "WhenUnlocked", nullptr), pf::KeychainStore::SUCCESS);
    struct stat st{};
    // stat() failing means that there is no ".corrupt" copy.
    EXPECT_NE(::stat((file() + ".corrupt").c_str(), &st), 0);
}

// How many items keychain.json holds, -1 when it does not read.
int itemsInFile(const std::string& path) {
    try {
        util::JSON document;
        document.parse(readFile(path));
        return static_cast<int>(document.getArray("items").size());
    } catch (const std::exception&) {
        // No real count is negative, so a damaged file fails the caller's comparison and does not
        // end the test with an exception.
        return -1;
    }
}

TEST_F(KeychainTest, ProcessesAddingAtOnceLoseNoItem) {
    const int children = 40;
    std::vector<int> codes = pftest::raceInChildren(children, [](int i) {
        // Built inside the child, so the children share no memory and only the file and its lock
        // can keep their changes apart. Each child has its own account name, so no add can fail as
        // a duplicate.
        lang::Ptr<pf::KeychainFileStore> store(new pf::KeychainFileStore);
        return store->addItem("svc", "acct" + std::to_string(i), "secret" + std::to_string(i), "WhenUnlocked",
                              nullptr) == pf::KeychainStore::SUCCESS
                   ? 0
                   : 1;
    });
    ASSERT_EQ(codes.size(), size_t(children));
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 0), children);  // each reported success
    EXPECT_EQ(itemsInFile(file()), children);                         // and each item is kept
    // A new store reads the file back. The count alone would not notice a secret saved under
    // another child's account.
    lang::Ptr<pf::KeychainFileStore> store(new pf::KeychainFileStore);
    for (int i = 0; i < children; ++i) {
        std::string value;
        EXPECT_EQ(store->copyItem("svc", "acct" + std::to_string(i), &value, nullptr), pf::KeychainStore::SUCCESS);
        EXPECT_EQ(value, "secret" + std::to_string(i));
    }
}

TEST_F(KeychainTest, ThreadsChangingAtOnceLoseNoItem) {
    // One store shared by half the threads, a store of its own for each of the others.
    lang::Ptr<pf::KeychainFileStore> shared(new pf::KeychainFileStore);
    const int threads = 8, each = 10;
    // One slot for each thread, so failures are counted without a lock and compared only after the
    // joins.
    std::vector<int> failures(threads, 0);
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t) {
        running.emplace_back([&, t] {
            // Odd threads use the shared store and even ones their own, so both locking within one
            // object and locking between objects are put to the test.
            lang::Ptr<pf::KeychainFileStore> store = t % 2 ? shared : lang::Ptr<pf::KeychainFileStore>(new pf::KeychainFileStore);
            for (int i = 0; i < each; ++i) {
                const std::string account = std::to_string(t) + "." + std::to_string(i);
                if (store->addItem("svc", account, "a", "WhenUnlocked", nullptr) != pf::KeychainStore::SUCCESS)
                    ++failures[size_t(t)];
                if (store->updateItem("svc", account, "b", "WhenUnlocked") != pf::KeychainStore::SUCCESS)
                    ++failures[size_t(t)];
            }
            // Every other item goes again.
            for (int i = 0; i < each; i += 2)
                if (store->deleteItem("svc", std::to_string(t) + "." + std::to_string(i)) != pf::KeychainStore::SUCCESS)
                    ++failures[size_t(t)];
        });
    }
    for (std::thread& t : running) t.join();
    EXPECT_EQ(failures, std::vector<int>(threads, 0));
    // 8 threads add 10 items each, 80 in all, and delete those with an even number, which leaves
    // 40.
    EXPECT_EQ(itemsInFile(file()), threads * each / 2);
    std::string value;
    // "3.7" has an odd number, so it was updated to "b" and kept; "3.6" has an even one and was
    // deleted.
    EXPECT_EQ(shared->copyItem("svc", "3.7", &value, nullptr), pf::KeychainStore::SUCCESS);
    EXPECT_EQ(value, "b");
    EXPECT_EQ(shared->copyItem("svc", "3.6", &value, nullptr), pf::KeychainStore::ITEM_NOT_FOUND);
}

TEST_F(KeychainTest, ALinkPlantedAtTheLockIsNotFollowed) {
    const std::string elsewhere = dir.file("elsewhere");
    // The link's target does not exist, so opening the lock through the link with creation allowed
    // would make a file there.
    ASSERT_EQ(::symlink(elsewhere.c_str(), (file() + ".lock").c_str()), 0);
    lang::Ptr<pf::KeychainFileStore> store(new pf::KeychainFileStore);
    EXPECT_EQ(store->addItem("svc", "acct", "v", "WhenUnlocked", nullptr), pf::KeychainStore::IO_ERROR);
    struct stat st{};
    // lstat() looks at the name itself, so even a dangling link at that place would count as
    // something made.
    EXPECT_NE(::lstat(elsewhere.c_str(), &st), 0);  // nothing made through the link
    EXPECT_NE(::lstat(file().c_str(), &st), 0);     // and nothing saved unlocked
}

TEST_F(KeychainTest, PathsOtherThanValuesHoldNothing) {
    EXPECT_EQ(controller().valueForKeyPath("other.k"), std::nullopt);
    // Without the dot after "values" this is no path into the buffer, and the set is dropped
    // without an error.
    controller().setValueForKeyPath(std::string("v"), "valuesk");
    EXPECT_TRUE(controller().values().empty());
    controller().setValueForKeyPath(std::string("v"), "values.");  // the empty key is a key
    EXPECT_EQ(controller().valueForKeyPath("values."), std::optional<std::string>("v"));
}

}  // namespace
