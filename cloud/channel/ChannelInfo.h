#pragma once

#include <string>
#include <vector>

namespace channel {

// One channel of a group (a category of the watch state's video list).
struct ChannelInfo {
    std::string id;
    std::string groupId;  // the group a link named
    std::string title;
    std::string marketingName;
    std::vector<std::string> content;  // video ids

    // The process-wide empty record.
    static const ChannelInfo& empty();
};

}  // namespace channel
