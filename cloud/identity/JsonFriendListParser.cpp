/*
 * Turns the friend list answer into users in two layers. readFriends walks the JSON and lets its
 * failures leave as exceptions; parseHalvernUsers, the entry point, turns those into one warning
 * and an empty list. The users are returned only after the last friend has been read, so a failure
 * midway never yields a partial list.
 */
#include "cloud/identity/JsonFriendListParser.h"

#include "cloud/identity/UserProfileReader.h"
#include "engine/lang/Log.h"
#include "engine/util/JSON.h"

namespace qcs {

namespace {

std::vector<HalvernUser> readFriends(const std::string& answer) {
    util::JSON root;
    root.parse(answer);
    if (!root.hasArray("socialFriends")) return {};
    const util::JSON::ArrayType& friends = root.getArray("socialFriends");
    // Sized up front so that users[i] belongs to friends[i]; a friend without "socialNetworks"
    // keeps its slot, with the account id and no profiles.
    std::vector<HalvernUser> users(friends.size());
    for (size_t i = 0; i < friends.size(); ++i) {
        const util::JSON& element = friends[i];
        users[i].accountId = element.getString("id");
        if (!element.hasArray("socialNetworks")) continue;
        for (const util::JSON& entry : element.getArray("socialNetworks"))
            if (entry.hasString("networkId") && entry.hasString("provider"))
                users[i].socialNetworkProfiles.push_back(readSocialNetworkEntry(entry, "networkId"));
    }
    return users;
}

}  // namespace

std::vector<HalvernUser> JsonFriendListParser::parseHalvernUsers(const std::string& answer) {
    try {
        return readFriends(answer);
    } catch (const util::JSON::ParseError& e) {
        // The answer lists other players: neither it nor the parser's
        // excerpt of it goes to the log, which the server may collect.
        lang::log::write("", __FILE__, "parseHalvernUsers", __LINE__, lang::log::LEVEL_WARNING,
                         "Exception while parsing JSON: (%zu bytes) - error: not JSON (%s, line %d)", answer.size(),
                         e.reason.c_str(), static_cast<int>(e.line));
    } catch (const lang::Exception& e) {
        // JSON that parsed but has the wrong shape ends here, such as a friend without a string
        // "id".
        lang::log::write("", __FILE__, "parseHalvernUsers", __LINE__, lang::log::LEVEL_WARNING,
                         "Exception while parsing JSON: (%zu bytes) - error: %s", answer.size(), e.what());
    }
    return {};
}

}  // namespace qcs
