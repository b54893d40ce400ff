// The metadata readers of the asset services.
#include <gtest/gtest.h>

#include "cloud/core/CloudServiceException.h"
#include "cloud/storage/AssetName.h"
#include "cloud/storage/NewAssetsImpl.h"
#include "cloud/storage/ParseAssetInfo.h"

namespace {

using qcs::Assets;
using qcs::CloudServiceException;

// Expected for text that is not JSON, has the wrong shape or lacks a required member; empty names,
// empty addresses and bad sizes have messages of their own.
const char* const UNREADABLE = "Could not parse Asset info response from server";

// The failure's message, "" when the text read.
std::string failure(const std::string& text) {
    // Only CloudServiceException is caught, so any other exception type escapes and fails the
    // calling test. The code is checked here, which lets the table rows below hold nothing but a
    // message.
    try {
        qcs::parseAssetInfo(text);
        return "";
    } catch (const CloudServiceException& e) {
        EXPECT_EQ(e.getErrorCode(), -1) << text;
        return e.what();
    }
}

TEST(ParseAssetInfo, ReadsEveryFieldOfARecord) {
    // Record "b" carries both addresses to show that "cdnURL" wins over "url". Its empty hash and
    // size 0 are accepted, and the unknown members "extra" and "other" are ignored.
    auto assets = qcs::parseAssetInfo(R"({"assets":[
        {"name":"a","hash":"H","url":"http://u/a","size":12,"os":"linux","distributionChannel":"web","clientVersion":"1.2"},
        {"name":"b","hash":"","cdnURL":"http://cdn/b","url":"http://u/b","size":0,"extra":[1]}],
        "other":true})");
    ASSERT_EQ(assets.size(), 2u);
    const Assets::AssetInfo& a = assets.at("a");
    EXPECT_EQ(a.name, "a");
    EXPECT_EQ(a.hash, "H");
    EXPECT_EQ(a.url, "http://u/a");
    EXPECT_EQ(a.size, 12u);
    EXPECT_EQ(a.os, "linux");
    EXPECT_EQ(a.distributionChannel, "web");
    EXPECT_EQ(a.clientVersion, "1.2");
    const Assets::AssetInfo& b = assets.at("b");
    EXPECT_EQ(b.url, "http://cdn/b");
    // An optional member that is absent reads as an empty string rather than failing the record.
    EXPECT_EQ(b.os, "");
}

TEST(ParseAssetInfo, EdgesOfTheFields) {
    // "size" reaches 2^32 - 1; a "cdnURL" that is not a string gives way to "url";
    // optional members of another type stay empty; the first of two names wins.
    auto assets = qcs::parseAssetInfo(R"({"assets":[
        {"name":"big","hash":"h","url":"u","size":4294967295},
        {"name":"nullcdn","hash":"h","cdnURL":null,"url":"u2","size":1},
        {"name":"numcdn","hash":"h","cdnURL":5,"url":"u3","size":1,"os":7},
        {"name":"twice","hash":"first","url":"u","size":1},
        {"name":"twice","hash":"second","url":"u","size":2}]})");
    EXPECT_EQ(assets.at("big").size, 4294967295u);
    EXPECT_EQ(assets.at("nullcdn").url, "u2");
    EXPECT_EQ(assets.at("numcdn").url, "u3");
    EXPECT_EQ(assets.at("numcdn").os, "");
    EXPECT_EQ(assets.at("twice").hash, "first");
    EXPECT_TRUE(qcs::parseAssetInfo(R"({"assets":[]})").empty());
}

