/*
 * Checks how cookieLinesForUrl picks lines of a cookie store for one URL and rewrites them. A
 * helper joins the seven fields of a store line, and a fixed time is passed in, so expiry is
 * tested without a real clock. One test counts the result for single lines; the other compares the
 * exact text.
 */
#include <gtest/gtest.h>

#include "engine/net/CookieLines.h"

using net::cookieLinesForUrl;

namespace {

// A store line as curl lists it: domain, tailmatch, path, secure, expiry, name, value.
std::string store(const std::string& domain, bool tail, const std::string& path, bool secure,
                  long long expiry, const std::string& name, const std::string& value) {
    return domain + "\t" + (tail ? "TRUE" : "FALSE") + "\t" + path + "\t" + (secure ? "TRUE" : "FALSE") +
           "\t" + std::to_string(expiry) + "\t" + name + "\t" + value;
}

constexpr std::time_t kNow = 1700000000;

}  // namespace

TEST(CookieLines, OnlyCookiesThatApplyToTheUrl) {
    struct Case {
        std::string line;
        std::string url;
        bool listed;
    } cases[] = {
        {store("example.com", false, "/", false, 0, "a", "1"), "http://example.com/x", true},
        {store("example.com", false, "/", false, 0, "a", "1"), "http://EXAMPLE.com/x", true},
        {store("example.com", false, "/", false, 0, "a", "1"), "http://www.example.com/x", false},
        {store(".example.com", true, "/", false, 0, "a", "1"), "http://www.example.com/x", true},
        {store(".example.com", true, "/", false, 0, "a", "1"), "http://example.com/", true},
        {store(".example.com", true, "/", false, 0, "a", "1"), "http://badexample.com/", false},
        {store("example.com", false, "/api", false, 0, "a", "1"), "http://example.com/api", true},
        {store("example.com", false, "/api", false, 0, "a", "1"), "http://example.com/api/v1?x=/", true},
        {store("example.com", false, "/api", false, 0, "a", "1"), "http://example.com/apix", false},
        {store("example.com", false, "/api/", false, 0, "a", "1"), "http://example.com/api/v1", true},
        {store("example.com", false, "/api", false, 0, "a", "1"), "http://example.com", false},
        {store("example.com", false, "/", true, 0, "a", "1"), "http://example.com/", false},
        {store("example.com", false, "/", true, 0, "a", "1"), "https://example.com/", true},
        {store("example.com", false, "/", false, kNow - 1, "a", "1"), "http://example.com/", false},
        {store("example.com", false, "/", false, kNow + 60, "a", "1"), "http://example.com/", true},
        {"#HttpOnly_" + store("example.com", false, "/", false, 0, "a", "1"), "http://example.com/", true},
        {"# a comment line", "http://example.com/", false},
        {"example.com\tFALSE\t/", "http://example.com/", false},
        {store("example.com", false, "/", false, 0, "a", "1"), "not a url", false},
    };
    for (const Case& c : cases) {
        // With one line per case, a count of 1 means listed and 0 means dropped.
        auto lines = cookieLinesForUrl({c.line}, c.url, kNow);
        EXPECT_EQ(lines.size(), c.listed ? 1u : 0u) << c.line << " for " << c.url;
    }
}

TEST(CookieLines, LayoutOfTheListedLines) {
    auto lines = cookieLinesForUrl({store("example.com", false, "/", false, 0, "session", "abc"),
                                    store(".example.com", true, "/p", true, kNow + 3600, "k", ""),
                                    "#HttpOnly_" + store("example.com", false, "/", false, 0, "h", "v=w")},
                                   "https://example.com/p/q", kNow);
    // Stops here on a wrong count, as the indexing below would run past the end.
    ASSERT_EQ(lines.size(), 3u);
    // The second field reads TRUE although the store line said FALSE, and expiry 0 becomes an
    // empty field.
    EXPECT_EQ(lines[0], "example.com\tTRUE\t/\tFALSE\t\tsession\tabc");
    // kNow + 3600 is 1700003600. The empty value keeps its tab, so the line still has seven
    // fields.
    EXPECT_EQ(lines[1], ".example.com\tTRUE\t/p\tTRUE\t1700003600\tk\t");
    // The "#HttpOnly_" prefix is removed, and the "=" inside the value stays.
    EXPECT_EQ(lines[2], "example.com\tTRUE\t/\tFALSE\t\th\tv=w");
}
