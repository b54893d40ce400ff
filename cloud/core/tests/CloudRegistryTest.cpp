/*
 * Tries the store that keeps cloud values as strings by name, in the "cloud" section of the
 * registry document shared with other sections. The tests make a new CloudRegistry for each call,
 * so what a read returns comes from the shared document and not from the object. Where the exact
 * content matters, the document is set or printed through a RegistryAccessor. Each test has a
 * fresh app-data folder and so starts without a registry file.
 */
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "cloud/core/CloudRegistry.h"
#include "cloud/core/tests/CloudTestSupport.h"
#include "engine/util/RegistryAccessor.h"
#include "testing/ChildUsage.h"
#include "testing/TempDir.h"

namespace {

using qcs::CloudRegistry;
using util::RegistryAccessor;

class CloudRegistryTest : public ::testing::Test {
protected:
    // Gives the whole document as compact text. Members do not come out in the order they were
    // added: "cloud", written later, is printed ahead of "tessel".
    std::string document() {
        RegistryAccessor accessor;
        return accessor.getRoot().toString(0);
    }
    void setDocument(const std::string& text) {
        RegistryAccessor accessor;
        accessor.getRoot().parse(text);
    }

    cloud_test::AppDataFolder dir;
};

TEST_F(CloudRegistryTest, UnwrittenNameReadsEmpty) {
    // The same "" that a stored empty text gives, so a reader cannot tell the two apart.
    EXPECT_EQ(CloudRegistry().read("never"), "");
}

TEST_F(CloudRegistryTest, WriteKeepsTheOtherSections) {
    setDocument("{\"tessel\":{\"installationID\":\"i\"}}");
    CloudRegistry().write("x", "v");
    EXPECT_EQ(document(), "{\"cloud\":{\"x\":\"v\"},\"tessel\":{\"installationID\":\"i\"}}");
    CloudRegistry().write("x", "");
    EXPECT_EQ(CloudRegistry().read("x"), "");
    // The member stays, holding "".
    EXPECT_EQ(document(), "{\"cloud\":{\"x\":\"\"},\"tessel\":{\"installationID\":\"i\"}}");
}

// Written in one process, read in another from the file alone.
TEST_F(CloudRegistryTest, ValueSurvivesARestart) {
    // The child does all the writing and this process has not touched the registry yet, so the
    // reads below can find the values only in the file.
    const testing_support::ChildUsage child = testing_support::runInChild([](std::string&) {
        CloudRegistry().write("session_configuration", "{\"config\":{\"a\":1}}");
        CloudRegistry().write("assets#level pack", "ABC123");
        return CloudRegistry().read("assets#level pack") == "ABC123" ? 0 : 1;
    });
    // The result means something only if the child ended normally, hence this check first.
    ASSERT_TRUE(child.exited) << child.message;
    ASSERT_EQ(child.result, 0);
    EXPECT_EQ(CloudRegistry().read("session_configuration"), "{\"config\":{\"a\":1}}");
    EXPECT_EQ(CloudRegistry().read("assets#level pack"), "ABC123");
}

TEST_F(CloudRegistryTest, MembersOfOtherKindsReadEmpty) {
    // Only a string member is read as a value. The number, the boolean, null, the array and the
    // object are not turned into text but read as if missing.
    setDocument("{\"cloud\":{\"n\":5,\"b\":true,\"z\":null,\"a\":[\"x\"],\"o\":{\"s\":\"x\"},\"s\":\"ok\"}}");
    for (const char* name : {"n", "b", "z", "a", "o", "missing"})
        EXPECT_EQ(CloudRegistry().read(name), "") << name;
    EXPECT_EQ(CloudRegistry().read("s"), "ok");
    // A write does not mind the old kind: the number 5 gives way to a string.
    CloudRegistry().write("n", "replaced");
    EXPECT_EQ(CloudRegistry().read("n"), "replaced");
}

TEST_F(CloudRegistryTest, SectionThatIsNotAnObject) {
    setDocument("{\"cloud\":\"text\"}");
    EXPECT_EQ(CloudRegistry().read("x"), "");
    // Reading tolerates a section of the wrong kind, writing does not: it throws and leaves the
    // text as it was.
    EXPECT_THROW(CloudRegistry().write("x", "v"), util::JSON::BadType);
    EXPECT_EQ(document(), "{\"cloud\":\"text\"}");
    // The lock was released on the way out.
    std::thread other([] { CloudRegistry().read("x"); });
    // If the failed write still held the lock, this join would never return. It takes a second
    // thread to show that, as calls nest on one thread.
    other.join();

    // A null section counts as one not there yet, and the write turns it into an object.
    setDocument("{\"cloud\":null}");
    CloudRegistry().write("x", "v");
    EXPECT_EQ(CloudRegistry().read("x"), "v");
}

// On one thread the calls nest without blocking. The read sees a change the outer accessor has not
// let go of yet, and the write shows up in the outer one's document.
TEST_F(CloudRegistryTest, CallsInsideAnOuterAccessorShareItsDocument) {
    RegistryAccessor outer;
    outer.getRoot()["cloud"]["pending"] = std::string("p");
    EXPECT_EQ(CloudRegistry().read("pending"), "p");
    CloudRegistry().write("y", "1");
    EXPECT_EQ(outer.getRoot()["cloud"].getString("y"), "1");
}

// Each thread writes ten names of its own: thread 2 with i = 3 writes k23 = "3", and 23 % 10 gives
// that 3 back below. Each write changes one shared document, so two overlapping ones could drop a
// name if they were not kept apart.
TEST_F(CloudRegistryTest, WritersOnManyThreadsLoseNothing) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 10; ++i)
                CloudRegistry().write("k" + std::to_string(t * 10 + i), std::to_string(i));
        });
    for (auto& t : threads) t.join();
    for (int k = 0; k < 40; ++k)
        EXPECT_EQ(CloudRegistry().read("k" + std::to_string(k)), std::to_string(k % 10));
}

// A registry file that does not decrypt is set aside, not replaced by what
// the cloud section writes next.
TEST_F(CloudRegistryTest, CorruptFileIsKeptAside) {
    const std::string garbage(48, '\x5A');
    testing_support::writeFile(dir.file(RegistryAccessor::FILE_NAME), garbage);
    // The unreadable file acts like an empty registry; the read does not throw.
    EXPECT_EQ(CloudRegistry().read("refresh"), "");
    CloudRegistry().write("refresh", "t");
    EXPECT_EQ(testing_support::readFile(dir.file(std::string(RegistryAccessor::FILE_NAME) + ".corrupt")),
              garbage);
    EXPECT_EQ(CloudRegistry().read("refresh"), "t");
}

}  // namespace
