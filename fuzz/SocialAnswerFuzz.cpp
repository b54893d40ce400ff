// Outside input of the social layer: the first byte picks the reader, the
// rest is its input.
//   0: a Graph answer (the second byte its HTTP status - 100 .. 355) read as
//      the Facebook package and service read it: the user, the friends and
//      their next page, the post id, the request dialog's result;
//   1: a URL the game is opened with, read as an app link and as a query;
//   2: the Game Center simulation's file.
// Nothing may crash; an app link fills the record only with a type of 0 or
// 1 and an http or https address; a friends page has at most one friend per
// element.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cloud/social/FacebookService.h"
#include "cloud/social/SocialServiceUtils.h"
#include "cloud/social/Url.h"
#include "cloud/social/linux/FacebookGraphClient.h"
#include "cloud/social/linux/FacebookRequestsDialog.h"
#include "cloud/social/linux/GameCenterLocalPlayer.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

void graphAnswer(const std::string& bytes) {
    if (bytes.empty()) return;
    const int status = 100 + static_cast<unsigned char>(bytes[0]);
    const social::FacebookGraphClient::Answer answer =
        social::FacebookGraphClient::readAnswer(status, bytes.substr(1));
    check(answer.result.has_value() != answer.error.has_value());
    if (!answer.result) return;
    const util::JSON& json = *answer.result;
    social::FacebookGraphUser::fromJson(json);
    for (int type : {0, 1}) {
        const auto friends = social::FacebookService::friendsFromAnswer(json, type, "http://127.0.0.1/graph");
        check(friends.size() <= (json.hasArray("data") ? json.getArray("data").size() : 0));
    }
    social::FacebookService::nextPageFromAnswer(json);
    social::FacebookService::sharingResultFromResult(json);
    const auto [code, url] = social::FacebookRequestsDialog::readResult(json);
    check(code == 0 || code == 1);
}

void appLink(const std::string& text) {
    social::SocialServiceUtils::parseURLQueryString(text);
    const std::optional<social::Url> url = social::Url::parse(text);
    if (!url) return;
    social::AppLinkData record;
    record.type = -1;
    social::FacebookService::parseUrl(*url, &record);
    if (record.type == -1) {
        check(record.value.empty());
        return;
    }
    check(record.type == 0 || record.type == 1);
    const std::optional<social::Url> target = social::Url::parse(record.value);
    check(target && target->scheme() && !target->host().empty());
}

void gameCenterFile(const std::string& text) {
    util::JSON config;
    try {
        config.parse(text);
    } catch (const util::JSON::JSONException&) {
        return;
    }
    social::GameCenterLocalPlayer player(config);
    check(!player.isAuthenticated());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
        case 0: graphAnswer(rest); break;
        case 1: appLink(rest); break;
        default: gameCenterFile(rest); break;
    }
    return 0;
}
