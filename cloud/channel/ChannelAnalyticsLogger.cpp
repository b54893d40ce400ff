/*
 * Turns channel happenings into named analytics events, a map of text parameters each, and passes
 * them to lang::analytics::log. Events that carry the same parameters share a helper: logGroup for
 * the group alone, logVideo for a video name and the group, logSharing for the sharing events. The
 * other methods fill their own map. The maps are local to a call, so no method depends on an
 * earlier one and the calls may come in any order.
 */
#include "cloud/channel/ChannelAnalyticsLogger.h"

#include "cloud/channel/ChannelConstants.h"
#include "engine/lang/Analytics.h"
#include "engine/lang/Format.h"

namespace channel {

namespace {

const std::string GROUP_ID = "group_Id";

// Numbers must pass through here before they enter the map: assigning 37 straight to a std::string
// compiles, but stores the single character with code 37. A double holds int32_t, uint32_t and
// float values exactly, so the widening loses nothing.
std::string number(double value) {
    return lang::Format("{0}", value).format();
}

// Needed for the same reason as number(): a bool assigned to a std::string becomes one character
// with code 0 or 1, not a word.
const char* flag(bool value) {
    return value ? "true" : "false";
}

}  // namespace

void ChannelAnalyticsLogger::logGroup(const std::string& name, const std::string& groupId) {
    Parameters parameters;
    parameters[GROUP_ID] = groupId;
    lang::analytics::log(name, parameters);
}

// The video is identified by its name alone, so events of two videos with the same name in one
// group cannot be told apart. Empty texts are still sent, with their keys present.
void ChannelAnalyticsLogger::logVideo(const std::string& name, const std::string& videoName,
                                      const std::string& groupId) {
    Parameters parameters;
    parameters["video_name"] = videoName;
    parameters[GROUP_ID] = groupId;
    lang::analytics::log(name, parameters);
}

void ChannelAnalyticsLogger::logPageVisited(const std::string& entryPoint, const std::string& groupId) {
    Parameters parameters;
    parameters[ENTRY_POINT] = entryPoint;
    parameters[GROUP_ID] = groupId;
    lang::analytics::log("Marbo_page_visited", parameters);
}

void ChannelAnalyticsLogger::logPageCancel(const std::string& groupId) {
    logGroup("Marbo_page_cancel", groupId);
}

// Whether this is the first start is for the caller to decide. Nothing is remembered here, so two
// calls send two events; the same holds for the completed, daily and all-viewed events.
void ChannelAnalyticsLogger::logVideoFirstTimeStarted(const std::string& videoName, const std::string& groupId) {
    logVideo("Marbo_video_first_time_started", videoName, groupId);
}

void ChannelAnalyticsLogger::logVideoFirstTimeCompleted(const std::string& videoName, const std::string& groupId) {
    logVideo("Marbo_video_first_time_completed", videoName, groupId);
}

void ChannelAnalyticsLogger::logVideoViewedDaily(const std::string& videoName, const std::string& groupId) {
    logVideo("Marbo_video_viewed_daily", videoName, groupId);
}

void ChannelAnalyticsLogger::logVideoViewed(const std::string& videoName, int32_t watchedSeconds,
                                            float watchedFraction, const std::string& groupId) {
    Parameters parameters;
    parameters["video_name"] = videoName;
    parameters["watched_length_sec"] = number(watchedSeconds);
    // The fraction goes out as it was passed, neither scaled nor clamped, despite the percent sign
    // in the key: 37 seconds of a 148 second video give "37" above and "0.25" here.
    parameters["watched_length_%"] = number(watchedFraction);
    parameters[GROUP_ID] = groupId;
    lang::analytics::log("Marbo_video_viewed", parameters);
}

void ChannelAnalyticsLogger::logAllEpisodesViewed(const std::string& groupId) {
    logGroup("Marbo_all_episodes_viewed", groupId);
}

void ChannelAnalyticsLogger::logAllVideosViewed(const std::string& groupId) {
    logGroup("Marbo_all_videos_viewed", groupId);
}

void ChannelAnalyticsLogger::logEvent(const std::string& eventName, const Parameters& parameters) {
    if (eventName.empty()) return;
    lang::analytics::log(eventName, parameters);
}

// Common body of the sharing events. The optional parts are switched off by their arguments: null
// services, a textLength of 0 and a false customText each leave their keys out of the map.
void ChannelAnalyticsLogger::logSharing(const std::string& name, const std::string& entryPoint,
                                        const std::vector<std::string>* services, const std::string& channelId,
                                        const std::string& videoId, const std::string& videoName,
                                        const std::string& groupId, uint32_t textLength, bool customText) {
    Parameters parameters;
    parameters[ENTRY_POINT] = entryPoint;
    // A service listed twice still gives one key. The services go in before the video's own keys,
    // so a service that happened to be called "video_id" would be overwritten by the real id
    // below.
    if (services)
        for (const std::string& service : *services) parameters[service] = "true";
    parameters["channel_id"] = channelId;
    parameters["video_id"] = videoId;
    parameters["video_name"] = videoName;
    if (textLength != 0) parameters["text_length"] = number(textLength);
    if (customText) parameters["custom_text"] = "true";
    parameters[GROUP_ID] = groupId;
    lang::analytics::log(name, parameters);
}

void ChannelAnalyticsLogger::logSharingViewOpened(const std::string& entryPoint, const std::string& channelId,
                                                  const std::string& videoId, const std::string& videoName,
                                                  const std::string& groupId) {
    // Nothing has been chosen or typed when the view opens, so the event carries just the entry
    // point, the channel, the video's id and name, and the group.
    logSharing("Marbo_sharing_view_opened", entryPoint, nullptr, channelId, videoId, videoName, groupId, 0, false);
}

void ChannelAnalyticsLogger::logSharingViewCancelled(const std::string& entryPoint, const std::string& channelId,
                                                     const std::string& videoId, const std::string& videoName,
                                                     const std::string& groupId) {
    logSharing("Marbo_sharing_view_cancelled", entryPoint, nullptr, channelId, videoId, videoName, groupId, 0,
               false);
}

void ChannelAnalyticsLogger::logSharingStarted(const std::string& entryPoint, const std::vector<std::string>& services,
                                               const std::string& channelId, const std::string& videoId,
                                               const std::string& videoName, const std::string& groupId,
                                               uint32_t textLength, bool customText) {
    // The address of the caller's vector is used during this call and not kept, so the vector need
    // not outlive it.
    logSharing("Marbo_sharing_started", entryPoint, &services, channelId, videoId, videoName, groupId, textLength,
               customText);
}

void ChannelAnalyticsLogger::logSharingComplete(const std::string& entryPoint,
                                                const std::vector<std::string>& services,
                                                const std::string& channelId, const std::string& videoId,
                                                const std::string& videoName, const std::string& groupId,
                                                uint32_t textLength, bool customText) {
    logSharing("Marbo_sharing_complete", entryPoint, &services, channelId, videoId, videoName, groupId, textLength,
               customText);
}

void ChannelAnalyticsLogger::logSharingError(const std::string& entryPoint, const std::vector<std::string>& services,
                                             const std::string& channelId, const std::string& videoId,
                                             const std::string& videoName, const std::string& groupId) {
    // The error event names the services but passes 0 and false for the text, so it has no text
    // keys even when the started event had them.
    logSharing("Marbo_sharing_error", entryPoint, &services, channelId, videoId, videoName, groupId, 0, false);
}

void ChannelAnalyticsLogger::logPlayingVideoFromDeepLinking(const std::string& videoId, const std::string& videoName,
                                                            bool isChannelViewOpened, const std::string& groupId) {
    Parameters parameters;
    parameters["video_id"] = videoId;
    parameters["video_name"] = videoName;
    parameters["is_channel_view_opened"] = flag(isChannelViewOpened);
    parameters[GROUP_ID] = groupId;
    lang::analytics::log("Marbo_playing_video_from_deep_linking", parameters);
}

}  // namespace channel
