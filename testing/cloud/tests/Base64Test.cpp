/*
 * Checks Base64 both ways against known pairs, in the standard and the URL-safe alphabet, and that
 * malformed text is refused.
 */
#include <gtest/gtest.h>

#include "testing/cloud/Base64.h"

using localcloud::Base64;

TEST(Base64, Rfc4648VectorsInBothAlphabets) {
    // The last row's bytes split into the values 62, 63, 62, 63, the two digits on which the
    // alphabets differ.
    struct Case {
        std::string bytes, standard, urlSafe;
    } cases[] = {
        {"", "", ""},
        {"f", "Zg==", "Zg"},
        {"fo", "Zm8=", "Zm8"},
        {"foo", "Zm9v", "Zm9v"},
        {"foob", "Zm9vYg==", "Zm9vYg"},
        {"fooba", "Zm9vYmE=", "Zm9vYmE"},
        {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
        {std::string("\xfb\xff\xbf", 3), "+/+/", "-_-_"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Base64::encode(c.bytes), c.standard);
        EXPECT_EQ(Base64::encode(c.bytes, true), c.urlSafe);
        EXPECT_EQ(Base64::decode(c.standard), c.bytes) << c.standard;
        // decode() is not told the alphabet, and takes text without padding.
        EXPECT_EQ(Base64::decode(c.urlSafe), c.bytes) << c.urlSafe;
    }
}

TEST(Base64, RefusesWhatNoEncodingGives) {
    // A lone Z holds 6 bits, too few for a byte, and Zm9vY has the same leftover after a full
    // group.
    for (const char* bad : {"Z", "Zm9vY", "Zm 9v", "Zm=v", "Zm9v!", "Zg\n=="})
        EXPECT_FALSE(Base64::decode(bad).has_value()) << bad;
}
