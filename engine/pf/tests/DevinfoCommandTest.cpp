/*
 * Runs the CLI's devinfo command against temporary data folders and checks its exit status and
 * printed lines. The first test runs it twice over the same folders, so whatever the first run
 * stored is there for the second. The others cover the failing exits: 2 for an unknown option, 1
 * when the installation ID cannot be saved. Each test is skipped when there is no CLI to run.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <regex>

#include "testing/Cli.h"
#include "testing/TempDir.h"

namespace {

std::string valueOf(const std::string& out, const std::string& name) {
    // Group 1 ties the name to the start of a line, so the value is group 2: a line "dpi", spaces,
    // "160" gives "160". A missing name gives "". The name goes into the pattern unescaped, so it
    // must hold no regex characters.
    std::smatch m;
    if (!std::regex_search(out, m, std::regex("(^|\n)" + name + " +([^\n]*)"))) return "";
    return m[2];
}

TEST(DevinfoCommandTest, PrintsEveryValueAndKeepsTheInstallationIDAcrossRuns) {
    if (testing_support::tesselCliPath().empty()) GTEST_SKIP() << "the CLI is not built";
    testing_support::TempDir dir;
    // LC_ALL, LC_MESSAGES and LANGUAGE normally outrank LANG; here they name no locale, so the
    // zh_TW expected below has to come from LANG.
    std::vector<std::pair<std::string, std::string>> env = {
        {"TESSEL_APPDATA_ROOT", dir.path()}, {"TESSEL_CACHE_ROOT", dir.file("cache")},
        {"TESSEL_BUNDLE_ROOT", dir.path()},  {"LANGUAGE", "\x01"},
        {"LC_ALL", "\x01"},                  {"LC_MESSAGES", "\x01"},
        {"LANG", "zh_TW.UTF-8"}};
    testing_support::CliRun first = testing_support::runTessel({"devinfo"}, env);
    ASSERT_EQ(first.status, 0) << first.err;
    for (const char* name : {"osName", "osVersion", "model", "manufacturer", "dpi", "gameCenter", "deviceID",
                             "preferredLanguages", "locale", "installationID"})
        EXPECT_NE(first.out.find(name), std::string::npos) << name << "\n" << first.out;
    EXPECT_EQ(valueOf(first.out, "osName"), "Linux");
    EXPECT_EQ(valueOf(first.out, "dpi"), "160");
    EXPECT_TRUE(std::regex_match(valueOf(first.out, "deviceID"), std::regex("[0-9A-F]{40}")));
    EXPECT_EQ(valueOf(first.out, "preferredLanguages"), "zh_TW");
    EXPECT_EQ(valueOf(first.out, "locale"), "zh_TW (preferred language)");
    std::string id = valueOf(first.out, "installationID");
    // The shape of a random (version 4) UUID: the third group starts with 4, the fourth with 8, 9,
    // A or B.
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")))
        << id;

    // Written between the runs, so the locale's source changes while both IDs must stay.
    testing_support::writeFile(dir.file("UserDefaults.json"), "{\"locale\": \"de_DE\"}");
    testing_support::CliRun second = testing_support::runTessel({"devinfo"}, env);
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(valueOf(second.out, "installationID"), id);
    EXPECT_EQ(valueOf(second.out, "deviceID"), valueOf(first.out, "deviceID"));
    EXPECT_EQ(valueOf(second.out, "locale"), "de_DE (user default)");
}

TEST(DevinfoCommandTest, AnswersHelpAndRefusesStrayArguments) {
    if (testing_support::tesselCliPath().empty()) GTEST_SKIP() << "the CLI is not built";
    testing_support::CliRun help = testing_support::runTessel({"devinfo", "--help"});
    EXPECT_EQ(help.status, 0);
    // Either stream may carry the help text.
    EXPECT_NE((help.out + help.err).find("devinfo"), std::string::npos);
    EXPECT_EQ(testing_support::runTessel({"devinfo", "--bogus"}).status, 2);
}

TEST(DevinfoCommandTest, AnInstallationIDThatCannotBeKeptFailsTheCommand) {
    if (testing_support::tesselCliPath().empty()) GTEST_SKIP() << "the CLI is not built";
    testing_support::TempDir dir;
    // A folder where the registry file should be: it cannot be saved.
    ASSERT_EQ(::mkdir(dir.file("tessel.registry").c_str(), 0700), 0);
    testing_support::CliRun run = testing_support::runTessel(
        {"devinfo"}, {{"TESSEL_APPDATA_ROOT", dir.path()}, {"TESSEL_CACHE_ROOT", dir.file("cache")}});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("tessel devinfo:"), std::string::npos);
}

}  // namespace
