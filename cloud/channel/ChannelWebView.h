#pragma once

#include <string>

#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"
#include "engine/pf/WebViewListener.h"

namespace pf {
class WebView;
}

namespace channel {

class ChannelConfiguration;
class ChannelModel;
class ChannelWebViewListener;

// The channel's front page in the engine's web view: passes the web view's
// reports on to the channel view and composes every script that goes into
// the page. Only pages of the origin of the address last loaded may call
// native code (the web view's bridge drops the rest). Every value put into a
// script is written as a JSON literal, so no id, title or token can end its
// literal or the script element. Main thread only.
class ChannelWebView : public lang::Object, public pf::WebViewListener {
public:
    // listener: not owned, may be null. The web view is opaque and hidden.
    ChannelWebView(int x, int y, int width, int height, ChannelWebViewListener* listener);
    ~ChannelWebView() override;
    ChannelWebView(const ChannelWebView&) = delete;
    ChannelWebView& operator=(const ChannelWebView&) = delete;

    // Null drops the reports from now on (and refuses clicked links).
    void setListener(ChannelWebViewListener* listener) { m_listener = listener; }
    // Loads url when it is an http or https address; false (nothing loaded)
    // for any other scheme.
    virtual bool loadURL(const std::string& url);
    virtual void show();
    virtual void hide();

    void onWebViewPageLoaded(bool success, const std::string& title, pf::WebView* view) override;
    // 0 (do not load) without a listener.
    int onWebViewLinkClicked(const std::string& url, pf::WebView* view) override;
    void onWebViewCallFromJavaScript(const std::string& call, pf::WebView* view) override;

    virtual void onInitialized(const ChannelConfiguration& configuration, const ChannelModel& model,
                               const std::string& lastOpenedTimestamp, const std::string& accessToken,
                               const std::string& clientId);
    virtual void onVideoWatched(const std::string& videoId, bool completed);
    virtual void onVideoPlayerError(int code);
    virtual void onAccessTokenUpdated(const std::string& accessToken);
    virtual void onActivated(bool active);
    virtual void openChannel(const std::string& channelId, const std::string& groupId);
    virtual void openDefaultView(const std::string& groupId);
    virtual void onBackKeyUp();
    virtual void showPage();
    virtual void dimPage();
    virtual void reloadData();
    virtual void showBackButton();

    // The initial data onInitialized hands the page, as compact JSON.
    static std::string initialData(const ChannelConfiguration& configuration, const ChannelModel& model,
                                   const std::string& lastOpenedTimestamp, const std::string& accessToken,
                                   const std::string& clientId);
    // text as a JavaScript string literal, quotes included.
    static std::string scriptLiteral(const std::string& text);
    // Whether url is an http or https address (scheme without case).
    static bool isWebAddress(const std::string& url);

    pf::WebView* getWebView() const { return m_webView.get(); }
    // The last script handed to the page (tests, logs).
    const std::string& getLastScript() const { return m_lastScript; }

private:
    void run(const std::string& script);

    lang::Ptr<pf::WebView> m_webView;
    ChannelWebViewListener* m_listener;
    std::string m_lastScript;
};

}  // namespace channel
