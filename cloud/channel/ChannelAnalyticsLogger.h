#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/lang/Object.h"

namespace channel {

// The one place that knows the channel's analytics events: each operation
// hands one event to the engine's analytics fan-out. The events it names
// itself begin with "Marbo_" and carry the group under "group_Id"; numbers
// are written as "%g" ("37", "0.25"), flags as "true" or "false". Main
// thread only; keeps no state.
class ChannelAnalyticsLogger : public lang::Object {
public:
    using Parameters = std::map<std::string, std::string>;

    void logPageVisited(const std::string& entryPoint, const std::string& groupId);
    void logPageCancel(const std::string& groupId);
    void logVideoFirstTimeStarted(const std::string& videoName, const std::string& groupId);
    void logVideoFirstTimeCompleted(const std::string& videoName, const std::string& groupId);
    void logVideoViewedDaily(const std::string& videoName, const std::string& groupId);
    // watchedFraction: 0 to 1, not a percentage.
    void logVideoViewed(const std::string& videoName, int32_t watchedSeconds, float watchedFraction,
                        const std::string& groupId);
    void logAllEpisodesViewed(const std::string& groupId);
    void logAllVideosViewed(const std::string& groupId);
    // An event the channel's page names itself: passed as it is, without a
    // group; nothing for an empty name.
    void logEvent(const std::string& eventName, const Parameters& parameters);
    void logSharingViewOpened(const std::string& entryPoint, const std::string& channelId, const std::string& videoId,
                              const std::string& videoName, const std::string& groupId);
    void logSharingViewCancelled(const std::string& entryPoint, const std::string& channelId,
                                 const std::string& videoId, const std::string& videoName,
                                 const std::string& groupId);
    // One key per service, each "true"; "text_length" only when not 0,
    // "custom_text" only when true.
    void logSharingStarted(const std::string& entryPoint, const std::vector<std::string>& services,
                           const std::string& channelId, const std::string& videoId, const std::string& videoName,
                           const std::string& groupId, uint32_t textLength, bool customText);
    void logSharingComplete(const std::string& entryPoint, const std::vector<std::string>& services,
                            const std::string& channelId, const std::string& videoId, const std::string& videoName,
                            const std::string& groupId, uint32_t textLength, bool customText);
    void logSharingError(const std::string& entryPoint, const std::vector<std::string>& services,
                         const std::string& channelId, const std::string& videoId, const std::string& videoName,
                         const std::string& groupId);
    void logPlayingVideoFromDeepLinking(const std::string& videoId, const std::string& videoName,
                                        bool isChannelViewOpened, const std::string& groupId);

private:
    static void logSharing(const std::string& name, const std::string& entryPoint,
                           const std::vector<std::string>* services, const std::string& channelId,
                           const std::string& videoId, const std::string& videoName, const std::string& groupId,
                           uint32_t textLength, bool customText);
    static void logVideo(const std::string& name, const std::string& videoName, const std::string& groupId);
    static void logGroup(const std::string& name, const std::string& groupId);
};

}  // namespace channel
