/*
 * Runs the built command line tool's cat command as a separate process and checks its exit status,
 * output and error text. Each test gets a fresh temporary folder holding a small bundle, and run()
 * keeps the tool's data and cache roots inside that folder. The cases cover mounts, byte-exact
 * copying, confinement to a root and the reporting of failures.
 */
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "testing/Cli.h"
#include "testing/TempDir.h"

namespace {

using Result = testing_support::CliRun;

// Runs the CLI with the given arguments and the roots' variables pointed
// into folder.
Result run(const std::vector<std::string>& args, const std::string& folder) {
    return testing_support::runTessel(
        args, {{"TESSEL_APPDATA_ROOT", folder + "/appdata"}, {"TESSEL_CACHE_ROOT", folder + "/cache"}});
}

class CatCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // The full build makes the CLI; a build of this test binary alone may not.
        if (access(testing_support::tesselCliPath().c_str(), X_OK) != 0)
            GTEST_SKIP() << "no " << testing_support::tesselCliPath();
        // Parents come first, because mkdir makes one level at a time.
        for (const char* d : {"/bundle", "/bundle/data", "/bundle/data/levels"})
            mkdir((dir.path() + d).c_str(), 0700);
        testing_support::writeFile(dir.path() + "/bundle/data/levels/a.json", "{\"level\":\"a\"}\n");
        std::string binary(3000, '\0');
        // 31 is odd, so every 256 consecutive bytes take on all 256 values, zero and line breaks
        // included; text conversion or a stop at a zero byte would show.
        for (size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 31);
        testing_support::writeFile(dir.path() + "/bundle/data/blob.bin", binary);
        blob = binary;
    }
    testing_support::TempDir dir;
    std::string blob;
};

TEST_F(CatCommand, PrintsAResourceThroughAMount) {
    // The mount swaps the prefix: /levels/a.json is read from /data/levels/a.json in the bundle.
    Result r = run({"cat", "--bundle", dir.path() + "/bundle", "--mount", "/levels/=bundle:///data/levels/",
                    "vfs:///levels/a.json"},
                   dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "{\"level\":\"a\"}\n");
}

TEST_F(CatCommand, CopiesBytesAsTheyAre) {
    Result r = run({"cat", "--bundle", dir.path() + "/bundle", "bundle:///data/blob.bin"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, blob);
}

// A mount onto plain files confines like a root: no climbing above it.
TEST_F(CatCommand, AFileMountConfines) {
    // The file really exists where the climb leads: from bundle/data/levels, three ".." steps
    // reach the temporary folder. A refusal therefore cannot be mistaken for a missing file.
    testing_support::writeFile(dir.path() + "/secret", "secret");
    Result r = run({"cat", "--mount", "/levels/=file://" + dir.path() + "/bundle/data/levels/",
                    "vfs:///levels/../../../secret"},
                   dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "tessel cat: Refusing path \"vfs:///levels/../../../secret\" outside its mount point\n");
    // The same mount still serves a file inside it, so the refusal above comes from the climb and
    // not from the mount.
    r = run({"cat", "--mount", "/levels/=file://" + dir.path() + "/bundle/data/levels/", "vfs:///levels/a.json"},
            dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "{\"level\":\"a\"}\n");
}

TEST_F(CatCommand, FailuresAreReported) {
    // Without a --mount nothing answers for the vfs address, although the bundle holds the file.
    Result r = run({"cat", "--bundle", dir.path() + "/bundle", "vfs:///levels/a.json"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tessel cat: Unable to resolve vfs path \"vfs:///levels/a.json\"\n");
    r = run({"cat", "--bundle", dir.path() + "/bundle", "bundle:///../../etc/passwd"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tessel cat: Refusing path \"/../../etc/passwd\" outside its root folder\n");
    // A call without an address exits with 2, unlike the 1 of a resource that cannot be read.
    r = run({"cat"}, dir.path());
    EXPECT_EQ(r.status, 2);
}

}  // namespace
