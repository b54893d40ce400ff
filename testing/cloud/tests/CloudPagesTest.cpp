/*
 * Checks the pages that the cloud serves: that the front page can be delivered as one
 * self-contained answer, that lookups stay within the known files, and that content types follow
 * the file's ending.
 */
#include <gtest/gtest.h>
#include <stdexcept>

#include "testing/cloud/CloudPages.h"

using localcloud::CloudPages;

namespace {

TEST(CloudPages, TheFrontPageComesAsOneAnswerWithItsStyleAndScriptInline) {
    const std::string page = CloudPages::inlined("channel/index.html");
    EXPECT_EQ(page.find("<script src="), std::string::npos);
    EXPECT_EQ(page.find("<link rel=\"stylesheet\""), std::string::npos);
    // The files' own text, in the places their references held.
    const std::string script(*CloudPages::file("channel/channel.js"));
    // The value is dereferenced unchecked, so the stylesheet has to be among the pages for the
    // test to run.
    const std::string style(*CloudPages::file("channel/channel.css"));
    const std::size_t styleAt = page.find(style), scriptAt = page.find(script);
    ASSERT_NE(styleAt, std::string::npos);
    ASSERT_NE(scriptAt, std::string::npos);
    // The style comes before the script and both before the body, so they are in effect when the
    // body is parsed.
    EXPECT_LT(styleAt, scriptAt);
    EXPECT_LT(scriptAt, page.find("<body>"));
    EXPECT_NE(page.find("Quilm.Platform.Channel.close"), std::string::npos);
}

TEST(CloudPages, MissingFilesAreNamedAndNoPathLeavesThePages) {
    // A folder is not a file, and a leading slash fails even though channel/index.html exists
    // without it. file() answers a miss with no value, while inlined() throws.
    for (const char* path : {"", "channel", "channel/", "nope.html", "../CMakeLists.txt", "/channel/index.html"})
        EXPECT_FALSE(CloudPages::file(path).has_value()) << path;
    EXPECT_THROW(CloudPages::inlined("channel/nope.html"), std::out_of_range);
}

TEST(CloudPages, ContentTypesFollowTheEnding) {
    EXPECT_EQ(CloudPages::contentType("a/b.html"), "text/html; charset=utf-8");
    EXPECT_EQ(CloudPages::contentType("b.css"), "text/css; charset=utf-8");
    EXPECT_EQ(CloudPages::contentType("b.js"), "text/javascript; charset=utf-8");
    EXPECT_EQ(CloudPages::contentType("b.svg"), "image/svg+xml");
    // Without a dot the name has no ending, so it gets the general binary type although it reads
    // "html".
    EXPECT_EQ(CloudPages::contentType("html"), "application/octet-stream");
}

}  // namespace
