#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cloud/social/SocialError.h"
#include "engine/util/JSON.h"

namespace social {

// The game network's local player on Linux: a simulation that answers as
// the app-data file "GameCenter.json" says, the same file the game's own
// Game Center simulation reads. The members used here:
//
//   {
//     "available": true,                  // false or absent: not available
//     "signedIn": true,                   // false: nobody is signed in
//     "player": {"id": "G:1", "alias": "Tess"},
//     "friends": [{"playerID": "G:2", "displayName": "Bo Brook", "alias": "Bo"}],
//     "fail": ["authenticate", "friends", "players"]
//   }
//
// Each request named in "fail" answers with an error. Every answer arrives
// on the main thread through the deferred call queue, as the platform's
// handlers do. There is no sign-in screen to show: a device where nobody is
// signed in stays unauthenticated. Main thread only.
class GameCenterLocalPlayer : public std::enable_shared_from_this<GameCenterLocalPlayer> {
public:
    struct Player {
        std::string playerID;
        std::string displayName;
        std::string alias;
    };
    // Errors of the simulation: this domain, code 1 (not available, failing
    // as configured, not authenticated).
    static constexpr const char* ERROR_DOMAIN = "GameCenterSimulation";
    static constexpr const char* FILE_NAME = "GameCenter.json";

    // The player's error, none when it authenticated or nobody is signed in.
    using AuthenticateHandler = std::function<void(const std::optional<SocialError>& error)>;
    using FriendsHandler =
        std::function<void(const std::vector<std::string>& identifiers, const std::optional<SocialError>& error)>;
    using PlayersHandler =
        std::function<void(const std::vector<Player>& players, const std::optional<SocialError>& error)>;

    // The process's local player, read from the file under the app-data root
    // on first use.
    static std::shared_ptr<GameCenterLocalPlayer> localPlayer();
    // A new one from the file (a missing or unreadable file: not available).
    static std::shared_ptr<GameCenterLocalPlayer> fromFile();
    // From a document of the file's shape; hold it in a shared_ptr.
    explicit GameCenterLocalPlayer(const util::JSON& config);

    bool isAuthenticated() const { return m_authenticated; }
    // None until authenticated.
    std::optional<std::string> playerID() const;
    std::optional<std::string> alias() const;

    // Keeps the handler and authenticates; the handler gets the outcome in
    // the next turn of the queue, and again each time the platform
    // authenticates anew (authenticateAgain).
    void setAuthenticateHandler(AuthenticateHandler handler);
    // What the platform does when the game comes back to the front: runs the
    // authentication and the kept handler again.
    void authenticateAgain();

    // The identifiers of the player's friends (needs an authenticated player).
    void loadFriends(FriendsHandler handler) const;
    // The players of those identifiers that the network knows, in that order.
    void loadPlayersForIdentifiers(const std::vector<std::string>& identifiers, PlayersHandler handler) const;

private:
    bool fails(const char* request) const { return m_fail.count(request) != 0; }
    void authenticate();

    bool m_available = false;
    bool m_signedIn = false;
    Player m_player;
    std::vector<Player> m_friends;
    std::set<std::string> m_fail;
    bool m_authenticated = false;
    AuthenticateHandler m_handler;
};

}  // namespace social
