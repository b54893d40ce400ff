/*
 * Labels the post's id; an empty id leaves the label alone.
 */
#include "cloud/social/SharingResponse.h"

namespace social {

std::string SharingResponse::toString() const {
    return "sharedPostId: " + sharedPostId;
}

}  // namespace social
