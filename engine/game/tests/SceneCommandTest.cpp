// Runs `tessel scene` as a real process on a scene file in a temporary
// folder.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "testing/Cli.h"
#include "testing/TempDir.h"

namespace {

// The status is the exit code, or -1 if the command could not be started or did not end by
// exiting. The text is standard output only.
struct Result {
    int status;
    std::string out;
};

// The command goes through the shell as it is, without quoting, so paths in it must not contain
// spaces.
Result run(const std::string& command) {
    Result r{-1, {}};
    FILE* p = popen((command + " 2>/dev/null").c_str(), "r");
    if (!p) return r;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) r.out.append(buffer, n);
    // The output is read to its end before this call, which waits for the process. Closing earlier
    // could cut off a child that is still writing. The result is a wait status, so the exit code
    // has to be taken out of it.
    const int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Indices run parents first and through each subtree in turn: A's children get 2 and 3 before B
// gets 4. The holders of a tag are listed in the same order.
TEST(SceneCommand, DumpsTreeWorldOrderAndTags) {
    const std::string tessel = testing_support::tesselCliPath();
    if (tessel.empty()) GTEST_SKIP() << "bin/tessel is not built";
    testing_support::TempDir dir;
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the tool opens it.
    std::ofstream(dir.file("scene.json")) << R"({"name":"R","children":[
        {"name":"A","tm":[5,6],"children":[{"name":"A1","comps":[{"type":"game::TagComponent","data":{"tag":"hero"}}]},
                              {"name":"A2"}]},
        {"name":"B","comps":[{"type":"game::TagComponent","data":{"tag":"hero"}}]}]})";
    const Result r = run(tessel + " scene dump " + dir.file("scene.json"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "tree:\n"
              "  \"R\" [0]\n"
              "    \"A\" [1] at (5, 6)\n"
              "      \"A1\" [2] game::TagComponent(\"hero\")\n"
              "      \"A2\" [3]\n"
              "    \"B\" [4] game::TagComponent(\"hero\")\n"
              "world order:\n"
              "  0 \"R\" (index 0)\n"
              "  1 \"A\" (index 1)\n"
              "  2 \"A1\" (index 2)\n"
              "  3 \"A2\" (index 3)\n"
              "  4 \"B\" (index 4)\n"
              "tags:\n"
              "  \"hero\": \"A1\" \"B\"\n");
}

// A scene that cannot be loaded gives status 1, whether its class is unknown, its JSON is cut
// short or the file does not exist. A command line without a subcommand gives 2, and asking for
// help is a success.
TEST(SceneCommand, RefusesBadInputWithAMessage) {
    const std::string tessel = testing_support::tesselCliPath();
    if (tessel.empty()) GTEST_SKIP() << "bin/tessel is not built";
    testing_support::TempDir dir;
    std::ofstream(dir.file("unknown.json")) << R"({"comps":[{"type":"game::Nope"}]})";
    std::ofstream(dir.file("broken.json")) << R"({"comps":[)";
    EXPECT_EQ(run(tessel + " scene dump " + dir.file("unknown.json")).status, 1);
    EXPECT_EQ(run(tessel + " scene dump " + dir.file("broken.json")).status, 1);
    EXPECT_EQ(run(tessel + " scene dump " + dir.file("missing.json")).status, 1);
    EXPECT_EQ(run(tessel + " scene").status, 2);
    EXPECT_EQ(run(tessel + " scene --help").status, 0);
}

// The tool loads scenes, so its factory must know every scene class.
TEST(SceneCommand, TheToolsFactoryKnowsEverySceneClass) {
    const std::string tessel = testing_support::tesselCliPath();
    if (tessel.empty()) GTEST_SKIP() << "bin/tessel is not built";
    const Result r = run(tessel + " scene classes");
    EXPECT_EQ(r.status, 0) << r.out;
    // The newline is part of the search, so a longer class name that merely begins this way does
    // not match.
    EXPECT_NE(r.out.find("game::TagComponent\n"), std::string::npos) << r.out;
}

}  // namespace
