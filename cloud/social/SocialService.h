#pragma once

#include <cstdint>
#include <string>

namespace social {

// The social services. Each has a fixed name text: the key under which the
// service manager registers it and the name it reports in its responses.
enum SocialService : int32_t {
    NONE = 0,       // no service; a name that matches none converts to it
    FACEBOOK = 1,
    WEIBO = 2,
    TWITTER = 3,
    OTHERS = 4,     // the system's general share sheet; no service object
    PLATFORM = 5,   // Game Center
    KAKAOTALK = 6,  // the placeholder
};

// The name texts, made once before main.
inline const std::string FACEBOOK_NAME = "Facebook";
inline const std::string WEIBO_NAME = "Weibo";
inline const std::string TWITTER_NAME = "Twitter";
inline const std::string OTHERS_NAME = "Others";
inline const std::string PLATFORM_NAME = "Platform";
inline const std::string KAKAOTALK_NAME = "KakaoTalk";

// The name text of the service; "" for 0 and any value outside 1 to 6.
std::string serviceName(SocialService service);
// The service whose name is exactly the text (case and length); 0 for none.
SocialService serviceFromName(const std::string& name);

}  // namespace social
