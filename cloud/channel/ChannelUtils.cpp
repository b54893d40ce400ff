/*
 * Text helpers for the channel's addresses, queries, ids and times, and the reader for cue point
 * objects. They work on plain strings and report unusable input by an empty result, false or
 * untouched outputs. prepareVideoUrls builds on parseUrlQuery to complete a video record before
 * playback. The one piece of shared state is sharingBaseUrl, which buildSharingUrl reads on each
 * call, so storing a new base affects the addresses built after it.
 */
#include "cloud/channel/ChannelUtils.h"

#include <cstdio>
#include <cstdlib>

#include "cloud/channel/ChannelConfiguration.h"
#include "cloud/channel/CuePointInfo.h"
#include "cloud/channel/VideoInfo.h"
#include "cloud/core/Parameters.h"
#include "engine/Settings.h"
#include "engine/lang/String.h"
#include "engine/pf/PercentEncoding.h"
#include "engine/util/JSON.h"

namespace channel {

namespace {

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

std::string sharingBaseUrl = ChannelConfiguration::defaultSharingUrl();

std::string timeToString(std::time_t time) {
    // 32 bytes hold the longest 64-bit value: 19 digits, a sign and the closing zero.
    char text[32];
    std::snprintf(text, sizeof text, "%ld", static_cast<long>(time));
    return text;
}

std::time_t stringToTime(const std::string& text) {
    return static_cast<std::time_t>(std::atol(text.c_str()));
}

bool isSameDay(std::time_t a, std::time_t b) {
    // localtime_r fills these two separate records; localtime could hand out one shared record for
    // both calls, and the days would then compare equal.
    std::tm first{};
    std::tm second{};
    if (!localtime_r(&a, &first) || !localtime_r(&b, &second)) return false;
    return first.tm_mday == second.tm_mday && first.tm_mon == second.tm_mon && first.tm_year == second.tm_year;
}

std::string getUrlPath(const std::string& address) {
    const std::vector<std::string> parts = lang::split(address, "://");
    if (parts.size() != 2) return std::string();
    const size_t slash = parts[1].find('/');
    if (slash == std::string::npos) return std::string();
    return parts[1].substr(slash + 1);
}

std::string buildSharingUrl(const std::string& linkPath, const std::string& category, const std::string& videoId) {
    const std::string& base = sharingBaseUrl;
    const std::string serviceHost = std::string(settings::kChannelCloudHost) + "/channel";
    // Both texts must occur in the base before the link path and the category are ignored.
    if (base.find(serviceHost) != std::string::npos && base.find("social/metadata") != std::string::npos)
        return base + videoId;
    if (!linkPath.empty()) return base + linkPath;
    if (!category.empty()) return base + "channels/" + category + "/" + videoId;
    return base + videoId;
}

void parseUrlQuery(const std::string& address, std::string& query, std::map<std::string, std::string>& params) {
    const std::vector<std::string> parts = lang::split(address, "?");
    if (parts.size() != 2) return;
    query = parts[1];
    for (const std::string& piece : lang::split(query, "&")) {
        const std::vector<std::string> pair = lang::split(piece, "=");
        // "id=7&name=a=b" yields only id: the second piece splits into three parts and is skipped.
        if (pair.size() == 2) params[pair[0]] = pair[1];
    }
}

void prepareVideoUrls(VideoInfo& video, const std::string& deviceQuery) {
    std::map<std::string, std::string> scratch;
    // The query is read before the device query goes onto the address, so the playback query never
    // picks up the device's part. With "v?q=1" and id 42 it becomes "q=1&id=42", and the address
    // becomes "v?q=1&" plus the device query.
    parseUrlQuery(video.contentUrl, video.playbackQuery, scratch);
    if (video.playbackQuery.empty())
        video.playbackQuery = "id=" + video.id;
    else if (video.playbackQuery.find("id=") == std::string::npos)
        video.playbackQuery += "&id=" + video.id;
    video.contentUrl += video.contentUrl.find('?') == std::string::npos ? "?" : "&";
    video.contentUrl += deviceQuery;
}

std::string extractBetween(const std::string& text, const std::string& marker, char end) {
    const size_t found = text.find(marker);
    if (found == std::string::npos) return std::string();
    const size_t start = found + marker.size();
    // The search runs from the end of the text, so end characters inside the value are kept:
    // "f(a)b)" with marker "f(" and end ")" gives "a)b".
    const size_t last = text.rfind(end);
    if (last == std::string::npos || last < start) return std::string();
    return text.substr(start, last - start);
}

void replaceAll(std::string& text, const std::string& search, const std::string& replacement) {
    if (search.empty()) return;
    size_t at = 0;
    while ((at = text.find(search, at)) != std::string::npos) {
        text.replace(at, search.size(), replacement);
        // Stepping over the inserted text keeps the loop finite when the replacement contains the
        // search text, as in "a" to "aa".
        at += replacement.size();
    }
}

bool isValidId(const std::string& id) {
    if (id.empty() || id.size() > MAX_ID_LENGTH) return false;
    bool onlyDots = true;
    for (const char c : id) {
        if (qcs::URL_SAFE_CHARACTERS.find(c) == std::string_view::npos) return false;
        if (c != '.') onlyDots = false;
    }
    return !onlyDots;
}

std::string encodePathSegment(const std::string& segment) {
    // Dots are URL-safe characters, so ordinary encoding would let ".." through; here it becomes
    // "%2E%2E".
    if (!segment.empty() && segment.find_first_not_of('.') == std::string::npos) {
        std::string dots;
        for (size_t i = 0; i < segment.size(); ++i) dots += "%2E";
        return dots;
    }
    return qcs::urlEncode(segment);
}

std::string encodeQueryText(const std::string& query) {
    // RFC 3986 query characters besides the unreserved ones; "%" only where
    // it starts an escape.
    static constexpr const char* QUERY_EXTRA = "!$&'()*+,;=:@/?";
    std::string out;
    // run marks the first byte not yet copied to out. In "a b%20c%" the escape at index 3 flushes
    // "a b" as "a%20b", is copied as it is and moves run to 6; the tail "c%" then becomes "c%25".
    size_t run = 0;
    for (size_t i = 0; i < query.size(); ++i) {
        if (query[i] == '%' && i + 2 < query.size() && isHexDigit(query[i + 1]) && isHexDigit(query[i + 2])) {
            out += pf::percentEncode(query.substr(run, i - run), QUERY_EXTRA);
            out += query.substr(i, 3);
            i += 2;
            run = i + 1;
        }
    }
    out += pf::percentEncode(query.substr(run), QUERY_EXTRA);
    return out;
}

std::string lastPathSegment(const std::string& text) {
    return lang::split(text, "/").back();
}

bool readCuePoint(const util::JSON& value, CuePointInfo& cue) {
    if (!value.isObject()) return false;
    // Resetting first means absent members keep their defaults. Unknown keys are ignored, and
    // after a false return cue may be partly filled.
    cue = CuePointInfo();
    for (const auto& [key, member] : value.getObject()) {
        if (key == "name") {
            if (!member.isString()) return false;
            cue.name = member.getString();
        } else if (key == "type") {
            if (!member.isString()) return false;
            cue.type = member.getString();
        } else if (key == "milliseconds") {
            if (!member.isNumber()) return false;
            // 1500 milliseconds become 1.5 seconds.
            cue.time = member.getFloat() * 0.001f;
        }
    }
    return true;
}

}  // namespace channel
