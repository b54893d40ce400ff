/*
 * Keeps the channel's lasting state in one JSON document and reaches it through tolerant
 * accessors: writers go through objectMember, which creates or replaces what is in the way, while
 * readers check kinds or fall back to a default. The full video list lives in one of two places:
 * in the document when the answer is short enough to save, otherwise in m_unsavedContent, which
 * toString leaves out. List readers look at the unsaved one first, so setContentVideos has to
 * empty one place whenever it fills the other.
 */
#include "cloud/channel/ChannelModel.h"

#include <algorithm>
#include <ctime>
#include <exception>

#include "cloud/channel/ChannelConstants.h"
#include "cloud/channel/ChannelUtils.h"

namespace channel {

ChannelModel::ChannelModel(const std::string& text) {
    try {
        m_document.parse(text);
    } catch (const std::exception&) {
        // Starts over from null, so nothing a failed parse left behind is used.
        m_document = util::JSON();
    }
    // Must follow the parse, because it reads the watched videos from the document. Without any,
    // the counter starts at max(1, 3) = 3; with some, it starts at 0, where the next
    // countAdFreeVideo wraps to 2.
    m_adFreeVideos = getWatchedVideos().empty() ? std::max<int32_t>(1, videosPerAd) : 0;
}

std::string ChannelModel::toString() const {
    return m_document.toString(0);
}

// The reference points into m_document, so use it before the document is replaced. A document that
// is not an object is dropped whole first.
util::JSON& ChannelModel::objectMember(const std::string& name) {
    if (!m_document.isObject()) m_document = util::JSON();
    util::JSON& member = m_document[name];
    if (!member.isObject()) member = util::JSON::ObjectType();
    return member;
}

std::string ChannelModel::readTimestamp(const std::string& object, const std::string& member) const {
    // Whatever the lookup throws ends in the same default as a member that is not a string.
    try {
        const util::JSON& value = m_document.get(object);
        if (value.hasString(member)) return value.getString(member);
    } catch (const std::exception&) {
    }
    return DEFAULT_TIMESTAMP;
}

bool ChannelModel::hasNewVideosInfo() const {
    return m_document.isObject() && m_document.hasObject("newVideos");
}

void ChannelModel::setLastOpenedTimestamp(const std::string& timestamp) {
    objectMember("newVideos")["lastOpenedTimestamp"] = timestamp;
}

std::string ChannelModel::getLastOpenedTimestamp() const {
    return readTimestamp("newVideos", "lastOpenedTimestamp");
}

void ChannelModel::setNewVideosCount(int count, bool stamp, std::time_t now) {
    util::JSON& newVideos = objectMember("newVideos");
    newVideos["num"] = count;
    // Without stamp the earlier time stays, so the count can change without looking freshly
    // fetched.
    if (stamp) newVideos["lastUpdatedTimestamp"] = timeToString(now);
}

int ChannelModel::getNewVideosCount() const {
    try {
        const util::JSON& newVideos = m_document.get("newVideos");
        if (newVideos.hasNumber("num")) return newVideos.getInt("num");
    } catch (const std::exception&) {
    }
    return 0;
}

std::string ChannelModel::getLastUpdatedTimestamp() const {
    return readTimestamp("newVideos", "lastUpdatedTimestamp");
}

std::string ChannelModel::getLastAllContentUpdatedTimestamp() const {
    if (m_unsavedContent.hasString("lastAllContentUpdatedTimestamp"))
        return m_unsavedContent.getString("lastAllContentUpdatedTimestamp");
    return readTimestamp("contentVideos", "lastAllContentUpdatedTimestamp");
}

std::map<std::string, util::JSON> ChannelModel::getWatchedVideos() const {
    if (m_document.isObject() && m_document.hasObject("watchedVideos"))
        return m_document.getObject("watchedVideos");
    return {};
}

bool ChannelModel::hasWatchedVideos() const {
    return !getWatchedVideos().empty();
}

bool ChannelModel::isVideoWatched(const std::string& videoId) const {
    if (videoId.empty() || !m_document.isObject() || !m_document.hasObject("watchedVideos")) return false;
    return m_document.get("watchedVideos").hasObject(videoId);
}

void ChannelModel::setVideoWatched(const std::string& videoId, bool& firstOfDay) {
    util::JSON& watched = objectMember("watchedVideos");
    // One clock reading serves the entry, the day comparison and the last-watched stamp, so they
    // agree even at midnight.
    const std::time_t now = std::time(nullptr);
    const std::string nowText = timeToString(now);
    util::JSON entry;
    entry["ts"] = nowText;
    // A repeated watch replaces the entry, so only the latest time is kept per video.
    watched[videoId] = entry;
    // The previous stamp has to be read before it is overwritten below; afterwards every watch
    // would look like a second one today. A missing or non-text stamp counts as the first of the
    // day.
    if (m_document.hasObject("lastWatchedVideo")) {
        const util::JSON& last = m_document.get("lastWatchedVideo");
        firstOfDay = last.hasString("ts") ? !isSameDay(stringToTime(last.getString("ts")), now) : true;
    } else {
        firstOfDay = true;
    }
    objectMember("lastWatchedVideo")["ts"] = nowText;
}

std::vector<std::string> ChannelModel::getWatchedVideoIds() const {
    std::vector<std::string> ids;
    for (const auto& [id, value] : getWatchedVideos()) ids.push_back(id);
    return ids;
}

void ChannelModel::countAdFreeVideo() {
    // The wrap already counts the current call: 3 goes to 2, 1, 0, and then to 3 - 1 = 2, not back
    // to 3.
    if (m_adFreeVideos != 0)
        m_adFreeVideos = std::max<int32_t>(0, m_adFreeVideos - 1);
    else
        m_adFreeVideos = std::max<int32_t>(0, videosPerAd - 1);
}

void ChannelModel::setContentVideos(const std::string& answer, const std::string& timestamp) {
    try {
        util::JSON parsed;
        parsed.parse(answer);
        if (!parsed.isObject() || !parsed.hasArray("content")) return;
        // The stamp is stored inside the list, so it stays with its list whether that is saved or
        // not.
        parsed["lastAllContentUpdatedTimestamp"] = timestamp;
        if (!m_document.isObject()) m_document = util::JSON();
        // Measures the raw answer in bytes, not the document it becomes; exactly 1048576 bytes is
        // still saved.
        if (answer.size() > MAX_SAVED_CONTENT_BYTES) {
            // The stored older list and its stamp go too: the next run must
            // not take them for this one.
            if (m_document.isObject()) m_document.getObject().erase("contentVideos");
            m_unsavedContent = std::move(parsed);
            return;
        }
        // An older unsaved list would otherwise keep hiding the one saved here.
        m_unsavedContent = util::JSON();
        m_document["contentVideos"] = std::move(parsed);
    } catch (const std::exception&) {
    }
}

util::JSON ChannelModel::getContentVideos() const {
    if (!m_unsavedContent.isNull()) return m_unsavedContent;
    if (m_document.isObject() && m_document.hasKey("contentVideos")) return m_document.get("contentVideos");
    return util::JSON();
}

std::vector<util::JSON> ChannelModel::listOf(const std::string& name) const {
    if (!m_unsavedContent.isNull()) {
        // No fallback to the saved list here: videos and categories always come from the same
        // answer.
        if (!m_unsavedContent.hasArray(name)) return {};
        return m_unsavedContent.getArray(name);
    }
    if (!m_document.isObject() || !m_document.hasObject("contentVideos")) return {};
    const util::JSON& videos = m_document.get("contentVideos");
    if (!videos.hasArray(name)) return {};
    return videos.getArray(name);
}

std::vector<util::JSON> ChannelModel::getContentVideoList() const {
    return listOf("content");
}

std::vector<util::JSON> ChannelModel::getCategoryList() const {
    return listOf("categories");
}

util::JSON ChannelModel::getContentVideo(const std::string& videoId) const {
    if (videoId.empty()) return util::JSON();
    for (const util::JSON& video : getContentVideoList()) {
        // An entry with the right id but no contentUrl is passed over, so a later duplicate that
        // has one can still match.
        if (video.isObject() && video.hasString("id") && video.getString("id") == videoId &&
            video.hasString("contentUrl"))
            return video;
    }
    return util::JSON();
}

util::JSON ChannelModel::getCategory(const std::string& categoryId) const {
    if (categoryId.empty()) return util::JSON();
    for (const util::JSON& category : getCategoryList()) {
        if (category.isObject() && category.hasString("id") && category.getString("id") == categoryId)
            return category;
    }
    return util::JSON();
}

}  // namespace channel
