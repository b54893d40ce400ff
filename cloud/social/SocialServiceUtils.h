#pragma once

#include <map>
#include <memory>
#include <string>

#include "cloud/social/AppRequest.h"
#include "cloud/social/Color.h"
#include "cloud/social/GetFriendsRequest.h"
#include "cloud/social/GetFriendsResponse.h"
#include "cloud/social/GetUserProfileResponse.h"
#include "cloud/social/Response.h"
#include "cloud/social/SharingRequest.h"
#include "cloud/social/SharingResponse.h"
#include "cloud/social/SocialAppRequest.h"
#include "cloud/social/SocialGetFriendsRequest.h"
#include "cloud/social/SocialGetFriendsResult.h"
#include "cloud/social/SocialServiceResponse.h"
#include "cloud/social/SocialSharingRequest.h"
#include "cloud/social/SocialSharingResult.h"
#include "cloud/social/SocialUser.h"
#include "cloud/social/SocialUserProfile.h"

namespace social {

// Stateless helpers of the social layer: the conversions between the
// records the rest of the system uses and the request and response objects
// of the services, the sharing dialog's grey tones and image paths, and a
// parser of URL query strings.
class SocialServiceUtils {
public:
    static Color disabledGray();
    static Color textGray();
    static Color borderGray();
    // "halverndata/images/socialnetwork/" + name
    static std::string getImagePath(const std::string& name);

    // Records to request objects: new objects each time. Empty strings
    // become none (a title, a text, a pagination; a URL text that is no
    // valid URL too); mentions go under "Twitter" and "Weibo".
    static std::shared_ptr<SocialSharingRequest> convertSharingRequest(const SharingRequest& request);
    static std::shared_ptr<SocialGetFriendsRequest> convertGetFriendsRequest(const GetFriendsRequest& request);
    // Ids, title and message are always set; custom parameters only when
    // there are some.
    static std::shared_ptr<SocialAppRequest> convertAppRequest(const AppRequest& request);

    // Response objects to records: they fill a record made with its
    // defaults; a missing object or record changes nothing.
    // result 2 with an error, else 1; service from the name; message and code.
    static void convertSocialServiceResponse(const SocialServiceResponse& response, Response* record);
    static void convertSocialUserProfile(const SocialUserProfile* profile, GetUserProfileResponse* record);
    static void convertSocialSharingResult(const SocialSharingResult* result, SharingResponse* record);
    // Resizes the record's friends to the result's and converts each.
    static void convertSocialGetFriendsResult(const SocialGetFriendsResult* result, GetFriendsResponse* record);
    // Assigns the fields the user has; every custom parameter overwrites.
    static void convertSocialUser(const SocialUser& user, User* record);

    // "a=1&b=x%20y": pieces split at "&", each at "="; a piece of exactly two
    // parts gives (name as written, value percent-decoded as UTF-8); a value
    // that does not decode, and a piece of one part or more than two, is
    // skipped; a later name replaces an earlier one.
    static std::map<std::string, std::string> parseURLQueryString(const std::string& query);
};

}  // namespace social
