#pragma once

#include <ctime>
#include <map>
#include <string>

namespace util {
class JSON;
}

namespace channel {

struct CuePointInfo;
struct VideoInfo;

// The base of the sharing addresses buildSharingUrl makes: the built-in
// social-metadata address until the controller stores the configured one.
// Main thread only.
extern std::string sharingBaseUrl;

// Decimal seconds since 1970 ("%ld").
std::string timeToString(std::time_t time);
// atol's reading: leading blanks skipped, digits up to the first other
// byte; 0 when there are none.
std::time_t stringToTime(const std::string& text);
// Same day, month and year in local time.
bool isSameDay(std::time_t a, std::time_t b);

// What follows the host of "scheme://host/path?query", without the first
// "/"; "" without exactly one "://" or without a path.
std::string getUrlPath(const std::string& address);
// The sharing address of a video: the channel service's own pages take the
// id only; a web site takes the link path, else "channels/CATEGORY/ID",
// else the id. Nothing is put between the base and the rest.
std::string buildSharingUrl(const std::string& linkPath, const std::string& category, const std::string& videoId);
// Completes the record's playback query from its stream address (adding
// its id) and puts the device query on the stream address.
void prepareVideoUrls(VideoInfo& video, const std::string& deviceQuery);
// With exactly one "?" in address: query = what follows it, and every piece
// "key=value" of it goes into params (a later key wins; pieces without
// exactly one "=" are skipped). Otherwise the outputs stay as they were.
// Nothing is decoded.
void parseUrlQuery(const std::string& address, std::string& query, std::map<std::string, std::string>& params);
// The text after the first marker up to the last end character; "" when
// either is missing or the end lies before the marker's end.
std::string extractBetween(const std::string& text, const std::string& marker, char end);
// Every occurrence of search, left to right; a replacement is not searched
// again. An empty search changes nothing.
void replaceAll(std::string& text, const std::string& search, const std::string& replacement);

// Ids that outside input (links, pages) may name: 1 to MAX_ID_LENGTH bytes
// of letters, digits, "-", "_", "." and "~", not made of dots alone, so
// that an id can never change what an address or a path means.
constexpr size_t MAX_ID_LENGTH = 128;
bool isValidId(const std::string& id);
// One path segment, percent-encoded; a segment of dots alone has its dots
// encoded too, so that it is never read as "." or "..".
std::string encodePathSegment(const std::string& segment);
// A query taken from elsewhere (a stream address's) made safe to send:
// its pieces and their "&" and "=" stay, every byte a query may not hold
// as it is (blanks, "#", control and non-ASCII bytes, a "%" not followed by
// two hex digits) is percent-encoded.
std::string encodeQueryText(const std::string& query);

// The piece after the last "/" ("" when the text ends with "/").
std::string lastPathSegment(const std::string& text);

// One cue point object of a video ("name", "type": texts; "milliseconds": a
// number, kept in seconds); false for another kind of value or member.
bool readCuePoint(const util::JSON& value, CuePointInfo& cue);

}  // namespace channel
