#pragma once

#include <cstdint>
#include <string>

namespace social {

// A post to share. An empty string means the value is not given.
class SharingRequest {
public:
    // 0 a status update, or a link post when url is given; 1 a video; 2 a
    // score. Each service decides how it posts each kind.
    int32_t sharingType = 0;
    std::string title;
    std::string text;
    std::string imageURL;
    std::string url;
    std::string twitterMention;  // appended by the Twitter service
    std::string weiboMention;    // appended by the Weibo services

    virtual ~SharingRequest() = default;
};

}  // namespace social
