/*
 * Runs the command-line program's fetch command as a child process against a local HTTP server,
 * then checks its exit status and standard output. The fixture sets up the routes and starts the
 * server before each test, or skips the test when the program cannot be executed. Standard error
 * is discarded, so failures are judged by exit status alone.
 */
#include <cstdio>
#include <cstdlib>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "testing/Cli.h"
#include "testing/HttpTestServer.h"

using testing::HasSubstr;
using testing_support::HttpAnswer;
using testing_support::HttpTestServer;

namespace {

struct CliRun {
    int status;
    std::string output;
};

std::string cliPath() {
    return testing_support::tesselCliPath();
}

// Runs the CLI with the arguments (already quoted) and collects standard output.
CliRun runCli(const std::string& args) {
    // popen hands this to a shell: the quotes keep a path with spaces in one piece, and callers
    // quote URLs themselves.
    std::string command = "'" + cliPath() + "' " + args + " 2>/dev/null";
    CliRun run{-1, std::string()};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
    // The output has been read to its end by now; waiting earlier could leave the child blocked on
    // a full pipe.
    int status = pclose(pipe);
    // A child ended by a signal has no exit status and gives -1, like a failed popen.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

class FetchCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (access(cliPath().c_str(), X_OK) != 0) GTEST_SKIP() << "the tessel CLI is not built";
        server.route("GET", "/doc", {HttpAnswer::text(std::string(1234, 'd')).header("X-Doc", "yes")});
        server.route("GET", "/missing", {HttpAnswer::code(404, "nope")});
        server.route("GET", "/old", {HttpAnswer::redirect("/doc")});
        server.start();
    }
    HttpTestServer server;
};

}  // namespace

TEST_F(FetchCommandTest, PrintsStatusHeadersAndBodySize) {
    CliRun run = runCli("fetch -H 'X-Asked: 1' '" + server.url("/doc") + "'");
    EXPECT_EQ(run.status, 0);
    // rfind limited to position 0 can match only at the start, so this checks the first line.
    EXPECT_EQ(run.output.rfind("200 OK\n", 0), 0u) << run.output;
    EXPECT_THAT(run.output, HasSubstr("\nX-Doc: yes\n"));
    EXPECT_THAT(run.output, HasSubstr("\nContent-Length: 1234\n"));
    EXPECT_THAT(run.output, HasSubstr("\nbody: 1234 bytes\n"));
    EXPECT_EQ(server.lastRequest().header("X-Asked"), "1");
}

TEST_F(FetchCommandTest, AnErrorStatusIsStillAnAnswer) {
    CliRun run = runCli("fetch '" + server.url("/missing") + "'");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output.rfind("404 Not Found\n", 0), 0u) << run.output;
    EXPECT_THAT(run.output, HasSubstr("\nbody: 4 bytes\n"));
}

TEST_F(FetchCommandTest, ShowsWhereARedirectLed) {
    CliRun run = runCli("fetch '" + server.url("/old") + "'");
    EXPECT_THAT(run.output, HasSubstr("final URL: " + server.url("/doc") + "\n"));
}

TEST_F(FetchCommandTest, BodyGoesToStandardOutput) {
    CliRun run = runCli("fetch --body '" + server.url("/doc") + "'");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, std::string(1234, 'd'));
}

TEST_F(FetchCommandTest, FailuresAndBadArguments) {
    // A refused request exits with 1, wrong usage with 2.
    EXPECT_EQ(runCli("fetch file:///etc/passwd").status, 1);
    EXPECT_EQ(runCli("fetch").status, 2);
    EXPECT_EQ(runCli("fetch --bogus x").status, 2);
}
