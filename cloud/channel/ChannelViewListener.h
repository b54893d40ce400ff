#pragma once

#include <map>
#include <string>

namespace util {
class JSON;
}

namespace channel {

struct VideoInfo;

// What the channel view reports to the channel controller, on the main
// thread. The view checks that a listener is set before every call.
class ChannelViewListener {
public:
    virtual ~ChannelViewListener() = default;

    // The front page is shown (true), or could not be loaded (false).
    virtual void onChannelViewLoaded(bool success) = 0;
    virtual void onShowCredits() = 0;
    virtual void onChannelViewClosed() = 0;
    // The value the page handed over with setViewData.
    virtual void setViewData(const util::JSON& data) = 0;
    virtual void onVideoStarted(const std::string& videoId, const std::string& videoName,
                                const std::string& playbackQuery) = 0;
    // skip: the player failed; position and duration in seconds; firstOfDay:
    // the first watch of the local calendar day.
    virtual void onVideoEnded(const std::string& videoId, const std::string& videoName, bool skip, float position,
                              float duration, bool firstOfDay) = 0;
    // quartile: "Q25", "Q50" or "Q75".
    virtual void onVideoQuartile(const std::string& videoId, const std::string& quartile) = 0;
    virtual void onAllVideosWatched() = 0;
    virtual void onAllEpisodesWatched() = 0;
    virtual void logEvent(const std::string& name, const std::map<std::string, std::string>& parameters) = 0;
    virtual void shareVideo(const VideoInfo& video) = 0;
};

}  // namespace channel
