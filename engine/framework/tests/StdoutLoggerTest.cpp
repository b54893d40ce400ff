/*
 * Checks the exact bytes the logger writes for a log call, with an in-memory stream in place of
 * stdout. A logger receives log lines from its construction to its destruction, so each test keeps
 * it in an inner scope and reads the buffer after that scope ends.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/framework/StdoutLogger.h"
#include "engine/lang/Log.h"

namespace {

struct Case {
    const char* tag;
    const char* file;
    int level;
    const char* expected;
};

TEST(StdoutLoggerTest, TheThreeFormatsByteForByte) {
    // An empty tag drops the brackets as well, level 9 has no name and prints UNKNOWN, and the
    // INFO row gives the bare message without tag or newline.
    const Case cases[] = {
        {"AppController", "Host.cpp", lang::log::LEVEL_ERROR, "[ERROR] (AppController): disk full\n"},
        {"", "Host.cpp", lang::log::LEVEL_ERROR, "[ERROR]: disk full\n"},
        {"tag", nullptr, lang::log::LEVEL_INFO, "disk full"},
        {"", "Host.cpp", lang::log::LEVEL_VERBOSE, "[VERBOSE]: disk full\n"},
        {"t", "Host.cpp", 9, "[UNKNOWN] (t): disk full\n"},
    };
    for (const Case& c : cases) {
        char* buffer = nullptr;
        size_t size = 0;
        FILE* out = open_memstream(&buffer, &size);
        ASSERT_NE(out, nullptr);
        {
            framework::StdoutLogger logger(out);
            lang::log::write(c.tag, c.file, "f", 1, c.level, "%s %s", "disk", "full");
        }
        // Removed with the logger: nothing more reaches the stream.
        lang::log::write("x", "f.cpp", "f", 1, lang::log::LEVEL_ERROR, "after");
        // The buffer and its size are dependable only after a flush or close, so the stream is
        // closed before they are read. Closing does not free the buffer.
        std::fclose(out);
        EXPECT_EQ(std::string(buffer, size), c.expected);
        std::free(buffer);
    }
}

TEST(StdoutLoggerTest, PercentSignsInTheMessageArePrintedAsText) {
    char* buffer = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&buffer, &size);
    {
        framework::StdoutLogger logger(out);
        // The message holds conversions itself, so using it as a format string a second time would
        // change the output.
        lang::log::write("net", "f.cpp", "f", 1, lang::log::LEVEL_WARNING, "%s", "100%s %d %n");
    }
    std::fclose(out);
    EXPECT_EQ(std::string(buffer, size), "[WARNING] (net): 100%s %d %n\n");
    std::free(buffer);
}

}  // namespace
