#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "testing/Cli.h"
#include "testing/TempDir.h"

namespace {

struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the CLI with the given arguments and the roots' variables pointed
// into folder; collects its output.
Result run(const std::vector<std::string>& args, const std::string& folder) {
    testing_support::TempDir io;
    std::string outFile = io.file("out"), errFile = io.file("err");
    pid_t child = fork();
    if (child == 0) {
        freopen(outFile.c_str(), "w", stdout);
        freopen(errFile.c_str(), "w", stderr);
        setenv("TESSEL_APPDATA_ROOT", (folder + "/appdata").c_str(), 1);
        setenv("TESSEL_CACHE_ROOT", (folder + "/cache").c_str(), 1);
        std::vector<char*> argv;
        std::string bin = testing_support::tesselCliPath();
        argv.push_back(bin.data());
        std::vector<std::string> copy = args;
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(bin.c_str(), argv.data());
        _exit(127);
    }
    Result r;
    int status = 0;
    waitpid(child, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = testing_support::readFile(outFile);
    r.err = testing_support::readFile(errFile);
    return r;
}

class CatCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // The full build makes the CLI; a build of this test binary alone may not.
        if (access(testing_support::tesselCliPath().c_str(), X_OK) != 0)
            GTEST_SKIP() << "no " << testing_support::tesselCliPath();
        for (const char* d : {"/bundle", "/bundle/data", "/bundle/data/levels"})
            mkdir((dir.path() + d).c_str(), 0700);
        testing_support::writeFile(dir.path() + "/bundle/data/levels/a.json", "{\"level\":\"a\"}\n");
        std::string binary(3000, '\0');
        for (size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 31);
        testing_support::writeFile(dir.path() + "/bundle/data/blob.bin", binary);
        blob = binary;
    }
    testing_support::TempDir dir;
    std::string blob;
};

TEST_F(CatCommand, PrintsAResourceThroughAMount) {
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

TEST_F(CatCommand, FailuresAreReported) {
    Result r = run({"cat", "--bundle", dir.path() + "/bundle", "vfs:///levels/a.json"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tessel cat: Unable to resolve vfs path \"vfs:///levels/a.json\"\n");
    r = run({"cat", "--bundle", dir.path() + "/bundle", "bundle:///../../etc/passwd"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tessel cat: Refusing path \"/../../etc/passwd\" outside its root folder\n");
    r = run({"cat"}, dir.path());
    EXPECT_EQ(r.status, 2);
}

}  // namespace
