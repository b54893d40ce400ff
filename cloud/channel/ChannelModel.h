#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "engine/lang/Object.h"
#include "engine/util/JSON.h"

namespace channel {

// What the channel remembers between runs, as one JSON document: the
// watched videos and when, when the front page was last opened, the last
// new-video count and when it was fetched, and the last full video list of
// the default group. Members it does not know are kept. Time stamps are
// strings of decimal seconds since 1970; a missing one reads as
// DEFAULT_TIMESTAMP. Besides the document it counts the videos that may
// still start without a pre-roll ad (not saved). Main thread only.
class ChannelModel : public lang::Object {
public:
    static constexpr int32_t videosPerAd = 3;

    // An empty or unreadable text gives an empty (null) state.
    explicit ChannelModel(const std::string& text);

    // Compact JSON; "null" for an empty state.
    std::string toString() const;

    bool hasNewVideosInfo() const;
    void setLastOpenedTimestamp(const std::string& timestamp);
    std::string getLastOpenedTimestamp() const;
    // stamp: also store now (the channel's clock) as "lastUpdatedTimestamp".
    void setNewVideosCount(int count, bool stamp, std::time_t now = std::time(nullptr));
    int getNewVideosCount() const;
    std::string getLastUpdatedTimestamp() const;
    std::string getLastAllContentUpdatedTimestamp() const;

    bool hasWatchedVideos() const;
    std::map<std::string, util::JSON> getWatchedVideos() const;
    bool isVideoWatched(const std::string& videoId) const;
    // Records a watch of the video now; firstOfDay: whether no video was
    // recorded earlier on this local day.
    void setVideoWatched(const std::string& videoId, bool& firstOfDay);
    // In ascending byte order.
    std::vector<std::string> getWatchedVideoIds() const;

    int32_t getAdFreeVideos() const { return m_adFreeVideos; }
    // 2, 1, 0, 2, 1, 0 ... once the counter has reached 0.
    void countAdFreeVideo();

    // A list answer longer than this is kept for this run only: the saved
    // state stays far below what its file may hold (4 MiB), so the watched
    // videos are never lost to a long list.
    static constexpr size_t MAX_SAVED_CONTENT_BYTES = size_t(1) << 20;

    // Stores a full list answer (one with an array "content") with its time
    // stamp; any other answer, or a text that is not JSON, changes nothing.
    // A longer one than MAX_SAVED_CONTENT_BYTES replaces the saved list with
    // none (the next run fetches anew).
    void setContentVideos(const std::string& answer, const std::string& timestamp);
    util::JSON getContentVideos() const;
    std::vector<util::JSON> getContentVideoList() const;
    std::vector<util::JSON> getCategoryList() const;
    // The first listed video with a string "id" equal to videoId and a
    // string "contentUrl"; null when there is none or videoId is empty.
    util::JSON getContentVideo(const std::string& videoId) const;
    // The first category with a string "id" equal to categoryId; null when
    // there is none or categoryId is empty.
    util::JSON getCategory(const std::string& categoryId) const;

private:
    // The object under name, made one (replacing a value of another kind).
    util::JSON& objectMember(const std::string& name);
    std::string readTimestamp(const std::string& object, const std::string& member) const;
    std::vector<util::JSON> listOf(const std::string& name) const;

    util::JSON m_document;
    // The last list answer too long to save; null once one was saved.
    util::JSON m_unsavedContent;
    int32_t m_adFreeVideos = 0;
};

}  // namespace channel
