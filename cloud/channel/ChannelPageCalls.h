#pragma once

#include <map>
#include <string>

#include "cloud/channel/VideoInfo.h"

namespace util {
class JSON;
}

namespace channel {

// The calls the channel's front page makes to native code. A call text is a
// name, optionally followed at once by its argument in parentheses; the
// name must be one of these exactly (a name that only contains one, or one
// that merely appears inside another call's argument, is no call).
enum class PageCall {
    None,
    Ready,               // "Quilm.Platform.Channel.ready"
    PlaySound,           // "Quilm.Platform.Channel.playSound"
    SetViewData,         // "Quilm.Platform.Channel.setViewData"
    OpenVideo,           // "Quilm.Platform.Channel.openVideo"
    LogEvent,            // "Quilm.Platform.Channel.logEvent"
    LogDebug,            // "Quilm.Platform.Channel.v2.logDebug"
    Close,               // "Quilm.Platform.Channel.close"
    AllVideosWatched,    // "Quilm.Platform.Channel.allVideosWatched"
    AllEpisodesWatched,  // "Quilm.Platform.Channel.allEpisodesWatched"
    SetCurrentChannel,   // "Quilm.Platform.Channel.v2.setCurrentChannel"
    OpenVideoV2,         // "Quilm.Platform.Channel.v2.openVideo"
    Share,               // "Quilm.Platform.Channel.v2.share"
    ShowCredits,         // "Quilm.Platform.Channel.showCredits"
};

// The call a message is; None for anything else.
PageCall recognizePageCall(const std::string& message);
// The full name of a call ("" for None).
const std::string& pageCallName(PageCall call);

// The argument readers never throw: a missing argument, text that is not
// JSON and values of the wrong kind give the empty results.

// The quoted argument: what lies between `name("` and the last `"`.
std::string quotedArgument(const std::string& message, PageCall call);
// The JSON argument: what lies between `name(` and the last `)`.
std::string jsonArgument(const std::string& message, PageCall call);
// The JSON argument parsed, of any kind; false when it is not JSON.
bool parseJsonArgument(const std::string& message, PageCall call, util::JSON& value);

std::string parsePlaySound(const std::string& message);
// {"name": text, "params": {key: text, ...}}: the name ("" when missing) and
// the text parameters; members of other kinds are skipped.
void parseLogEvent(const std::string& message, std::string& name, std::map<std::string, std::string>& params);
std::string parseLogDebug(const std::string& message);
// The last "/"-separated piece of the quoted path.
std::string parseCurrentChannel(const std::string& message);
VideoInfo parseOpenVideo(const std::string& message);
VideoInfo parseShareVideo(const std::string& message);

// A video object as the page sends it; the empty record (every flag false)
// when a member has the wrong kind where it matters.
VideoInfo videoInfoFromPageJson(const util::JSON& value);

}  // namespace channel
