/*
 * Checks the name and the parameters of the analytics event that each logger call produces. A
 * listener registered with the analytics fan-out records what is delivered; a table pairs a logger
 * call with the expected event, and one loop runs the rows. The record is read right after the
 * call, so delivery has to be synchronous for these checks to pass.
 */
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "cloud/channel/ChannelAnalyticsLogger.h"
#include "engine/lang/Analytics.h"
#include "engine/lang/Ptr.h"

namespace {

using channel::ChannelAnalyticsLogger;
using Parameters = std::map<std::string, std::string>;

// Every event the analytics fan-out delivers while it lives.
class RecordingListener : public lang::analytics::Listener {
public:
    // Registered for exactly its own lifetime: the fan-out is given a raw pointer, so the
    // destructor has to take it back before the object goes.
    RecordingListener() { lang::analytics::addListener(this); }
    ~RecordingListener() override { lang::analytics::removeListener(this); }
    // Copies the name and the parameters, so the record does not depend on the event object once
    // the call returns.
    void onEvent(const lang::analytics::Event& event) override { events.emplace_back(event.name, event.parameters); }
    std::vector<std::pair<std::string, Parameters>> events;
};

TEST(ChannelAnalyticsLoggerTest, EveryOperationLogsItsEventWithItsKeys) {
    RecordingListener listener;
    lang::Ptr<ChannelAnalyticsLogger> logger(new ChannelAnalyticsLogger());
    const std::vector<std::string> two = {"Facebook", "Twitter"};
    struct Case {
        // A closure over the logger and, in one row, the service list above, so both must outlive
        // the table.
        std::function<void()> log;
        std::string name;
        Parameters parameters;
    };
    // Numbers are written with six significant digits, so 1234567 becomes 1.23457e+06, while 37
    // stays 37 and 1.0 becomes 1. In the sharing rows a service becomes a key with the value true.
    // A text length of 0 and a false custom text leave their keys out, so the first
    // logSharingStarted row has neither and the second has 140 and true. An empty group is still
    // sent, as an empty group_Id.
    const std::vector<Case> cases = {
        {[&] { logger->logPageVisited("menu", "g"); }, "Marbo_page_visited", {{"entry_point", "menu"}, {"group_Id", "g"}}},
        {[&] { logger->logPageCancel("g"); }, "Marbo_page_cancel", {{"group_Id", "g"}}},
        {[&] { logger->logVideoFirstTimeStarted("V", "g"); }, "Marbo_video_first_time_started",
         {{"video_name", "V"}, {"group_Id", "g"}}},
        {[&] { logger->logVideoFirstTimeCompleted("V", "g"); }, "Marbo_video_first_time_completed",
         {{"video_name", "V"}, {"group_Id", "g"}}},
        {[&] { logger->logVideoViewedDaily("V", "g"); }, "Marbo_video_viewed_daily",
         {{"video_name", "V"}, {"group_Id", "g"}}},
        {[&] { logger->logVideoViewed("V", 37, 0.25f, "g"); }, "Marbo_video_viewed",
         {{"video_name", "V"}, {"watched_length_sec", "37"}, {"watched_length_%", "0.25"}, {"group_Id", "g"}}},
        {[&] { logger->logVideoViewed("V", 1234567, 1.0f, ""); }, "Marbo_video_viewed",
         {{"video_name", "V"}, {"watched_length_sec", "1.23457e+06"}, {"watched_length_%", "1"}, {"group_Id", ""}}},
        {[&] { logger->logAllEpisodesViewed("g"); }, "Marbo_all_episodes_viewed", {{"group_Id", "g"}}},
        {[&] { logger->logAllVideosViewed("g"); }, "Marbo_all_videos_viewed", {{"group_Id", "g"}}},
        {[&] { logger->logSharingViewOpened("videoplayer", "c", "v", "V", "g"); }, "Marbo_sharing_view_opened",
         {{"entry_point", "videoplayer"}, {"channel_id", "c"}, {"video_id", "v"}, {"video_name", "V"}, {"group_Id", "g"}}},
        {[&] { logger->logSharingViewCancelled("videoplayer", "c", "v", "V", "g"); }, "Marbo_sharing_view_cancelled",
         {{"entry_point", "videoplayer"}, {"channel_id", "c"}, {"video_id", "v"}, {"video_name", "V"}, {"group_Id", "g"}}},
        {[&] { logger->logSharingStarted("e", {}, "c", "v", "V", "g", 0, false); }, "Marbo_sharing_started",
         {{"entry_point", "e"}, {"channel_id", "c"}, {"video_id", "v"}, {"video_name", "V"}, {"group_Id", "g"}}},
        {[&] { logger->logSharingStarted("e", two, "c", "v", "V", "g", 140, true); }, "Marbo_sharing_started",
         {{"entry_point", "e"}, {"Facebook", "true"}, {"Twitter", "true"}, {"channel_id", "c"}, {"video_id", "v"},
          {"video_name", "V"}, {"text_length", "140"}, {"custom_text", "true"}, {"group_Id", "g"}}},
        {[&] { logger->logSharingComplete("e", {"Facebook"}, "c", "v", "V", "g", 3, false); }, "Marbo_sharing_complete",
         {{"entry_point", "e"}, {"Facebook", "true"}, {"channel_id", "c"}, {"video_id", "v"}, {"video_name", "V"},
          {"text_length", "3"}, {"group_Id", "g"}}},
        {[&] { logger->logSharingError("e", {"Twitter"}, "c", "v", "V", "g"); }, "Marbo_sharing_error",
         {{"entry_point", "e"}, {"Twitter", "true"}, {"channel_id", "c"}, {"video_id", "v"}, {"video_name", "V"},
          {"group_Id", "g"}}},
        // A service named like a fixed key gives way to the fixed key's value.
        {[&] { logger->logSharingError("e", {"video_id"}, "c", "v", "V", "g"); }, "Marbo_sharing_error",
         {{"entry_point", "e"}, {"channel_id", "c"}, {"video_id", "v"}, {"video_name", "V"}, {"group_Id", "g"}}},
        {[&] { logger->logPlayingVideoFromDeepLinking("v", "V", false, "g"); }, "Marbo_playing_video_from_deep_linking",
         {{"video_id", "v"}, {"video_name", "V"}, {"is_channel_view_opened", "false"}, {"group_Id", "g"}}},
        {[&] { logger->logPlayingVideoFromDeepLinking("v", "V", true, "g"); }, "Marbo_playing_video_from_deep_linking",
         {{"video_id", "v"}, {"video_name", "V"}, {"is_channel_view_opened", "true"}, {"group_Id", "g"}}},
        {[&] { logger->logEvent("pageEvent", {{"a", "b"}}); }, "pageEvent", {{"a", "b"}}},
        {[&] { logger->logEvent("pageEvent", {}); }, "pageEvent", {}},
    };
    for (const Case& c : cases) {
        // Cleared for each row, so the count of one below belongs to this row alone.
        listener.events.clear();
        c.log();
        // Stops the test on a wrong count, since events[0] is read next.
        ASSERT_EQ(listener.events.size(), 1u) << c.name;
        EXPECT_EQ(listener.events[0].first, c.name);
        // Whole maps are compared, so an extra key fails just as a missing one does.
        EXPECT_EQ(listener.events[0].second, c.parameters) << c.name;
    }
    listener.events.clear();
    // An event without a name is dropped even though it has parameters, while the table's last row
    // shows that a named event without parameters is sent.
    logger->logEvent("", {{"a", "b"}});
    EXPECT_TRUE(listener.events.empty());
}

}  // namespace
