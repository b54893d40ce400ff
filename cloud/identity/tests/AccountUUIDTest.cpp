/*
 * Checks how the account id is created, repaired, renewed and shared between threads and
 * processes. The tests call the public functions and then look past them into the registry
 * document, where the id sits under "id"/"accountUUID". A fresh app data folder per test gives the
 * first read nothing stored to find.
 */
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "cloud/core/tests/CloudTestSupport.h"
#include "cloud/identity/AccountUUID.h"
#include "engine/pf/InstallationID.h"
#include "engine/util/RegistryAccessor.h"
#include "testing/ChildUsage.h"

namespace {

class AccountUUIDTest : public ::testing::Test {
protected:
    // Tests the kinds before reading, so a missing section or a value that is not a string gives
    // "(none)" instead of a failed access.
    std::string member(const char* section, const char* key) {
        util::RegistryAccessor accessor;
        util::JSON& root = accessor.getRoot();
        if (!root.hasObject(section) || !root[section].hasString(key)) return "(none)";
        return root[section][key].getString();
    }
    void setDocument(const std::string& text) {
        util::RegistryAccessor accessor;
        accessor.getRoot().parse(text);
    }

    cloud_test::AppDataFolder appData;
};

TEST_F(AccountUUIDTest, FirstReadStoresTheInstallationId) {
    const std::string first = qcs::getAccountUUID();
    EXPECT_EQ(first, pf::getInstallationID());
    EXPECT_EQ(member("id", "accountUUID"), first);
    EXPECT_EQ(qcs::getAccountUUID(), first);
}

TEST_F(AccountUUIDTest, AValueOfAnotherKindIsReplaced) {
    // Two documents hold a wrong kind under the key, and two have an "id" that is no object at
    // all, so the section itself must be replaced.
    for (const char* document : {R"({"id":{"accountUUID":17}})", R"({"id":{"accountUUID":null}})",
                                 R"({"id":"text"})", R"({"id":[1]})"}) {
        setDocument(document);
        EXPECT_EQ(qcs::getAccountUUID(), pf::getInstallationID()) << document;
        EXPECT_EQ(member("id", "accountUUID"), pf::getInstallationID()) << document;
    }
    setDocument(R"({"id":{"accountUUID":"kept","other":1}})");
    EXPECT_EQ(qcs::getAccountUUID(), "kept");
}

TEST_F(AccountUUIDTest, RenewalGivesANewIdThatLasts) {
    const std::string installation = qcs::getAccountUUID();
    qcs::renewAccountUUID();
    const std::string renewed = qcs::getAccountUUID();
    EXPECT_NE(renewed, installation);
    EXPECT_EQ(renewed.size(), 36u);
    // Renewal changes the account id alone; the installation id it was first copied from stays.
    EXPECT_EQ(pf::getInstallationID(), installation);
    qcs::renewAccountUUID();
    EXPECT_NE(qcs::getAccountUUID(), renewed);

    // Another process reads the same id from the file.
    const std::string stored = qcs::getAccountUUID();
    // The child reports through its exit code: 0 when its id equals the parent's.
    const testing_support::ChildUsage child =
        testing_support::runInChild([&](std::string&) { return qcs::getAccountUUID() == stored ? 0 : 1; });
    ASSERT_TRUE(child.exited) << child.message;
    EXPECT_EQ(child.result, 0);
}

TEST_F(AccountUUIDTest, ThreadsReadingFirstAgreeOnOneId) {
    std::vector<std::string> ids(8);
    std::vector<std::thread> threads;
    // The vector already has its 8 elements, so the references stay valid and each thread writes
    // its own slot.
    for (auto& id : ids) threads.emplace_back([&id] { id = qcs::getAccountUUID(); });
    for (auto& t : threads) t.join();
    for (const std::string& id : ids) EXPECT_EQ(id, ids[0]);
    EXPECT_EQ(member("id", "accountUUID"), ids[0]);
}

}  // namespace
