// Any bytes as a video or a video list from the channel service: the video
// reader gives a record or the empty one, whole, and never throws. Stored
// as the watch state's list, the same bytes never make the links that name
// a stored video or channel throw, and the watch state's text reads back
// as itself.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cloud/channel/ChannelDeepLinkHandler.h"
#include "cloud/channel/ChannelModel.h"
#include "cloud/social/AppLinkData.h"
#include "engine/util/JSON.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

bool noAppLink(const std::string&, social::AppLinkData*) {
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    lang::Ptr<channel::ChannelModel> model(new channel::ChannelModel(""));
    const channel::ChannelDeepLinkHandler handler(model, noAppLink);

    const channel::VideoInfo video = handler.parseVideoInfo(text);
    // A record that was not read is the empty one, whole.
    if (!video.shareable)
        check(video.id.empty() && video.contentUrl.empty() && video.cuePoints.empty() && video.sharingUrl.empty());

    model->setContentVideos(text, "1");
    for (const util::JSON& stored : model->getContentVideoList()) {
        if (!stored.isObject() || !stored.hasString("id")) continue;
        const std::string& id = stored.getString("id");
        // A link's path cannot carry an id with a separator in it: such a
        // link names another video (the part before the separator).
        if (id.find_first_of("/?#") != std::string::npos) continue;
        const channel::VideoInfo linked = handler.getVideoInfo("p://zuruzov/video/" + id + "/group/g");
        check(linked.id.empty() || linked.id == id);
    }
    for (const util::JSON& category : model->getCategoryList()) {
        if (!category.isObject() || !category.hasString("id")) continue;
        const channel::ChannelInfo info = handler.getChannelInfo("p://zuruzov/group/g/channel/" + category.getString("id"));
        check(info.id.empty() || info.id == category.getString("id"));
    }
    const channel::ChannelModel restored(model->toString());
    check(restored.toString() == model->toString());
    // The same bytes as a saved watch state.
    channel::ChannelModel saved(text);
    bool firstOfDay = false;
    saved.getNewVideosCount();
    saved.getLastOpenedTimestamp();
    saved.setVideoWatched("v", firstOfDay);
    check(saved.isVideoWatched("v"));
    return 0;
}
