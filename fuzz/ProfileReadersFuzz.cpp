// Any bytes through the profile readers: the profile parser fails only with
// its one cloud failure; the search reader and the friend-list parser never
// throw and give at most one user per line (per friend); a record read from
// any JSON writes and reads back to itself.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cloud/core/CloudServiceException.h"
#include "cloud/identity/HalvernUser.h"
#include "cloud/identity/JsonFriendListParser.h"
#include "cloud/identity/UserProfileReader.h"
#include "engine/util/JSON.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const qcs::UserProfile profile = qcs::parseUserProfile(text);
        qcs::userProfileToJson(profile).toString(0);
    } catch (const qcs::CloudServiceException& e) {
        check(e.getErrorCode() == -1);
    }

    const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    check(qcs::readSearchedUsers(text).size() <= lines);
    qcs::JsonFriendListParser::parseHalvernUsers(text);

    util::JSON json;
    try {
        json.parse(text);
    } catch (const util::JSON::ParseError&) {
        return 0;
    }
    const qcs::HalvernUser user = qcs::HalvernUser::fromJson(json);
    check(qcs::HalvernUser::fromJson(qcs::HalvernUser::toJson(user)) == user);
    return 0;
}
