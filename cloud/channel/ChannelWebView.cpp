/*
 * Wraps a platform web view and works in two directions. Page loads, clicked links and calls from
 * JavaScript come in from the web view and go on to the listener while one is set. In the other
 * direction, each page command builds a call on the page's API object as text and passes it
 * through run, which keeps a copy and executes it. Values from outside go into that text through
 * the JSON writer, either as a single string literal or as an object. Addresses are checked for
 * their scheme before the web view sees them.
 */
#include "cloud/channel/ChannelWebView.h"

#include <cctype>

#include "cloud/channel/ChannelConfiguration.h"
#include "cloud/channel/ChannelConstants.h"
#include "cloud/channel/ChannelModel.h"
#include "cloud/channel/ChannelViewOptions.h"
#include "cloud/channel/ChannelWebViewListener.h"
#include "engine/lang/Format.h"
#include "engine/pf/WebView.h"
#include "engine/pf/WebViewImpl.h"
#include "engine/pf/webview/QMWebViewController.h"
#include "engine/util/JSON.h"

namespace channel {

namespace {

// Ends with a dot, so a function name is appended directly; names starting with "v2." reach a
// nested object of the same API.
const char* const API = "Quilm.Front.Channel.API.";

}  // namespace

ChannelWebView::ChannelWebView(int x, int y, int width, int height, ChannelWebViewListener* listener)
    : m_webView(new pf::WebView(x, y, width, height, false)), m_listener(listener) {
    m_webView->setListener(this);
    m_webView->initialize();
}

ChannelWebView::~ChannelWebView() {
    // WebView::setListener ignores null, so detach at the controller: a
    // page that still holds the web view reports to no one afterwards.
    m_webView->getImpl()->getController()->setObserver(nullptr);
    m_listener = nullptr;
    m_webView = nullptr;
}

bool ChannelWebView::isWebAddress(const std::string& url) {
    const size_t colon = url.find("://");
    if (colon == std::string::npos) return false;
    std::string scheme = url.substr(0, colon);
    // The cast to unsigned char matters: std::tolower is undefined for negative values, which a
    // non-ASCII byte can give where char is signed.
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return (scheme == "http" || scheme == "https") && url.size() > colon + 3;
}

bool ChannelWebView::loadURL(const std::string& url) {
    // A refused address never reaches the web view, so the return value is the caller's only sign
    // that no load was started.
    if (!isWebAddress(url)) return false;
    m_webView->loadURL(url);
    return true;
}

void ChannelWebView::show() {
    m_webView->show();
}

void ChannelWebView::hide() {
    m_webView->hide();
}

void ChannelWebView::onWebViewPageLoaded(bool success, const std::string& title, pf::WebView* webView) {
    if (m_listener) m_listener->onWebViewPageLoaded(success, title, webView);
}

int ChannelWebView::onWebViewLinkClicked(const std::string& url, pf::WebView* webView) {
    return m_listener ? m_listener->onWebViewLinkClicked(url, webView) : DONT_LOAD_PAGE;
}

void ChannelWebView::onWebViewCallFromJavaScript(const std::string& call, pf::WebView* webView) {
    if (m_listener) m_listener->onWebViewCallFromJavaScript(call, webView);
}

std::string ChannelWebView::scriptLiteral(const std::string& text) {
    // The JSON writer escapes quotes, backslashes, "/", control characters
    // and everything outside ASCII (U+2028 and U+2029 included), which makes
    // its strings valid JavaScript literals anywhere in a page.
    return util::JSON(text).toString();
}

std::string ChannelWebView::initialData(const ChannelConfiguration& configuration, const ChannelModel& model,
                                        const std::string& lastOpenedTimestamp, const std::string& accessToken,
                                        const std::string& clientId) {
    util::JSON data;
    data["url"] = configuration.getBaseUrl();
    data["platformVersion"] = PLATFORM_VERSION;
    util::JSON& watched = data["watchedVideos"];
    // The ids become keys with the value 1, so a repeated id still gives one entry.
    for (const std::string& id : model.getWatchedVideoIds()) watched[id] = 1;
    data["lastOpenedTimestamp"] = lastOpenedTimestamp;
    data["accessToken"] = accessToken;
    data["clientId"] = clientId;
    const std::string opening = configuration.getViewOptions().opening;
    // The key is left out when no opening view is set, rather than sent as an empty string.
    if (!opening.empty()) data["opening"] = opening;
    return data.toString();
}

void ChannelWebView::onInitialized(const ChannelConfiguration& configuration, const ChannelModel& model,
                                   const std::string& lastOpenedTimestamp, const std::string& accessToken,
                                   const std::string& clientId) {
    std::string data;
    try {
        data = initialData(configuration, model, lastOpenedTimestamp, accessToken, clientId);
    } catch (const std::exception&) {
        data.clear();  // the page is initialised without data then
    }
    // After a failure data is empty and the script ends in "v2.onInitialized()", a call without an
    // argument that is still valid JavaScript.
    run(std::string(API) + "v2.onInitialized(" + data + ")");
}

void ChannelWebView::onVideoWatched(const std::string& videoId, bool completed) {
    // For the id "a1" and completed true, this gives Quilm.Front.Channel.API.onVideoWatched("a1",
    // 1); the flag goes over as a number, unlike the true or false of onActivated.
    run(lang::Format("{0}onVideoWatched({1}, {2})", API, scriptLiteral(videoId), completed ? 1 : 0).format());
}

void ChannelWebView::onVideoPlayerError(int code) {
    run(lang::Format("{0}onVideoPlayerError({1})", API, code).format());
}

void ChannelWebView::onAccessTokenUpdated(const std::string& accessToken) {
    run(std::string(API) + "onAccessTokenUpdated(" + scriptLiteral(accessToken) + ")");
}

void ChannelWebView::onActivated(bool active) {
    run(std::string(API) + "onActivated(" + (active ? "true" : "false") + ")");
}

void ChannelWebView::openChannel(const std::string& channelId, const std::string& groupId) {
    // Both ids travel as members of one object, and its toString does the escaping, so
    // scriptLiteral is not needed here.
    util::JSON argument;
    argument["channelId"] = channelId;
    argument["groupId"] = groupId;
    run(std::string(API) + "openChannel(" + argument.toString() + ")");
}

void ChannelWebView::openDefaultView(const std::string& groupId) {
    util::JSON argument;
    argument["groupId"] = groupId;
    run(std::string(API) + "v2.openDefaultView(" + argument.toString() + ")");
}

void ChannelWebView::onBackKeyUp() {
    run(std::string(API) + "onBackKeyUp()");
}

void ChannelWebView::showPage() {
    run(std::string(API) + "show()");
}

void ChannelWebView::dimPage() {
    run(std::string(API) + "dim()");
}

void ChannelWebView::reloadData() {
    run(std::string(API) + "reloadData()");
}

void ChannelWebView::showBackButton() {
    run(std::string(API) + "showBackButton()");
}

// Every script passes through here, and each one replaces the copy that getLastScript returns. The
// copy is taken before execution, so it is already current while the web view handles the script.
void ChannelWebView::run(const std::string& script) {
    m_lastScript = script;
    m_webView->executeJavaScript(script);
}

}  // namespace channel
