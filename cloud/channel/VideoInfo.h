#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cloud/channel/CuePointInfo.h"

namespace channel {

// One video as every part of the channel passes it around.
struct VideoInfo {
    std::string id;
    std::string contentUrl;     // the stream's address
    std::string playbackQuery;  // filled by prepareVideoUrls
    std::string category;
    std::string groupId;  // the group a deep link named
    bool started = false;
    bool noAds = false;
    bool shareable = false;
    std::string title;
    std::string marketingName;
    std::string thumbnailUrl;
    std::string sharingDescription;
    std::string sharingUrl;
    std::string ageRating;
    std::vector<CuePointInfo> cuePoints;
    int32_t length = 0;  // milliseconds; 0 when unknown

    // The process-wide empty record: every string empty, flags false.
    static const VideoInfo& empty();
};

}  // namespace channel
