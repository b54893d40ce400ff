/*
 * Renders a user as labelled text with raw field values, appending the custom parameters as JSON
 * only when there are some.
 */
#include "cloud/social/User.h"

#include "engine/util/JSON.h"

namespace social {

std::string User::toString() const {
    std::string text = "userId: " + userId + ", userName: " + userName + ", name: " + name +
                       ", profileImageURL: " + profileImageURL;
    if (!customParams.empty()) text += ", customParams: " + util::JSON(customParams).toString(0);
    return text;
}

}  // namespace social
