/*
 * Joins the user's own text with the other two fields, labelling even empty ones.
 */
#include "cloud/social/GetUserProfileResponse.h"

namespace social {

std::string GetUserProfileResponse::toString() const {
    return user.toString() + ", accessToken: " + accessToken + ", appId: " + appId;
}

}  // namespace social
