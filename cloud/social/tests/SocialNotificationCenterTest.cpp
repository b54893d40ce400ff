/*
 * Posts a notification whose first observer removes one observer and adds another, to fix what a
 * post does when its list changes underway.
 */
#include <gtest/gtest.h>

#include "cloud/social/SocialNotificationCenter.h"

namespace {

using social::SocialNotificationCenter;

TEST(SocialNotificationCenter, ObserversRunInRegistrationOrderAndMayChangeTheList) {
    SocialNotificationCenter center;
    std::vector<std::string> calls;
    uint64_t second = 0;
    center.addObserver("in", [&](const SocialNotificationCenter::Notification& n) {
        calls.push_back("first:" + n.name);
        center.removeObserver(second);  // not called in this post
        center.addObserver("in", [&](const auto&) { calls.push_back("late"); });
    });
    second = center.addObserver("in", [&](const auto&) { calls.push_back("second"); });
    center.addObserver("out", [&](const auto&) { calls.push_back("out"); });
    center.addObserver("in", [&](const auto&) { calls.push_back("third"); });

    center.post("in", nullptr);
    EXPECT_EQ(calls, (std::vector<std::string>{"first:in", "third"}));
    calls.clear();
    // The removal lasts, and the observer added during the first post now runs, after "third".
    // This post adds one more "late", which again has to wait for the next.
    center.post("in", nullptr);
    EXPECT_EQ(calls, (std::vector<std::string>{"first:in", "third", "late"}));
}

}  // namespace
