#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cloud/ads/TrackingAddress.h"

namespace {

using qcs::ads::isAcceptableTrackingAddress;
using qcs::ads::MAX_TRACKING_ADDRESS_LENGTH;

TEST(TrackingAddress, OnlyBoundedHttpAddressesWithoutCredentials) {
    struct Case {
        std::string address;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"https://t.example.com/i?ad=1&p=%20x", true},
        {"HTTP://t.example.com:8080/v", true},
        {"http://127.0.0.1/track", true},
        {"https://[::1]:443/x", true},
        {"ftp://t.example.com/i", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"//t.example.com/i", false},
        {"https:/t.example.com", false},
        {"https://", false},
        {"https:///path", false},
        {"https://:80/path", false},
        {"https://user:secret@t.example.com/i", false},
        {"https://token@t.example.com/i", false},
        {"https://t.example.com\\@evil.example/i", false},
        {"https://t.example.com/a b", false},
        {"https://t.example.com/\r\nX-Injected: 1", false},
        {std::string("https://t.example.com/\0x", 24), false},
        {"https://t.example.com/\xc3\xa9", false},
        // A "@" after the host is part of the path or query, not a credential.
        {"https://t.example.com/u?mail=a@b", true},
    };
    for (const Case& c : cases) EXPECT_EQ(isAcceptableTrackingAddress(c.address), c.accepted) << c.address;

    const std::string head = "https://t.example.com/";
    EXPECT_TRUE(isAcceptableTrackingAddress(head + std::string(MAX_TRACKING_ADDRESS_LENGTH - head.size(), 'a')));
    EXPECT_FALSE(isAcceptableTrackingAddress(head + std::string(MAX_TRACKING_ADDRESS_LENGTH - head.size() + 1, 'a')));
}

}  // namespace
