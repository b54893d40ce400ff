#pragma once

#include <string>

namespace channel {

// The fixed texts every part of the channel shares.
inline const std::string QUARTILE = "quartile";
inline const std::string PLATFORM_VERSION = "2.0";
// 2012-10-20 15:39:48 UTC: the time stamp of a watch state that has none.
inline const std::string DEFAULT_TIMESTAMP = "1350747588";
inline const std::string ENTRY_POINT = "entry_point";
inline const std::string LOG_TAG = "Channel";
inline const std::string NEW_VIDEOS_PATH = "content/videos/new";
inline const std::string CONTENT_VIDEOS_PATH = "content/videos";
inline const std::string GAMING_VIDEOS_PATH = "gaming/videos";
inline const std::string PLAYBACK_STARTED_PATH = "analytics/videoPlaybackStarted";
inline const std::string TRACKING_EVENT_PATH = "analytics/trackingEvent";
inline const std::string EVENT_Q25 = "Q25";
inline const std::string EVENT_Q50 = "Q50";
inline const std::string EVENT_Q75 = "Q75";
inline const std::string EVENT_START = "START";
inline const std::string EVENT_END = "END";
inline const std::string GROUP_LINK_MARKER = "//zuruzov/group/";
// The default group (channel): the one the controller loads at start.
inline const std::string DEFAULT_GROUP_ID = "ZuruzOv";

}  // namespace channel
