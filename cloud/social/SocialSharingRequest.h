#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "cloud/social/SocialServiceRequest.h"
#include "cloud/social/Url.h"

namespace social {

// A post to share (the sharing types of social::SharingRequest).
class SocialSharingRequest : public SocialServiceRequest {
public:
    int32_t sharingType = 0;
    std::optional<std::string> title;
    std::optional<std::string> text;
    std::optional<Url> imageURL;
    std::optional<Url> url;
    // Service name -> the mention text for that service.
    std::map<std::string, std::string> serviceMentions;

    const char* className() const override { return "SocialSharingRequest"; }
};

}  // namespace social
