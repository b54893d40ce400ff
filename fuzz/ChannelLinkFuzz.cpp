// Any bytes as an address the game was opened with: the deep-link readers
// never throw, and every id they hand on is a valid id, so no link can put
// "/", "?", "&", "#" or ".." into a request or a redirect. The first line
// of the input is the address; the rest, when there is any, is an app
// link's target that a social network recognised.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cloud/channel/ChannelDeepLinkHandler.h"
#include "cloud/channel/ChannelModel.h"
#include "cloud/channel/ChannelUtils.h"
#include "cloud/social/AppLinkData.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

const char* const STORED = R"({"content": [{"id": "abc", "contentUrl": "u", "length": "bad"},
    {"id": "v1", "contentUrl": "u", "categories": ["c1"], "cuePoints": [{"milliseconds": 5}]}],
    "categories": [{"id": "c1", "content": ["v1"]}, {"id": "c2", "content": [1]}]})";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t newline = input.find('\n');
    const std::string address = input.substr(0, newline);
    const bool appLink = newline != std::string::npos;
    const std::string target = appLink ? input.substr(newline + 1) : std::string();

    lang::Ptr<channel::ChannelModel> model(new channel::ChannelModel(""));
    model->setContentVideos(STORED, "1");
    const channel::ChannelDeepLinkHandler handler(model, [&](const std::string&, social::AppLinkData* link) {
        link->type = 1;
        link->value = target;
        return appLink;
    });

    const channel::VideoInfo video = handler.getVideoInfo(address);
    check(video.id.empty() || channel::isValidId(video.id));
    check(video.groupId.empty() || channel::isValidId(video.groupId));
    if (video.id.empty()) check(video.groupId.empty());

    const std::string groupId = handler.getGroupId(address);
    const std::string channelId = handler.getChannelId(address);
    check(groupId.empty() || channel::isValidId(groupId));
    check(channelId.empty() || channel::isValidId(channelId));
    const channel::ChannelInfo info = handler.getChannelInfo(address);
    check(info.groupId == groupId || info.groupId.empty());

    std::string videoId, group;
    handler.parseVideoUrl(address, videoId, group);
    std::string query;
    std::map<std::string, std::string> params;
    channel::parseUrlQuery(address, query, params);
    channel::getUrlPath(address);
    channel::extractBetween(address, "call(", ')');
    const std::string encoded = channel::encodeQueryText(address);
    check(encoded.find_first_of(" #\r\n") == std::string::npos);
    return 0;
}
