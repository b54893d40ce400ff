/*
 * Simulates a platform sign-in and friend list from a JSON document. The constructor copies the
 * configuration into members once; requests then work out their result from those members at the
 * time of the call and hand it to the main queue, so a handler does not run inside the call that
 * asked. Authentication is the one request that changes state: the deferred step sets the flag
 * that the identity getters and the friends request depend on.
 */
#include "cloud/social/linux/GameCenterLocalPlayer.h"

#include <exception>

#include "cloud/social/MainQueue.h"
#include "cloud/social/SocialLog.h"
#include "engine/pf/PrivateJSONFile.h"

namespace social {

namespace {

const char* const TAG = "GameCenterSimulation";

std::string text(const util::JSON& object, const char* key) {
    return object.hasString(key) ? object.getString(key) : std::string();
}

SocialError simulationError(const std::string& message) {
    return SocialError(GameCenterLocalPlayer::ERROR_DOMAIN, 1, message);
}

}  // namespace

std::shared_ptr<GameCenterLocalPlayer> GameCenterLocalPlayer::localPlayer() {
    // The file is read once, on the first call; later edits to it are not seen by this shared
    // player.
    static const std::shared_ptr<GameCenterLocalPlayer> player = fromFile();
    return player;
}

std::shared_ptr<GameCenterLocalPlayer> GameCenterLocalPlayer::fromFile() {
    util::JSON config;
    try {
        config = pf::PrivateJSONFile(FILE_NAME, TAG).load();
    } catch (const std::exception& e) {
        SOCIAL_LOG(TAG, lang::log::LEVEL_WARNING, "The Game Center simulation could not be read: %s", e.what());
    }
    return std::make_shared<GameCenterLocalPlayer>(config);
}

// Starts from the member defaults, so a document that is no object leaves a player that is not
// available. A member that is absent or of the wrong kind counts as false or empty.
GameCenterLocalPlayer::GameCenterLocalPlayer(const util::JSON& config) {
    if (!config.isObject()) return;
    m_available = config.hasBool("available") && config.getBool("available");
    m_signedIn = config.hasBool("signedIn") && config.getBool("signedIn");
    if (config.hasObject("player")) {
        const util::JSON& player = config["player"];
        m_player.playerID = text(player, "id");
        m_player.alias = text(player, "alias");
    }
    if (config.hasArray("friends"))
        for (const util::JSON& entry : config.getArray("friends")) {
            // Friends are looked up by identifier, so an entry without one is dropped.
            if (!entry.isObject() || text(entry, "playerID").empty()) continue;
            m_friends.push_back({text(entry, "playerID"), text(entry, "displayName"), text(entry, "alias")});
        }
    if (config.hasArray("fail"))
        for (const util::JSON& name : config.getArray("fail"))
            if (name.isString()) m_fail.insert(name.getString());
}

std::optional<std::string> GameCenterLocalPlayer::playerID() const {
    // The configured identity is already in m_player from construction; the flag withholds it
    // until an authentication has been delivered.
    if (!m_authenticated) return std::nullopt;
    return m_player.playerID;
}

std::optional<std::string> GameCenterLocalPlayer::alias() const {
    if (!m_authenticated) return std::nullopt;
    return m_player.alias;
}

void GameCenterLocalPlayer::setAuthenticateHandler(AuthenticateHandler handler) {
    m_handler = std::move(handler);
    authenticate();
}

void GameCenterLocalPlayer::authenticateAgain() {
    authenticate();
}

// Unavailability is tested before the configured failure, so its error wins when both apply. The
// outcome is fixed here, but m_authenticated keeps its old value until the queued step runs.
void GameCenterLocalPlayer::authenticate() {
    std::optional<SocialError> error;
    if (!m_available)
        error = simulationError("Game Center is not available");
    else if (fails("authenticate"))
        error = simulationError("The authentication failed");
    // Nobody signed in, or a player without an id, gives no error and still leaves the player
    // unauthenticated.
    const bool authenticated = !error && m_signedIn && !m_player.playerID.empty();
    // A weak pointer lets the player be destroyed while the step is queued. It is empty for an
    // object not held in a shared_ptr, and then the step does nothing.
    std::weak_ptr<GameCenterLocalPlayer> weak = weak_from_this();
    dispatchToMain([weak, authenticated, error] {
        std::shared_ptr<GameCenterLocalPlayer> self = weak.lock();
        if (!self) return;
        // Set before the handler runs, so the handler already sees the new state. The handler is
        // also read at this point: if it was replaced after queuing, the newer one gets this
        // outcome.
        self->m_authenticated = authenticated;
        // A copy: the handler may set a new one while it runs.
        const AuthenticateHandler handler = self->m_handler;
        if (handler) handler(error);
    });
}

void GameCenterLocalPlayer::loadFriends(FriendsHandler handler) const {
    std::vector<std::string> identifiers;
    std::optional<SocialError> error;
    if (!m_authenticated)
        error = simulationError("The local player is not authenticated");
    else if (fails("friends"))
        error = simulationError("Loading the friends failed");
    else
        for (const Player& player : m_friends) identifiers.push_back(player.playerID);
    // The lambda owns its results, so it needs nothing from the player when it runs. On an error
    // the list is empty.
    dispatchToMain([handler = std::move(handler), identifiers = std::move(identifiers), error] {
        if (handler) handler(identifiers, error);
    });
}

// Searches the friends for each identifier in turn. Unknown ones are skipped: with only "G:2" as a
// friend, {"G:3", "G:2"} yields one player. An identifier given twice yields its player twice.
void GameCenterLocalPlayer::loadPlayersForIdentifiers(const std::vector<std::string>& identifiers,
                                                      PlayersHandler handler) const {
    std::vector<Player> players;
    std::optional<SocialError> error;
    if (fails("players"))
        error = simulationError("Loading the players failed");
    else
        for (const std::string& id : identifiers)
            for (const Player& player : m_friends)
                if (player.playerID == id) {
                    players.push_back(player);
                    // The first friend with the identifier wins if the configuration repeats it.
                    break;
                }
    dispatchToMain([handler = std::move(handler), players = std::move(players), error] {
        if (handler) handler(players, error);
    });
}

}  // namespace social
