// `tessel registry` and what every `tessel` command shares (--help, the
// engine's error log lines on standard error), run as real processes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "testing/Cli.h"
#include "testing/TempDir.h"

using testing::HasSubstr;
using testing_support::CliRun;
using testing_support::runTessel;

namespace {

// Gives each test an app-data folder of its own. dir must stay declared before appData, whose
// initializer reads its path.
class RegistryCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp also skips the test body, so a build without the tool reports skipped
        // tests instead of failures.
        if (testing_support::tesselCliPath().empty()) GTEST_SKIP() << "the tessel CLI is not built";
        ASSERT_EQ(mkdir(appData.c_str(), 0700), 0);
    }
    testing_support::TempDir dir;
    std::string appData = dir.path() + "/appdata";
};

TEST_F(RegistryCommand, SetThenGet) {
    // The value is given as JSON text, quotes included, and get prints it in the same form. The
    // two runs are separate processes, so the value must have gone through the file.
    CliRun set = runTessel({"registry", "--appdata", appData, "set", "tessel/installationID", "\"id-7\""});
    EXPECT_EQ(set.status, 0) << set.err;
    EXPECT_EQ(set.err, "");
    CliRun get = runTessel({"registry", "--appdata", appData, "get", "tessel/installationID"});
    EXPECT_EQ(get.status, 0) << get.err;
    EXPECT_EQ(get.out, "\"id-7\"\n");
}

// A save that fails is the command's failure, with the reason.
TEST_F(RegistryCommand, SetExitsNonZeroWhenTheSaveFails) {
    // The folder is not created on demand: opening the file for writing fails with errno 2, and
    // the command exits with 1.
    CliRun missing = runTessel({"registry", "--appdata", dir.path() + "/MISSING", "set", "a", "1"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "tessel registry: Failed to open " + dir.path() +
                               "/MISSING/tessel.registry for writing, with errno 2 (No such file or directory)\n");

    // A folder under the registry's name exists but cannot be read as a file. The command must
    // then refuse to save instead of replacing it.
    ASSERT_EQ(mkdir((appData + "/tessel.registry").c_str(), 0700), 0);
    CliRun folder = runTessel({"registry", "--appdata", appData, "set", "a", "1"});
    EXPECT_EQ(folder.status, 1);
    EXPECT_EQ(folder.err, "tessel registry: Registry flush skipped: the file could not be read and is kept as it "
                          "is (Failed to open " +
                              appData + "/tessel.registry with errno 21 (Is a directory))\n");
}

// What the engine only logs reaches whoever runs the tool.
TEST_F(RegistryCommand, ErrorLogLinesGoToStandardError) {
    // 17 bytes cannot be a whole number of 16-byte cipher blocks, so loading fails. The show
    // command still exits with 0 and only passes the log line on.
    testing_support::writeFile(appData + "/tessel.registry", std::string(17, 'x'));
    CliRun show = runTessel({"registry", "--appdata", appData, "show"});
    EXPECT_EQ(show.status, 0);
    EXPECT_EQ(show.err, "tessel registry: ERROR: Registry load failed because the file seems to be corrupted\n");
}

// Every subcommand answers --help with its usage and exit 0, and runs nothing.
TEST(TesselCli, EveryCommandAnswersHelp) {
    if (testing_support::tesselCliPath().empty()) GTEST_SKIP() << "the tessel CLI is not built";
    CliRun list = runTessel({"--help"});
    ASSERT_EQ(list.status, 0);
    // The names are taken from the tool's own help, so a newly listed command is tested without
    // changing this code.
    std::vector<std::string> names;
    size_t at = list.out.find("commands:\n");
    ASSERT_NE(at, std::string::npos);
    // The heading with its line break is 10 characters long, so the scan starts on the first line
    // after it.
    for (size_t line = at + 10; line < list.out.size();) {
        size_t end = list.out.find('\n', line);
        std::string text = list.out.substr(line, end - line);
        line = end == std::string::npos ? list.out.size() : end + 1;
        if (text.rfind("  ", 0) != 0) break;
        // The name runs from column 2 to the next space: with a space at 6 the length is 4, as for
        // pack. Without a space the rest of the line is taken.
        std::string name = text.substr(2, text.find(' ', 2) - 2);
        if (name != "help") names.push_back(name);
    }
    // Without these known names, a list that was read wrongly and came out empty would let the
    // loops below pass without testing anything.
    for (const char* expected : {"cat", "fetch", "image", "json", "pack", "registry", "version"})
        EXPECT_THAT(names, testing::Contains(expected));
    testing_support::TempDir dir;
    for (const std::string& name : names) {
        for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
                 {name, "--help"}, {name, "-h"}, {name, "--appdata", dir.path() + "/x", "--help"}}) {
            // The variable points at a folder that does not exist, so a command that used its app
            // data in spite of --help could leave a trace there.
            CliRun help = runTessel(args, {{"TESSEL_APPDATA_ROOT", dir.path() + "/never"}});
            EXPECT_EQ(help.status, 0) << name << ": " << help.err;
            EXPECT_EQ(help.out.rfind("usage: tessel " + name, 0), 0u) << help.out;
            EXPECT_EQ(help.err, "") << name;
        }
    }
    // Nothing ran: no folder was made.
    EXPECT_NE(access((dir.path() + "/never").c_str(), F_OK), 0);
    // The third form names x through --appdata, so it is checked apart from the folder given in
    // the environment.
    EXPECT_NE(access((dir.path() + "/x").c_str(), F_OK), 0);
}

}  // namespace
