/*
 * Builds the page's text from each friend's own toString, leaving only labels when nothing is set.
 */
#include "cloud/social/GetFriendsResponse.h"

namespace social {

std::string GetFriendsResponse::toString() const {
    std::string text = "friends: ";
    for (const User& user : friends) text += "{" + user.toString() + "} ";
    return text + ". Next page: " + nextPage;
}

}  // namespace social