// A row's text is the smallest that shows its fault. In the row with the empty name the first
// record is good, so it also shows that one bad record fails the whole answer. 4294967296 is the
// first size past the limit, and 4294967306 would become 10 if cut to 32 bits.
TEST(ParseAssetInfo, Failures) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"{}", UNREADABLE},
        {R"({"assets":{}})", UNREADABLE},
        {R"([])", UNREADABLE},
        {"", UNREADABLE},
        {"<html>", UNREADABLE},
        {R"({"assets":[5]})", UNREADABLE},
        {R"({"assets":[{"hash":"h","url":"u","size":1}]})", UNREADABLE},
        {R"({"assets":[{"name":"a","url":"u","size":1}]})", UNREADABLE},
        {R"({"assets":[{"name":"a","hash":"h","url":"u"}]})", UNREADABLE},
        {R"({"assets":[{"name":"a","hash":"h","size":1}]})", UNREADABLE},
        {R"({"assets":[{"name":"a","hash":"h","url":"u","size":"12"}]})", UNREADABLE},
        {R"({"assets":[{"name":5,"hash":"h","url":"u","size":1}]})", UNREADABLE},
        {R"({"assets":[{"name":"a","hash":"h","url":"u","size":1},{"name":"","hash":"h","url":"u","size":1}]})",
         "Received empty asset id from server"},
        {R"({"assets":[{"name":"a","hash":"h","cdnURL":"","url":"u","size":1}]})", "Received empty asset URL from server"},
        {R"({"assets":[{"name":"a","hash":"h","url":"","size":1}]})", "Received empty asset URL from server"},
        // Sizes that do not fit are refused, never cut to their low bits.
        {R"({"assets":[{"name":"a","hash":"h","url":"u","size":4294967306}]})", "Received invalid asset size from server"},
        {R"({"assets":[{"name":"a","hash":"h","url":"u","size":4294967296}]})", "Received invalid asset size from server"},
        {R"({"assets":[{"name":"a","hash":"h","url":"u","size":-1}]})", "Received invalid asset size from server"},
    };
    // A text that parsed would give "", which equals no row's message, so wrongly accepted input
    // fails here too.
    for (const Case& c : cases) EXPECT_EQ(failure(c.text), c.message) << c.text;
}

TEST(ParseFailedAssets, AnArrayOfStringsOrTheFailure) {
    using qcs::NewAssetsImpl;
    // The neighbouring "assets" member is ignored, and the names keep the order of the answer.
    EXPECT_EQ(NewAssetsImpl::parseFailedAssets(R"({"failedAssets":["x","y"],"assets":[]})"),
              (std::vector<std::string>{"x", "y"}));
    EXPECT_TRUE(NewAssetsImpl::parseFailedAssets(R"({"failedAssets":[]})").empty());
    for (const char* text : {R"({"assets":[]})", R"({"failedAssets":"x"})", R"({"failedAssets":[1]})", "nope"}) {
        try {
            NewAssetsImpl::parseFailedAssets(text);
            // Reached only when nothing was thrown; without it a text that parsed would pass
            // unnoticed.
            ADD_FAILURE() << text;
        } catch (const CloudServiceException& e) {
            EXPECT_STREQ(e.what(), "Could not parse failed Asset info response from server");
            EXPECT_EQ(e.getErrorCode(), -1);
        }
    }
}

TEST(AssetName, OnlyNamesThatStayInTheAssetFolder) {
    // Dots are harmless unless a whole path segment is "..": "a..b", "..a" and "a/..b/c" stay
    // inside the folder, and so does "...".
    for (const char* good : {"a", "a.png", "levels/4.json", "a..b", "..a", "a/..b/c", "...", "a b", "a:b"})
        EXPECT_TRUE(qcs::isValidAssetName(good)) << good;
    // A backslash is refused even without "..", as in "a\b". The last name is built with its
    // length, 3, because a plain C string would end at the zero byte and leave "a", which is
    // valid.
    for (const std::string& bad : {std::string(""), std::string(".."), std::string("../x"), std::string("a/../../x"),
                                  std::string("a/.."), std::string("/etc/passwd"), std::string("/"),
                                  std::string("a\\..\\x"), std::string("a\\b"), std::string("a\0b", 3)})
        EXPECT_FALSE(qcs::isValidAssetName(bad)) << bad;
}

}  // namespace
