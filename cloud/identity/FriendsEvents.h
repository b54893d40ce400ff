#pragma once

#include "cloud/identity/SocialNetwork.h"
#include "engine/lang/event/Event.h"

namespace qcs::friends {

// Results of HalvernFriends (the int values are what callers receive).
enum class ConnectError : int {
    NOT_SUPPORTED = 1,       // network 0
    ALREADY_CONNECTING = 2,  // a connect of this network is running
    FAILED = 3,              // the social login, profile or friend list, or the cloud step failed
};
enum class IsConnectedError : int {
    NOT_SUPPORTED = 1,    // network 0
    NO_PROFILE = 2,       // the account has no profile of the network, or its uid is empty
    NOT_LOGGED_IN = 3,    // the network is not signed in on this device, or gave no user
    UID_NOT_MATCHED = 4,  // the network's user is not the account's
};
enum class GetFriendsError : int {
    BAD_RESPONSE = 1,    // the friends request answered a 2xx other than 200
    REQUEST_FAILED = 2,  // the friends request or the profile search failed
};

// A network has been connected (the friends store refreshes it). Called on
// the main thread.
inline const lang::event::Event<void(SocialNetwork)> SOCIAL_NETWORK_CONNECTED;
// The cloud step of a connect has ended (success, network). Called on the
// main thread, after the connecting service has handled it.
inline const lang::event::Event<void(bool, SocialNetwork)> CONNECT_FINISHED;

}  // namespace qcs::friends
