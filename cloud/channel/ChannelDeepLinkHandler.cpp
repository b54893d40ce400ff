/*
 * Turns an opened address into a video or channel record. For a video, the app link reader is
 * asked first; if it declines, the address is matched against the link patterns. The ids found are
 * checked and then looked up in the model: stored JSON fills the record, otherwise it carries the
 * ids alone. Channel links take the same path through getGroupId and getChannelId. The create
 * methods may throw on badly typed JSON; the callers in this class catch that, and a direct caller
 * must do so itself.
 */
#include "cloud/channel/ChannelDeepLinkHandler.h"

#include <exception>
#include <utility>

#include "cloud/channel/ChannelConstants.h"
#include "cloud/channel/ChannelModel.h"
#include "cloud/channel/ChannelUtils.h"
#include "cloud/social/AppLinkData.h"
#include "cloud/social/HalvernSocialManager.h"
#include "engine/Settings.h"
#include "engine/lang/String.h"
#include "engine/util/JSON.h"

namespace channel {

namespace {

// Both spellings are replaced because the hex digits of a percent escape may be in either case.
// Other escapes stay encoded.
std::string decodeSlashes(std::string text) {
    replaceAll(text, "%2F", "/");
    replaceAll(text, "%2f", "/");
    return text;
}

}  // namespace

ChannelDeepLinkHandler::ChannelDeepLinkHandler(const lang::Ptr<ChannelModel>& model, AppLinkReader appLinks)
    : m_model(model), m_appLinks(std::move(appLinks)) {
    // Calling an empty std::function throws, so a missing reader is replaced here once. The social
    // manager is looked up at each call, not when the handler is built.
    if (!m_appLinks) {
        m_appLinks = [](const std::string& address, social::AppLinkData* appLink) {
            return social::HalvernSocialManager::getInstance()->onOpenUrl(address, appLink);
        };
    }
}

// The order matters beyond matching: parseVideoUrl gives the entry at index 0 its own rule for id
// and group, so a new pattern belongs after it.
const std::vector<std::string>& ChannelDeepLinkHandler::videoLinkPatterns() {
    static const std::vector<std::string> patterns = {
        "zuruzov/video/",
        "zuruzov/channels/",
        std::string(settings::kChannelWebHost) + "/channels/",
        std::string(settings::kChannelCloudHost) + "/channel/",
    };
    return patterns;
}

// The first pattern in list order that occurs anywhere in the address decides, even if a later
// pattern stands further left.
void ChannelDeepLinkHandler::parseVideoUrl(const std::string& address, std::string& videoId,
                                           std::string& groupId) const {
    const std::vector<std::string>& patterns = videoLinkPatterns();
    for (size_t p = 0; p < patterns.size(); ++p) {
        const size_t found = address.find(patterns[p]);
        if (found == std::string::npos) continue;
        const size_t start = found + patterns[p].size();
        const size_t slash = address.find('/', start);
        // With no slash after the pattern, the rest of the address is the id, and groupId keeps
        // the caller's value: "//zuruzov/video/abc" gives "abc".
        if (slash == std::string::npos) {
            videoId = address.substr(start);
        } else if (p > 0) {
            // More segments follow the pattern here, so the text right after it is not taken as
            // the id. These links carry no group.
            videoId = lastPathSegment(address);
            groupId.clear();
        } else {
            // For the first pattern the id comes directly after it and the group later:
            // "//zuruzov/video/abc/group/G1/x" gives "abc" and "G1".
            videoId = address.substr(start, slash - start);
            const size_t group = address.find("group/", slash);
            if (group == std::string::npos) {
                groupId.clear();
            } else {
                // 6 is the length of "group/". The group runs to the next slash, or to the end of
                // the address if there is none.
                const size_t from = group + 6;
                const size_t end = address.find('/', from);
                groupId = address.substr(from, end == std::string::npos ? std::string::npos : end - from);
            }
        }
        return;
    }
}

VideoInfo ChannelDeepLinkHandler::getVideoInfo(const std::string& address) const {
    std::string videoId;
    std::string groupId;
    std::string linkPath;
    social::AppLinkData appLink;
    bool isAppLink = false;
    try {
        isAppLink = m_appLinks(address, &appLink);
    } catch (const std::exception&) {
        // A reader that fails counts as a no, so the address still gets its chance with the link
        // patterns.
        isAppLink = false;
    }
    if (!isAppLink) {
        parseVideoUrl(address, videoId, groupId);
        linkPath = getUrlPath(address);
    } else if (appLink.type == 1) {
        // Slashes are restored before the value is split, since an encoded slash would not
        // separate segments. An app link of another type leaves videoId empty and ends in the
        // empty record below.
        const std::string value = decodeSlashes(appLink.value);
        videoId = lastPathSegment(value);
        linkPath = getUrlPath(value);
    }
    if (videoId.empty()) return VideoInfo::empty();
    // Ids from a link go into request paths and a browser's address.
    if (!isValidId(videoId) || (!groupId.empty() && !isValidId(groupId))) return VideoInfo::empty();

    util::JSON stored = m_model ? m_model->getContentVideo(videoId) : util::JSON();
    if (stored.isNull()) {
        // A valid id that the model has no data for is not a failure: the record has id and group
        // but no contentUrl, which sets it apart from the empty record.
        VideoInfo record;
        record.id = videoId;
        record.groupId = groupId;
        return record;
    }
    try {
        VideoInfo record = createVideoInfo(stored, linkPath);
        // createVideoInfo does not fill the group; it comes from the link, not from the stored
        // video.
        record.groupId = groupId;
        return record;
    } catch (const std::exception&) {
        // A stored video of the wrong shape: nothing to play.
        return VideoInfo::empty();
    }
}

VideoInfo ChannelDeepLinkHandler::createVideoInfo(const util::JSON& value, const std::string& linkPath) const {
    if (!value.isObject() || !value.hasString("id") || !value.hasString("contentUrl")) return VideoInfo::empty();
    VideoInfo record;
    record.shareable = true;
    record.id = value.getString("id");
    record.contentUrl = value.getString("contentUrl");
    if (value.hasKey("length")) record.length = value.get("length").getInt();
    // Optional texts are lenient: a missing member, or one that is not a string, leaves the field
    // at its default instead of throwing.
    const auto text = [&value](const char* key, std::string& field) {
        if (value.hasString(key)) field = value.getString(key);
    };
    text("ageRating", record.ageRating);
    text("title", record.title);
    text("marketingName", record.marketingName);
    text("sharingDescription", record.sharingDescription);
    text("thumbnailUrl", record.thumbnailUrl);
    if (value.hasBool("noAds")) record.noAds = value.getBool("noAds");
    if (value.hasArray("categories")) {
        const util::JSON::ArrayType& categories = value.getArray("categories");
        // The last category wins: ["a", "b"] gives "b". With no categories the field keeps its
        // default.
        if (!categories.empty()) record.category = categories.back().getString();
    }
    // Must stay after the id and category are set, because the built address uses both.
    if (value.hasString("sharingUrl"))
        record.sharingUrl = value.getString("sharingUrl");
    else
        record.sharingUrl = buildSharingUrl(linkPath, record.category, record.id);
    if (value.hasArray("cuePoints")) {
        for (const util::JSON& element : value.getArray("cuePoints")) {
            CuePointInfo cue;
            // Unknown keys are skipped, and a cue point that lacks a member is still added with
            // that field at its default. Milliseconds become seconds: 1500 gives 1.5.
            for (const auto& [key, member] : element.getObject()) {
                if (key == "name")
                    cue.name = member.getString();
                else if (key == "type")
                    cue.type = member.getString();
                else if (key == "milliseconds")
                    cue.time = member.getFloat() * 0.001f;
            }
            record.cuePoints.push_back(cue);
        }
    }
    return record;
}

// Text that does not parse and members of the wrong type end alike in the catch. There is no link
// behind the text, so createVideoInfo gets an empty path.
VideoInfo ChannelDeepLinkHandler::parseVideoInfo(const std::string& text) const {
    try {
        util::JSON value;
        value.parse(text);
        return createVideoInfo(value, std::string());
    } catch (const std::exception&) {
        return VideoInfo::empty();
    }
}

std::string ChannelDeepLinkHandler::getGroupId(const std::string& address) const {
    const std::string link = decodeSlashes(address);
    const size_t found = link.find(GROUP_LINK_MARKER);
    if (found == std::string::npos) return std::string();
    const size_t start = found + GROUP_LINK_MARKER.size();
    const size_t slash = link.find('/', start);
    // The group must be closed by a slash: "//zuruzov/group/G1/channel/C1" gives "G1", while
    // "//zuruzov/group/G1" gives "".
    if (slash == std::string::npos) return std::string();
    std::string id = link.substr(start, slash - start);
    return isValidId(id) ? id : std::string();
}

std::string ChannelDeepLinkHandler::getChannelId(const std::string& address) const {
    const std::string link = decodeSlashes(address);
    const size_t found = link.find(GROUP_LINK_MARKER);
    if (found == std::string::npos) return std::string();
    static const std::string CHANNEL = "/channel/";
    // The search starts behind the group marker, so a "/channel/" earlier in the address is
    // ignored. Unlike the group, the channel id may run to the end of the link.
    const size_t channel = link.find(CHANNEL, found + GROUP_LINK_MARKER.size());
    if (channel == std::string::npos) return std::string();
    const size_t start = channel + CHANNEL.size();
    const size_t slash = link.find('/', start);
    std::string id = link.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    return isValidId(id) ? id : std::string();
}

ChannelInfo ChannelDeepLinkHandler::getChannelInfo(const std::string& address) const {
    const std::string channelId = getChannelId(address);
    const std::string groupId = getGroupId(address);
    // One id is enough. A link with just a group goes on with an empty channelId, and if the model
    // has nothing for that, the record holds the group alone.
    if (channelId.empty() && groupId.empty()) return ChannelInfo::empty();
    const util::JSON stored = m_model ? m_model->getCategory(channelId) : util::JSON();
    if (stored.isNull()) {
        ChannelInfo record;
        record.id = channelId;
        record.groupId = groupId;
        return record;
    }
    try {
        ChannelInfo record = createChannelInfo(stored);
        record.groupId = groupId;
        return record;
    } catch (const std::exception&) {
        return ChannelInfo::empty();
    }
}

ChannelInfo ChannelDeepLinkHandler::createChannelInfo(const util::JSON& value) const {
    ChannelInfo record;
    if (!value.isObject() || !value.hasString("id")) return record;
    record.id = value.getString("id");
    if (value.hasString("marketingName")) record.marketingName = value.getString("marketingName");
    if (value.hasString("title")) record.title = value.getString("title");
    // A title of the wrong type is skipped, but a content element of the wrong type throws, so a
    // caller never receives a partly read list; getChannelInfo turns that into the empty record.
    if (value.hasArray("content"))
        for (const util::JSON& element : value.getArray("content")) record.content.push_back(element.getString());
    return record;
}

}  // namespace channel
