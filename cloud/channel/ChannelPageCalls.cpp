/*
 * Turns the text a page sends into native values. recognizePageCall maps the name before the first
 * parenthesis to an enum value, and the argument readers cut out what follows as quoted text or
 * JSON. Each parser states the call it expects and the readers check the message against it, so
 * another call's message gives an empty result instead of being misread. For videos the path goes
 * on from parsed JSON to a record in videoInfoFromPageJson.
 */
#include "cloud/channel/ChannelPageCalls.h"

#include <array>
#include <utility>

#include "cloud/channel/ChannelUtils.h"
#include "engine/util/JSON.h"

namespace channel {

namespace {

// Searched in both directions, by name and by value, so a new enum value needs a row here and a
// larger size. Without its row the call is recognized as None and its name is empty.
const std::array<std::pair<PageCall, std::string>, 13> CALLS = {{
    {PageCall::Ready, "Quilm.Platform.Channel.ready"},
    {PageCall::PlaySound, "Quilm.Platform.Channel.playSound"},
    {PageCall::SetViewData, "Quilm.Platform.Channel.setViewData"},
    {PageCall::OpenVideo, "Quilm.Platform.Channel.openVideo"},
    {PageCall::LogEvent, "Quilm.Platform.Channel.logEvent"},
    {PageCall::LogDebug, "Quilm.Platform.Channel.v2.logDebug"},
    {PageCall::Close, "Quilm.Platform.Channel.close"},
    {PageCall::AllVideosWatched, "Quilm.Platform.Channel.allVideosWatched"},
    {PageCall::AllEpisodesWatched, "Quilm.Platform.Channel.allEpisodesWatched"},
    {PageCall::SetCurrentChannel, "Quilm.Platform.Channel.v2.setCurrentChannel"},
    {PageCall::OpenVideoV2, "Quilm.Platform.Channel.v2.openVideo"},
    {PageCall::Share, "Quilm.Platform.Channel.v2.share"},
    {PageCall::ShowCredits, "Quilm.Platform.Channel.showCredits"},
}};

// A text member only when it is a text, a flag only when it is a flag.
void readText(const util::JSON& value, const char* key, std::string& field) {
    // On a wrong kind the field keeps its value, which is how record defaults survive.
    if (value.hasString(key)) field = value.getString(key);
}

}  // namespace

// Without a parenthesis find gives npos and substr takes the whole text, so a bare name matches as
// well.
PageCall recognizePageCall(const std::string& message) {
    // The name ends where its argument begins; what comes before must be a
    // name in full, so an argument never decides which call this is.
    const std::string name = message.substr(0, message.find('('));
    for (const auto& [call, callName] : CALLS)
        if (name == callName) return call;
    return PageCall::None;
}

const std::string& pageCallName(PageCall call) {
    // Static because the function returns a reference, which must outlive the call.
    static const std::string none;
    for (const auto& [known, name] : CALLS)
        if (known == call) return name;
    return none;
}

std::string quotedArgument(const std::string& message, PageCall call) {
    // The test for None is needed on its own: an unknown message is recognized as None too, so the
    // comparison alone would let it through with an empty name.
    if (recognizePageCall(message) != call || call == PageCall::None) return std::string();
    return extractBetween(message, pageCallName(call) + "(\"", '"');
}

std::string jsonArgument(const std::string& message, PageCall call) {
    if (recognizePageCall(message) != call || call == PageCall::None) return std::string();
    return extractBetween(message, pageCallName(call) + "(", ')');
}

// Use value only after a true result; a failed parse gives no promise about its content.
bool parseJsonArgument(const std::string& message, PageCall call, util::JSON& value) {
    const std::string text = jsonArgument(message, call);
    if (text.empty()) return false;
    try {
        value.parse(text);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::string parsePlaySound(const std::string& message) {
    return quotedArgument(message, PageCall::PlaySound);
}

void parseLogEvent(const std::string& message, std::string& name, std::map<std::string, std::string>& params) {
    // Cleared before any early return, so a caller reusing its variables never sees the previous
    // event.
    name.clear();
    params.clear();
    util::JSON value;
    if (!parseJsonArgument(message, PageCall::LogEvent, value) || !value.isObject()) return;
    readText(value, "name", name);
    // An event without a params object still keeps the name read above.
    if (!value.hasObject("params")) return;
    for (const auto& [key, member] : value.getObject("params"))
        if (member.isString()) params[key] = member.getString();
}

std::string parseLogDebug(const std::string& message) {
    return quotedArgument(message, PageCall::LogDebug);
}

std::string parseCurrentChannel(const std::string& message) {
    // The category of a page video goes through the same cut, so both end up in the same form.
    return lastPathSegment(quotedArgument(message, PageCall::SetCurrentChannel));
}

namespace {

// Shared by opening and sharing, so both calls accept the same video object and fail alike.
VideoInfo readPageVideo(const std::string& message, PageCall call) {
    util::JSON value;
    if (!parseJsonArgument(message, call, value)) return VideoInfo::empty();
    return videoInfoFromPageJson(value);
}

}  // namespace

VideoInfo parseOpenVideo(const std::string& message) {
    return readPageVideo(message, PageCall::OpenVideoV2);
}

VideoInfo parseShareVideo(const std::string& message) {
    return readPageVideo(message, PageCall::Share);
}

VideoInfo videoInfoFromPageJson(const util::JSON& value) {
    if (!value.isObject()) return VideoInfo::empty();
    VideoInfo record;
    // Set before the members are read: an absent or non-boolean "shareable" means true. The
    // rejecting returns hand out the empty record instead, so this default does not leak into
    // them.
    record.shareable = true;
    if (value.hasKey("length")) {
        const util::JSON& length = value.get("length");
        // A missing length is accepted, but one of another kind rejects the whole video, whereas a
        // text of the wrong kind is merely skipped.
        if (!length.isNumber()) return VideoInfo::empty();
        record.length = length.getInt();
    }
    if (value.hasBool("shareable")) record.shareable = value.getBool("shareable");
    readText(value, "ageRating", record.ageRating);
    readText(value, "contentUrl", record.contentUrl);
    readText(value, "id", record.id);
    if (value.hasString("category")) record.category = lastPathSegment(value.getString("category"));
    readText(value, "title", record.title);
    readText(value, "marketingName", record.marketingName);
    if (value.hasBool("noAds")) record.noAds = value.getBool("noAds");
    readText(value, "thumbnailUrl", record.thumbnailUrl);
    readText(value, "sharingDescription", record.sharingDescription);
    // Has to come after category and id, since the fallback address is built from them.
    if (value.hasString("sharingUrl"))
        record.sharingUrl = value.getString("sharingUrl");
    else
        record.sharingUrl = buildSharingUrl(std::string(), record.category, record.id);
    if (value.hasArray("cuePoints")) {
        for (const util::JSON& element : value.getArray("cuePoints")) {
            CuePointInfo cue;
            // One unreadable cue point rejects the whole video rather than leaving it with a
            // partial list.
            if (!readCuePoint(element, cue)) return VideoInfo::empty();
            record.cuePoints.push_back(cue);
        }
    }
    return record;
}

}  // namespace channel
