/*
 * Checks that an exception built from a Format carries both the message, with its pattern and
 * arguments, and the finished text that what() returns. The tests compare the two, overwrite the
 * source of a copy, and catch derived types through their bases. When the pattern itself is
 * malformed, the caller gets a FormatException in place of the exception it meant to throw.
 */
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

#include "engine/lang/Exception.h"
#include "engine/lang/FormatException.h"
#include "engine/lang/ThreadInterruptedException.h"

namespace {

using lang::Exception;
using lang::Format;

TEST(ExceptionTest, TextIsTheFormattedMessage) {
    const Exception e(Format("Unable to resolve vfs path \"{0}\"", "a/b"));
    EXPECT_STREQ(e.what(), "Unable to resolve vfs path \"a/b\"");
    EXPECT_EQ(e.getMessage().getArgumentCount(), 1);
    EXPECT_EQ(e.getMessage().getPattern(), "Unable to resolve vfs path \"{0}\"");
    EXPECT_EQ(e.getMessage().format(), e.what());
}

TEST(ExceptionTest, DefaultIsEmpty) {
    const Exception e;
    EXPECT_STREQ(e.what(), "");
    EXPECT_EQ(e.getMessage().getArgumentCount(), 0);
    EXPECT_EQ(e.getMessage().getPattern(), "");
}

TEST(ExceptionTest, CopiesKeepMessageAndText) {
    Exception original(Format("{0} and {1,x}", "a", 255));
    const Exception copy = original;
    // Overwriting the source shows that the copy owns its message and text.
    original = Exception(Format("other"));
    EXPECT_STREQ(copy.what(), "a and ff");
    EXPECT_EQ(copy.getMessage().getArgumentCount(), 2);
    EXPECT_EQ(copy.getMessage().getArgument(0).getText(), "a");
    EXPECT_EQ(copy.getMessage().getArgument(1).getNumber(), 255.0);
    EXPECT_STREQ(original.what(), "other");
}

TEST(ExceptionTest, CaughtByBase) {
    try {
        throw lang::ThreadInterruptedException(Format("interrupted {0}", 7));
    } catch (const lang::Exception& e) {
        EXPECT_STREQ(e.what(), "interrupted 7");
    }
    try {
        throw lang::FormatException(Format("bad"));
    } catch (const lang::Throwable& e) {
        EXPECT_STREQ(e.what(), "bad");
    }
    try {
        throw Exception(Format("std"));
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "std");
    }
    // A standard error is not one of ours.
    bool caughtAsOurs = false;
    // The inner handler must let the runtime_error pass; the outer one stops it so that the flag
    // can be checked afterwards.
    try {
        try {
            throw std::runtime_error("runtime");
        } catch (const lang::Throwable&) {
            caughtAsOurs = true;
        }
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(caughtAsOurs);
}

TEST(ExceptionTest, MalformedPatternThrowsFormatExceptionInstead) {
    try {
        // The text is made while the Exception is constructed, so the FormatException leaves
        // before the outer throw happens. The only argument has index 0; the brace is at offset 7
        // and the bad digit at 8.
        throw Exception(Format("broken {1}", "x"));
    } catch (const lang::FormatException& e) {
        EXPECT_STREQ(e.what(), "Failed to format \"broken {1}\", invalid argument index at 8");
    } catch (...) {
        ADD_FAILURE() << "expected lang::FormatException";
    }
}

}  // namespace
