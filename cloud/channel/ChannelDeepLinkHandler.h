#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "cloud/channel/ChannelInfo.h"
#include "cloud/channel/VideoInfo.h"
#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"

namespace social {
class AppLinkData;
}

namespace util {
class JSON;
}

namespace channel {

class ChannelModel;

// Reads the videos and channels that opened addresses (deep links, social
// networks' app links) name, and video and channel JSON into records, and
// remembers the one video a link asked for while its data is fetched.
//
// Links are outside input: an id that is not a valid id (isValidId) gives
// the empty record, and a stored video or channel of the wrong shape reads
// as the empty record; nothing here throws. Main thread only.
class ChannelDeepLinkHandler : public lang::Object {
public:
    struct PendingVideo {
        std::string videoId;
        int32_t width = 0;
        int32_t height = 0;
    };

    // Asks the social networks whether an address is their app link (true:
    // the record is filled); the default asks the process's social manager.
    using AppLinkReader = std::function<bool(const std::string& address, social::AppLinkData* appLink)>;

    explicit ChannelDeepLinkHandler(const lang::Ptr<ChannelModel>& model, AppLinkReader appLinks = {});

    VideoInfo getVideoInfo(const std::string& address) const;
    // Cuts videoId and groupId out of a video link, as they stand (nothing
    // is decoded or checked); both stay as they were when no pattern is in
    // the address.
    void parseVideoUrl(const std::string& address, std::string& videoId, std::string& groupId) const;
    // The empty record unless value is an object with a string "id" and a
    // string "contentUrl". Throws util::JSON::BadType where a member must
    // have a type and has another ("length", the last category, the cue
    // points).
    VideoInfo createVideoInfo(const util::JSON& value, const std::string& linkPath) const;
    // The record of a JSON text; the empty record for any failure.
    VideoInfo parseVideoInfo(const std::string& text) const;

    ChannelInfo getChannelInfo(const std::string& address) const;
    // The ids of a group link ("//zuruzov/group/GROUP/channel/CHANNEL"),
    // "%2F" read as "/"; "" when missing or not a valid id.
    std::string getGroupId(const std::string& address) const;
    std::string getChannelId(const std::string& address) const;
    // The empty record unless value is an object with a string "id"; throws
    // util::JSON::BadType for a "content" element that is not a string.
    ChannelInfo createChannelInfo(const util::JSON& value) const;

    void setPendingVideo(const PendingVideo& video) { m_pending = video; }
    PendingVideo getPendingVideo() const { return m_pending; }
    bool hasPendingVideo() const { return !m_pending.videoId.empty(); }
    void clearPendingVideo() { m_pending = PendingVideo(); }

    // The video link patterns, in the order they are tried.
    static const std::vector<std::string>& videoLinkPatterns();

private:
    PendingVideo m_pending;
    lang::Ptr<ChannelModel> m_model;
    AppLinkReader m_appLinks;
};

}  // namespace channel
