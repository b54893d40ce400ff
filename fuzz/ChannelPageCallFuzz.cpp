// Any bytes as a call the channel's front page makes: the readers never
// throw, a call is only ever the one its whole name says, and any bytes
// written into a page script as a literal stay one literal: it parses back
// as one string, is plain ASCII, and holds no "</" nor a raw line
// separator a script could break on.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "cloud/channel/ChannelPageCalls.h"
#include "cloud/channel/ChannelWebView.h"
#include "engine/util/JSON.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string message(reinterpret_cast<const char*>(data), size);
    const channel::PageCall call = channel::recognizePageCall(message);
    if (call != channel::PageCall::None) {
        const std::string& name = channel::pageCallName(call);
        check(message.compare(0, name.size(), name) == 0);
        check(message.size() == name.size() || message[name.size()] == '(');
    }

    channel::parsePlaySound(message);
    channel::parseLogDebug(message);
    channel::parseCurrentChannel(message);
    std::string event;
    std::map<std::string, std::string> params;
    channel::parseLogEvent(message, event, params);
    const channel::VideoInfo opened = channel::parseOpenVideo(message);
    if (!opened.id.empty()) check(call == channel::PageCall::OpenVideoV2);
    const channel::VideoInfo shared = channel::parseShareVideo(message);
    if (!shared.id.empty()) check(call == channel::PageCall::Share);
    util::JSON value;
    channel::parseJsonArgument(message, channel::PageCall::SetViewData, value);

    const std::string literal = channel::ChannelWebView::scriptLiteral(message);
    check(literal.find("</") == std::string::npos);
    check(literal.find("\xe2\x80\xa8") == std::string::npos && literal.find("\xe2\x80\xa9") == std::string::npos);
    for (unsigned char c : literal) check(c >= 0x20 && c < 0x7f);
    util::JSON back;
    back.parse("[" + literal + "]");  // the reader wants a container at the top
    check(back.isArray() && back.getArray().size() == 1 && back[0].isString());
    return 0;
}
